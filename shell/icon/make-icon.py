#!/usr/bin/env python3
"""Draws Tarvex's icon, a hotel key card with a door key on it, and writes it as
a Windows .ico in every size Windows asks for: 16, 20, 24, 32, 40, 48 and 64
pixels as 32-bit bitmaps with alpha, 256 as PNG (Windows Vista and later read
that; it keeps the file small).

    make-icon.py [OUT.ico]        writes the icon (default: Tarvex.ico beside this script)
    make-icon.py --check FILE     exits 1 unless FILE holds the pictures this draws

The drawing is a few shapes in a unit square, sampled several times in each
pixel, so every size comes out the same on every machine; nothing here reads
the clock or the system. --check compares the pictures (the PNG's pixels, not
its compressed bytes), so another zlib cannot make it fail.
"""

import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)

# The card: landscape, a credit card's proportions, rounded corners.
CARD = (0.05, 0.215, 0.95, 0.785)
CARD_RADIUS = 0.08
EDGE = (16, 52, 104)        # the card's rim
FACE = (32, 96, 178)        # the card
STRIPE = (22, 70, 136)      # a band along its top
KEY = (244, 194, 70)        # the door key, brass
KEY_HOLE = FACE


def rounded_rect(x, y, box, radius):
    left, top, right, bottom = box
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def key(x, y):
    """The key lying across the card: a round bow with a hole, a shaft and two bits."""
    bx, by = 0.31, 0.55
    d2 = (x - bx) ** 2 + (y - by) ** 2
    if d2 <= 0.135 ** 2:
        return "hole" if d2 <= 0.055 ** 2 else "key"
    if 0.40 <= x <= 0.84 and 0.515 <= y <= 0.585:
        return "key"
    if (0.66 <= x <= 0.71 or 0.76 <= x <= 0.82) and 0.585 <= y <= 0.68:
        return "key"
    return None


def colour_at(x, y, edge):
    """The colour at a point of the unit square, or None outside the card."""
    if not rounded_rect(x, y, CARD, CARD_RADIUS):
        return None
    inner = (CARD[0] + edge, CARD[1] + edge, CARD[2] - edge, CARD[3] - edge)
    if not rounded_rect(x, y, inner, CARD_RADIUS - edge):
        return EDGE
    part = key(x, y)
    if part == "key":
        return KEY
    if part == "hole":
        return KEY_HOLE
    if y <= 0.335:
        return STRIPE
    return FACE


def draw(size):
    """Rows of (r, g, b, a), top row first."""
    samples = 8 if size <= 64 else 4
    # The rim is at least one pixel wide, so the card stands out on any ground.
    edge = max(1.0 / size, 0.018)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = hit = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = colour_at((px + (sx + 0.5) / samples) / size,
                                       (py + (sy + 0.5) / samples) / size, edge)
                    if colour is not None:
                        r, g, b, hit = r + colour[0], g + colour[1], b + colour[2], hit + 1
            if hit == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / hit), round(g / hit), round(b / hit),
                            round(255 * hit / (samples * samples))))
        rows.append(row)
    return rows


def bitmap_entry(rows):
    """A 32-bit icon bitmap: header, colours bottom row first, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + bytes(mask)


def png_entry(rows):
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file():
    images = [(size, png_entry(draw(size)) if size == 256 else bitmap_entry(draw(size)))
              for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def pictures(data):
    """Each entry of an .ico as (width, height, bytes), a PNG by its pixels."""
    count = struct.unpack_from("<H", data, 4)[0]
    found = []
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        body = data[offset:offset + length]
        if body.startswith(b"\x89PNG"):
            pos, idat = 8, b""
            while pos < len(body):
                n = struct.unpack_from(">I", body, pos)[0]
                if body[pos + 4:pos + 8] == b"IDAT":
                    idat += body[pos + 8:pos + 8 + n]
                pos += 12 + n
            body = zlib.decompress(idat)
        found.append((w, h, body))
    return found


def main(args):
    if len(args) == 2 and args[0] == "--check":
        with open(args[1], "rb") as f:
            if pictures(f.read()) != pictures(icon_file()):
                print(f"{args[1]} is not what make-icon.py draws; run it again", file=sys.stderr)
                return 1
        return 0
    if len(args) > 1 or (args and args[0].startswith("-")):
        print(__doc__, file=sys.stderr)
        return 2
    out = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Tarvex.ico")
    with open(out, "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
