// VX_GL_CHECK: the error flags OpenGL holds after a frame, read and printed
// with the frame, however many there are.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>

#include "render/GlCheck.h"

namespace vx {

namespace {

// Error flags the stand-in OpenGL answers, oldest first; when they run out,
// endless repeats the last one (a lost context), else GL_NO_ERROR.
std::deque<gl::Enum>& Flags() {
    // One queue shared by the whole program: a test fills it before it calls Check, and whatever
    // is left in it is seen by the next test.
    static std::deque<gl::Enum> flags;
    return flags;
}
bool& Endless() {
    static bool endless = false;
    return endless;
}

// The table has GetError as its only entry set here; its answers come from Flags() and Endless(),
// so two tables made by this function drain the same queue.
GlApi ErrorGl() {
    GlApi g;
    g.GetError = [] {
        if (Flags().empty()) return gl::NO_ERROR;
        const gl::Enum code = Flags().front();
        // The front flag goes once it is answered, unless Endless() is set and it is the last: {a,
        // b} then answers a, b, b, b and so on.
        if (!Endless() || Flags().size() > 1) Flags().pop_front();
        return code;
    };
    return g;
}

// Runs one check against a temporary file and returns what it printed; the number of flags read
// comes back through read.
std::string CheckInto(GlErrorCheck& check, const GlApi& gl, long long frame, int& read) {
    std::FILE* f = std::tmpfile();
    read = check.Check(gl, frame, f);
    // After the check has written, the file position is the length of the text.
    std::string text(std::size_t(std::ftell(f)), '\0');
    // A stream must be repositioned between writing and reading.
    std::rewind(f);
    if (!text.empty()) text.resize(std::fread(&text[0], 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST(GlErrorCheck, ReadsEveryFlagAndNamesItWithItsFrame) {
    const struct {
        const char* Name;
        std::deque<gl::Enum> Flags;
        bool Endless;
        long long Frame;
        int Read;
        std::string Text;
    } cases[] = {
        {"none", {}, false, 7, 0, ""},
        {"one", {0x0502}, false, 12, 1, "vxengine: OpenGL error GL_INVALID_OPERATION after frame 12\n"},
        {"after startup", {0x0505}, false, 0, 1, "vxengine: OpenGL error GL_OUT_OF_MEMORY after startup\n"},
        {"several, oldest first",
         {0x0500, 0x0501, 0x1234},
         false,
         3,
         3,
         "vxengine: OpenGL error GL_INVALID_ENUM after frame 3\n"
         "vxengine: OpenGL error GL_INVALID_VALUE after frame 3\n"
         "vxengine: OpenGL error 0x1234 after frame 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Flags() = c.Flags;
        Endless() = c.Endless;
        GlErrorCheck check;
        int read = -1;
        EXPECT_EQ(CheckInto(check, ErrorGl(), c.Frame, read), c.Text);
        EXPECT_EQ(read, c.Read);
        // The check object is new for each case, so its running total equals this one call's
        // count.
        EXPECT_EQ(check.Errors(), c.Read);
        int again = -1;
        EXPECT_EQ(CheckInto(check, ErrorGl(), c.Frame + 1, again), "") << "the flags are cleared";
        EXPECT_EQ(again, 0);
    }
}

TEST(GlErrorCheck, AContextThatAnswersErrorsForEverDoesNotHoldTheFrame) {
    Flags() = {0x0507};
    // The single flag is never popped, so GetError never answers GL_NO_ERROR and the loop has to
    // end at kMaxFlags.
    Endless() = true;
    GlErrorCheck check;
    int read = 0;
    CheckInto(check, ErrorGl(), 1, read);
    EXPECT_EQ(read, GlErrorCheck::kMaxFlags);
    CheckInto(check, ErrorGl(), 2, read);
    EXPECT_EQ(check.Errors(), 2 * GlErrorCheck::kMaxFlags);
    // Both are shared state; left set, they would feed errors to a test that runs later.
    Endless() = false;
    Flags().clear();
}

TEST(GlErrorCheck, ATableWithoutTheEntryReadsNothing) {
    GlErrorCheck check;
    int read = -1;
    EXPECT_EQ(CheckInto(check, GlApi{}, 1, read), "");
    EXPECT_EQ(read, 0);
}

}  // namespace

}  // namespace vx
