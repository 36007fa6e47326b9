"""The bundled level on screen: textured, lit by its lightmaps, with the nine
overlay lines drawn from the font at their places."""
import os
import re
import tempfile
import unittest

import vxe2e as vx

CHAR_W, CHAR_H = 8, 16


class LevelTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        self.engine = None

    def tearDown(self):
        if self.engine:
            self.engine.kill()
        self.tmp.cleanup()

    def shoot(self, config_edit=None):
        if config_edit:
            vx.edit_config(self.level, config_edit)
        self.engine = vx.Engine(self.level)
        self.engine.wait_window()
        screen = vx.Screen()
        self.engine.terminate()
        self.assertEqual(self.engine.wait_exit(), 0, self.engine.stderr())
        self.engine.kill()
        self.engine = None
        return screen

    def test_overlay_lines_show_the_font_glyphs_upright_at_their_places(self):
        screen = self.shoot()
        fw, fh, font = vx.read_bmp(os.path.join(self.level, "font.bmp"))
        cw, ch = fw // 16, fh // 16
        self.assertEqual((cw, ch), (CHAR_W, CHAR_H), "the font's cells are drawn one texel a pixel")
        title = "  ---<<VX engine by Quillmar>>---"
        # Every glyph texel that is not pure black shows in its own colour;
        # line k's lower edge lies (k + 1) * 16 pixels below the top.
        checked = 0
        for i, c in enumerate(title):
            if c == " ":
                continue
            cell = (ord(c) - 1) % 256
            cx, cy = (cell % 16) * cw, (cell // 16) * ch
            for r in range(ch):
                for col in range(cw):
                    texel = font[cy + r][(cx + col) * 3:(cx + col) * 3 + 3]
                    if texel != b"\0\0\0":
                        self.assertEqual(screen.at(i * CHAR_W + col, CHAR_H + r), tuple(texel),
                                         "char %r texel %d,%d" % (c, col, r))
                        checked += 1
        self.assertGreater(checked, 100)
        # The nine lines: glyph-white pixels in each band, starting at x = 16.
        white = (255, 255, 255)
        for k in range(9):
            top = (k + 1) * CHAR_H
            cols = [x for y in range(top, top + CHAR_H) for x in range(0, 400)
                    if screen.at(x, y) == white]
            self.assertTrue(cols, "line %d is empty" % (k + 1))
            self.assertGreaterEqual(min(cols), 16, "line %d starts too far left" % (k + 1))

    def test_level_is_lit_and_lightmaps_can_be_switched_off(self):
        lit = self.shoot()
        unlit = self.shoot(lambda t: t.replace("/ENB_LGMP 1", "/ENB_LGMP 0"))
        w, h = lit.width, lit.height

        def mean(s):
            tot = n = 0
            for y in range(200, h, 11):
                for x in range(0, w, 11):
                    tot += sum(s.at(x, y))
                    n += 1
            return tot / n

        # Lightmaps only darken (ambient 60 up to 255): unlit is brighter.
        self.assertGreater(mean(unlit), mean(lit) * 1.15)
        # Lit: light and shade across the view, not one flat level.
        values = sorted(sum(lit.at(x, y)) for y in range(200, h, 13) for x in range(0, w, 13))
        self.assertGreater(values[len(values) * 9 // 10], values[len(values) // 10] * 1.3)


if __name__ == "__main__":
    unittest.main()
