"""rol2cmf's parts are layers: formats, players, conversion, the command line. A source
includes its own part and the parts before it, never one after; and nothing of the
library but the command line's own sources includes cli.h, the command line itself."""
import os
import re
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PARTS = ["formats", "players", "conversion", "cli"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"rol2cmf/([^"]+)"', re.M)


def sources():
    root = os.path.join(TOP, "rol2cmf")
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root), open(path, encoding="utf-8").read()


class Layers(unittest.TestCase):
    def test_every_source_lies_in_a_part(self):
        strays = [path for path, _ in sources() if path.split(os.sep)[0] not in PARTS]
        self.assertEqual(strays, [])

    def test_no_part_includes_a_later_one(self):
        upward = []
        for path, text in sources():
            own = PARTS.index(path.split(os.sep)[0])
            for included in INCLUDE.findall(text):
                part = included.split("/")[0]
                self.assertIn(part, PARTS, "%s includes rol2cmf/%s, in no part" % (path, included))
                if PARTS.index(part) > own:
                    upward.append("%s includes rol2cmf/%s" % (path, included))
        self.assertEqual(upward, [])

    def test_only_the_command_line_includes_cli_h(self):
        users = sorted(path for path, text in sources() if "cli/cli.h" in INCLUDE.findall(text))
        self.assertEqual(users, [os.path.join("cli", "cli.cpp"), os.path.join("cli", "main.cpp")])


if __name__ == "__main__":
    unittest.main()
