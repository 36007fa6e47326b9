/*
 * Checks how the multitexture extension is detected and its entry points fetched, without a real
 * OpenGL driver. GlRecorder supplies the GL table and extension string, and FakeLookup stands in
 * for the system's function lookup, noting each name asked for in a map shared by the tests. That
 * map outlives a test, so it has to be cleared before each use.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render/Multitexture.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

// A match counts only between spaces or the ends of the string, and the search must go on after a
// failed one: in "GL_ARB_multitexture_ext GL_ARB_multitexture" the second word is the hit. An
// empty name, or one containing a space, is not found even when the string contains it.
TEST(ExtensionSupported, FindsOnlyWholeWords) {
    struct Case {
        const char* extensions;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_EXT_abgr GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture", true},
        {"GL_EXT_abgr GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture_ext", "GL_ARB_multitexture", false},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexture_ext GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_EXT_abgr GL_EXT_bgra", "GL_ARB_multitexture", false},
        {"", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture GL_EXT_bgra", false},
        {"GL_ARB_multitexture", "", false},
        {"GL_ARB_multitexture", "GL_ARB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionSupported(c.extensions, c.name), c.found) << c.extensions << " / " << c.name;
}

TEST(ExtensionSupported, NamesWithASpaceDoNotLookAtTheString) {
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    EXPECT_FALSE(ExtensionSupported(gl, "GL_A GL_B"));
    EXPECT_FALSE(ExtensionSupported(gl, ""));
    EXPECT_TRUE(GlRecorder::Calls().empty());
}

std::map<std::string, int>& Looked() {
    static std::map<std::string, int> m;
    return m;
}
int g_fake;
// Every name gets the same non-null address, which is only compared with null and not called. The
// map is keyed by name, so its size counts distinct names.
void* FakeLookup(const char* name) {
    Looked()[name] = int(Looked().size());
    return &g_fake;
}

TEST(InitMultitexture, FetchesAll34EntryPointsInOrder) {
    GlRecorder::Reset();
    Looked().clear();
    GlApi gl = GlRecorder::Api();
    // Cleared first, so that a non-null pointer afterwards can only come from InitMultitexture.
    gl.ActiveTextureARB = nullptr;
    gl.MultiTexCoord2fvARB = nullptr;
    MultitextureEntryPoints table;
    ASSERT_TRUE(InitMultitexture(gl, FakeLookup, table));
    EXPECT_EQ(Looked().size(), 34u);
    EXPECT_STREQ(MultitextureEntryPoints::Name(0), "glMultiTexCoord1dARB");
    // Each of the four coordinate counts has eight variants (d, dv, f, fv, i, iv, s, sv), so 2fv
    // is at 8 + 3 = 11 and the last, 4sv, at 31.
    EXPECT_STREQ(MultitextureEntryPoints::Name(11), "glMultiTexCoord2fvARB");
    EXPECT_STREQ(MultitextureEntryPoints::Name(31), "glMultiTexCoord4svARB");
    EXPECT_STREQ(MultitextureEntryPoints::Name(32), "glActiveTextureARB");
    EXPECT_STREQ(MultitextureEntryPoints::Name(33), "glClientActiveTextureARB");
    EXPECT_NE(gl.ActiveTextureARB, nullptr);
    EXPECT_NE(gl.MultiTexCoord2fvARB, nullptr);
}

TEST(InitMultitexture, WithoutTheExtensionFetchesNothing) {
    GlRecorder::Reset();
    // The longer name contains the wanted one, so a plain substring search would wrongly go on to
    // fetch.
    GlRecorder::SetStrings("Recorder", "GL_EXT_abgr GL_ARB_multitexture_ext");
    Looked().clear();
    GlApi gl = GlRecorder::Api();
    gl.ActiveTextureARB = nullptr;
    MultitextureEntryPoints table;
    EXPECT_FALSE(InitMultitexture(gl, FakeLookup, table));
    EXPECT_TRUE(Looked().empty());
    EXPECT_EQ(gl.ActiveTextureARB, nullptr);
}

}  // namespace

}  // namespace vx
