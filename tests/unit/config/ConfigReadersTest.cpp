// The three configuration readers scan the same file, each for its own
// keywords. Each table row is a file and what one reader must make of it.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/PlayerSettings.h"
#include "config/KeyBindings.h"
#include "config/VideoSettings.h"
#include "platform/base/error.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using vx::VxError;

// Runs fn and returns the I/O error code it throws, 0 when it throws none.
template <class Fn>
int ErrorOf(Fn&& fn) {
    // Only VxError is turned into a code. An exception of another type leaves this function and
    // fails the test that called it, so it can't pass for a clean read.
    try {
        fn();
    } catch (const VxError& e) {
        return e.code();
    }
    return 0;
}

// --- Key bindings ------------------------------------------------------------

struct KeyCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    // Values are held as int so that a byte above 127, such as 0xe4, is compared as 228. A row
    // that lists an action with 0, as HashAtEndOfFileBindsNothing does, means the same as leaving
    // it out, but shows that an earlier binding was cleared.
    std::map<std::size_t, int> bound;  // every other action stays 0
    // Rows that leave this out expect a clean read. Rows with 106 still state in bound what was
    // stored before the reader stopped.
    int error = 0;
};

// A slash takes the next 8 characters as the keyword and one more as the separator, then one
// character is the key. So in "/GO_VPRED\n/GO_NAZAD S" the line feed is the separator and '/' the
// key, and GO_NAZAD, its slash gone, is not seen. After '#' comes a number, decimal or with '$' in
// hex, of which the low byte counts: 321 - 256 = 65, 'A'. Letters are bound in upper case, so 97
// also gives 'A'. The number runs to the next blank or line end, which makes "32/VX_CLOSE" a bad
// one.
const std::vector<KeyCase> kKeyCases = {
    {"OneLine", "/GO_VPRED W\n", {{kKeyStepForward, 'W'}}},
    {"LowerCaseBindsUpper", "/GO_VPRED w\n", {{kKeyStepForward, 'W'}}},
    {"Code97IsA", "/GO_VPRED #97\n", {{kKeyStepForward, 'A'}}},
    {"Code65IsA", "/GO_VPRED #65\n", {{kKeyStepForward, 'A'}}},
    {"Code321IsA", "/GO_VPRED #321\n", {{kKeyStepForward, 'A'}}},
    {"CodeSpace", "/BN_PREJK #32\n", {{kKeyJump, ' '}}},
    {"CodeHex", "/BN_PREJK #$20\n", {{kKeyJump, ' '}}},
    {"CodeOnNextLine", "/BN_PREJK #\n32\n", {{kKeyJump, ' '}}},
    {"OtherCharsUnchanged", "/SV_SKRSH ]\n/ST_FOV_U +\n", {{kKeyScreenshot, ']'}, {kKeyFovUp, '+'}}},
    {"NonAsciiUnchanged", "/SV_SKRSH \xe4\n", {{kKeyScreenshot, 0xe4}}},
    // The separator is dropped whatever it is.
    {"CrLfAtKeywordEndBindsLf", "/GO_VPRED\r\n/GO_NAZAD S\r\n", {{kKeyStepForward, '\n'}, {kKeyStepBack, 'S'}}},
    {"LfAtKeywordEndEatsNextSlash", "/GO_VPRED\n/GO_NAZAD S\n", {{kKeyStepForward, '/'}}},
    {"TwoBlanksBindBlank", "/GO_VPRED  W\n", {{kKeyStepForward, ' '}}},
    {"NoSeparatorTakesNextChar", "/GO_VPREDwx\n", {{kKeyStepForward, 'X'}}},
    {"AtEndOfFileBindsCtrlZ", "/GO_VPRED ", {{kKeyStepForward, 26}}},
    {"HashAtEndOfFileBindsNothing", "/GO_VPRED W\n/GO_VPRED #", {{kKeyStepForward, 0}}},
    // Several bindings on one line.
    {"TwoOnOneLine", "/GO_VPRED W/GO_NAZAD S\n", {{kKeyStepForward, 'W'}, {kKeyStepBack, 'S'}}},
    {"TwoOnOneLineSpaced", "/GO_VPRED W /GO_NAZAD S", {{kKeyStepForward, 'W'}, {kKeyStepBack, 'S'}}},
    {"CodeRunsIntoNextKeyword", "/BN_PREJK #32/VX_CLOSE q\n", {}, 106},
    {"LastOccurrenceWins", "/GO_VPRED W\n/GO_VPRED X\n", {{kKeyStepForward, 'X'}}},
    {"WrongCase", "/go_vpred W\n/CH_CLPON C\n", {}},
    {"MixedCaseKeyword", "/CH_ClPON C\n", {{kKeyNoCollision, 'C'}}},
    {"OtherFamiliesIgnored", "/set_cen 1 2 3\n/SET_MAGL 9729\n/ST_VLEVO A\n", {{kKeyStepLeft, 'A'}}},
    // A slash in free text swallows 9 characters, fewer at a line end.
    {"SlashSwallowsNine", "and/or /GO_VPRED W\n", {}},
    {"SlashSwallowsExactlyNine", "/abcdefgh_/GO_VPRED W", {{kKeyStepForward, 'W'}}},
    {"SlashSwallowsSlash", "/abcdefgh/GO_VPRED W", {}},
    {"SlashCutAtLineEnd", "see 1/2\n/GO_VPRED W", {{kKeyStepForward, 'W'}}},
    {"EmptyFile", "", {}},
    {"BadCodeStopsReading", "/GO_VPRED W\n/GO_NAZAD #x\n/ST_VLEVO A\n", {{kKeyStepForward, 'W'}}, 106},
    {"HashThenNextKeywordIsBadCode", "/GO_NAZAD #\n/ST_VLEVO A\n", {}, 106},
};

// The temporary directory comes from a plain fixture, so the row is added through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class KeyBindingCases : public test::TempDirTest, public ::testing::WithParamInterface<KeyCase> {};

// Goes through the whole binding table, not just the actions a row names, so a key stored under
// the wrong action fails as well. The bindings are checked after an error too, since those read
// before it must stay.
TEST_P(KeyBindingCases, Load) {
    const KeyCase& c = GetParam();
    // The braces set each action to 0, which the loop below takes as unbound. The reader itself
    // does not clear the table.
    KeyBindings keys{};
    int error = ErrorOf([&] { LoadKeyBindings(Write("VXcfg.txt", c.text), keys); });
    EXPECT_EQ(error, c.error);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto it = c.bound.find(i);
        // The cast makes a failure print the key as a number, which stays readable for control
        // characters such as 26 or the line feed.
        EXPECT_EQ(static_cast<int>(keys[i]), it == c.bound.end() ? 0 : it->second) << "action " << i;
    }
}

// Names each test after its row instead of its index, so a failing row can be found and run alone,
// for example All/KeyBindingCases.Load/OneLine.
INSTANTIATE_TEST_SUITE_P(All, KeyBindingCases, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

class KeyBindingFiles : public test::TempDirTest {};

// Ties the order of the action indices to the keywords. Action i gets the letter 'A' + i, so the
// 17 keys run from 'A' to 'Q' and two swapped actions would show up as two wrong letters.
TEST_F(KeyBindingFiles, EveryKeywordInActionOrder) {
    // The position in this list is the action's index in KeyBindings. The small l in CH_ClPON
    // belongs to the keyword: the WrongCase row above shows that CH_CLPON binds nothing.
    const char* names[] = {"GO_VPRED", "GO_NAZAD", "ST_VLEVO", "ST_VPRVO", "BN_PREJK", "SV_GRAVT",
                           "VX_CLOSE", "ST_FOV_U", "ST_FOV_D", "SV_SKRSH", "CH_ClPON", "ST_OGRUP",
                           "ST_OGRDW", "ST_INAIR", "ST_NPNUL", "ST_TRENI", "SH_HELPK"};
    std::string text;
    // For i = 4 this appends "/BN_PREJK E" and a CR LF. The cast to char is needed because a
    // string can't be joined with the int that 'A' + i yields.
    for (int i = 0; i < 17; ++i) text += std::string("/") + names[i] + " " + char('A' + i) + "\r\n";
    KeyBindings keys{};
    LoadKeyBindings(Write("VXcfg.txt", text), keys);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(keys[i], 'A' + i) << names[i];
}

// A missing key file is no error. The 'Q' set beforehand tells a reader that leaves the table
// alone from one that resets it to 0.
TEST_F(KeyBindingFiles, MissingFileChangesNothing) {
    KeyBindings keys{};
    keys[kKeyJump] = 'Q';
    EXPECT_NO_THROW(LoadKeyBindings(Path("VXcfg.txt"), keys));
    KeyBindings expected{};
    expected[kKeyJump] = 'Q';
    EXPECT_EQ(keys, expected);
}

// Loading lays the file's bindings over what is already there, so a caller can fill in defaults
// first and let the file replace only what it mentions.
TEST_F(KeyBindingFiles, UnmentionedActionsKeepTheirBinding) {
    KeyBindings keys{};
    keys[kKeyJump] = 'Q';
    LoadKeyBindings(Write("VXcfg.txt", "/GO_VPRED W\n"), keys);
    EXPECT_EQ(keys[kKeyJump], 'Q');
    EXPECT_EQ(keys[kKeyStepForward], 'W');
}

// --- Video settings ------------------------------------------------------------

struct VideoCase {
    const char* name;
    std::string text;
    // Compared in full even when an error is expected, so a failing row also states which settings
    // were stored before the reader stopped.
    VideoSettings expected;  // after loading into default settings
    int error = 0;
};

// Builds a row's expected settings from the defaults plus the few fields that set changes, so a
// row lists only what its file makes different.
VideoSettings Video(std::function<void(VideoSettings&)> set) {
    VideoSettings v;
    // A read that reaches the end of the file turns a texel size of 0 into 8, so that is the usual
    // expectation. Rows that end in error 106 put it back to 0, because the reader stops before
    // that step.
    v.LightmapTexelSize = 8;
    set(v);
    return v;
}

// One character after the 8-letter keyword is dropped unseen: "/SET_MAGL9729" loses its 9 and
// reads 729. After the values the rest of the line is skipped, so a second keyword there has no
// effect, unlike with key bindings. A flag is on when the low byte of its number is 1: 257 = 256 +
// 1 and -255 = -256 + 1 are on, 2 and 256 are off. ENB_CULL also goes by the low byte but keeps 1,
// 2 and 3, while SET_HTRM looks at the whole number, so 258 is not 2. A value missing at the end
// of the file reads as 0 and replaces an earlier one.
const std::vector<VideoCase> kVideoCases = {
    {"AllEight",
     "/SET_MAGL 9729\n/SET_MINL 9987\n/SET_KSJL 4.5\n/ENB_LGMP 1\n/ENB_TXMP 1\n"
     "/SET_MAGF 9728\n/SET_MINF 9984\n/SET_DEVM 1024 768 32\n",
     Video([](VideoSettings& v) {
         // The 4.5 replaces the 8 that Video() fills in. It has an exact float form, so this row
         // does not depend on rounding; TexelRoundedToFloat covers that with 0.1.
         v.LightmapMagFilter = 9729; v.LightmapMinFilter = 9987; v.LightmapTexelSize = 4.5f;
         v.LightmapsEnabled = true; v.TexturesEnabled = true;
         v.TextureMagFilter = 9728; v.TextureMinFilter = 9984;
         v.DisplayMode[0] = 1024; v.DisplayMode[1] = 768; v.DisplayMode[2] = 32;
     })},
    {"NoBlankLosesFirstDigit", "/SET_MAGL9729\n", Video([](VideoSettings& v) { v.LightmapMagFilter = 729; })},
    {"Flag1", "/ENB_LGMP 1\n", Video([](VideoSettings& v) { v.LightmapsEnabled = true; })},
    {"Flag257", "/ENB_LGMP 257\n", Video([](VideoSettings& v) { v.LightmapsEnabled = true; })},
    {"FlagMinus255", "/ENB_TXMP -255\n", Video([](VideoSettings& v) { v.TexturesEnabled = true; })},
    {"Flag0", "/ENB_LGMP 1\n/ENB_LGMP 0\n", Video([](VideoSettings&) {})},
    {"Flag2", "/ENB_LGMP 2\n", Video([](VideoSettings&) {})},
    {"Flag256", "/ENB_LGMP 256\n", Video([](VideoSettings&) {})},
    {"TexelZeroBecomesEight", "/SET_KSJL 0\n", Video([](VideoSettings&) {})},
    {"TexelRoundedToFloat", "/SET_KSJL 0.1\n", Video([](VideoSettings& v) { v.LightmapTexelSize = 0.1f; })},
    {"TexelOnNextLine", "/SET_KSJL\n16\n", Video([](VideoSettings& v) { v.LightmapTexelSize = 16; })},
    {"NegativeFilterStays", "/SET_MINF -5\n", Video([](VideoSettings& v) { v.TextureMinFilter = -5; })},
    {"HexFilter", "/SET_MAGF $2601\n", Video([](VideoSettings& v) { v.TextureMagFilter = 9729; })},
    {"SecondOnLineSkipped", "/SET_MAGL 9729 /SET_MINL 9728\n/SET_MAGF 9728\n",
     Video([](VideoSettings& v) { v.LightmapMagFilter = 9729; v.TextureMagFilter = 9728; })},
    {"DisplayModeOverLines", "/SET_DEVM 800\n600 16 99\n/SET_MAGF 9728\n",
     Video([](VideoSettings& v) {
         // The three numbers may be spread over lines. The 99 after the third is skipped with the
         // rest of its line, and the keyword on the line after that is found again.
         v.DisplayMode[0] = 800; v.DisplayMode[1] = 600; v.DisplayMode[2] = 16; v.TextureMagFilter = 9728;
     })},
    {"LastOccurrenceWins", "/SET_MAGL 9728\r\n/SET_MAGL 9729\r\n", Video([](VideoSettings& v) { v.LightmapMagFilter = 9729; })},
    {"MissingValueAtEndIsZero", "/SET_MAGL 9729\n/SET_MAGL", Video([](VideoSettings&) {})},
    {"WrongCase", "/set_magl 9729\n/Set_MAGL 9729\n", Video([](VideoSettings&) {})},
    {"KeywordCutByLineEnd", "/SET_MAG\nL 9729\n", Video([](VideoSettings&) {})},
    {"OtherFamiliesIgnored", "/GO_VPRED W\n/set_upr 0.5\n/SET_MINL 9728\n",
     Video([](VideoSettings& v) { v.LightmapMinFilter = 9728; })},
    {"SlashInTextSwallowsNine", "half 1/2 of /SET_MAGL 9729\n", Video([](VideoSettings&) {})},
    {"SlashSwallowsSlash", "/abcdefgh/SET_MAGL 9729\n", Video([](VideoSettings&) {})},
    {"SlashCutAtLineEnd", "a/b\n/SET_MAGL 9729\n", Video([](VideoSettings& v) { v.LightmapMagFilter = 9729; })},
    {"EmptyFile", "", Video([](VideoSettings&) {})},
    // A value that does not convert stops reading; earlier settings stay and
    // the texel-size default is not applied.
    {"RealForIntegerStops", "/SET_MINL 9728\n/SET_MAGL 1.5\n/SET_MAGF 9729\n",
     Video([](VideoSettings& v) { v.LightmapMinFilter = 9728; v.LightmapTexelSize = 0; }), 106},
    {"LettersStop", "/SET_DEVM 640 abc 8\n",
     Video([](VideoSettings& v) { v.DisplayMode[0] = 640; v.LightmapTexelSize = 0; }), 106},
    // Per-mesh textures: a flag like the others.
    {"MeshTextures1", "/ENB_MTEX 1\n", Video([](VideoSettings& v) { v.PerMeshTextures = true; })},
    {"MeshTextures257", "/ENB_MTEX 257\n", Video([](VideoSettings& v) { v.PerMeshTextures = true; })},
    {"MeshTextures2", "/ENB_MTEX 2\n", Video([](VideoSettings&) {})},
    {"MeshTexturesLastWins", "/ENB_MTEX 1\n/ENB_MTEX 0\n", Video([](VideoSettings&) {})},
    // The removal mode: 0 and 2 as written, every other value the usual 1
    // (the whole value counts, not its low byte).
    {"RemovalOff", "/SET_HTRM 0\n", Video([](VideoSettings& v) { v.HiddenTriangleRemoval = 0; })},
    {"RemovalAllMeshes", "/SET_HTRM 0\n/SET_HTRM 1\n", Video([](VideoSettings&) {})},
    {"RemovalClosedMeshes", "/SET_HTRM 2\n", Video([](VideoSettings& v) { v.HiddenTriangleRemoval = 2; })},
    {"RemovalHexTwo", "/SET_HTRM $2\n", Video([](VideoSettings& v) { v.HiddenTriangleRemoval = 2; })},
    {"RemovalThreeIsOne", "/SET_HTRM 2\n/SET_HTRM 3\n", Video([](VideoSettings&) {})},
    {"RemovalMinusOneIsOne", "/SET_HTRM -1\n", Video([](VideoSettings&) {})},
    {"RemovalMinusTwoIsOne", "/SET_HTRM -2\n", Video([](VideoSettings&) {})},
    {"Removal258IsOne", "/SET_HTRM 258\n", Video([](VideoSettings&) {})},
    {"Removal256IsOne", "/SET_HTRM 256\n", Video([](VideoSettings&) {})},
    {"RemovalSecondOnLineSkipped", "/SET_HTRM 2 /SET_HTRM 0\n",
     Video([](VideoSettings& v) { v.HiddenTriangleRemoval = 2; })},
    {"RemovalRealStops", "/SET_HTRM 0\n/SET_HTRM 2.5\n",
     Video([](VideoSettings& v) { v.HiddenTriangleRemoval = 0; v.LightmapTexelSize = 0; }), 106},
    // Lighting: flags like the others; the sample count and the light radius
    // are read as written (their range is checked before a bake).
    {"Shadows", "/ENB_SHDW 1\n", Video([](VideoSettings& v) { v.Lighting.Shadows = true; })},
    {"Shadows2IsOff", "/ENB_SHDW 2\n", Video([](VideoSettings&) {})},
    {"Occlusion257", "/ENB_AOCC 257\n", Video([](VideoSettings& v) { v.Lighting.AmbientOcclusion = true; })},
    {"Samples", "/SET_SMPL 3\n", Video([](VideoSettings& v) { v.Lighting.SamplesPerSide = 3; })},
    {"SamplesZeroKept", "/SET_SMPL 0\n", Video([](VideoSettings& v) { v.Lighting.SamplesPerSide = 0; })},
    {"LightRadius", "/SET_LRAD 2.5\n", Video([](VideoSettings& v) { v.Lighting.LightRadius = 2.5f; })},
    {"LightRadiusNegativeKept", "/SET_LRAD -1\n", Video([](VideoSettings& v) { v.Lighting.LightRadius = -1; })},
    {"AllLighting", "/ENB_SHDW 1\n/SET_SMPL 2\n/SET_LRAD 8\n/ENB_AOCC 1\n",
     Video([](VideoSettings& v) { v.Lighting = {true, 2, 8, true}; })},
    {"VertexArrays", "/ENB_VBOS 1\n", Video([](VideoSettings& v) { v.VertexArrays = true; })},
    {"VertexArrays2IsOff", "/ENB_VBOS 2\n", Video([](VideoSettings&) {})},
    {"Culling", "/ENB_CULL 1\n", Video([](VideoSettings& v) { v.Culling = 1; })},
    {"CullingFrustumOnly", "/ENB_CULL 2\n", Video([](VideoSettings& v) { v.Culling = 2; })},
    {"CullingByDepth", "/ENB_CULL 3\n", Video([](VideoSettings& v) { v.Culling = 3; })},
    {"Culling4IsOff", "/ENB_CULL 4\n", Video([](VideoSettings&) {})},
    {"Culling257IsAll", "/ENB_CULL 257\n", Video([](VideoSettings& v) { v.Culling = 1; })},
    {"PngScreenshots", "/ENB_PNGS 1\n", Video([](VideoSettings& v) { v.PngScreenshots = true; })},
    {"PngScreenshots0IsBmp", "/ENB_PNGS 0\n", Video([](VideoSettings&) {})},
    {"PngScreenshots257IsOn", "/ENB_PNGS 257\n",
     Video([](VideoSettings& v) { v.PngScreenshots = true; })},
    {"LightmapFile", "/ENB_LMCF 1\n", Video([](VideoSettings& v) { v.LightmapFile = true; })},
    {"LightmapFile2IsOff", "/ENB_LMCF 2\n", Video([](VideoSettings&) {})},
    {"LightmapFile257IsOn", "/ENB_LMCF 257 /ENB_LMCF 0\n",
     Video([](VideoSettings& v) { v.LightmapFile = true; })},
    {"SamplesRealStops", "/SET_SMPL 1.5\n",
     Video([](VideoSettings& v) { v.LightmapTexelSize = 0; }), 106},
};

class VideoSettingCases : public test::TempDirTest, public ::testing::WithParamInterface<VideoCase> {};

// Compares field by field so that a failure names the setting, and goes on after a mismatch so
// that one run shows each difference. A field added to VideoSettings has to be added here as well,
// or the tables can't notice a change to it. Floats must match exactly.
void ExpectSameVideo(const VideoSettings& a, const VideoSettings& b) {
    EXPECT_EQ(a.LightmapMagFilter, b.LightmapMagFilter);
    EXPECT_EQ(a.LightmapMinFilter, b.LightmapMinFilter);
    EXPECT_EQ(a.LightmapTexelSize, b.LightmapTexelSize);
    EXPECT_EQ(a.LightmapsEnabled, b.LightmapsEnabled);
    EXPECT_EQ(a.TexturesEnabled, b.TexturesEnabled);
    EXPECT_EQ(a.TextureMagFilter, b.TextureMagFilter);
    EXPECT_EQ(a.TextureMinFilter, b.TextureMinFilter);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.DisplayMode[i], b.DisplayMode[i]) << "DisplayMode " << i;
    // No row expects this to change, so the line checks that none of the files in the table moves
    // it from its default.
    EXPECT_EQ(a.AtlasEnabled, b.AtlasEnabled);
    EXPECT_EQ(a.PerMeshTextures, b.PerMeshTextures);
    EXPECT_EQ(a.HiddenTriangleRemoval, b.HiddenTriangleRemoval);
    EXPECT_EQ(a.Lighting.Shadows, b.Lighting.Shadows);
    EXPECT_EQ(a.Lighting.SamplesPerSide, b.Lighting.SamplesPerSide);
    EXPECT_EQ(a.Lighting.LightRadius, b.Lighting.LightRadius);
    EXPECT_EQ(a.Lighting.AmbientOcclusion, b.Lighting.AmbientOcclusion);
    EXPECT_EQ(a.VertexArrays, b.VertexArrays);
    EXPECT_EQ(a.Culling, b.Culling);
    EXPECT_EQ(a.PngScreenshots, b.PngScreenshots);
    EXPECT_EQ(a.LightmapFile, b.LightmapFile);
}

TEST_P(VideoSettingCases, Load) {
    const VideoCase& c = GetParam();
    // Starts from plain defaults and not from Video(), so the texel size of 8 has to come from the
    // reader itself.
    VideoSettings v;
    int error = ErrorOf([&] { LoadVideoSettings(Write("VXcfg.txt", c.text), v); });
    EXPECT_EQ(error, c.error);
    ExpectSameVideo(v, c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, VideoSettingCases, ::testing::ValuesIn(kVideoCases),
                         [](const ::testing::TestParamInfo<VideoCase>& p) { return std::string(p.param.name); });

class VideoSettingFiles : public test::TempDirTest {};

// Even without a file the reader carries out its last step and turns the texel size 0 into 8. The
// filter value 5 shows that it leaves the other settings as the caller had them.
TEST_F(VideoSettingFiles, MissingFileKeepsSettingsAndSetsTexelSize) {
    VideoSettings v;
    v.TextureMagFilter = 5;
    EXPECT_NO_THROW(LoadVideoSettings(Path("VXcfg.txt"), v));
    ExpectSameVideo(v, Video([](VideoSettings& e) { e.TextureMagFilter = 5; }));
}

// A texel size is what the lightmaps are laid out with: 0 and NaN stay the
// usual 8, any other value that is not a finite size above 0 stops the
// reading with a text that names the value and the range.
TEST_F(VideoSettingFiles, TexelSizesNoLightmapCanHaveAreRefused) {
    // The end shared by the refusal messages below. The tests compare the whole text, so a new
    // wording in the reader must be repeated here.
    const std::string range = " (a texel size of more than 0 world units, finite; 0 for the usual 8)";
    struct Case {
        const char* text;
        // Looked at only when the read succeeds; rows that expect a refusal put 0 here as a
        // filler.
        float size;         // when read
        std::string error;  // else
    };
    // The messages show 1e+39 and not inf, so they print the number as read, before it is narrowed
    // to float. Whether a value counts as 0 is settled after narrowing: -1e-50 becomes -0 and
    // gives 8, while 1e-45 rounds to the smallest float above 0 and is kept. In the row with two
    // sizes the reader stops at -8, and the valid 8 after it is not reached.
    const std::vector<Case> cases = {
        {"/SET_KSJL -2.5\n", 0, "Invalid lightmap setting: SET_KSJL -2.5" + range},
        {"/SET_KSJL -8\n", 0, "Invalid lightmap setting: SET_KSJL -8" + range},
        {"/SET_KSJL 1e39\n", 0, "Invalid lightmap setting: SET_KSJL 1e+39" + range},
        {"/SET_KSJL -1e39\n", 0, "Invalid lightmap setting: SET_KSJL -1e+39" + range},
        {"/SET_KSJL -8\n/SET_KSJL 8\n", 0, "Invalid lightmap setting: SET_KSJL -8" + range},
        // As before: 0 (also a value too small for a float, of either sign)
        // is 8; the largest float and the smallest above 0 are sizes.
        {"/SET_KSJL 0\n", 8, ""},
        {"/SET_KSJL -0\n", 8, ""},
        {"/SET_KSJL 1e-50\n", 8, ""},
        {"/SET_KSJL -1e-50\n", 8, ""},
        {"/SET_KSJL 3.4e38\n", 3.4e38f, ""},
        {"/SET_KSJL 1e-45\n", 1e-45f, ""},
        {"/SET_KSJL 0.25\n", 0.25f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VideoSettings v;
        try {
            LoadVideoSettings(Write("VXcfg.txt", c.text), v);
            // Reached only when nothing was thrown, so a row that expects a refusal fails here
            // with its message shown. A valid row that throws fails in the handler, where its
            // empty error can't equal the text.
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(v.LightmapTexelSize, c.size);
        } catch (const VxError& e) {
            EXPECT_EQ(e.what(), c.error);
            // The context holds the keyword with its slash, while the message names it without.
            EXPECT_EQ(e.context().Setting, "/SET_KSJL");
        }
    }
}

// Calls the check directly with another setting name, to show that the message takes the name from
// its caller and is not tied to the file's keyword.
TEST(LightmapTexelSize, CheckPassesWhatStartupTakesAndNamesTheSetting) {
    for (double ok : {0.0, -0.0, std::nan(""), 8.0, 1e-45, 3.4e38})
        EXPECT_NO_THROW(CheckLightmapTexelSize(ok, "--texel-size")) << ok;
    // -1e-40 is still a negative number as a float and is refused, unlike the -1e-50 above, which
    // rounds to zero. 1e39 is finite as a double but too large for a float. HUGE_VAL is infinity.
    for (double bad : {-8.0, -1e-40, 1e39, HUGE_VAL, -HUGE_VAL}) {
        try {
            CheckLightmapTexelSize(bad, "--texel-size");
            ADD_FAILURE() << bad << " passed";
        } catch (const VxError& e) {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means the message begins with this text. The value and range after it are left to
            // the test above.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid lightmap setting: --texel-size ", 0), 0u)
                << e.what();
        }
    }
}

// --- Player settings -------------------------------------------------------------

struct PlayerCase {
    const char* name;
    std::string text;
    // An error row lists what was read before the bad value, down to single components of a
    // vector.
    PlayerSettings expected;  // after loading into Prefilled()
    int error = 0;
};

// What the body hands the reader: Position holds its centroid.
PlayerSettings Prefilled() {
    PlayerSettings p;
    // Three different values, none of them 0, so that a component which is kept, overwritten or
    // set to 0 can be told apart. They have exact float forms and can be compared with EXPECT_EQ.
    p.Position = {1.5f, -2.5f, 30.0f};
    return p;
}

// Starts from the same values the reader is given, so a row names only the fields its file changes
// and the centroid is expected to stay unless the row sets Position.
PlayerSettings Player(std::function<void(PlayerSettings&)> set) {
    PlayerSettings p = Prefilled();
    set(p);
    return p;
}

// These keywords have 7 letters and no separator is dropped, so "/set_upr0.5" reads 0.5 in full. A
// stray slash therefore takes 7 characters: after "/abcdefg" the next slash is found, after
// "/abcdef" it is swallowed as the seventh. Components are stored one at a time: "/set_cen 7 x 9"
// leaves {7, -2.5, 30} and error 106. At the end of the file missing numbers count as 0, so
// "/set_cen 5" gives {5, 0, 0} and not the old Y and Z.
const std::vector<PlayerCase> kPlayerCases = {
    {"AllEight",
     "/set_upr 0.3\n/set_ftr 0.9\n/set_ndl 2\n/set_fvt 0.5\n/set_jmp 0 0 6\n"
     "/set_cen 10 20 30.25\n/set_grv 0 0 -0.2\n/set_skr 0.1 0.7\n",
     Player([](PlayerSettings& p) {
         p.Elasticity = 0.3f; p.Friction = 0.9f; p.ProbeDepth = 2; p.PushOut = 0.5f;
         p.JumpImpulse = {0, 0, 6}; p.Position = {10, 20, 30.25f}; p.Gravity = {0, 0, -0.2f};
         // The two numbers of set_skr are stored in this order, the speed in the air first and the
         // one on the ground second.
         p.AirSpeed = 0.1f; p.GroundSpeed = 0.7f;
     })},
    {"AbsentKeepsCentroid", "/set_upr 0.5\n", Player([](PlayerSettings& p) { p.Elasticity = 0.5f; })},
    {"ValueDirectlyAfterKeyword", "/set_upr0.5\n/set_cen1 2 3\n",
     Player([](PlayerSettings& p) { p.Elasticity = 0.5f; p.Position = {1, 2, 3}; })},
    {"VectorOverLines", "/set_grv\n0\n0 -1 7\n/set_ftr 0.25\n",
     Player([](PlayerSettings& p) { p.Gravity = {0, 0, -1}; p.Friction = 0.25f; })},
    {"RestOfLineSkipped", "/set_upr 0.5 0.7 /set_ftr 0.2\n/set_ndl 3\n",
     Player([](PlayerSettings& p) { p.Elasticity = 0.5f; p.ProbeDepth = 3; })},
    {"NegativeStays", "/set_skr -1 -2\n", Player([](PlayerSettings& p) { p.AirSpeed = -1; p.GroundSpeed = -2; })},
    {"LastOccurrenceWins", "/set_upr 0.5\r\n/set_upr 0.25\r\n", Player([](PlayerSettings& p) { p.Elasticity = 0.25f; })},
    {"MissingValueAtEndIsZero", "/set_cen 5", Player([](PlayerSettings& p) { p.Position = {5, 0, 0}; })},
    {"WrongCase", "/SET_UPR 0.5\n/Set_upr 0.5\n", Player([](PlayerSettings&) {})},
    {"OtherFamiliesIgnored", "/SET_MAGL 9729\n/GO_VPRED W\n/set_ftr 0.25\n",
     Player([](PlayerSettings& p) { p.Friction = 0.25f; })},
    {"SlashSwallowsSeven", "/abcdefg/set_upr 0.5\n", Player([](PlayerSettings& p) { p.Elasticity = 0.5f; })},
    {"SlashSwallowsSlash", "/abcdef/set_upr 0.5\n", Player([](PlayerSettings&) {})},
    {"SlashCutAtLineEnd", "1/2\n/set_upr 0.5\n", Player([](PlayerSettings& p) { p.Elasticity = 0.5f; })},
    {"EmptyFile", "", Player([](PlayerSettings&) {})},
    {"BadValueStops", "/set_upr 0.5\n/set_ftr abc\n/set_ndl 3\n",
     Player([](PlayerSettings& p) { p.Elasticity = 0.5f; }), 106},
    {"BadComponentKeepsEarlierOnes", "/set_cen 7 x 9\n",
     Player([](PlayerSettings& p) { p.Position.X = 7; }), 106},
    // The start view and the step height: absent they stay 0 (above).
    {"StartViewAndStepHeight", "/set_vew 90 -80\n/set_stp 18\n",
     Player([](PlayerSettings& p) { p.StartHeading = 90; p.StartPitch = -80; p.StepHeight = 18; })},
    {"StartViewAnyFiniteAngles", "/set_vew -725.5 +30 ignored\n/set_stp 0\n",
     Player([](PlayerSettings& p) { p.StartHeading = -725.5f; p.StartPitch = 30; })},
    {"StepHeightLargest", "/set_stp 1000000\n", Player([](PlayerSettings& p) { p.StepHeight = 1000000; })},
    {"StartViewBadPitch", "/set_vew 90 down\n/set_stp 18\n",
     Player([](PlayerSettings& p) { p.StartHeading = 90; }), 106},
    {"StepHeightBad", "/set_stp high\n", Player([](PlayerSettings&) {}), 106},
};

class PlayerSettingCases : public test::TempDirTest, public ::testing::WithParamInterface<PlayerCase> {};

// The label tells which vector failed, since the expressions GoogleTest prints are a.X, a.Y and
// a.Z for all three.
void ExpectSameVector(const Vec3f& a, const Vec3f& b, const char* what) {
    EXPECT_EQ(a.X, b.X) << what;
    EXPECT_EQ(a.Y, b.Y) << what;
    EXPECT_EQ(a.Z, b.Z) << what;
}

// As with the video settings, a new field must be added here before the rows can check it.
// Comparisons are exact, so expected values are written as float literals that round the same way
// as the file's text.
void ExpectSamePlayer(const PlayerSettings& a, const PlayerSettings& b) {
    EXPECT_EQ(a.Elasticity, b.Elasticity);
    EXPECT_EQ(a.Friction, b.Friction);
    EXPECT_EQ(a.ProbeDepth, b.ProbeDepth);
    EXPECT_EQ(a.PushOut, b.PushOut);
    ExpectSameVector(a.JumpImpulse, b.JumpImpulse, "JumpImpulse");
    ExpectSameVector(a.Position, b.Position, "Position");
    ExpectSameVector(a.Gravity, b.Gravity, "Gravity");
    EXPECT_EQ(a.AirSpeed, b.AirSpeed);
    EXPECT_EQ(a.GroundSpeed, b.GroundSpeed);
    EXPECT_EQ(a.StartHeading, b.StartHeading);
    EXPECT_EQ(a.StartPitch, b.StartPitch);
    EXPECT_EQ(a.StepHeight, b.StepHeight);
}

TEST_P(PlayerSettingCases, Read) {
    const PlayerCase& c = GetParam();
    PlayerSettings p = Prefilled();
    int error = ErrorOf([&] { ReadPlayerSettings(Write("VXcfg.txt", c.text), p); });
    EXPECT_EQ(error, c.error);
    ExpectSamePlayer(p, c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, PlayerSettingCases, ::testing::ValuesIn(kPlayerCases),
                         [](const ::testing::TestParamInfo<PlayerCase>& p) { return std::string(p.param.name); });

class PlayerSettingFiles : public test::TempDirTest {};

// Here a missing file is an error, code 2, while the key and video readers accept it. The settings
// passed in must come back unchanged.
TEST_F(PlayerSettingFiles, MissingFileIsFileNotFound) {
    PlayerSettings p = Prefilled();
    try {
        ReadPlayerSettings(Path("VXcfg.txt"), p);
        // FAIL ends the test at once, so the comparison after the handler runs only when the
        // expected exception was caught.
        FAIL() << "missing file accepted";
    } catch (const VxError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
    ExpectSamePlayer(p, Prefilled());
}

// Values that read as numbers but lie out of range stop the reader with a
// message naming the setting (startup shows it in the error box).
TEST_F(PlayerSettingFiles, OutOfRangeStartViewAndStepHeightAreRefused) {
    struct Bad {
        const char* Text;
        const char* Message;
    };
    // The messages show values as floats with six significant digits: 1000001 appears as 1e+06,
    // although it is over the limit of 1000000, and 1e39 has already become inf. For set_vew both
    // angles are read before the check, so the message holds both even when only one is bad.
    for (const Bad& c : {
             Bad{"/set_stp -1\n", "Invalid player setting: set_stp -1 (a step height of 0 to 1000000 world units)"},
             Bad{"/set_stp 1000001\n",
                 "Invalid player setting: set_stp 1e+06 (a step height of 0 to 1000000 world units)"},
             Bad{"/set_stp 1e39\n", "Invalid player setting: set_stp inf (a step height of 0 to 1000000 world units)"},
             Bad{"/set_vew 1e39 -80\n", "Invalid player setting: set_vew inf -80 (finite angles in degrees: heading, pitch)"},
             Bad{"/set_vew 0 -1e39\n", "Invalid player setting: set_vew 0 -inf (finite angles in degrees: heading, pitch)"},
         }) {
        SCOPED_TRACE(c.Text);
        PlayerSettings p = Prefilled();
        try {
            // Puts the bad line between two good ones, so that one read shows both that earlier
            // settings are stored and that later ones are not reached.
            ReadPlayerSettings(Write("VXcfg.txt", std::string("/set_upr 0.5\n") + c.Text + "/set_ftr 0.5\n"), p);
            ADD_FAILURE() << "accepted";
        } catch (const VxError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        EXPECT_EQ(p.Elasticity, 0.5f) << "settings before it are kept";
        // 0 is the value Friction has in Prefilled(). A reader that went on past the bad line
        // would have stored 0.5.
        EXPECT_EQ(p.Friction, 0.0f) << "the reader stops at it";
    }
}

// --- Added key bindings ------------------------------------------------------------

// VX_RSPWN is read by its own reader, by the same rules as the other keys;
// each reader passes over the other's keywords.
TEST_F(KeyBindingFiles, RespawnBindingHasItsOwnTable) {
    struct Case {
        const char* Name;
        std::string Text;
        int Respawn;
        // A row with 0 expects the first table to stay empty; the whole table is compared, so the
        // respawn key must not turn up under another action.
        int Forward;  // what the first table makes of the same file
        int Error;
    };
    // A key is a single character, so in "/GO_VPRED W/VX_RSPWN R" the next keyword can follow at
    // once, and each reader picks its own from the same line. 82 is the code of 'R'; 27 is no
    // letter and is kept as it is.
    for (const Case& c : {
             Case{"Letter", "/VX_RSPWN r\n", 'R', 0, 0},
             Case{"Code", "/VX_RSPWN #82\n", 'R', 0, 0},
             Case{"SharesALine", "/GO_VPRED W/VX_RSPWN R\n", 'R', 'W', 0},
             Case{"Absent", "/GO_VPRED W\n", 0, 'W', 0},
             Case{"LastWins", "/VX_RSPWN R\n/VX_RSPWN #27\n", 27, 0, 0},
             Case{"WrongCase", "/vx_rspwn R\n", 0, 0, 0},
             Case{"BadCode", "/VX_RSPWN #x\n", 0, 0, 106},
         }) {
        SCOPED_TRACE(c.Name);
        const std::string path = Write("VXcfg.txt", c.Text);
        MoreKeyBindings more{};
        EXPECT_EQ(ErrorOf([&] { LoadMoreKeyBindings(path, more); }), c.Error);
        EXPECT_EQ(more[kKeyRespawn], c.Respawn);
        KeyBindings keys{};
        // Called without ErrorOf on purpose of the BadCode row: this reader passes over VX_RSPWN
        // and never converts its "#x", so an exception here would fail the test.
        LoadKeyBindings(path, keys);
        KeyBindings expected{};
        expected[kKeyStepForward] = uint8_t(c.Forward);
        EXPECT_EQ(keys, expected);
    }
    // A fresh table with a key already set, since the ones in the loop start at 0 and could not
    // show whether a missing file clears them.
    MoreKeyBindings more{};
    more[kKeyRespawn] = 'Q';
    EXPECT_NO_THROW(LoadMoreKeyBindings(Path("missing.txt"), more));
    EXPECT_EQ(more[kKeyRespawn], 'Q') << "a missing file changes nothing";
}

// --- All three on one file ---------------------------------------------------------

class MixedConfigFile : public test::TempDirTest {};

TEST_F(MixedConfigFile, EachReaderTakesOnlyItsOwn) {
    // The free-text slash is followed by exactly nine characters, " no units", so the readers with
    // 8-letter keywords use up that line and still find the next one. In the line with two keys
    // the blank after 32 ends the number, which lets VX_CLOSE be read as well.
    std::string path = Write("VXcfg.txt",
                             "VX config, keys first\r\n"
                             "/GO_VPRED w\r\n"
                             "/set_skr 0.5 1.5\r\n"
                             "/SET_MAGL 9729\r\n"
                             "speeds are per frame / no units\r\n"
                             "/BN_PREJK #32 /VX_CLOSE q\r\n"
                             "/ENB_LGMP 1\r\n"
                             "/set_cen 0 0 100\r\n"
                             "/SET_DEVM 1920 1080 32\r\n");
    KeyBindings keys{};
    LoadKeyBindings(path, keys);
    KeyBindings expectedKeys{};
    expectedKeys[kKeyStepForward] = 'W';
    expectedKeys[kKeyJump] = ' ';
    expectedKeys[kKeyClose] = 'Q';
    EXPECT_EQ(keys, expectedKeys);

    VideoSettings v;
    LoadVideoSettings(path, v);
    // Video() also expects the texel size 8, as the file has no SET_KSJL line and the read runs to
    // its end.
    ExpectSameVideo(v, Video([](VideoSettings& e) {
        e.LightmapMagFilter = 9729; e.LightmapsEnabled = true;
        e.DisplayMode[0] = 1920; e.DisplayMode[1] = 1080; e.DisplayMode[2] = 32;
    }));

    PlayerSettings p = Prefilled();
    ReadPlayerSettings(path, p);
    // The file sets the position, so the centroid from Prefilled() must be gone in all three
    // components, including the two that become 0.
    ExpectSamePlayer(p, Player([](PlayerSettings& e) {
        e.AirSpeed = 0.5f; e.GroundSpeed = 1.5f; e.Position = {0, 0, 100};
    }));
}

}  // namespace

}  // namespace vx
