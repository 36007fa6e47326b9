// The light list file "ligths.txt".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "lighting/Lights.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using test::TempDir;

// Members stand in the order of the file's five numbers, since the tables below fill them by
// position; the checks split them again, three into Positions and two into Params.
struct Light {
    float X, Y, Z, Intensity, Falloff;
};

TEST(LigthsTest, ReadsCountAndLightsByTheTextRules) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;          // expected Count
        std::vector<Light> first;   // expected leading lights; the rest must be zeros
    };
    // The count line decides how many lights come out, not the lines that follow: "3" with one
    // line of data gives three lights, "0" with one gives none.
    const std::vector<Case> cases = {
        {"two lights", "2\n10 20 30 200 0.5\n-5 0 12 100 1\n", 2,
         {{10, 20, 30, 200, 0.5f}, {-5, 0, 12, 100, 1}}},
        {"CR LF lines and a comment after the count", "2 lights\r\n10 20 30 200 0.5\r\n-5 0 12 100 1\r\n",
         2, {{10, 20, 30, 200, 0.5f}, {-5, 0, 12, 100, 1}}},
        {"one light spread over two lines, rest of the line skipped",
         "2\n1 2 3\n4 5 6 7 8\n9 10 11 12 13 ignored\n", 2, {{1, 2, 3, 4, 5}, {9, 10, 11, 12, 13}}},
        {"reals kept as 32-bit floats", "1\n0.1 -2.5e1 1e-3 255.9 -0.25\n", 1,
         {{0.1f, -25.0f, 0.001f, 255.9f, -0.25f}}},
        {"count 0", "0\n1 2 3 4 5\n", 0, {}},
        {"empty file", "", 0, {}},
        {"count at the 16-bit limit", "65535\n1 2 3 4 5\n", 65535, {{1, 2, 3, 4, 5}}},
        {"missing lights are zeros", "3\n1 2 3 4 5\n", 3, {{1, 2, 3, 4, 5}}},
        {"light cut off after two values", "1\n7 8", 1, {{7, 8, 0, 0, 0}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so nothing loaded earlier can make a later case pass.
        LightList lights;
        lights.LoadFromFile(dir.Write("ligths.txt", c.text));
        // The sizes are asserted before the loop indexes the arrays; a mismatch ends the test here
        // instead of reading past an end.
        ASSERT_EQ(lights.Count, c.count);
        ASSERT_EQ(lights.Positions.size(), c.count);
        ASSERT_EQ(lights.Params.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            // Pads the expected lights with zeros: for count 3 and one listed light, i = 0 takes
            // the listed one, i = 1 and 2 compare with zeros.
            const Light want = i < c.first.size() ? c.first[i] : Light{0, 0, 0, 0, 0};
            // Exact comparison is intended: the expected values are rounded to float too, so a 0.1
            // kept as a double would differ from 0.1f.
            EXPECT_EQ(lights.Positions[i].X, want.X) << "light " << i;
            EXPECT_EQ(lights.Positions[i].Y, want.Y) << "light " << i;
            EXPECT_EQ(lights.Positions[i].Z, want.Z) << "light " << i;
            EXPECT_EQ(lights.Params[i].Intensity, want.Intensity) << "light " << i;
            EXPECT_EQ(lights.Params[i].Falloff, want.Falloff) << "light " << i;
        }
    }
}

TEST(LigthsTest, ReadErrorsCarryTheirIoCodes) {
    struct Case {
        const char* name;
        std::string text;  // empty name below: no file
        bool exists;
        int code;
        std::string message;
    };
    // Cut to 16 bits, 65536 would read as 0 and 65537 as 1, both loadable counts, so each must
    // fail with the full number in its message.
    const std::vector<Case> cases = {
        {"missing file", "", false, 2, "File not found"},
        {"letter in the count", "2x\n", true, 106, "Invalid numeric input"},
        {"letter in a value", "1\n1 2 3a 4 5\n", true, 106, "Invalid numeric input"},
        // The count is 16-bit: beyond it is refused, not cut to its low bits.
        {"count 65536", "65536\n1 2 3 4 5\n", true, 0,
         "Too many lights: LIGHTS gives 65536, more than the 65535 a level may have"},
        {"count 65537", "65537\n1 2 3 4 5\n", true, 0,
         "Too many lights: LIGHTS gives 65537, more than the 65535 a level may have"},
        {"count -1", "-1\n", true, 201, "Range check error"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing writes none.txt here, so its path names a missing file.
        const std::string file = c.exists ? dir.Write("ligths.txt", c.text) : dir.Path("none.txt");
        LightList lights;
        try {
            lights.LoadFromFile(file);
            ADD_FAILURE() << "no error";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.code(), c.code);
            std::string message = c.message;
            // LIGHTS stands for the path, known only at run time. The search is case-sensitive, so
            // it passes over the "lights" earlier in the message.
            const std::size_t at = message.find("LIGHTS");
            if (at != std::string::npos) message.replace(at, 6, file);
            EXPECT_EQ(e.what(), message);
        }
    }
}

}  // namespace

}  // namespace vx
