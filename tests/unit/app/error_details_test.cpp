// What an error says besides its box text: the startup steps that need no
// window, run on a copy of the bundled level with one file broken, give the
// box text as always and a context naming the file, the line and the setting
// or value (for a missing file the working directory).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "app/App.h"
#include "config/TextReader.h"
#include "image/Bmp24.h"
#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/TempDir.h"
#include "world/World.h"
#include "tests/support/CurrentDir.h"

namespace vx {

namespace {

std::string DataDir() {
    const char* env = std::getenv("VX_SOURCE_DIR");
    return std::string(env && *env ? env : VX_SOURCE_DIR) + "/data";
}

// Breakages of the level copy, run in its folder.
void Remove(const std::string& name) { std::filesystem::remove(name); }

void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

void Replace(const std::string& name, const std::string& from, const std::string& to) {
    std::string text = test::ReadFileBytes(name);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << name << ": " << from;
    text.replace(at, from.size(), to);
    WriteFile(name, text);
}

// Line (from 1) of byte offset at of the text.
long long LineAt(const std::string& text, std::size_t at) {
    return 1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n');
}

// Line (from 1) of the first occurrence of needle in the file.
long long LineOf(const std::string& name, const std::string& needle) {
    const std::string text = test::ReadFileBytes(name);
    const std::size_t at = text.find(needle);
    return at == std::string::npos ? -1 : LineAt(text, at);
}

// The first coordinate of the first vertex of the first mesh block (the
// third line after the first "{") becomes "1,5"; returns its line.
long long BreakFirstVertex(const std::string& scene) {
    std::string text = test::ReadFileBytes(scene);
    std::size_t at = text.find("\n{");
    for (int i = 0; i < 3; ++i) at = text.find('\n', at + 1);
    const std::size_t begin = at + 1;
    text.replace(begin, text.find(' ', begin) - begin, "1,5");
    WriteFile(scene, text);
    return LineAt(text, begin);
}

// The startup steps that need no window, in the program's order, then the
// font; the first error they throw.
VxError StartupError() {
    World w;
    try {
        LoadConfig(w);
        LoadLevel(w, nullptr, nullptr);
        LoadBody(w);
        LoadBitmapFile(kFontFile);
    } catch (const VxError& e) {
        return e;
    }
    return VxError("");
}

struct DetailCase {
    const char* name;
    std::function<void()> breakage;  // run in the level folder
    const char* box;                 // the box text, as always
    std::string file;
    std::function<long long()> line;  // 0: none
    std::string setting;
    std::string note;                 // a part of the note
    bool missing;
};

const char* const kScene = "gms files/VXktm1.gms";

TEST(ErrorDetails, EachBrokenFileNamesItselfTheLineAndTheSettingOrValue) {
    static long long vertexLine = 0;  // the line BreakFirstVertex broke
    const std::vector<DetailCase> cases = {
        {"configuration missing (the player reader needs it)", [] { Remove("VXcfg.txt"); },
         "File not found", "VXcfg.txt", [] { return 0LL; }, "", "no such file in the working directory ",
         true},
        {"scene missing", [] { Remove(kScene); }, "File not found", kScene, [] { return 0LL; }, "",
         "no such file in the working directory ", true},
        {"light list missing", [] { Remove("ligths.txt"); }, "File not found", "ligths.txt",
         [] { return 0LL; }, "", "no such file in the working directory ", true},
        {"body missing", [] { Remove("meshes/boll.gms"); }, "File not found", "meshes/boll.gms",
         [] { return 0LL; }, "", "no such file in the working directory ", true},
        {"texture missing", [] { Remove("gms files/sandstone.bmp"); }, "File not found",
         "gms files/sandstone.bmp", [] { return 0LL; }, "",
         "; the texture named on line 2 of gms files/VXktm1.gms", true},
        {"font missing", [] { Remove("font.bmp"); }, "Cannot open file font.bmp", "font.bmp",
         [] { return 0LL; }, "", "no such file in the working directory ", true},
        {"video setting not a number",
         [] { Replace("VXcfg.txt", "/SET_MAGL 9729", "/SET_MAGL linear"); },
         "Invalid numeric input", "VXcfg.txt", [] { return LineOf("VXcfg.txt", "/SET_MAGL"); },
         "/SET_MAGL", "expected a whole number, found \"linear\"", false},
        {"key binding code not a number",
         [] { Replace("VXcfg.txt", "/BN_PREJK #32", "/BN_PREJK #sp"); }, "Invalid numeric input",
         "VXcfg.txt", [] { return LineOf("VXcfg.txt", "/BN_PREJK"); }, "/BN_PREJK",
         "expected a whole number, found \"sp\"", false},
        {"player setting with a decimal comma",
         [] { Replace("VXcfg.txt", "/set_grv 0 0 0.15", "/set_grv 0 0 0,15"); },
         "Invalid numeric input", "VXcfg.txt", [] { return LineOf("VXcfg.txt", "/set_grv"); },
         "/set_grv", "expected a number, found \"0,15\"", false},
        {"scene vertex coordinate with a decimal comma",
         [] { vertexLine = BreakFirstVertex(kScene); }, "Invalid numeric input", kScene,
         [] { return vertexLine; }, "",
         "expected a number, found \"1,5\"", false},
        {"light list with a letter in a number",
         [] { Replace("ligths.txt", "128 128 160", "128 128 1x60"); }, "Invalid numeric input",
         "ligths.txt", [] { return LineOf("ligths.txt", "1x60"); }, "",
         "expected a number, found \"1x60\"", false},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::filesystem::copy(DataDir(), dir.Path(), std::filesystem::copy_options::recursive);
        test::CurrentDir in(dir.Path());
        ASSERT_TRUE(in.ok());
        c.breakage();
        const VxError e = StartupError();
        EXPECT_STREQ(e.what(), c.box);
        const ErrorContext& context = e.context();
        EXPECT_EQ(context.File, c.file);
        EXPECT_EQ(context.Line, c.line());
        EXPECT_EQ(context.Setting, c.setting);
        EXPECT_NE(context.Note.find(c.note), std::string::npos) << context.Note;
        EXPECT_EQ(context.MissingFile, c.missing);
        if (c.missing && c.file != "gms files/sandstone.bmp") {
            EXPECT_EQ(context.Note, "no such file in the working directory " + WorkingDirectory());
        }
        // The program's stderr line: the context, and for a missing file how
        // the program finds its files.
        const std::string detail = StartupErrorDetail(e);
        EXPECT_EQ(detail.rfind(e.detail(), 0), 0u) << detail;
        EXPECT_EQ(detail.find("start it in the level's folder") != std::string::npos, c.missing)
            << detail;
    }
}

TEST(ErrorDetails, DetailTextJoinsWhatIsKnown) {
    struct Case {
        ErrorContext context;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{"VXcfg.txt", 12, "/SET_MAGL", "expected a whole number, found \"linear\"", false},
         "VXcfg.txt, line 12, /SET_MAGL: expected a whole number, found \"linear\""},
        {{"ligths.txt", 3, "", "expected a number, found \"1x60\"", false},
         "ligths.txt, line 3: expected a number, found \"1x60\""},
        {{"font.bmp", 0, "", "no such file", true}, "font.bmp: no such file"},
        {{"", 0, "", "a note alone", false}, "a note alone"},
    };
    for (const Case& c : cases) EXPECT_EQ(DetailText(c.context), c.text);
}

// The reader counts lines by line feeds (CR LF ends a line, a lone CR does
// not), points at the token's own line when the token follows line ends, and
// shows bytes that would not print as escapes.
TEST(ErrorDetails, ReaderGivesTheTokensLineAndShowsItPrintably) {
    struct Case {
        const char* name;
        std::string text;
        bool real;
        long long line;
        const char* note;
    } cases[] = {
        {"after CR LF lines", "1\r\n2\r\n\r\n  3x\r\n", false, 4,
         "expected a whole number, found \"3x\""},
        {"a lone CR is no line end", "1\r2 1.5.5\n", true, 1, "expected a number, found \"1.5.5\""},
        {"other bytes and quotes escaped", std::string("7\n\n1\xE9\"\\"), false, 3,
         "expected a whole number, found \"1\\xE9\\x22\\x5C\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextReader reader = TextReader::FromString(c.text, "dir\\f.txt");
        try {
            for (int i = 0; i < 4; ++i) c.real ? (void)reader.ReadReal() : (void)reader.ReadInteger();
            ADD_FAILURE() << "no error";
        } catch (const VxError& e) {
            EXPECT_STREQ(e.what(), "Invalid numeric input");
            EXPECT_EQ(e.code(), 106);
            EXPECT_EQ(e.context().File, "dir/f.txt");
            EXPECT_EQ(e.context().Line, c.line);
            EXPECT_EQ(e.context().Note, c.note);
        }
    }
}

// Why a texture is "Invalid Bitmap": what the stderr line says of it.
TEST(ErrorDetails, InvalidTextureSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(test::BmpHeader&)> change;
        const char* problem;
    } cases[] = {
        {"not a BMP", [](test::BmpHeader& h) { h.Signature = 0x5A5A; },
         "it is not a BMP file (it does not begin with \"BM\")"},
        {"8 bits a pixel", [](test::BmpHeader& h) { h.BitCount = 8; }, "it has 8 bits a pixel"},
        {"compressed", [](test::BmpHeader& h) { h.Compression = 1; }, "it is compressed (method 1)"},
        {"OS/2 header", [](test::BmpHeader& h) { h.InfoSize = 12; }, "it has an old 12-byte header"},
        {"valid", [](test::BmpHeader&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::BmpHeader header;
        header.Width = header.Height = 4;
        c.change(header);
        test::TempDir dir;
        const std::string path =
            dir.Write("t.bmp", test::MakeBmpFile(header, std::vector<uint8_t>(4 * 12, 7)));
        const Bmp24 bmp = LoadBMP24(path);
        EXPECT_EQ(bmp.Valid, *c.problem == 0);
        EXPECT_EQ(bmp.Problem, c.problem);
    }
}

}  // namespace

}  // namespace vx
