#!/usr/bin/env python3
"""Makes the image files the program loads, into the folder given as the only argument.

smalfont.bmp: the engine's start-up font, a 128 x 64 sheet of 8 x 8 cells (16 to a row), the
characters 32..127 in the cells of their own codes: white 5 x 6 letters with a one-pixel dark
outline (8, 8, 8) on black, which the font loader's colour key (black) makes transparent. The
letters are the engine's built-in bit table, read from its C++ source, so text looks the same
with or without the file.

Standard library only; files are written as 24-bit BMPs with a 40-byte info header, bottom-up.
"""

import os
import re
import struct
import sys

import game_assets

ENGINE_FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine", "gfx2d", "builtin_font.cpp")


def read_font_bits(path=ENGINE_FONT):
    """The engine's own bit table (gBuiltinFontBits), one word per character from 32 to 127;
    bit 5 * row + column is a pixel of a 5 x 6 glyph."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    table = re.search(r"gBuiltinFontBits\[96\]\s*=\s*\{(.*?)\};", text, re.S)
    if not table:
        sys.exit("make_assets.py: no gBuiltinFontBits table in " + path)
    body = re.sub(r"//[^\n]*", "", table.group(1))
    words = [int(word, 16) for word in re.findall(r"0x[0-9A-Fa-f]+", body)]
    if len(words) != 96:
        sys.exit("make_assets.py: gBuiltinFontBits in %s has %d words, not 96" % (path, len(words)))
    return words


FONT_BITS = read_font_bits()

WHITE = (255, 255, 255)
OUTLINE = (8, 8, 8)
BLACK = (0, 0, 0)


def write_bmp(path, width, height, pixel):
    """A 24-bit BMP; pixel(x, y) gives (red, green, blue), y from the top."""
    row_length = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(width):
            red, green, blue = pixel(x, y)
            row += bytes((blue, green, red))
        row += bytes(row_length - len(row))
        rows += row
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + rows)


def font_sheet_pixel(x, y):
    code = (y // 8) * 16 + x // 8
    if code < 32:
        return BLACK
    bits = FONT_BITS[code - 32]
    c, r = x % 8, y % 8

    def letter(cc, rr):
        return 1 <= cc <= 5 and 1 <= rr <= 6 and (bits >> (5 * (rr - 1) + (cc - 1))) & 1

    if c == 7:
        return BLACK
    if letter(c, r):
        return WHITE
    if letter(c + 1, r) or letter(c - 1, r) or letter(c, r - 1) or letter(c, r + 1):
        return OUTLINE
    return BLACK


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_assets.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "smalfont.bmp"), 128, 64, font_sheet_pixel)
    game_assets.make_game_assets(folder)


if __name__ == "__main__":
    main()
