#!/usr/bin/env python3
"""Makes the image files the program loads, into the folder given as the only argument.

smalfont.bmp: the engine's start-up font, a 128 x 64 sheet of 8 x 8 cells (16 to a row), the
characters 32..127 in the cells of their own codes: white 5 x 6 letters with a one-pixel dark
outline (8, 8, 8) on black, which the font loader's colour key (black) makes transparent. The
letters are the engine's built-in bit table, so text looks the same with or without the file.

Standard library only; files are written as 24-bit BMPs with a 40-byte info header, bottom-up.
"""

import os
import struct
import sys

import game_assets

# One word per character from 32 to 127; bit 5 * row + column is a pixel of a 5 x 6 glyph.
FONT_BITS = [
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
]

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
