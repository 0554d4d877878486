#!/usr/bin/env python3
"""Draws the application icon (icons/app.ico) and the logo (320px-Tessaly.png).

Both are palette pictures with 8 bits per pixel, written byte by byte with the standard
library only, so the pictures can be remade on any machine: python3 make_images.py
"""
import struct
import zlib

# Palette entries shared by both pictures, as (red, green, blue).
PALETTE = [
    (255, 255, 255),  # 0 paper
    (22, 52, 96),  # 1 deep blue
    (46, 110, 180),  # 2 blue
    (240, 140, 30),  # 3 orange
    (170, 176, 186),  # 4 pin grey
    (250, 250, 250),  # 5 white
]

# 5 x 7 capital letters for the logo, one string per row.
FONT = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
}


def icon_pixels():
    """A chip seen from above: blue body, grey pins, an orange ring in the middle."""
    size = 32
    px = [[0] * size for _ in range(size)]
    opaque = [[False] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            body = 6 <= x <= 25 and 6 <= y <= 25
            pin_x = (x < 6 or x > 25) and 8 <= y <= 23 and y % 4 in (0, 1) and 2 <= x <= 29
            pin_y = (y < 6 or y > 25) and 8 <= x <= 23 and x % 4 in (0, 1) and 2 <= y <= 29
            if body:
                edge = x in (6, 25) or y in (6, 25)
                px[y][x] = 1 if edge else 2
                r2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
                if 16 <= r2 <= 36:
                    px[y][x] = 3
                if 20 <= x <= 23 and 20 <= y <= 23 and x - y in (-1, 0, 1):
                    px[y][x] = 3  # the tail of the Q
                opaque[y][x] = True
            elif pin_x or pin_y:
                px[y][x] = 4
                opaque[y][x] = True
    return px, opaque


def write_ico(path):
    px, opaque = icon_pixels()
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    palette += b"\0" * (1024 - len(palette))
    # Bitmap rows run bottom-up; 32 pixels of 8 bits are already a multiple of 4 bytes.
    xor = b"".join(bytes(px[y]) for y in reversed(range(32)))
    mask = b""
    for y in reversed(range(32)):
        bits = 0
        for x in range(32):
            if not opaque[y][x]:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    image = header + palette + xor + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 8, len(image), 6 + 16)
    data = icondir + entry + image
    assert len(data) == 2238, len(data)
    with open(path, "wb") as f:
        f.write(data)


def logo_pixels():
    width, height = 320, 39
    px = [[0] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            if y >= 35:
                px[y][x] = 3 if x < 110 else 2  # underline: orange, then blue
    scale, left, top = 4, 8, 3
    for i, ch in enumerate("TESSALY"):
        for row, line in enumerate(FONT[ch]):
            for col, cell in enumerate(line):
                if cell != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        x = left + i * 6 * scale + col * scale + dx
                        px[top + row * scale + dy][x] = 1
    # A small chip mark at the right end of the logo.
    for y in range(6, 30):
        for x in range(272, 296):
            edge = x in (272, 295) or y in (6, 29)
            px[y][x] = 1 if edge else 2
    for y in range(12, 24):
        for x in range(278, 290):
            if (x - 283.5) ** 2 + (y - 17.5) ** 2 <= 30:
                px[y][x] = 3
    return px, width, height


def chunk(kind, body):
    crc = zlib.crc32(kind + body) & 0xFFFFFFFF
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def write_png(path):
    px, width, height = logo_pixels()
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    plte = b"".join(bytes(c) for c in PALETTE)
    raw = b"".join(b"\0" + bytes(row) for row in px)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"PLTE", plte) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write_ico("icons/app.ico")
    write_png("320px-Tessaly.png")
