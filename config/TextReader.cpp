#include "config/TextReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <sys/mman.h>

#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kIntegerTokenMax = 32;
constexpr std::size_t kRealTokenMax = 64;
// Code of a read that fails after the file was opened (the platform's
// "read fault"); shown as "I/O error 30".
constexpr int kReadFault = 30;
// Reads on a reader after Close.
constexpr int kFileNotOpen = 103;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Powers of ten that are doubles exactly (up to 10^22 they all are).
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Blocks of this size and more are put on large pages where the system
// offers them (one 2 MiB page instead of 512 faults of 4 KiB).
constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Converts an integer token: [+|-] then decimal digits, or [+|-] then a hex
// number introduced by "$", "x", "X", "0x" or "0X" (the sign applies to the
// hex value too, so "-$1F" is -31). The signed value must lie in
// [-maxPositive-1, maxPositive]. Any other token, including a prefix or sign
// without digits, is I/O error 106.
int64_t ConvertInteger(std::string_view tok, uint64_t maxPositive) {
    std::size_t i = 0;
    bool negative = false;
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
        negative = tok[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < tok.size() && (tok[i] == '$' || tok[i] == 'x' || tok[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < tok.size() && tok[i] == '0' && (tok[i + 1] == 'x' || tok[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == tok.size()) ThrowIoError(106);

    const uint64_t limit = negative ? maxPositive + 1 : maxPositive;
    uint64_t magnitude = 0;
    if (base == 10) {
        for (; i < tok.size(); ++i) {
            const unsigned d = static_cast<unsigned char>(tok[i]) - unsigned('0');
            if (d > 9) ThrowIoError(106);
            if (magnitude > (limit - d) / 10) ThrowIoError(106);
            magnitude = magnitude * 10 + d;
        }
    } else {
        for (; i < tok.size(); ++i) {
            const int d = HexValue(tok[i]);
            if (d < 0) ThrowIoError(106);
            if (magnitude > (limit - static_cast<uint64_t>(d)) / 16) ThrowIoError(106);
            magnitude = magnitude * 16 + static_cast<uint64_t>(d);
        }
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    // -2^63 has no positive counterpart: negate in unsigned arithmetic.
    return static_cast<int64_t>(~magnitude + 1);
}

// Converts a real token: [+|-] digits [. digits] [(E|e) [+|-] digits], with
// at least one mantissa digit on either side of the point (".5" and "5." are
// taken). The point is the only decimal separator, whatever the locale; no
// "inf", "nan" or hex forms. A value beyond the double range yields an
// infinity of its sign, one below it a zero of its sign: both are what the
// caller's 32-bit float would hold anyway.
double ConvertReal(std::string_view tok) {
    std::size_t i = 0;
    bool negative = false;
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
        negative = tok[i] == '-';
        ++i;
    }
    std::size_t intBegin = i;
    while (i < tok.size() && IsDigit(tok[i])) ++i;
    const std::string_view intDigits = tok.substr(intBegin, i - intBegin);
    std::string_view fracDigits;
    if (i < tok.size() && tok[i] == '.') {
        std::size_t fracBegin = ++i;
        while (i < tok.size() && IsDigit(tok[i])) ++i;
        fracDigits = tok.substr(fracBegin, i - fracBegin);
    }
    if (intDigits.empty() && fracDigits.empty()) ThrowIoError(106);
    bool expNegative = false;
    std::string_view expDigits;
    if (i < tok.size() && (tok[i] == 'E' || tok[i] == 'e')) {
        ++i;
        if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
            expNegative = tok[i] == '-';
            ++i;
        }
        std::size_t expBegin = i;
        while (i < tok.size() && IsDigit(tok[i])) ++i;
        expDigits = tok.substr(expBegin, i - expBegin);
        if (expDigits.empty()) ThrowIoError(106);
    }
    if (i != tok.size()) ThrowIoError(106);

    // Most tokens are short plain decimals: with at most 15 digits the digits
    // form an integer below 2^53 and the divisor 10^k (k <= 15) is a double as
    // well, so one division gives the correctly rounded value, the very value
    // std::from_chars gives (rounding to nearest is symmetric in the sign).
    if (expDigits.empty() && intDigits.size() + fracDigits.size() <= 15) {
        uint64_t w = 0;
        for (char c : intDigits) w = w * 10 + static_cast<uint64_t>(c - '0');
        for (char c : fracDigits) w = w * 10 + static_cast<uint64_t>(c - '0');
        const double value = static_cast<double>(w) / kPow10[fracDigits.size()];
        return negative ? -value : value;
    }

    // A canonical spelling for std::from_chars, which is locale-independent:
    // [-]int.frac[e[-]exp]. The token's own characters are at most
    // kRealTokenMax and the spelling adds at most a "0", a "." and a "0".
    char canon[kRealTokenMax + 8];
    char* out = canon;
    auto put = [&out](std::string_view part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    if (negative) *out++ = '-';
    put(intDigits.empty() ? std::string_view("0") : intDigits);
    *out++ = '.';
    put(fracDigits.empty() ? std::string_view("0") : fracDigits);
    if (!expDigits.empty()) {
        put(expNegative ? std::string_view("e-") : std::string_view("e"));
        put(expDigits);
    }
    double value = 0;
    auto res = std::from_chars(canon, out, value, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == out) return value;
    if (res.ec != std::errc::result_out_of_range) ThrowIoError(106);

    // Out of range: overflow when the leading significant digit stands at a
    // positive power of ten, underflow otherwise.
    std::size_t first = intDigits.find_first_not_of('0');
    std::size_t firstInFrac = std::string_view::npos;
    if (first == std::string_view::npos) {
        firstInFrac = fracDigits.find_first_not_of('0');
        if (firstInFrac == std::string_view::npos) return negative ? -0.0 : 0.0;
        first = intDigits.size() + firstInFrac;
    }
    long long exp10 = 0;
    for (char c : expDigits) {
        exp10 = exp10 * 10 + (c - '0');
        if (exp10 > 1000000000LL) break;  // far beyond any double exponent
    }
    if (expNegative) exp10 = -exp10;
    exp10 += static_cast<long long>(intDigits.size()) - 1 - static_cast<long long>(first);
    if (exp10 > 0) {
        double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    return negative ? -0.0 : 0.0;
}

}  // namespace

char* TextReader::Text::Allocate(std::size_t n) {
    void* p = nullptr;
    if (n >= kLargePage) {
        const std::size_t rounded = (n + kLargePage - 1) / kLargePage * kLargePage;
        p = std::aligned_alloc(kLargePage, rounded);
#ifdef MADV_HUGEPAGE
        if (p) ::madvise(p, rounded, MADV_HUGEPAGE);  // only advice: failure is harmless
#endif
    } else {
        p = std::malloc(n == 0 ? 1 : n);
    }
    if (!p) throw std::bad_alloc();
    data_.reset(static_cast<char*>(p));
    size_ = n;
    return data_.get();
}

void TextReader::Text::Append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    Text grown;
    char* out = grown.Allocate(size_ + n);
    if (size_) std::memcpy(out, data_.get(), size_);
    std::memcpy(out + size_, bytes, n);
    *this = std::move(grown);
}

void TextReader::Text::Release() {
    data_.reset();
    size_ = 0;
}

void TextReader::Text::Free::operator()(char* p) const { std::free(p); }

// Everything before the first Ctrl-Z; nothing behind it is ever read.
void TextReader::CutAtCtrlZ() {
    const void* z = std::memchr(text_.data(), kCtrlZ, text_.size());
    if (z) text_.Truncate(static_cast<std::size_t>(static_cast<const char*>(z) - text_.data()));
}

TextReader::TextReader(const std::string& fileName) : fileName_(fileName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenForReading(fileName), &std::fclose);
    // The text is held whole: a file beyond the largest array is refused
    // before it is read. A file of known size is read straight into the
    // text; one that grew since, or whose size is unknown, goes on in blocks.
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(f.get());
        if (size > 0 && static_cast<unsigned long>(size) > kMaxArrayBytes)
            throw VxError("Out of memory: " + fileName + " is " + std::to_string(size) +
                              " bytes long, more than the " +
                              std::to_string(kMaxArrayBytes >> 20) + " MiB a text file may have",
                          0, ErrorContext{MapPath(fileName), 0, "", "", false});
        std::rewind(f.get());
        if (size > 0) {
            char* data = text_.Allocate(static_cast<std::size_t>(size));
            text_.Truncate(std::fread(data, 1, text_.size(), f.get()));
        }
    }
    if (!text_.data()) text_.Allocate(0);  // an empty text has storage too
    char buf[65536];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        text_.Append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(f.get()))
        ThrowIoError(kReadFault, ErrorContext{MapPath(fileName), 0, "", "the read failed", false});
    CutAtCtrlZ();
}

TextReader TextReader::FromString(const std::string& text, const std::string& fileName) {
    TextReader r;
    r.fileName_ = fileName;
    std::memcpy(r.text_.Allocate(text.size()), text.data(), text.size());
    r.CutAtCtrlZ();
    return r;
}

long long TextReader::LineAt(std::size_t pos) const {
    if (closed_) return 0;
    const char* const text = text_.data();
    const std::size_t end = std::min(pos, text_.size());
    long long line = 1;
    for (const char* p = text; (p = static_cast<const char*>(
                                    std::memchr(p, '\n', static_cast<std::size_t>(text + end - p))));
         ++p)
        ++line;
    return line;
}

long long TextReader::Line() const { return LineAt(pos_); }

void TextReader::AddPlace(VxError& error) const {
    ErrorContext& c = error.context();
    if (!c.File.empty()) return;
    c.File = MapPath(fileName_);
    c.Line = LineAt(pos_);
}

void TextReader::ThrowWithToken(VxError& error, std::string_view token, const char* expected) const {
    ErrorContext& c = error.context();
    c.File = MapPath(fileName_);
    // The token ends at the position.
    c.Line = LineAt(pos_ - token.size());
    std::string shown;
    for (char ch : token) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (u >= 32 && u < 127 && ch != '"' && ch != '\\') {
            shown += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        }
    }
    c.Note = std::string("expected ") + expected + ", found \"" + shown + "\"";
    throw error;
}

void TextReader::CheckOpen() const {
    if (closed_) ThrowIoError(kFileNotOpen);
}

std::string_view TextReader::ReadToken(std::size_t maxLength) {
    CheckOpen();
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    while (pos < size && IsBlank(text[pos])) ++pos;
    const std::size_t begin = pos;
    const std::size_t end = size - begin < maxLength ? size : begin + maxLength;
    while (pos < end && !IsBlank(text[pos])) ++pos;
    pos_ = pos;
    return std::string_view(text + begin, pos - begin);
}

int32_t TextReader::ReadInteger() {
    CheckOpen();
    // Most tokens are a plain decimal of at most 9 digits, with or without a
    // minus: read those in place. Such a value always fits; anything else
    // (another form, a longer token, a bad character) takes the full way.
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    while (pos < size && IsBlank(text[pos])) ++pos;
    const bool negative = pos < size && text[pos] == '-';
    const std::size_t digitsBegin = negative ? pos + 1 : pos;
    std::size_t end = digitsBegin;
    int64_t value = 0;
    while (end < size && end - digitsBegin < 10 && IsDigit(text[end]))
        value = value * 10 + (text[end++] - '0');
    const std::size_t digits = end - digitsBegin;
    if (digits >= 1 && digits <= 9 && (end == size || IsBlank(text[end]))) {
        pos_ = end;
        return static_cast<int32_t>(negative ? -value : value);
    }

    const std::string_view tok = ReadToken(kIntegerTokenMax);
    if (tok.empty()) return 0;
    try {
        return static_cast<int32_t>(ConvertInteger(tok, std::numeric_limits<int32_t>::max()));
    } catch (VxError& e) {
        ThrowWithToken(e, tok, "a whole number");
    }
}

int64_t TextReader::ReadInteger64() {
    const std::string_view tok = ReadToken(kIntegerTokenMax);
    if (tok.empty()) return 0;
    try {
        return ConvertInteger(tok, std::numeric_limits<int64_t>::max());
    } catch (VxError& e) {
        ThrowWithToken(e, tok, "a whole number");
    }
}

double TextReader::ReadReal() {
    CheckOpen();
    // Most tokens are short plain decimals ([-]digits[.digits], at most 15
    // digits): converted in place as ConvertReal converts them. Anything else
    // takes the full way.
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    while (pos < size && IsBlank(text[pos])) ++pos;
    const bool negative = pos < size && text[pos] == '-';
    std::size_t end = negative ? pos + 1 : pos;
    uint64_t w = 0;
    std::size_t digits = 0;
    while (end < size && digits < 16 && IsDigit(text[end])) {
        w = w * 10 + static_cast<uint64_t>(text[end++] - '0');
        ++digits;
    }
    const std::size_t intDigits = digits;
    if (end < size && text[end] == '.') {
        ++end;
        while (end < size && digits < 16 && IsDigit(text[end])) {
            w = w * 10 + static_cast<uint64_t>(text[end++] - '0');
            ++digits;
        }
    }
    if (digits >= 1 && digits <= 15 && (end == size || IsBlank(text[end]))) {
        pos_ = end;
        const double value = static_cast<double>(w) / kPow10[digits - intDigits];
        return negative ? -value : value;
    }

    const std::string_view tok = ReadToken(kRealTokenMax);
    if (tok.empty()) return 0.0;
    try {
        return ConvertReal(tok);
    } catch (VxError& e) {
        ThrowWithToken(e, tok, "a number");
    }
}

uint8_t TextReader::ReadChar() {
    CheckOpen();
    if (pos_ >= text_.size()) return static_cast<uint8_t>(kCtrlZ);
    return static_cast<uint8_t>(text_[pos_++]);
}

std::string TextReader::ReadLine(std::size_t maxLength) {
    CheckOpen();
    std::string out;
    while (pos_ < text_.size() && out.size() < maxLength) {
        char c = text_[pos_];
        if (c == '\n') break;
        if (c == '\r') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') break;
            ++pos_;  // a lone CR is no line end and is not stored
            continue;
        }
        out += c;
        ++pos_;
    }
    return out;
}

std::string TextReader::ReadString(std::size_t n) { return ReadLine(n); }

std::string TextReader::ReadLineString() { return ReadLine(std::string::npos); }

void TextReader::ReadLn() {
    CheckOpen();
    // After the last value of a line the line end is usually next.
    if (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
        return;
    }
    const void* lf = pos_ < text_.size()
                         ? std::memchr(text_.data() + pos_, '\n', text_.size() - pos_)
                         : nullptr;
    pos_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1
              : text_.size();
}

std::size_t TextReader::CountLines(std::string_view line) {
    CheckOpen();
    const std::size_t start = pos_;
    std::size_t count = 0;
    if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos) {
        // Lines read one by one, by the very loop this stands for.
        do {
            if (ReadLine(std::string::npos) == line) ++count;
            ReadLn();
        } while (!Eof());
        pos_ = start;
        return count;
    }
    // Only lines that hold the first character of line can match: find those
    // characters, and check each line that has one once. Lone CRs are not
    // stored by ReadLine, nor the CR of a CR LF, so the line's characters
    // other than CR must spell line.
    const char* const text = text_.data();
    const char* const end = text + text_.size();
    const char* lineBegin = text + start;  // always the start of a line
    for (;;) {
        const char* hit = static_cast<const char*>(
            std::memchr(lineBegin, line[0], static_cast<std::size_t>(end - lineBegin)));
        if (!hit) break;
        for (const char* p = hit; p > lineBegin; --p)
            if (p[-1] == '\n') {
                lineBegin = p;
                break;
            }
        const char* lineEnd = static_cast<const char*>(
            std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
        if (!lineEnd) lineEnd = end;
        std::size_t matched = 0;
        bool same = true;
        for (const char* p = lineBegin; p < lineEnd && same; ++p) {
            if (*p == '\r') continue;
            same = matched < line.size() && *p == line[matched];
            ++matched;
        }
        if (same && matched == line.size()) ++count;
        if (lineEnd == end) break;
        lineBegin = lineEnd + 1;
    }
    return count;
}

bool TextReader::Eof() const {
    CheckOpen();
    return pos_ >= text_.size();
}

void TextReader::Close() {
    closed_ = true;
    text_.Release();
    pos_ = 0;
}

}  // namespace vx
