#include "app/FormatFixed.h"

#include <cmath>
#include <cstdio>
#include <vector>

std::string FormatFixed(double X, int W, int D) {
    std::string text;
    if (std::isinf(X)) {
        text = X > 0 ? "+Inf" : "-Inf";
    } else if (std::isnan(X)) {
        text = "Nan";
    } else {
        if (D < 0) D = 0;
        // glibc prints the exact decimal expansion of a double, so the digit
        // after the D-th decimal decides the rounding without a second
        // rounding step in between (1075 digits cover every fraction).
        const int extra = 1075;
        std::vector<char> buf(size_t(320 + D + extra + 8));
        std::snprintf(buf.data(), buf.size(), "%.*f", D + extra, std::fabs(X));
        std::string digits(buf.data());
        const size_t point = digits.find('.');
        std::string intPart = digits.substr(0, point);
        std::string frac = digits.substr(point + 1, size_t(D));
        const bool roundUp = digits[point + 1 + size_t(D)] >= '5';
        std::string all = intPart + frac;
        if (roundUp) {
            int i = int(all.size()) - 1;
            while (i >= 0 && all[size_t(i)] == '9') all[size_t(i--)] = '0';
            if (i < 0) all.insert(all.begin(), '1');
            else ++all[size_t(i)];
        }
        const size_t intLen = all.size() - size_t(D);
        text = all.substr(0, intLen);
        if (D > 0) text += "." + all.substr(intLen);
        if (X < 0) text = "-" + text;
    }
    if (int(text.size()) < W) text.insert(0, size_t(W) - text.size(), ' ');
    return text;
}
