#include "render/FormatFixed.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace vx {

std::string FormatFixed(double x, int w, int d) {
    std::string text;
    if (std::isinf(x)) {
        text = x > 0 ? "+Inf" : "-Inf";
    } else if (std::isnan(x)) {
        text = "Nan";
    } else {
        if (d < 0) d = 0;
        // glibc prints the exact decimal expansion of a double, so the digit
        // after the D-th decimal decides the rounding without a second
        // rounding step in between (1075 digits cover every fraction).
        const int extra = 1075;
        std::vector<char> buf(size_t(320 + d + extra + 8));
        std::snprintf(buf.data(), buf.size(), "%.*f", d + extra, std::fabs(x));
        std::string digits(buf.data());
        const size_t point = digits.find('.');
        std::string intPart = digits.substr(0, point);
        std::string frac = digits.substr(point + 1, size_t(d));
        const bool roundUp = digits[point + 1 + size_t(d)] >= '5';
        std::string all = intPart + frac;
        if (roundUp) {
            int i = int(all.size()) - 1;
            while (i >= 0 && all[size_t(i)] == '9') all[size_t(i--)] = '0';
            if (i < 0) all.insert(all.begin(), '1');
            else ++all[size_t(i)];
        }
        const size_t intLen = all.size() - size_t(d);
        text = all.substr(0, intLen);
        if (d > 0) text += "." + all.substr(intLen);
        if (x < 0) text = "-" + text;
    }
    if (int(text.size()) < w) text.insert(0, size_t(w) - text.size(), ' ');
    return text;
}

}  // namespace vx
