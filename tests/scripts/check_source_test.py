#!/usr/bin/env python3
"""scripts/check-source on small trees: each case plants one include or
one colour in a clean tree and expects the check to pass or to fail naming
the file, the line and the rule."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-source")

MAP = """\
layer foundation
layer core
layer kit
layer status lyrics nowplaying shelf
layer island
uses lyrics nowplaying -- the lyrics follow the track
uses * shelf/Cache.h -- the shared cache
uses tests/status lyrics/Text.h -- a test of both
only nowplaying/tool foundation/Cap.h
only tests/support support foundation
"""

COLOURS = """\
# path count -- reason
src/status/Battery.h 1 -- the low battery red
"""

# Every file of the clean tree, each including only what the map allows.
CLEAN = {
    "src/foundation/Clock.h": '#include <QString>\n',
    "src/foundation/Cap.h": '#include "foundation/Clock.h"\n',
    "src/core/Settings.h": '#include "foundation/Clock.h"\n',
    "src/kit/Color.h": '#include "core/Settings.h"\n',
    "src/status/Battery.h": '#include "kit/Color.h"\n#include "shelf/Cache.h"\n'
                            'const QColor low = srgbColor(1.0, 0.2, 0.2);\n',
    "src/kit/Palette.cpp": 'QColor accent() { return QColor::fromRgbF(0.0f, 0.48f, 1.0f); }\n',
    "src/nowplaying/Player.h": '#include "kit/Color.h"\n',
    "src/nowplaying/tool/main.cpp": '#include "Reader.h"\n#include "foundation/Cap.h"\n',
    "src/nowplaying/tool/Reader.h": '#include <QFile>\n',
    "src/lyrics/Text.h": '#include "nowplaying/Player.h"\n#include "Other.h"\n',
    "src/lyrics/Other.h": '\n',
    "src/shelf/Cache.h": '#include "core/Settings.h"\n',
    "src/island/View.cpp": '#include "lyrics/Text.h"\n#include "status/Battery.h"\n#include "view.moc"\n',
    "tests/support/Support.h": '#include "foundation/Clock.h"\n',
    "tests/status/battery_test.cpp": '#include "status/Battery.h"\n#include "support/Support.h"\n'
                                     '#include "lyrics/Text.h"\n',
    "tests/lyrics/text_test.cpp": '#include "lyrics/Text.h"\n#include "nowplaying/Player.h"\n',
}

# (what, file, its text, the expected message (or messages, each the start of
# a line of the output) or None for a pass)
CASES = [
    ("the clean tree", None, None, None),
    ("an include from a lower layer to a higher one",
     "src/kit/Button.cpp", '#include "kit/Color.h"\n#include "island/View.h"\n',
     "src/kit/Button.cpp:2: kit includes island/View.h from the higher layer island"),
    ("the lowest layer reaching up",
     "src/foundation/Files.cpp", '#include "core/Settings.h"\n',
     "src/foundation/Files.cpp:1: foundation includes core/Settings.h from the higher layer core "
     "(foundation may use nothing)"),
    ("a sideways include the map does not list",
     "src/status/Weather.cpp", '\n#include "nowplaying/Player.h"\n',
     "src/status/Weather.cpp:2: status includes nowplaying/Player.h from nowplaying beside it; list it in "
     "docs/layers.txt (\"uses status nowplaying/Player.h\" with its reason) or move what they share down"),
    ("a sideways include back against a listed one",
     "src/nowplaying/Queue.cpp", '#include "lyrics/Text.h"\n',
     "src/nowplaying/Queue.cpp:1: nowplaying includes lyrics/Text.h from lyrics beside it"),
    ("a header of the shared cache's folder other than the listed one",
     "src/status/Files.cpp", '#include "shelf/Store.h"\n',
     "src/status/Files.cpp:1: status includes shelf/Store.h from shelf beside it"),
    ("a part built on its own including its area",
     "src/nowplaying/tool/Writer.cpp", '#include "nowplaying/Player.h"\n',
     "src/nowplaying/tool/Writer.cpp:1: nowplaying/tool is built on its own and includes only "
     "nowplaying/tool, foundation/Cap.h, not nowplaying/Player.h"),
    ("a test reaching sideways beyond its area's rules",
     "tests/lyrics/other_test.cpp", '#include "status/Battery.h"\n',
     "tests/lyrics/other_test.cpp:1: lyrics includes status/Battery.h from status beside it"),
    ("a test reaching up",
     "tests/kit/color_test.cpp", '#include "support/Support.h"\n#include "island/View.h"\n',
     "tests/kit/color_test.cpp:2: kit includes island/View.h from the higher layer island"),
    ("the test support reaching a feature area",
     "tests/support/More.h", '#include "status/Battery.h"\n',
     "tests/support/More.h:1: tests/support is built on its own and includes only "
     "tests/support, support, foundation, not status/Battery.h"),
    ("a new file that keeps to the map", "src/island/Other.h", '#include "kit/Color.h"\n', None),
    ("a colour spelled in numbers in a file the list does not name",
     "src/lyrics/Line.cpp", 'void f(QPainter &p)\n{\n    p.setPen(QColor(48, 209, 88));\n}\n',
     "src/lyrics/Line.cpp:3: a colour spelled in numbers outside src/kit (1 in the file, docs/colour-literals.txt "
     "does not list the file): name it in AppColor (src/kit/AppColor.h) or list it with its reason: "
     "p.setPen(QColor(48, 209, 88));"),
    ("one colour beyond a listed file's count",
     "src/status/Battery.h", 'const QColor low = srgbColor(1.0, 0.2, 0.2);\nconst QColor mid = QColor::fromRgbF(1, 0.7f, 0.3f);\n',
     "src/status/Battery.h:1: a colour spelled in numbers outside src/kit (2 in the file, docs/colour-literals.txt "
     "allows 1 here)"),
    ("a colour as a hex string", "src/island/Tint.cpp", 'const QColor tint(QStringLiteral("#F58F29"));\n',
     "src/island/Tint.cpp:1: a colour spelled in numbers outside src/kit"),
    ("a pixel made of numbers", "src/shelf/Decode.cpp", 'out[x] = qRgba(0, 0, 0, 255);\n',
     "src/shelf/Decode.cpp:1: a colour spelled in numbers outside src/kit"),
    ("named colours, white and black at an opacity, a commented recipe",
     "src/island/Glass.cpp", 'p.setPen(AppColor::liveGreen());\np.setBrush(whiteColor(0.1));\n'
     'p.fillRect(r, blackColor(alpha));\n// was QColor(0, 0, 0, 20)\nQColor copy = QColor(other);\n', None),
    ("a colour inside the kit", "src/kit/Glass.cpp", 'const QColor glass = QColor(12, 14, 16, 200);\n'
     'const QColor rim(255, 255, 255, 40);\nQRgb edge = 0xff102030;\n', None),
    ("a project header in angle brackets from a higher layer",
     "src/kit/Button.cpp", '#include <QPainter>\n#include <island/View.h>\n',
     ("src/kit/Button.cpp:2: includes the project header <island/View.h> in angle brackets, kept for system and "
      "Qt headers; write #include \"island/View.h\"",
      "src/kit/Button.cpp:2: kit includes island/View.h from the higher layer island")),
    ("a project header in angle brackets sideways",
     "src/status/Weather.cpp", '#  include<nowplaying/Player.h>\n',
     ("src/status/Weather.cpp:1: includes the project header <nowplaying/Player.h> in angle brackets",
      "src/status/Weather.cpp:1: status includes nowplaying/Player.h from nowplaying beside it")),
    ("a project header in angle brackets that the map allows",
     "src/island/Other.cpp", '#include "kit/Color.h"\n#include <kit/Color.h>\n',
     "src/island/Other.cpp:2: includes the project header <kit/Color.h> in angle brackets"),
    ("the test support in angle brackets",
     "tests/lyrics/line_test.cpp", '#include <gtest/gtest.h>\n#include <support/Support.h>\n',
     "tests/lyrics/line_test.cpp:2: includes the project header <support/Support.h> in angle brackets"),
    ("system and Qt headers in angle brackets",
     "tests/lyrics/line_test.cpp", '#include <gtest/gtest.h>\n#include <QtCore/QString>\n#include <sys/types.h>\n'
     '#include <QPainter>\n#include "support/Support.h"\n', None),
] + [
    # Each form of a colour spelled in numbers, planted in a file the list does not name.
    (f"a colour as {what}", "src/lyrics/Line.cpp", "void f(QPainter &p)\n{\n" + text + "}\n",
     f"src/lyrics/Line.cpp:{line}: a colour spelled in numbers outside src/kit (1 in the file, "
     f"docs/colour-literals.txt does not list the file): name it in AppColor (src/kit/AppColor.h) or list it "
     f"with its reason: {shown}")
    for what, text, line, shown in [
        ("a declaration", "    const QColor shadow(0, 0, 0, int(255 * 0.36));\n", 3,
         "const QColor shadow(0, 0, 0, int(255 * 0.36));"),
        ("a declaration in braces", "    QColor tint{12, 34, 56};\n", 3, "QColor tint{12, 34, 56};"),
        ("a declaration from a list", "    QColor tint = {12, 34, 56};\n", 3, "QColor tint = {12, 34, 56};"),
        ("a declaration from a pixel", "    const QColor tint = 0xff336699;\n", 3, "const QColor tint = 0xff336699;"),
        ("a setter", "    QColor tint;\n    tint.setRgb(12, 34, 56);\n", 4, "tint.setRgb(12, 34, 56);"),
        ("a setter of fractions", "    pen->setRgbF(.1f, 0.2f, 0.3f);\n", 3, "pen->setRgbF(.1f, 0.2f, 0.3f);"),
        ("a setter of hue", "    tint.setHsl(200, 100, 50);\n", 3, "tint.setHsl(200, 100, 50);"),
        ("a setter of a pixel", "    tint.setRgba(0x80ff0000);\n", 3, "tint.setRgba(0x80ff0000);"),
        ("a pixel made of numbers", "    out[0] = qRgb(12, 34, 56);\n", 3, "out[0] = qRgb(12, 34, 56);"),
        ("a pixel declared", "    const QRgb edge = 0xff102030;\n", 3, "const QRgb edge = 0xff102030;"),
        ("a pixel declared in braces", "    constexpr QRgb edge{0xff'10'20'30};\n", 3,
         "constexpr QRgb edge{0xff'10'20'30};"),
        ("a pixel cast from a number", "    line[0] = QRgb(0xff102030);\n", 3, "line[0] = QRgb(0xff102030);"),
        ("a wide pixel", "    const auto deep = qRgba64(1000, 2000, 3000, 65535);\n", 3,
         "const auto deep = qRgba64(1000, 2000, 3000, 65535);"),
        ("a call over lines", "    p.setPen(QColor(\n        48, 209, 88));\n", 3, "p.setPen(QColor("),
        ("a maker over lines", "    p.setPen(QColor::fromRgbF( // the live green\n        0.19f, 0.82f, 0.35f));\n", 3,
         "p.setPen(QColor::fromRgbF( // the live green"),
        ("a declaration over lines", "    const QColor shadow\n        (0, 0, 0, 90);\n", 3, "const QColor shadow"),
        ("a setter over lines", "    tint.setHsvF(\n        0.5, 0.5, 0.5);\n", 3, "tint.setHsvF("),
        ("a colour maker of the file's own",
         "    p.setPen(rgb(0.1, 0.2, 0.3));\n}\nQColor rgb(double r, double g, double b, double a = 1.0)\n{\n"
         "    return QColor::fromRgbF(float(r), float(g), float(b), float(a));\n", 3, "p.setPen(rgb(0.1, 0.2, 0.3));"),
        ("a colour maker over lines", "    p.setPen(Tones::tone(\n        12, 34, 56));\n}\n"
         "QRgb Tones::tone(int red, int green, int blue) { return qRgb(red, green, blue); }\nvoid g()\n{\n", 3,
         "p.setPen(Tones::tone("),
        ("a colour after a raw string", '    const char *say = u8R"x(say "hi)x"; const QColor c(1, 2, 3);\n', 3,
         'const char *say = u8R"x(say "hi)x"; const QColor c(1, 2, 3);'),
        ("a colour after a character and a string", "    const char q = '\"'; p.drawText(r, \"x\"); QColor c(1, 2, 3);\n",
         3, "const char q = '\"'; p.drawText(r, \"x\"); QColor c(1, 2, 3);"),
    ]
] + [
    ("copies, computed colours, opacity and comments in every form",
     "src/island/Glass.cpp",
     'QColor copy(other);\nQColor tint{base};\nQColor again = other;\nQColor none = {};\n'
     'const QColor grey = QColor::fromRgbF(value, value, value);\n'
     'foreground.setRgbF(std::min(1.0f, foreground.redF() + lift), 0.5f, 0.5f);\n'
     'tint.setAlphaF(0.5);\nQRgb empty = 0;\nQRgb blank{0x0};\nQRgb pixel = qPremultiply(colour);\n'
     'const int many = 1\'000; const char quote = \'"\'; // QColor(1, 2, 3) and "#ffffff"\n'
     '/* QColor shadow(0, 0, 0);\n   tint.setRgb(1, 2, 3); */\n'
     'const char *recipe = R"(QColor(1, 2, 3) // ")"; QColor after(other);\n'
     'p.drawText(r, QStringLiteral("QColor c(1, 2, 3) setRgb(4, 5, 6)"));\n'
     'QColor rgb(double r, double g, double b) { return QColor::fromRgbF(r, g, b); }\np.setPen(rgb(r, g, b));\n'
     'QColor white(double alpha) { return whiteColor(alpha); }\np.setPen(white(0.5));\n'
     'QPointF point(double x, double y, double z);\nconst QPointF at = point(1, 2, 3);\n', None),
]


def write_tree(root, files, map_text=MAP, colours=COLOURS):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    os.makedirs(os.path.join(root, "docs"), exist_ok=True)
    with open(os.path.join(root, "docs", "layers.txt"), "w", encoding="utf-8") as f:
        f.write(map_text)
    with open(os.path.join(root, "docs", "colour-literals.txt"), "w", encoding="utf-8") as f:
        f.write(colours)


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, check=False)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for what, path, text, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                files = dict(CLEAN)
                if path:
                    files[path] = text
                write_tree(root, files)
                result = run_check(root)
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    # Every fault is in the planted file (a file over its count
                    # shows each of its colours), one of them the expected one.
                    lines = result.stdout.splitlines()
                    self.assertTrue(lines and all(line.startswith(path + ":") for line in lines), result.stdout)
                    for each in (expected,) if isinstance(expected, str) else expected:
                        self.assertTrue(any(line.startswith(each) for line in lines),
                                        f"{result.stdout}\nhas no line starting with\n{each!r}")

    def test_a_colour_maker_declared_elsewhere(self):
        # A maker in a header, the kit's or an area's, counts wherever it is called.
        for maker, header in [("kit/Tones.h", "QColor tone(int r, int g, int b);\n"),
                              ("status/Tones.h", "QColor tone(qreal red, qreal green, qreal blue, qreal alpha = 1);\n")]:
            with self.subTest(maker), tempfile.TemporaryDirectory() as root:
                files = dict(CLEAN)
                files["src/" + maker] = header
                files["src/island/Glass.cpp"] = f'#include "{maker}"\nconst QColor a = tone(12, 34, 56);\n'
                write_tree(root, files)
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout.splitlines(), [
                    "src/island/Glass.cpp:2: a colour spelled in numbers outside src/kit (1 in the file, "
                    "docs/colour-literals.txt does not list the file): name it in AppColor (src/kit/AppColor.h) or "
                    "list it with its reason: const QColor a = tone(12, 34, 56);"])

    def test_map_faults(self):
        for what, map_text, colours, expected in [
            ("a sideways include without a reason", MAP + "uses status lyrics\n", COLOURS, "gives its reason"),
            ("a line it cannot read", MAP + "layers app\n", COLOURS, "cannot read \"layers app\""),
            ("no layers", "# nothing\n", COLOURS, "no layer is listed"),
            ("a listed colour without a reason", MAP, COLOURS + "src/lyrics/Line.cpp 2\n",
             "expected \"src/PATH COUNT -- reason\""),
        ]:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN, map_text, colours)
                result = run_check(root)
                self.assertEqual(result.returncode, 2)
                self.assertIn(expected, result.stderr)


if __name__ == "__main__":
    unittest.main()
