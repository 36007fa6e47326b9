"""The long-run diagnostics of the real program: VX_GL_CHECK reads OpenGL's
errors after every frame and counts them at the end; VX_FRAME_STATS_EVERY
reports the frame times of each period while it runs (bench/soak.sh reads
both). A walk on the bundled level draws no frame OpenGL objects to."""
import os
import re
import tempfile
import unittest

import vxe2e


class SoakDiagnostics(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vxe2e.copy_level(self.tmp.name)
        # About three seconds of walking, turning and jumping.
        lines = ["1 down W", "60 down #32", "63 up #32", "90 down D", "150 up D", "200 char G",
                 "260 char G"]
        lines += [f"{f} mouse 3 -1" for f in range(2, 220)]
        self.walk = os.path.join(self.tmp.name, "walk.txt")
        with open(self.walk, "w") as f:
            f.write("\n".join(lines) + "\n")

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_walk_reads_no_opengl_error_and_reports_each_period(self):
        err = vxe2e.run_walk(self.level, self.walk,
                             {"VX_GL_CHECK": "1", "VX_FRAME_STATS_EVERY": "1"})
        self.assertNotIn("OpenGL error ", err)
        check = re.search(r"vxengine: OpenGL check: (\d+) errors in (\d+) frames", err)
        self.assertIsNotNone(check, err)
        self.assertEqual(check.group(1), "0")
        self.assertGreaterEqual(int(check.group(2)), 260)  # every frame of the walk was drawn
        periods = re.findall(r"vxengine: period ending at ([0-9.]+) s: (\d+) frames in [0-9.]+ s: "
                             r"[0-9.]+ frames per second; worst frame \d+ ms; median frame \d+ ms; "
                             r"OpenGL errors 0\n", err)
        self.assertGreaterEqual(len(periods), 2, err)
        ends = [float(p[0]) for p in periods]
        self.assertEqual(ends, sorted(ends))
        # The periods share the frames out between them: none counted twice.
        self.assertLessEqual(sum(int(p[1]) for p in periods), int(check.group(2)))

    def test_without_the_variables_the_output_is_as_before(self):
        err = vxe2e.run_walk(self.level, self.walk)
        self.assertNotIn("OpenGL", err)
        self.assertNotIn("period ending", err)


if __name__ == "__main__":
    unittest.main()
