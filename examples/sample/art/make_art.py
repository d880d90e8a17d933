#!/usr/bin/env python3
"""Draws the sample product's pictures and writes them as BMP and ICO files, without any imaging
library, so that the bytes are exactly what the setup's bitmap reader expects.

    make_art.py    writes splash.bmp, banner.bmp, banner-large.bmp, welcome.bmp here,
                   ../product/Docs/notepad.bmp (the licence's logo) and ../app/sample_notes.ico

The BMPs are 8-bit palettized, uncompressed and bottom-up, with the 14-byte file header, the
40-byte info header and a colour table of exactly the colours used (biClrUsed set): the form that
the setup draws with its palette on any display. Sizes follow the wizard:

    banner.bmp         548 x 64   the banner above every page but the welcome page (96 dpi)
    banner-large.bmp   730 x 80   the same for the large layout above 96 dpi
    welcome.bmp        163 x 314  the welcome page's left strip; the text panel starts at x = 163
    splash.bmp         400 x 300  shown centred for five seconds before the wizard

The banner's subject and description are drawn by the setup at (16, 16) and (16, 36) in black,
so its left part stays light.
"""

import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent

INK = (34, 52, 92)
PAPER = (252, 251, 244)
HEADER = (46, 96, 176)
RULE = (172, 196, 230)
MARGIN = (222, 96, 92)
RING = (86, 90, 100)
PENCIL = (244, 190, 44)
PENCIL_DARK = (196, 140, 20)
WOOD = (236, 206, 160)
LEAD = (48, 48, 52)
WHITE = (255, 255, 255)

# A 5 x 7 pixel font for the few words the pictures carry.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, width, height, colour=WHITE):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def rect(self, x, y, w, h, colour):
        for row in range(max(y, 0), min(y + h, self.height)):
            for col in range(max(x, 0), min(x + w, self.width)):
                self.rows[row][col] = colour

    def frame(self, x, y, w, h, colour):
        self.rect(x, y, w, 1, colour)
        self.rect(x, y + h - 1, w, 1, colour)
        self.rect(x, y, 1, h, colour)
        self.rect(x + w - 1, y, 1, h, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def stroke(self, x0, y0, x1, y1, r, colour):
        """A thick line segment: every pixel within r of the segment."""
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1
        for y in range(int(min(y0, y1) - r) - 1, int(max(y0, y1) + r) + 2):
            for x in range(int(min(x0, x1) - r) - 1, int(max(x0, x1) + r) + 2):
                t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
                px, py = x0 + t * dx, y0 + t * dy
                if (x - px) ** 2 + (y - py) ** 2 <= r * r:
                    self.put(x, y, colour)

    def gradient(self, top_left, bottom_right, vertical, steps=48):
        """Fills the canvas from one colour to another in `steps` bands (keeps the palette small)."""
        extent = self.height if vertical else self.width
        for y in range(self.height):
            for x in range(self.width):
                t = (y if vertical else x) / max(extent - 1, 1)
                t = round(t * (steps - 1)) / (steps - 1)
                self.rows[y][x] = mix(top_left, bottom_right, t)

    def text(self, x, y, words, scale, colour):
        for ch in words:
            glyph = GLYPHS[ch]
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, scale, scale, colour)
            x += 6 * scale


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def text_width(words, scale):
    return len(words) * 6 * scale - scale


def notepad(c, x, y, w, h, shadow):
    """A ruled note pad with rings along the top and a pencil across its lower right corner."""
    c.rect(x + max(2, w // 24), y + max(2, w // 24), w, h, shadow)
    c.rect(x, y, w, h, PAPER)
    c.frame(x, y, w, h, INK)
    band = max(3, h // 6)
    c.rect(x + 1, y + 1, w - 2, band, HEADER)
    step = max(3, h // 10)
    for ry in range(y + band + step, y + h - 2, step):
        c.rect(x + 2, ry, w - 4, 1, RULE)
    c.rect(x + max(3, w // 6), y + band + 1, 1, h - band - 2, MARGIN)
    rings = max(3, w // 12)
    for i in range(rings):
        cx = x + (i + 1) * w / (rings + 1)
        c.disc(cx, y + 1, max(1.0, w / 40), RING)
    # The pencil: body, wood cone, lead tip; it points down and to the left.
    r = max(1.5, w / 14)
    x0, y0 = x + w * 1.05, y + h * 0.42
    x1, y1 = x + w * 0.55, y + h * 0.92
    c.stroke(x0, y0, x1, y1, r, PENCIL)
    c.stroke(x0, y0, x0 - (x0 - x1) * 0.35, y0 + (y1 - y0) * 0.35, r * 0.45, PENCIL_DARK)
    tip_x, tip_y = x1 - (x0 - x1) * 0.22, y1 + (y1 - y0) * 0.22
    c.stroke(x1, y1, tip_x, tip_y, r * 0.6, WOOD)
    c.stroke(x1 - (x0 - x1) * 0.14, y1 + (y1 - y0) * 0.14, tip_x, tip_y, r * 0.3, LEAD)


def banner(width, height):
    c = Canvas(width, height)
    c.gradient(WHITE, (214, 228, 248), vertical=False)
    # Keep the text area plain white: the subject and description are drawn in black there.
    c.rect(0, 0, width * 3 // 5, height, WHITE)
    for x in range(width * 3 // 5, width * 3 // 5 + 48):
        for y in range(height):
            c.rows[y][x] = mix(WHITE, c.rows[y][width * 3 // 5 + 48], (x - width * 3 // 5) / 48)
    c.rect(0, height - 3, width, 3, HEADER)
    pad_h = height * 3 // 4
    pad_w = pad_h * 5 // 6
    notepad(c, width - pad_w - height // 2, (height - 3 - pad_h) // 2, pad_w, pad_h, (176, 192, 220))
    return c


def welcome():
    c = Canvas(163, 314)
    c.gradient((22, 46, 104), (28, 128, 146), vertical=True)
    # Light diagonal streaks behind the pad.
    for i, offset in enumerate((40, 90, 150)):
        c.stroke(-20, offset + 160, 200, offset - 60, 6 + 3 * i, (52, 98, 160) if i != 1 else (44, 110, 158))
    notepad(c, 34, 62, 92, 112, (16, 34, 78))
    words = "NOTES"
    c.text((163 - text_width(words, 3)) // 2, 232, words, 3, WHITE)
    c.rect(40, 262, 83, 2, (150, 200, 220))
    return c


def splash():
    c = Canvas(400, 300)
    c.gradient((20, 44, 100), (30, 132, 150), vertical=True)
    c.frame(0, 0, 400, 300, (12, 28, 70))
    c.stroke(-30, 300, 430, 120, 24, (40, 96, 152))
    notepad(c, 40, 70, 110, 136, (12, 30, 76))
    c.text(178, 96, "SAMPLE", 5, WHITE)
    c.text(178, 146, "NOTES", 5, WHITE)
    c.text(180, 204, "VERSION 1.0", 2, (190, 224, 236))
    c.text(180, 262, "A SMALL NOTE EDITOR", 1, (190, 224, 236))
    return c


def logo():
    c = Canvas(32, 32)
    notepad(c, 2, 3, 22, 26, (200, 206, 216))
    return c


def icon_image(size):
    c = Canvas(size, size, None)
    pad_w, pad_h = size * 11 // 16, size * 13 // 16
    notepad(c, size // 16, size // 16 + 1, pad_w, pad_h, (120, 130, 150))
    return c


def bmp_bytes(c):
    """An 8-bit palettized, bottom-up, uncompressed BMP with a colour table of the colours used."""
    colours = sorted({colour for row in c.rows for colour in row})
    if len(colours) > 256:
        raise SystemExit(f"{len(colours)} colours: too many for an 8-bit picture")
    index = {colour: i for i, colour in enumerate(colours)}
    stride = (c.width + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(c.rows):
        pixels += bytes(index[colour] for colour in row) + bytes(stride - c.width)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    # 2835 pixels per metre is 72 dpi; the setup ignores it.
    info = struct.pack("<IiiHHIIiiII", 40, c.width, c.height, 1, 8, 0, len(pixels), 2835, 2835,
                       len(colours), len(colours))
    return header + info + table + bytes(pixels)


def ico_bytes(images):
    """An icon file of 32-bit images (alpha in the colour data, plus the 1-bit AND mask)."""
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for c in images:
        xor = bytearray()
        mask_stride = ((c.width + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(c.rows):
            bits = bytearray(mask_stride)
            for x, colour in enumerate(row):
                if colour is None:
                    xor += b"\0\0\0\0"
                    bits[x // 8] |= 0x80 >> (x % 8)
                else:
                    xor += struct.pack("<BBBB", colour[2], colour[1], colour[0], 255)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, c.width, c.height * 2, 1, 32, 0, len(xor) + len(mask),
                           0, 0, 0, 0)
        blob = info + bytes(xor) + bytes(mask)
        entries += struct.pack("<BBBBHHII", c.width % 256, c.height % 256, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + blobs


def main():
    pictures = {
        "banner.bmp": banner(548, 64),
        "banner-large.bmp": banner(730, 80),
        "welcome.bmp": welcome(),
        "splash.bmp": splash(),
    }
    for name, canvas in pictures.items():
        (HERE / name).write_bytes(bmp_bytes(canvas))
    (HERE.parent / "product" / "Docs" / "notepad.bmp").write_bytes(bmp_bytes(logo()))
    (HERE.parent / "app" / "sample_notes.ico").write_bytes(ico_bytes([icon_image(32), icon_image(16)]))


if __name__ == "__main__":
    main()
