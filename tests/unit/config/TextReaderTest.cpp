// The text reader decides which data files are accepted and how they split
// into values, so its rules are pinned down here case by case: each case is a
// text and a script of operations with what each must yield.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/TextReader.h"
#include "platform/base/error.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using vx::TextReader;
using vx::VxError;

// Checks how TextReader splits text into values, characters and lines, and which errors it raises.
// Most rules sit in a table of scripts: RunStep performs one operation on a reader and compares
// the result, and the steps of a script share that reader, so each starts where the last one
// stopped. Random tokens are then compared with std::from_chars, and CountLines with a plain loop
// over ReadLineString. The closing tests cover opening, reading and closing files.
enum class Op { Int, Int64, Real, Char, Str, Line, Ln, Eof };

// One operation with its expected outcome; op decides which of the other fields count. Only n is
// an argument to the reader, the rest are expectations. With error at 0 the value is compared,
// otherwise the operation must throw.
struct Step {
    Op op = Op::Eof;
    int64_t i = 0;      // Int, Int64, Char (code), Eof (0/1)
    double d = 0;       // Real
    std::string s;      // Str, Line
    std::size_t n = 0;  // Str
    int error = 0;      // expected I/O error code instead of a value
};

// A single integer serves whole numbers, character codes and the 0 or 1 of Eof, so the helpers
// below only have to fill in what else their operation needs.
Step Make(Op op, int64_t i = 0) { Step s; s.op = op; s.i = i; return s; }
// 106 is the code the reader must report for a token that does not convert. The value fields keep
// their defaults, as the read should throw before anything is compared.
Step Failing(Op op) { Step s = Make(op); s.error = 106; return s; }
Step Int(int64_t v) { return Make(Op::Int, v); }
Step IntErr() { return Failing(Op::Int); }
Step Int64(int64_t v) { return Make(Op::Int64, v); }
Step Int64Err() { return Failing(Op::Int64); }
Step Real(double v) { Step s = Make(Op::Real); s.d = v; return s; }
Step RealErr() { return Failing(Op::Real); }
Step Chr(int c) { return Make(Op::Char, c); }
Step Str(std::size_t n, std::string v) { Step s = Make(Op::Str); s.n = n; s.s = std::move(v); return s; }
Step Line(std::string v) { Step s = Make(Op::Line); s.s = std::move(v); return s; }
Step Ln() { return Make(Op::Ln); }
Step Eof(bool v) { return Make(Op::Eof, v ? 1 : 0); }

struct Case {
    const char* name;
    std::string text;
    std::vector<Step> steps;
};

std::string Zeros(std::size_t n) { return std::string(n, '0'); }

// All four limits are held as int64_t so that they fit Step::i and can be compared with a 64-bit
// value without narrowing.
const int64_t kI32Max = std::numeric_limits<int32_t>::max();
const int64_t kI32Min = std::numeric_limits<int32_t>::min();
const int64_t kI64Max = std::numeric_limits<int64_t>::max();
const int64_t kI64Min = std::numeric_limits<int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();

// Texts with a NUL in them are built with an explicit length, as the literal alone would end at
// the NUL. Literals are split after \x1a where a hex digit follows, because "\x1a34" would be read
// as one long escape. Hex values are range-checked like decimals and do not wrap: 0x80000000 is
// 2147483648, one past the 32-bit maximum, and must fail, while -$80000000 is exactly the minimum.
// 9007199254740993 lies halfway between two doubles and must round to the even one,
// 9007199254740992.
const std::vector<Case> kCases = {
    // Values may be spread over lines freely.
    {"TwoOnOneLine", "12 34", {Int(12), Int(34), Eof(true)}},
    {"TwoOnTwoLines", "12\n34", {Int(12), Int(34), Eof(true)}},
    {"CrLfBetweenValues", "12\r\n\r\n\t34\r\n", {Int(12), Int(34), Eof(false), Ln(), Eof(true)}},
    {"ControlCharsAndNulAreBlanks", std::string("\x01\x1f\t\0 5", 6), {Int(5)}},
    {"DelIsNoBlank", "\x7f", {IntErr()}},
    {"HighByteIsNoBlank", "5\xa0", {IntErr()}},
    {"BlankAfterTokenStaysUnread", "12\nx", {Int(12), Chr('\n'), Chr('x')}},

    // Integer forms.
    {"PlusSign", "+7", {Int(7)}},
    {"MinusSign", "-7", {Int(-7)}},
    {"LeadingZeros", "007 -0", {Int(7), Int(0)}},
    {"HexDollar", "$1F $1f", {Int(31), Int(31)}},
    {"HexLowerX", "x1F", {Int(31)}},
    {"HexUpperX", "X1F", {Int(31)}},
    {"HexZeroX", "0x1F 0X1f", {Int(31), Int(31)}},
    {"SignBeforeHex", "-$1F -x1F -0x1F +$1F", {Int(-31), Int(-31), Int(-31), Int(31)}},
    {"LettersAfterDigits", "12abc", {IntErr()}},
    {"RealForInteger", "1.5", {IntErr()}},
    {"ExponentForInteger", "1e3", {IntErr()}},
    {"DollarWithoutDigits", "$", {IntErr()}},
    {"ZeroXWithoutDigits", "0x", {IntErr()}},
    {"XWithoutDigits", "x", {IntErr()}},
    {"SignedPrefixWithoutDigits", "-$", {IntErr()}},
    {"LonePlus", "+", {IntErr()}},
    {"LoneMinus", "-", {IntErr()}},
    {"DoubleSign", "--1", {IntErr()}},
    {"SignAfterHexPrefix", "$-1", {IntErr()}},
    {"NonHexDigit", "$1G", {IntErr()}},
    {"DoubleZeroX", "00x1", {IntErr()}},
    {"DoubleX", "0xx1", {IntErr()}},

    // 32-bit range, decimal and hex, at the limits and one past.
    {"Int32Max", "2147483647", {Int(kI32Max)}},
    {"Int32MaxPlusOne", "2147483648", {IntErr()}},
    {"Int32Min", "-2147483648", {Int(kI32Min)}},
    {"Int32MinMinusOne", "-2147483649", {IntErr()}},
    {"Int32MaxHex", "$7FFFFFFF", {Int(kI32Max)}},
    {"Int32MaxPlusOneHex", "0x80000000", {IntErr()}},
    {"Int32MinHex", "-$80000000", {Int(kI32Min)}},
    {"AllOnesHexIsOutOfRange", "$FFFFFFFF", {IntErr()}},
    {"FarOutOfRange", "99999999999999999999", {IntErr()}},

    // Plain decimals of up to 9 digits are read in place, longer ones and
    // every other form the full way: both must agree at the seam.
    {"NineDigits", "999999999 -999999999 +999999999",
     {Int(999999999), Int(-999999999), Int(999999999)}},
    {"TenDigits", "1000000000 -1000000000", {Int(1000000000), Int(-1000000000)}},
    {"DigitsAtVeryEnd", "-12", {Int(-12), Eof(true)}},
    {"BadTokenIsConsumed", "12x 5 -3$ 6", {IntErr(), Int(5), IntErr(), Int(6)}},
    {"MinusThenBlank", "- 5", {IntErr(), Int(5)}},
    {"ZeroThenX", "0x10 0", {Int(16), Int(0)}},

    // 64-bit range.
    {"Int64Small", "4", {Int64(4)}},
    {"Int64BeyondInt32", "2147483648 -$80000001", {Int64(2147483648LL), Int64(-2147483649LL)}},
    {"Int64Max", "9223372036854775807", {Int64(kI64Max)}},
    {"Int64MaxPlusOne", "9223372036854775808", {Int64Err()}},
    {"Int64Min", "-9223372036854775808", {Int64(kI64Min)}},
    {"Int64MinMinusOne", "-9223372036854775809", {Int64Err()}},
    {"Int64MaxHex", "$7FFFFFFFFFFFFFFF", {Int64(kI64Max)}},
    {"Int64MinHex", "-0x8000000000000000", {Int64(kI64Min)}},
    {"Int64MaxPlusOneHex", "$8000000000000000", {Int64Err()}},
    {"Int64BadToken", "4a", {Int64Err()}},

    // Integer tokens are cut after 32 characters; the rest is the next token.
    {"IntToken32", Zeros(31) + "7", {Int(7), Eof(true)}},
    {"IntToken33", Zeros(32) + "7", {Int(0), Int(7), Eof(true)}},
    {"IntCutBeforeConversion", Zeros(31) + "1a", {Int(1), IntErr()}},
    {"Int64Token33", Zeros(32) + "7", {Int64(0), Int64(7)}},

    // Reals.
    {"RealPlain", "1.5 -2.25e2 +4.5E-1 3", {Real(1.5), Real(-225.0), Real(0.45), Real(3.0)}},
    {"RealNearest", "0.1", {Real(0.1)}},
    {"RealExponentSigns", "1e+2 1E-2", {Real(100.0), Real(0.01)}},
    {"RealNoIntegerDigits", ".5 -.5", {Real(0.5), Real(-0.5)}},
    {"RealNoFractionDigits", "5.", {Real(5.0)}},
    {"RealLonePoint", ".", {RealErr()}},
    {"RealLoneSign", "-", {RealErr()}},
    {"RealExponentWithoutDigits", "1e", {RealErr()}},
    {"RealExponentSignWithoutDigits", "1e+", {RealErr()}},
    {"RealExponentWithoutMantissa", "e5", {RealErr()}},
    {"RealInf", "inf", {RealErr()}},
    {"RealNan", "nan", {RealErr()}},
    {"RealComma", "1,5", {RealErr()}},
    {"RealTwoPoints", "1.2.3", {RealErr()}},
    {"RealHex", "0x1p3", {RealErr()}},
    {"RealTrailingLetter", "1.5f", {RealErr()}},
    {"RealOverflow", "1e400 -1e400", {Real(kInf), Real(-kInf)}},
    {"RealUnderflow", "1e-400", {Real(0.0)}},
    {"RealFifteenDigits", "123456789012.345 0.123456789012345 -99999999999999.9",
     {Real(123456789012.345), Real(0.123456789012345), Real(-99999999999999.9)}},
    {"RealSixteenDigits", "1234567890123.456 0.0000000000000001 9007199254740993",
     {Real(1234567890123.456), Real(1e-16), Real(9007199254740992.0)}},
    {"RealNegativeZero", "-0 -0.0 -.0 -0.", {Real(-0.0), Real(-0.0), Real(-0.0), Real(-0.0)}},
    {"RealAtVeryEnd", "2.75", {Real(2.75), Eof(true)}},
    {"RealBadTokenIsConsumed", "1.5x 2 -.e 3", {RealErr(), Real(2.0), RealErr(), Real(3.0)}},
    {"RealToken64", Zeros(63) + "5", {Real(5.0), Eof(true)}},
    {"RealToken65", Zeros(64) + "5", {Real(0.0), Real(5.0), Eof(true)}},

    // End of the file: numeric reads give 0, ReadChar 26, no error.
    {"OnlyBlanksLeft", "  \r\n \t", {Int(0), Eof(true), Real(0.0), Int64(0), Chr(26), Eof(true)}},
    {"EmptyText", "", {Eof(true), Int(0), Chr(26), Chr(26), Str(8, ""), Line(""), Ln(), Eof(true)}},

    // ReadChar takes everything, blanks and line ends included.
    {"CharsOneByOne", "a \r\n", {Chr('a'), Chr(' '), Chr('\r'), Chr('\n'), Chr(26), Eof(true)}},

    // Ctrl-Z ends the file for every operation.
    {"CtrlZEndsIntegers", "12\x1a" "34", {Int(12), Int(0), Eof(true)}},
    {"CtrlZEndsChars", "ab\x1a" "cd", {Chr('a'), Chr('b'), Eof(true), Chr(26)}},
    {"CtrlZEndsString", "abc\x1a" "def", {Str(8, "abc"), Eof(true)}},
    {"CtrlZEndsReadLn", "a\x1a\nb", {Ln(), Eof(true), Chr(26)}},
    {"CtrlZEndsReal", "1.5\x1a" "2.5", {Real(1.5), Real(0.0)}},

    // ReadString(N): stops before a line end or after N stored characters.
    {"KeywordThenBlank", "GO_VPRED W\n", {Str(8, "GO_VPRED"), Chr(' '), Chr('W')}},
    {"ShortLineKeepsLineEnd", "abc\r\nxyz", {Str(8, "abc"), Chr('\r'), Chr('\n'), Str(8, "xyz")}},
    {"ShortLineThenReadLn", "abc\nxyz", {Str(8, "abc"), Ln(), Str(8, "xyz"), Eof(true)}},
    {"LongLineRestStays", "abcdefghij\n", {Str(8, "abcdefgh"), Str(8, "ij"), Chr('\n')}},
    {"StringDoesNotSkipBlanks", "  ab", {Str(3, "  a")}},
    {"LoneCrDropped", "a\rb\r\nc", {Str(8, "ab"), Chr('\r'), Chr('\n'), Chr('c')}},
    {"LoneCrNotCounted", "ab\rcd", {Str(3, "abc"), Chr('d')}},
    {"CrAtEndDropped", "ab\r", {Str(8, "ab"), Eof(true)}},
    {"CrBeforeCrLf", "ab\r\r\n", {Str(8, "ab"), Chr('\r'), Chr('\n')}},
    {"StringZero", "abc", {Str(0, ""), Chr('a')}},
    {"LineString", "hello world \r\nnext", {Line("hello world "), Ln(), Line("next"), Eof(true)}},
    {"LineStringLong", std::string(300, 'q') + "\n", {Line(std::string(300, 'q')), Chr('\n')}},

    // ReadLn: past the next LF; a lone CR is no line end.
    {"ReadLnSkipsRest", "1 2 3\n4", {Int(1), Ln(), Int(4)}},
    {"ReadLnOverLoneCr", "1\r2\n3", {Int(1), Ln(), Int(3)}},
    {"ReadLnCrLf", "a\r\nb", {Ln(), Chr('b')}},
    {"ReadLnAtEnd", "a", {Ln(), Eof(true), Ln(), Eof(true)}},

    // Eof does not skip blanks or line ends.
    {"EofAfterLastValueWithLf", "5\n", {Int(5), Eof(false), Ln(), Eof(true)}},
    {"EofAfterLastValueWithCrLf", "5\r\n", {Int(5), Eof(false), Chr('\r'), Eof(false), Chr('\n'), Eof(true)}},
    {"EofTrailingBlank", "5 ", {Int(5), Eof(false), Chr(' '), Eof(true)}},
};

// Also used for steps that must fail: the read then throws out of the EXPECT macro to the caller,
// which checks the exception.
void RunStep(TextReader& r, const Step& st) {
    switch (st.op) {
        case Op::Int: EXPECT_EQ(r.ReadInteger(), st.i); break;
        case Op::Int64: EXPECT_EQ(r.ReadInteger64(), st.i); break;
        case Op::Real: {
            double v = r.ReadReal();
            EXPECT_EQ(v, st.d);
            // -0.0 == 0.0 holds, so the comparison above cannot tell them apart; without the sign
            // check, the row that reads "-0" would also accept a plain zero.
            EXPECT_EQ(std::signbit(v), std::signbit(st.d));
            break;
        }
        // Converted to a number to match the code stored in the step; at the end of the text that
        // code is 26.
        case Op::Char: EXPECT_EQ(static_cast<int>(r.ReadChar()), st.i); break;
        case Op::Str: EXPECT_EQ(r.ReadString(st.n), st.s); break;
        case Op::Line: EXPECT_EQ(r.ReadLineString(), st.s); break;
        case Op::Ln: r.ReadLn(); break;
        case Op::Eof: EXPECT_EQ(r.Eof(), st.i != 0); break;
    }
}

class TextReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextReaderCases, Script) {
    const Case& c = GetParam();
    // One reader serves the whole script, even after an error. That is how "12x 5 -3$ 6" shows
    // that a bad token is consumed: the read after the failure on 12x must give 5.
    TextReader r = TextReader::FromString(c.text);
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        // Names the step in a failure message, since the steps of a script all fail at the same
        // places in RunStep.
        SCOPED_TRACE("step " + std::to_string(k));
        const Step& st = c.steps[k];
        if (st.error == 0) {
            RunStep(r, st);
            continue;
        }
        try {
            RunStep(r, st);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining steps
            // still run, though from a position that may be off.
            ADD_FAILURE() << "expected I/O error " << st.error;
        } catch (const VxError& e) {
            EXPECT_EQ(e.code(), st.error);
            EXPECT_STREQ(e.what(), "Invalid numeric input");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, TextReaderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// --- Conversions against std::from_chars -----------------------------------

// Decimal tokens of every digit count around the in-place limits (9 digits
// for integers, 15 for reals), each read both alone and amid others, must
// give what std::from_chars gives for the same number (correctly rounded,
// ties to even) or the same error.
TEST(TextReaderConversions, RandomDecimalsMatchFromChars) {
    // The fixed seed gives the same tokens on each run, so a failure can be repeated.
    std::mt19937_64 rng(20240531);
    // Gives n random digits, leading zeros included, and an empty string for n = 0.
    auto digits = [&rng](std::size_t n) {
        std::string d;
        for (std::size_t k = 0; k < n; ++k) d += char('0' + rng() % 10);
        return d;
    };
    for (int round = 0; round < 20000; ++round) {
        // 0 to 11 digits, which straddles the 9-digit limit for integers. With up to 11 fraction
        // digits a real can reach 22, past its limit of 15.
        const std::size_t intLen = rng() % 12;
        const std::size_t fracLen = rng() % 3 == 0 ? 0 : rng() % 12;
        // A fraction needs its point; a quarter of the tokens without a fraction get one as well,
        // giving forms such as "12." or a lone ".".
        const bool point = fracLen > 0 || rng() % 4 == 0;
        const bool negative = rng() % 2 == 0;
        const bool exponent = rng() % 8 == 0;
        const std::string intDigits = digits(intLen), fracDigits = digits(fracLen);
        const std::string sign = negative ? "-" : "";
        std::string token = sign + intDigits + (point ? "." : "") + fracDigits;
        const std::string expDigits = exponent ? std::to_string(int(rng() % 40)) : "";
        const bool expNegative = exponent && rng() % 2 == 0;
        if (exponent) token += std::string(expNegative ? "e-" : "e") + expDigits;
        if (token.empty()) continue;  // no token at all: the next one would be read
        SCOPED_TRACE(token);

        // One digit on either side of the point is enough: "5." and ".5" are valid, while "-." or
        // "e7" must be refused.
        const bool realValid = !intDigits.empty() || !fracDigits.empty();
        // The spelling the full conversion hands std::from_chars.
        const std::string canon = sign + (intDigits.empty() ? "0" : intDigits) + "." +
                                  (fracDigits.empty() ? "0" : fracDigits) +
                                  (exponent ? (expNegative ? "e-" : "e") + expDigits : "");
        // canon always has digits on both sides of the point, so "-.5e3" is handed over as
        // "-0.5e3". With at most 11 digits a side and an exponent of at most 39, the value stays
        // well inside the range of double, and the result code needs no check.
        double expected = 0;
        std::from_chars(canon.data(), canon.data() + canon.size(), expected);

        // The token stands once before a line end and once at the very end of the text, where the
        // reader has nothing after it to look at. The 7 between them is read correctly only if the
        // first token was consumed exactly, whether or not it converted.
        TextReader r = TextReader::FromString(token + "\n7 " + token);
        for (int pass = 0; pass < 2; ++pass) {
            if (realValid) {
                const double got = r.ReadReal();
                EXPECT_EQ(got, expected);
                EXPECT_EQ(std::signbit(got), std::signbit(expected));
            } else {
                EXPECT_THROW(r.ReadReal(), VxError);
            }
            if (pass == 0) {
                EXPECT_EQ(r.ReadInteger(), 7);
            }
        }
        // The second token must be used up as well, even when its read threw.
        EXPECT_TRUE(r.Eof());

        // What is left is digits with an optional minus, the only spellings that can be valid
        // integers here.
        if (point || exponent) continue;
        // Integer tokens: plain digits with an optional minus.
        int64_t wide = 0;
        // std::from_chars takes a leading minus itself, so the token can be passed unchanged; 11
        // digits cannot overflow 64 bits.
        const auto res = std::from_chars(token.data(), token.data() + token.size(), wide);
        // A lone "-" fails on intLen, and 99999999999 converts to 64 bits but lies outside the
        // 32-bit range; ReadInteger must throw for both.
        const bool fits = intLen > 0 && res.ec == std::errc() && wide >= kI32Min && wide <= kI32Max;
        TextReader ri = TextReader::FromString(" " + token + " 5");
        if (fits) {
            EXPECT_EQ(ri.ReadInteger(), wide);
        } else {
            EXPECT_THROW(ri.ReadInteger(), VxError);
        }
        // Holds on both paths above: a refused token is consumed like a good one, so the 5 comes
        // next.
        EXPECT_EQ(ri.ReadInteger(), 5);
    }
}

// --- Counting lines --------------------------------------------------------

// What CountLines stands for: the loop over ReadLineString.
std::size_t CountByLoop(TextReader& r, const std::string& line) {
    std::size_t n = 0;
    // The body runs before Eof is asked, so an empty text counts as one empty line. A final line
    // end adds none: for "{\n" the loop stops after "{", and the count of empty lines is 0.
    do {
        if (r.ReadLineString() == line) ++n;
        r.ReadLn();
    } while (!r.Eof());
    return n;
}

TEST(TextReaderCountLines, MatchesTheLineLoop) {
    // Covers missing final line ends, stray CRs, blanks around the wanted text, longer lines that
    // start with it, a NUL and a Ctrl-Z. If lone CRs are dropped, as the script table demands of
    // ReadString, the fourth text is four lines that each equal "{".
    const std::string texts[] = {
        "",
        "{",
        "{\n",
        "{\r\n{\r\r\n\r{\n{\r",
        " {\n{ \n{{\nx{\n{x\n}\n",
        "0\na.bmp\n1\n{\n0 1 4\n1\n0 0 0\n}\n2\n{\n}\n",
        "{\r\n\r\n{\n\n{",
        std::string("{\n{\0\n{\x1a\n{\n", 10),
        "\n\n\n",
        "ab\nabc\nab\r\n a b\nab",
    };
    // "a\rb" occurs in none of the texts, so its count must be 0; the empty string makes blank
    // lines count.
    const std::string lines[] = {"{", "ab", "", "a\rb", "}"};
    for (const std::string& text : texts)
        for (const std::string& line : lines)
            for (std::size_t skip : {0, 1, 3}) {
                SCOPED_TRACE("text \"" + text + "\" line \"" + line + "\" skip " +
                             std::to_string(skip));
                TextReader loop = TextReader::FromString(text);
                TextReader fast = TextReader::FromString(text);
                // Starts both readers at the same place, possibly in the middle of a line, as
                // counting runs from the current position. Skipping past the end of a short text
                // does no harm, since ReadChar then keeps giving 26.
                for (std::size_t k = 0; k < skip; ++k) {
                    loop.ReadChar();
                    fast.ReadChar();
                }
                const std::size_t n = fast.CountLines(line);
                EXPECT_EQ(n, CountByLoop(loop, line));
                // The position stays where it was.
                EXPECT_EQ(fast.ReadLineString(), [&] {
                    // A third reader is needed for comparison: loop has already been run to the
                    // end, and the position of fast is what is being tested.
                    TextReader again = TextReader::FromString(text);
                    for (std::size_t k = 0; k < skip; ++k) again.ReadChar();
                    return again.ReadLineString();
                }());
            }
}

TEST(TextReaderCountLines, RandomTextsMatchTheLineLoop) {
    std::mt19937 rng(7);
    // "{" and the line end are listed twice, which gives each a chance of 2 in 8, so lines that
    // are exactly "{" turn up often. The braced list adds no terminating NUL, so sizeof is the
    // number of choices, 8.
    const char alphabet[] = {'{', '{', '\r', '\n', '\n', ' ', 'x', '}'};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // 0 to 39 characters, so the empty text is among them.
        const std::size_t length = rng() % 40;
        for (std::size_t k = 0; k < length; ++k) text += alphabet[rng() % sizeof alphabet];
        SCOPED_TRACE(text);
        TextReader loop = TextReader::FromString(text);
        TextReader fast = TextReader::FromString(text);
        EXPECT_EQ(fast.CountLines("{"), CountByLoop(loop, "{"));
    }
}

// --- Files -----------------------------------------------------------------

class TextReaderFiles : public test::TempDirTest {};

// Opens the file and lets the reader go at once. 0 stands for a successful open, which then shows
// up as a mismatch with the expected code.
int OpenErrorCode(const std::string& path) {
    try {
        TextReader r(path);
    } catch (const VxError& e) {
        return e.code();
    }
    return 0;
}

TEST_F(TextReaderFiles, OpenErrorsCarryCodeAndText) {
    Write("plain.txt", "1");
    std::filesystem::create_directory(Path("folder"));
    // plain.txt exists but is no folder, so a path through it must give 2 like a missing file,
    // although POSIX reports the two differently (ENOTDIR and ENOENT). A folder opened as a file
    // has a code of its own, 5.
    struct { std::string path; int code; } cases[] = {
        {Path("missing.txt"), 2},
        {Path("nofolder/x.txt"), 2},
        {Path("plain.txt/x.txt"), 2},
        {Path("folder"), 5},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenErrorCode(c.path), c.code) << c.path;

    try {
        TextReader r(Path("missing.txt"));
        FAIL() << "opened a missing file";
    } catch (const VxError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

TEST_F(TextReaderFiles, BackslashesSeparateFolders) {
    std::filesystem::create_directory(Path("gms files"));
    Write("gms files/a.txt", "42");
    // To POSIX a backslash is an ordinary character in a file name, so this opens only if the
    // reader turns it into a slash.
    TextReader r(Path("gms files\\a.txt"));
    EXPECT_EQ(r.ReadInteger(), 42);
}

TEST_F(TextReaderFiles, WholeFileIsReadAtOpen) {
    // Larger than any single read chunk, with the value at the very end, and
    // the file removed right after opening.
    std::string text(200000, ' ');
    // The blanks alone would read as 0 at the end of the text, so a reader that stopped short
    // would not give -123.
    text += "-123\r\n";
    std::string path = Write("big.txt", text);
    TextReader r(path);
    std::filesystem::remove(path);
    EXPECT_EQ(r.ReadInteger(), -123);
    // ReadInteger leaves the blank after its token unread, so the CR LF still stands here and the
    // end comes only after ReadLn.
    EXPECT_FALSE(r.Eof());
    r.ReadLn();
    EXPECT_TRUE(r.Eof());
    EXPECT_EQ(r.FileName(), path);
}

TEST_F(TextReaderFiles, LargeFileIsReadWholeAndCutAtCtrlZ) {
    // Some MiB (a text this large is held on large pages): the last line
    // before the Ctrl-Z and the line count must come through intact.
    std::string text;
    // Grows the text to at least 5 MiB (5242880 bytes). Each thousandth line, starting with the
    // first, is a "{" for CountLines to find.
    for (int k = 0; text.size() < (std::size_t(5) << 20); ++k)
        text += (k % 1000 == 0 ? "{\n" : std::to_string(k) + " 0.5 -2.25\r\n");
    // If reading went on past the Ctrl-Z, "99" would end up as lastLine instead of "-7 last".
    text += "-7 last\n\x1a{\n99\n";
    TextReader r(Write("large.txt", text));
    // Counting leaves the position alone, so the same reader can go through the lines from the top
    // below. CountByLoop moves its reader to the end and therefore gets one of its own.
    const std::size_t blocks = r.CountLines("{");
    TextReader loop(Path("large.txt"));
    EXPECT_EQ(blocks, CountByLoop(loop, "{"));
    std::string lastLine;
    while (!r.Eof()) {
        const std::string line = r.ReadLineString();
        r.ReadLn();
        if (!line.empty()) lastLine = line;
    }
    EXPECT_EQ(lastLine, "-7 last");
}

TEST_F(TextReaderFiles, CtrlZInFileEndsIt) {
    TextReader r(Write("z.txt", std::string("7\x1a 8\n", 5)));
    EXPECT_EQ(r.ReadInteger(), 7);
    EXPECT_TRUE(r.Eof());
    // Past the Ctrl-Z a numeric read gives 0 without an error; 8 would mean that the mark was
    // ignored.
    EXPECT_EQ(r.ReadInteger(), 0);
}

TEST(TextReaderClose, ReadsAfterCloseFail) {
    TextReader r = TextReader::FromString("1 2");
    EXPECT_EQ(r.ReadInteger(), 1);
    // A closed reader must not look like one at its end: there a read gives 0, here it throws with
    // code 103, even though text remains.
    r.Close();
    try {
        r.ReadInteger();
        FAIL() << "read after Close";
    } catch (const VxError& e) {
        EXPECT_EQ(e.code(), 103);
        EXPECT_STREQ(e.what(), "I/O error 103");
    }
    // Eof throws as well instead of answering, so a loop that waits for the end cannot mistake a
    // closed reader for a finished one.
    EXPECT_THROW(r.Eof(), VxError);
}

}  // namespace

}  // namespace vx
