"""Makes Boxhop's own pictures and music: make_game_assets(folder) writes every file the game
loads into folder.

Pictures are drawn here pixel by pixel (Python's standard library only) and written as 24-bit
BMP or 8-bit PNG. Sprites in BMP files use the engine's transparent colour (red 255, green 0,
blue 128); the pieces of the board are 20 x 20 with a transparent one-pixel border around an
opaque 18 x 18 core, so things on neighbouring cells never touch pixel-wise. The font sheet
"font.bmp" is 112 x 80: by the sheet rule 128 glyphs of 7 x 10, on black, which the engine's
font key makes transparent; at a pitch of 7 the status texts drawn at x 240 stay on the screen.
Texts inside pictures use the letters of the engine's built-in 5 x 6 table (make_assets.py).

The music "BH9TH.mp3" is a tune synthesised here (the joy theme of the ninth symphony, with a
bass line) and encoded by the lame program; without lame it is skipped with a message and the
game runs without music.
"""

import math
import os
import shutil
import struct
import subprocess
import tempfile
import wave
import zlib

KEY = (255, 0, 128)  # the engine's transparent colour 0x8000FF
CLEAR = None          # a transparent pixel in a Canvas


class Canvas:
    """An RGB picture with transparent pixels (None)."""

    def __init__(self, width, height, fill=CLEAR):
        self.width = width
        self.height = height
        self.pixels = [fill] * (width * height)

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = colour

    def fill(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, colour)

    def paste(self, other, x, y):
        for yy in range(other.height):
            for xx in range(other.width):
                colour = other.get(xx, yy)
                if colour is not None:
                    self.put(x + xx, y + yy, colour)


# ---- writers

def write_bmp(path, canvas):
    """24-bit bottom-up BMP; transparent pixels get the engine's transparent colour."""
    row_length = (canvas.width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            red, green, blue = canvas.get(x, y) or KEY
            row += bytes((blue, green, red))
        row += bytes(row_length - len(row))
        rows += row
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(rows),
                       2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + rows)


def write_png(path, canvas):
    """8-bit RGBA PNG; transparent pixels get alpha 0."""
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        for x in range(canvas.width):
            colour = canvas.get(x, y)
            raw += bytes((0, 0, 0, 0)) if colour is None else bytes((*colour, 255))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# ---- colours and text

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def glyph_bits(character):
    from make_assets import FONT_BITS
    code = ord(character)
    return FONT_BITS[code - 32] if 32 <= code < 128 else 0


def draw_text(canvas, text, x, y, colour, scale=1, shadow=None, pitch=6):
    """Text in the 5 x 6 letters, each pixel scale x scale, with an optional drop shadow."""
    for layer, (dx, dy, ink) in enumerate(((scale, scale, shadow), (0, 0, colour))):
        if ink is None:
            continue
        cx = x
        for character in text:
            bits = glyph_bits(character)
            for row in range(6):
                for column in range(5):
                    if (bits >> (5 * row + column)) & 1:
                        shade = ink(row) if callable(ink) else ink
                        canvas.fill(cx + column * scale + dx, y + row * scale + dy, scale, scale, shade)
            cx += pitch * scale


def text_width(text, scale=1, pitch=6):
    return len(text) * pitch * scale


# ---- the board's pieces (20 x 20, one-pixel transparent border)

def piece(core):
    """A 20 x 20 sprite whose 18 x 18 core is painted by core(x, y) (0..17 each)."""
    canvas = Canvas(20, 20)
    for y in range(18):
        for x in range(18):
            canvas.put(x + 1, y + 1, core(x, y))
    return canvas


def bevel(x, y, base, light, dark):
    if x == 0 or y == 0:
        return light
    if x == 17 or y == 17:
        return dark
    return base


def avatar_core(x, y):
    # A round-faced hopper on a teal tile: yellow face, dark eyes, a smile.
    tile = bevel(x, y, (30, 120, 130), (70, 170, 180), (15, 70, 80))
    dx, dy = x - 8.5, y - 8.5
    if dx * dx + dy * dy <= 7.6 * 7.6:
        face = mix((255, 230, 90), (235, 150, 30), (y / 17.0))
        if (x, y) in ((6, 6), (6, 7), (11, 6), (11, 7)):
            return (20, 20, 40)
        if y == 11 and 5 <= x <= 12 or y == 10 and x in (4, 13):
            return (120, 40, 20)
        return face
    return tile


def crate_core(base, light, dark):
    def core(x, y):
        if x in (0, 17) or y in (0, 17):
            return dark
        if x in (1, 16) or y in (1, 16):
            return light
        if abs(x - y) <= 1 or abs(x + y - 17) <= 1:
            return light
        if y % 5 == 3:
            return dark
        return base
    return core


def home_core(x, y):
    # A green square with the letter "S": blocks brought here give lives.
    base = bevel(x, y, (40, 150, 60), (110, 210, 120), (20, 80, 30))
    bits = glyph_bits("S")
    column, row = (x - 4) // 2, (y - 3) // 2
    if 0 <= column < 5 and 0 <= row < 6 and (bits >> (5 * row + column)) & 1:
        return (250, 250, 240)
    return base


def finish_core(x, y):
    # A chequered flag square.
    if x in (0, 17) or y in (0, 17):
        return (200, 40, 40)
    return (245, 245, 245) if ((x - 1) // 4 + (y - 1) // 4) % 2 == 0 else (25, 25, 25)


def door_core(x, y):
    # A purple swirl.
    dx, dy = x - 8.5, y - 8.5
    radius = math.hypot(dx, dy)
    angle = math.atan2(dy, dx)
    t = (math.sin(angle * 2 + radius * 0.9) + 1) / 2
    return mix((60, 10, 90), (210, 120, 255), t)


SPOT_COLOURS = {1: (60, 160, 255), 2: (80, 220, 120), 3: (255, 170, 40), 4: (240, 60, 60)}


def spot_core(value):
    # A coloured disc with its value: the score it gives and the lives it takes.
    def core(x, y):
        dx, dy = x - 8.5, y - 8.5
        if dx * dx + dy * dy > 8.2 * 8.2:
            return (26, 34, 58)
        bits = glyph_bits(str(value))
        column, row = (x - 4) // 2, (y - 3) // 2
        if 0 <= column < 5 and 0 <= row < 6 and (bits >> (5 * row + column)) & 1 and x >= 4 and y >= 3:
            return (255, 255, 255)
        return mix(SPOT_COLOURS[value], (20, 20, 30), max(0.0, (dx + dy) / 24.0))
    return core


# ---- pointers and the menu selector

def arrow(direction, size=15):
    """A white arrow with a dark outline, pointing up, down, left, right or up-left (the plain
    pointer, whose tip is the sprite's corner)."""
    canvas = Canvas(size, size)
    inside = set()
    for y in range(size):
        for x in range(size):
            if direction == "pointer":
                shift = (y - 7) * 0.6
                hit = (y <= 10 and x <= y * 0.7) or (7 <= y <= 14 and 2 + shift <= x <= 4.5 + shift)
            else:
                u = y if direction == "up" else size - 1 - y if direction == "down" else x if direction == "left" else size - 1 - x
                v = x if direction in ("up", "down") else y
                centre = (size - 1) / 2
                hit = (u <= 7 and abs(v - centre) <= u) or (u > 7 and abs(v - centre) <= 2)
            if hit:
                inside.add((x, y))
    for (x, y) in inside:
        edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        canvas.put(x, y, (20, 20, 20) if edge else (255, 255, 255))
    return canvas


def selector():
    """The menu selector: a yellow triangle pointing at the entry, 20 x 14."""
    canvas = Canvas(20, 14)
    for y in range(14):
        for x in range(20):
            if x < 18 and abs(y - 6.5) <= (18 - x) * 0.36:
                edge = abs(y - 6.5) > (18 - x) * 0.36 - 1.2 or x == 0
                canvas.put(x, y, (150, 80, 0) if edge else mix((255, 240, 80), (255, 160, 0), y / 13))
    return canvas


# ---- the board, backgrounds and screens

def board():
    """240 x 240: a frame around ten by ten cells at 21, 41, ..., 201, lines between them."""
    canvas = Canvas(240, 240)
    for y in range(240):
        for x in range(240):
            if 20 <= x <= 220 and 20 <= y <= 220:
                if x % 20 == 0 or y % 20 == 0:
                    colour = (90, 110, 160)
                else:
                    shade = 0.08 if ((x - 21) // 20 + (y - 21) // 20) % 2 else 0.0
                    colour = mix((34, 42, 70), (60, 70, 110), shade)
            else:
                wood = (math.sin((x + y * 0.3) * 0.35) + 1) / 2
                colour = mix((110, 70, 35), (150, 100, 55), wood * 0.6)
                if x in (19, 221) and 19 <= y <= 221 or y in (19, 221) and 19 <= x <= 221:
                    colour = (60, 35, 15)
            canvas.put(x, y, colour)
    return canvas


def backdrop():
    """320 x 240 behind the play; the column right of the board holds the status texts."""
    canvas = Canvas(320, 240)
    for y in range(240):
        for x in range(320):
            t = y / 239
            colour = mix((20, 24, 60), (50, 20, 70), t)
            if (x // 8 + y // 8) % 2 == 0:
                colour = mix(colour, (0, 0, 0), 0.15)
            canvas.put(x, y, colour)
    for y in (40, 110, 190):
        canvas.fill(244, y, 72, 1, (120, 120, 200))
    draw_text(canvas, "BOXHOP", 247, 12, (255, 220, 90), scale=2, shadow=(10, 10, 20), pitch=6)
    return canvas


def gold(row):
    return mix((255, 240, 120), (230, 120, 20), row / 5)


def logo():
    """320 x 170, drawn at (0, 36) on the title and at (0, 0) behind the menu."""
    canvas = Canvas(320, 170)
    for y in range(170):
        for x in range(320):
            t = y / 169
            canvas.put(x, y, mix((10, 20, 50), (30, 60, 110), t) if y < 166 else (200, 160, 60))
    # Crates and a hopper on a floor.
    crate = piece(crate_core((160, 100, 45), (210, 150, 80), (90, 55, 20)))
    hopper = piece(avatar_core)
    floor_y = 140
    canvas.fill(0, floor_y + 20, 320, 6, (90, 60, 30))
    for i, x in enumerate((40, 60, 240, 260, 250)):
        canvas.paste(crate, x, floor_y - (20 if i == 4 else 0))
    canvas.paste(hopper, 150, floor_y - 26)
    title = "BOXHOP"
    scale = 7
    x = (320 - text_width(title, scale) + scale) // 2
    draw_text(canvas, title, x, 30, gold, scale=scale, shadow=(0, 0, 0))
    line = "push the crates, mind the spots"
    draw_text(canvas, line, (320 - text_width(line)) // 2, 88, (200, 220, 255))
    return canvas


def splash():
    """The 320 x 240 opening screen."""
    canvas = Canvas(320, 240, (0, 0, 0))
    for y in range(240):
        for x in range(320):
            d = math.hypot(x - 160, y - 110) / 200
            canvas.put(x, y, mix((40, 30, 90), (0, 0, 10), min(1.0, d)))
    for i in range(5):
        canvas.paste(piece(spot_core(1 + i % 4)), 110 + i * 20, 60)
    lines = [("GP2X F200", 3, (255, 255, 255), 100),
             ("Quorbel compo entry", 2, (255, 210, 90), 140),
             ("a game for the handheld", 1, (190, 200, 255), 180)]
    for text, scale, colour, y in lines:
        draw_text(canvas, text, (320 - text_width(text, scale) + scale) // 2, y, colour, scale=scale,
                  shadow=(0, 0, 0))
    return canvas


def help_screen(title, rows):
    """A 320 x 240 help screen: a title, then rows of (sprite or None, text lines)."""
    canvas = Canvas(320, 240)
    for y in range(240):
        for x in range(320):
            canvas.put(x, y, mix((16, 28, 60), (40, 20, 60), y / 239))
    draw_text(canvas, title, (320 - text_width(title, 2) + 2) // 2, 8, gold, scale=2, shadow=(0, 0, 0))
    y = 34
    for sprite, lines in rows:
        if sprite is not None:
            canvas.paste(sprite, 10, y)
        for i, line in enumerate(lines):
            draw_text(canvas, line, 36, y + 2 + i * 9, (235, 235, 245), shadow=(0, 0, 0))
        y += max(24, len(lines) * 9 + 8)
    footer = "press a key or tap to go on"
    draw_text(canvas, footer, (320 - text_width(footer)) // 2, 228, (150, 160, 200))
    return canvas


def help_screens():
    crate = piece(crate_core((160, 100, 45), (210, 150, 80), (90, 55, 20)))
    return [
        help_screen("HOW TO PLAY", [
            (piece(avatar_core), ["This is you. Each move takes you", "one square up, down, left or right."]),
            (piece(spot_core(3)), ["Spots give points: a spot of 3 adds", "3 to your score but takes 3 lives."]),
            (piece(finish_core), ["Reach the flag once your score has", "reached the level's target."]),
            (None, ["You start each level with 9 lives.", "With no lives left the game is over.",
                    "The target shows beside the board."]),
        ]),
        help_screen("CRATES", [
            (crate, ["Walk into a crate to push it one", "square on. You can always push."]),
            (piece(home_core), ["Push a crate onto the S square", "to gain 3 more lives."]),
            (None, ["Crates and you leave one side of the", "board and come back on the other."]),
            (None, ["Never push a crate onto another:", "stacked crates restart the level!",
                    "Spots may hide under crates."]),
        ]),
        help_screen("CONTROLS", [
            (arrow("right"), ["Stick, or Y X A B: up down left right.", "Hold to keep moving."]),
            (arrow("pointer"), ["F200: tap beside you in your row or", "column to move that way."]),
            (None, ["Volume keys: music louder or softer.", "Both together: quit."]),
            (None, ["Each level's intro shows its code.", "Level Select: enter a code with",
                    "the stick and B to go straight there."]),
        ]),
    ]


# ---- the font sheet

def font_sheet():
    """112 x 80: 16 x 8 cells of 7 x 10; cell of code c holds character c. Gold letters with a
    dark shadow on black (black is the font's transparent colour)."""
    canvas = Canvas(112, 80, (0, 0, 0))
    for code in range(32, 128):
        bits = glyph_bits(chr(code))
        left, top = (code % 16) * 7, (code // 16) * 10
        for row in range(6):
            for column in range(5):
                if (bits >> (5 * row + column)) & 1:
                    canvas.put(left + column + 1, top + row + 3, (40, 24, 8))
        for row in range(6):
            for column in range(5):
                if (bits >> (5 * row + column)) & 1:
                    canvas.put(left + column, top + row + 2, mix((255, 250, 200), (255, 190, 40), row / 5))
    return canvas


# ---- music

NOTE_NAMES = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def frequency(note):
    """"E4", "F#4", "G3" and so on; A4 is 440 Hz."""
    name, octave = note[:-1], int(note[-1])
    semitone = NOTE_NAMES[name[0]] + (1 if name.endswith("#") else 0) + 12 * (octave - 4)
    return 440.0 * 2 ** (semitone / 12)


# The joy theme in beats: (note, beats).
MELODY = [
    ("E4", 1), ("E4", 1), ("F4", 1), ("G4", 1), ("G4", 1), ("F4", 1), ("E4", 1), ("D4", 1),
    ("C4", 1), ("C4", 1), ("D4", 1), ("E4", 1), ("E4", 1.5), ("D4", 0.5), ("D4", 2),
    ("E4", 1), ("E4", 1), ("F4", 1), ("G4", 1), ("G4", 1), ("F4", 1), ("E4", 1), ("D4", 1),
    ("C4", 1), ("C4", 1), ("D4", 1), ("E4", 1), ("D4", 1.5), ("C4", 0.5), ("C4", 2),
    ("D4", 1), ("D4", 1), ("E4", 1), ("C4", 1), ("D4", 1), ("E4", 0.5), ("F4", 0.5), ("E4", 1), ("C4", 1),
    ("D4", 1), ("E4", 0.5), ("F4", 0.5), ("E4", 1), ("D4", 1), ("C4", 1), ("D4", 1), ("G3", 2),
    ("E4", 1), ("E4", 1), ("F4", 1), ("G4", 1), ("G4", 1), ("F4", 1), ("E4", 1), ("D4", 1),
    ("C4", 1), ("C4", 1), ("D4", 1), ("E4", 1), ("D4", 1.5), ("C4", 0.5), ("C4", 2),
]
# One bass note a bar of four beats.
BASS = ["C3", "G2", "C3", "G2", "C3", "G2", "C3", "G2", "G2", "C3", "G2", "G2", "C3", "G2", "C3", "C3"]


def tune_samples(rate=22050, beat_seconds=0.3):
    total_beats = sum(beats for _, beats in MELODY)
    length = int(total_beats * beat_seconds * rate)
    samples = [0.0] * length
    at = 0.0
    for note, beats in MELODY:
        start, count = int(at * beat_seconds * rate), int(beats * beat_seconds * rate)
        f = frequency(note) * 2
        for i in range(count):
            t = i / rate
            envelope = min(1.0, i / 200) * math.exp(-3.0 * t / (beats * beat_seconds + 0.2))
            # A square-ish lead: the odd harmonics of a chip tune.
            value = sum(math.sin(2 * math.pi * f * k * t) / k for k in (1, 3, 5))
            if start + i < length:
                samples[start + i] += 0.28 * envelope * value
        at += beats
    bar = int(4 * beat_seconds * rate)
    for b, note in enumerate(BASS):
        f = frequency(note)
        for i in range(bar):
            index = b * bar + i
            if index >= length:
                break
            t = i / rate
            pulse = 1.0 if (t * f) % 1.0 < 0.5 else -1.0
            envelope = math.exp(-2.5 * ((i % (bar // 2)) / rate))
            samples[index] += 0.16 * envelope * pulse
    return samples, rate


def write_wav(path, samples, rate):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 30000)) for s in samples))


def make_music(path):
    lame = shutil.which("lame")
    if lame is None:
        print("game_assets: lame is not installed; skipping %s (the game runs without music)" % path)
        return
    samples, rate = tune_samples()
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "tune.wav")
        write_wav(wav, samples, rate)
        subprocess.run([lame, "--quiet", "-b", "96", wav, path], check=True)


# ---- all of it

def make_game_assets(folder):
    os.makedirs(folder, exist_ok=True)

    def out(name):
        return os.path.join(folder, name)

    write_bmp(out("font.bmp"), font_sheet())
    write_bmp(out("grid1.bmp"), board())
    write_bmp(out("ava1.bmp"), piece(avatar_core))
    write_bmp(out("block1.bmp"), piece(crate_core((160, 100, 45), (210, 150, 80), (90, 55, 20))))
    write_bmp(out("block2.bmp"), piece(crate_core((120, 120, 130), (180, 180, 190), (60, 60, 70))))
    write_bmp(out("home1.bmp"), piece(home_core))
    write_bmp(out("fin1.bmp"), piece(finish_core))
    write_bmp(out("teleport_door"), piece(door_core))
    for value in (1, 2, 3, 4):
        write_bmp(out("%d.bmp" % value), piece(spot_core(value)))
    write_bmp(out("cursor1.bmp"), arrow("pointer"))
    for direction in ("up", "down", "left", "right"):
        write_bmp(out("cursor_%s.bmp" % direction), arrow(direction))
    write_bmp(out("select.bmp"), selector())
    write_png(out("logo.png"), logo())
    write_png(out("gp2x-f200-quorbel-compo.png"), splash())
    for number, screen in enumerate(help_screens(), start=1):
        write_bmp(out("help%d.bmp" % number), screen)
    write_png(out("backdrop1.png"), backdrop())
    make_music(out("BH9TH.mp3"))
