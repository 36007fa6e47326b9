#include "config/TextReader.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>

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

// Everything before the first Ctrl-Z; nothing behind it is ever read.
std::string CutAtCtrlZ(std::string text) {
    std::size_t z = text.find(kCtrlZ);
    if (z != std::string::npos) text.resize(z);
    return text;
}

// Converts an integer token: [+|-] then decimal digits, or [+|-] then a hex
// number introduced by "$", "x", "X", "0x" or "0X" (the sign applies to the
// hex value too, so "-$1F" is -31). The signed value must lie in
// [-maxPositive-1, maxPositive]. Any other token, including a prefix or sign
// without digits, is I/O error 106.
int64_t ConvertInteger(const std::string& tok, uint64_t maxPositive) {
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
    for (; i < tok.size(); ++i) {
        int d = base == 16 ? HexValue(tok[i]) : (IsDigit(tok[i]) ? tok[i] - '0' : -1);
        if (d < 0) ThrowIoError(106);
        if (magnitude > (limit - static_cast<uint64_t>(d)) / base) ThrowIoError(106);
        magnitude = magnitude * base + static_cast<uint64_t>(d);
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
double ConvertReal(const std::string& tok) {
    std::size_t i = 0;
    bool negative = false;
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
        negative = tok[i] == '-';
        ++i;
    }
    std::size_t intBegin = i;
    while (i < tok.size() && IsDigit(tok[i])) ++i;
    std::string intDigits = tok.substr(intBegin, i - intBegin);
    std::string fracDigits;
    if (i < tok.size() && tok[i] == '.') {
        std::size_t fracBegin = ++i;
        while (i < tok.size() && IsDigit(tok[i])) ++i;
        fracDigits = tok.substr(fracBegin, i - fracBegin);
    }
    if (intDigits.empty() && fracDigits.empty()) ThrowIoError(106);
    bool expNegative = false;
    std::string expDigits;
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

    // A canonical spelling for std::from_chars, which is locale-independent.
    std::string canon;
    if (negative) canon += '-';
    canon += intDigits.empty() ? "0" : intDigits;
    canon += '.';
    canon += fracDigits.empty() ? "0" : fracDigits;
    if (!expDigits.empty()) {
        canon += expNegative ? "e-" : "e";
        canon += expDigits;
    }
    double value = 0;
    auto res = std::from_chars(canon.data(), canon.data() + canon.size(), value,
                               std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == canon.data() + canon.size()) return value;
    if (res.ec != std::errc::result_out_of_range) ThrowIoError(106);

    // Out of range: overflow when the leading significant digit stands at a
    // positive power of ten, underflow otherwise.
    std::string digits = intDigits + fracDigits;
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return negative ? -0.0 : 0.0;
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

TextReader::TextReader(const std::string& fileName) : fileName_(fileName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenForReading(fileName), &std::fclose);
    // The text is held whole: a file beyond the largest array is refused
    // before it is read.
    std::string text;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(f.get());
        if (size > 0 && static_cast<unsigned long>(size) > kMaxArrayBytes)
            throw VxError("Out of memory: " + fileName + " is " + std::to_string(size) +
                          " bytes long, more than the " + std::to_string(kMaxArrayBytes >> 20) +
                          " MiB a text file may have");
        if (size > 0) text.reserve(static_cast<std::size_t>(size));
        std::rewind(f.get());
    }
    char buf[65536];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        text.append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(f.get())) ThrowIoError(kReadFault);
    text_ = CutAtCtrlZ(std::move(text));
}

TextReader TextReader::FromString(const std::string& text, const std::string& fileName) {
    TextReader r;
    r.fileName_ = fileName;
    r.text_ = CutAtCtrlZ(text);
    return r;
}

void TextReader::CheckOpen() const {
    if (closed_) ThrowIoError(kFileNotOpen);
}

std::string TextReader::ReadToken(std::size_t maxLength) {
    CheckOpen();
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    std::size_t begin = pos_;
    while (pos_ < text_.size() && pos_ - begin < maxLength && !IsBlank(text_[pos_])) ++pos_;
    return text_.substr(begin, pos_ - begin);
}

int32_t TextReader::ReadInteger() {
    std::string tok = ReadToken(kIntegerTokenMax);
    if (tok.empty()) return 0;
    return static_cast<int32_t>(ConvertInteger(tok, std::numeric_limits<int32_t>::max()));
}

int64_t TextReader::ReadInteger64() {
    std::string tok = ReadToken(kIntegerTokenMax);
    if (tok.empty()) return 0;
    return ConvertInteger(tok, std::numeric_limits<int64_t>::max());
}

double TextReader::ReadReal() {
    std::string tok = ReadToken(kRealTokenMax);
    if (tok.empty()) return 0.0;
    return ConvertReal(tok);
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
    std::size_t lf = text_.find('\n', pos_);
    pos_ = lf == std::string::npos ? text_.size() : lf + 1;
}

bool TextReader::Eof() const {
    CheckOpen();
    return pos_ >= text_.size();
}

void TextReader::Close() {
    closed_ = true;
    std::string().swap(text_);
    pos_ = 0;
}

}  // namespace vx
