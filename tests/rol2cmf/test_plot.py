"""rol2cmf --check --plot: the picture as a browser and librsvg draw it.

Each SVG is rendered by chromium (headless) and by rsvg-convert, and the pixels are
read back: the layout (the bands' rows, the time axis, the legend's colours) is read
from the SVG's own elements, as a reader of the picture finds them, and a mark is a
column of its kind's colour as tall as the row, which neither text nor the ring around
the worst mark is.
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

ROL2CMF = os.environ.get("ROL2CMF", "")
PLOT_SONGS = os.environ.get("PLOT_SONGS", "")
DEMO = os.environ.get("TAMBRILO_DEMO_DIR", "")
SVG = "{http://www.w3.org/2000/svg}"
KINDS = ("timing", "pitch", "level", "silent", "missing", "extra")


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG as rows of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    assert depth == 8 and interlace == 0 and colour in (2, 6), (depth, colour, interlace)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for x in range(bpp, stride):
                line[x] = (line[x] + line[x - bpp]) & 255
        elif f == 2:
            for x in range(stride):
                line[x] = (line[x] + prev[x]) & 255
        elif f == 3:
            for x in range(stride):
                left = line[x - bpp] if x >= bpp else 0
                line[x] = (line[x] + (left + prev[x]) // 2) & 255
        elif f == 4:
            for x in range(stride):
                a = line[x - bpp] if x >= bpp else 0
                b, c = prev[x], prev[x - bpp] if x >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return rows


def render_rsvg(svg, png, size):
    subprocess.run(["rsvg-convert", "-o", png, svg], check=True, timeout=120)


def render_chromium(svg, png, size):
    home = os.path.dirname(png)
    args = ["chromium", "--headless", "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
            "--user-data-dir=" + os.path.join(home, "chromium"), "--window-size=%d,%d" % size,
            "--screenshot=" + png, "file://" + os.path.abspath(svg)]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # chromium refuses to run as root with its sandbox
    subprocess.run(args, check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, HOME=home))


RENDERERS = (("librsvg", render_rsvg), ("chromium", render_chromium))


def near(pixel, colour, tolerance=60):
    return sum(abs(a - b) for a, b in zip(pixel, colour)) <= tolerance


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class Picture:
    """An SVG of the program's: its layout read from its elements."""

    def __init__(self, path):
        self.path = path
        self.root = ET.parse(path).getroot()
        self.size = (int(float(self.root.get("width"))), int(float(self.root.get("height"))))
        elements = list(self.root.iter())
        texts = [e for e in elements if e.tag == SVG + "text"]
        self.texts = texts
        # The legend: each kind's swatch just before its name.
        self.colours = {}
        for before, e in zip(elements, elements[1:]):
            if e.tag == SVG + "text" and before.tag == SVG + "rect" and len(e) and e[0].text in KINDS:
                self.colours[e[0].text] = hex_colour(before.get("fill"))
        # The bands: a header with the family's name, a row for each lane labelled on its left.
        self.bands = {}
        for e in elements:
            rid = e.get("id") or ""
            if e.tag != SVG + "rect" or not rid.startswith("band"):
                continue
            band, lane = rid[4:].split("-lane")
            header = next(t for t in texts if t.get("id") == "band" + band)
            x, y, w, h = (float(e.get(k)) for k in ("x", "y", "width", "height"))
            label = next("".join(t.itertext()) for t in texts
                         if float(t.get("x")) < x and y <= float(t.get("y")) <= y + h)
            family = "".join(header.itertext()).rstrip(" \u2605")
            self.bands.setdefault(family, []).append((label, (round(x), round(y), round(w), round(h))))

    def x_of(self, seconds):
        """Where the time axis puts a time: at its tick labelled so."""
        for t in self.texts:
            try:
                if abs(float(t.text) - seconds) < 1e-9 and t.get("x") is not None:
                    return float(t.get("x"))
            except (TypeError, ValueError):
                pass
        raise AssertionError("no tick labelled %s" % seconds)

    def render(self, renderer, png):
        renderer(self.path, png, self.size)
        pixels = read_png(png)
        assert (len(pixels[0]), len(pixels)) == self.size, (len(pixels[0]), len(pixels), self.size)
        return pixels


def mark_columns(pixels, box, colour):
    """The columns of a row holding a mark of the colour: a run nearly the row's height."""
    x0, y0, w, h = box
    found = []
    for x in range(x0, x0 + w):
        run = best = 0
        for y in range(y0, y0 + h):
            run = run + 1 if near(pixels[y][x], colour) else 0
            best = max(best, run)
        if best >= h - 3:
            found.append(x)
    return found


@unittest.skipUnless(ROL2CMF and PLOT_SONGS and DEMO, "ROL2CMF, PLOT_SONGS and TAMBRILO_DEMO_DIR name the programs")
class Plot(unittest.TestCase):
    def setUp(self):
        for tool in ("chromium", "rsvg-convert"):
            self.assertTrue(shutil.which(tool), tool + " is missing: scripts/setup.sh installs it (scripts/deps/rol2cmf.txt)")
        self.dir = tempfile.mkdtemp(prefix="plot-")
        self.addCleanup(shutil.rmtree, self.dir)
        subprocess.run([PLOT_SONGS, self.dir], check=True)
        self.bank = os.path.join(DEMO, "1238.BNK")

    def rol2cmf(self, *args, status=0):
        r = subprocess.run([ROL2CMF, "-b", self.bank] + list(args), cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, status, r.stderr.decode())
        return r

    def song(self, name):
        return os.path.join(self.dir, name)

    def test_a_cmf_with_one_note_moved_shows_a_pitch_mark_there_in_every_band(self):
        self.rol2cmf("-o", "MOVED.CMF", "MOVED.ROL")
        out = self.rol2cmf("--check", "--plot=moved.svg", "SONG.ROL", "MOVED.CMF").stdout.decode()
        self.assertIn("no CMF carries:", out)  # the usual text as well
        pic = Picture(self.song("moved.svg"))
        # A band for each row of the text's table, in its order.
        rows = [m.group(1) for m in re.finditer(r"^(\S.*?) {2,}\d+ +\d+ +\d+ ", out, re.M)]
        self.assertEqual(list(pic.bands), rows)
        self.assertEqual(len(rows), 4, out)
        at = pic.x_of(3.0)
        for name, renderer in RENDERERS:
            with self.subTest(renderer=name):
                pixels = pic.render(renderer, self.song(name + ".png"))
                for family, rows in pic.bands.items():
                    for label, box in rows:
                        columns = mark_columns(pixels, box, pic.colours["pitch"])
                        if label == "2 Inner":
                            self.assertTrue(columns, (family, label))
                            self.assertTrue(all(abs(x - at) <= 3 for x in columns), (family, label, columns, at))
                        else:
                            self.assertEqual(columns, [], (family, label))

    def test_a_clean_conversion_shows_no_marks_in_its_own_familys_band(self):
        saints = os.path.join(DEMO, "SAINTS.ROL")
        # (driver, its family, a family where the song's levels play otherwise, song)
        cases = (("1.3", "drivers 1.30-1.34", None, "SONG.ROL"),
                 ("1.3", "drivers 1.30-1.34", "drivers 1.11-1.22", saints),
                 ("1.1", "drivers 1.11-1.22", "drivers 1.30-1.34", saints))
        for driver, own, other, song in cases:
            svg = "clean-%s-%s.svg" % (driver, os.path.basename(song))
            self.rol2cmf("--check", "--driver=" + driver, "--plot=" + svg, song)
            pic = Picture(self.song(svg))
            for name, renderer in RENDERERS:
                with self.subTest(driver=driver, song=song, renderer=name):
                    pixels = pic.render(renderer, self.song(name + ".png"))

                    def marks(family):
                        return [(label, kind) for label, box in pic.bands[family] for kind in KINDS
                                if mark_columns(pixels, box, pic.colours[kind])]
                    self.assertEqual(marks(own), [])
                    # Where the levels differ the same reading finds their marks.
                    if other:
                        self.assertIn("level", {kind for _, kind in marks(other)})

    def test_voice_names_with_markup_characters_draw(self):
        r = self.rol2cmf("--check", "--plot=-", "MARKUP.ROL")
        self.assertIn(b"no CMF carries:", r.stderr)  # the text beside a picture on standard output
        svg = self.song("markup.svg")
        with open(svg, "wb") as f:
            f.write(r.stdout)
        pic = Picture(svg)
        shown = {"".join(t.itertext()) for t in pic.texts}
        for name in ("0 <b>&amp;", '1 "quoted"', "2 it's <&>"):
            self.assertIn(name, shown)
        label = next(t for t in pic.texts if "".join(t.itertext()) == "2 it's <&>")
        lx, ly = int(float(label.get("x"))), int(float(label.get("y")))
        for name, renderer in RENDERERS:
            with self.subTest(renderer=name):
                pixels = pic.render(renderer, self.song(name + ".png"))
                # The label is drawn in dark letters, and the drawing reaches its legend.
                ink = [p for row in pixels[ly - 10:ly + 2] for p in row[lx:lx + 60] if sum(p) < 200]
                self.assertGreater(len(ink), 20)
                for kind in KINDS:
                    self.assertTrue(any(near(p, pic.colours[kind], 10) for row in pixels for p in row), kind)

    def test_a_plot_that_cannot_be_drawn_is_refused_and_replaces_nothing(self):
        self.rol2cmf("-o", "MOVED.CMF", "MOVED.ROL")
        shutil.copy(self.bank, self.song("BANK.BNK"))
        files = ("SONG.ROL", "MOVED.CMF", "BANK.BNK")
        before = {f: open(self.song(f), "rb").read() for f in files}
        cases = ((("--plot=x.svg", "SONG.ROL"), 2, b"--plot draws a --check"),
                 (("--check", "--plot=", "SONG.ROL"), 2, b"try --help"),
                 (("--check", "--plot=song.rol", "SONG.ROL"), 1, b"would replace the song"),
                 (("--check", "--plot=MOVED.CMF", "SONG.ROL", "MOVED.CMF"), 1, b"would replace the CMF"),
                 (("--check", "-b", "BANK.BNK", "--plot=BANK.BNK", "SONG.ROL"), 1, b"would replace the bank"))
        for args, status, message in cases:
            with self.subTest(args=args):
                r = self.rol2cmf(*args, status=status)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.song("x.svg")))
                for f in files:
                    self.assertEqual(open(self.song(f), "rb").read(), before[f], f)


if __name__ == "__main__":
    unittest.main()
