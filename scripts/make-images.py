#!/usr/bin/env python3
"""Draws the PNG images compiled into the program (the application icon in several sizes and a
small stand-in screenshot). Run once after changing a drawing; the PNGs are committed.

    python3 scripts/make-images.py
"""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BACKGROUND = (17, 24, 39)
FRAME = (55, 65, 81)
UP = (34, 197, 94)
DOWN = (239, 68, 68)
TEXT = (148, 163, 184)


def write_png(path, width, height, pixels):
    """pixels: list of rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def inside_rounded(x, y, x0, y0, x1, y1, radius):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + radius), x1 - radius)
    cy = min(max(y, y0 + radius), y1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def icon_colour(u, v):
    """The icon drawn on the unit square: a rounded tile with a rising and a falling candle."""
    if not inside_rounded(u, v, 0.02, 0.02, 0.98, 0.98, 0.22):
        return None
    # Falling candle on the left, rising on the right: bodies and wicks.
    shapes = [
        (0.27, 0.20, 0.31, 0.78, DOWN),  # wick
        (0.20, 0.34, 0.38, 0.66, DOWN),  # body
        (0.67, 0.14, 0.71, 0.70, UP),
        (0.60, 0.24, 0.78, 0.58, UP),
    ]
    for x0, y0, x1, y1, colour in shapes:
        if x0 <= u <= x1 and y0 <= v <= y1:
            return colour
    if not inside_rounded(u, v, 0.06, 0.06, 0.94, 0.94, 0.18):
        return FRAME
    return BACKGROUND


def render(size, colour_at, samples=4):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                covered = acc[3] // 255
                row.append((acc[0] // covered, acc[1] // covered, acc[2] // covered, alpha))
        rows.append(row)
    return rows


def screenshot(width, height):
    """A stand-in screenshot: a title bar, a sidebar, a candle chart and an order book."""
    import random

    rng = random.Random(7)
    rows = [[BACKGROUND + (255,) for _ in range(width)] for _ in range(height)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                rows[y][x] = colour + (255,)

    fill(0, 0, width, 14, FRAME)
    fill(0, 14, 22, height, (31, 41, 55))
    fill(width - 80, 14, width - 79, height, FRAME)
    price = 110.0
    for i in range(34):
        x = 28 + i * 6
        change = rng.uniform(-9, 9)
        top, bottom = sorted((price, price + change))
        colour = UP if change >= 0 else DOWN
        fill(x + 2, int(top) - rng.randint(2, 8), x + 3, int(bottom) + rng.randint(2, 8), colour)
        fill(x, int(top), x + 5, max(int(bottom), int(top) + 1), colour)
        price = min(max(price + change, 40), height - 30)
    for i in range(16):
        y = 20 + i * 11
        colour = DOWN if i < 8 else UP
        fill(width - 74, y, width - 74 + rng.randint(10, 60), y + 7, colour)
        fill(width - 12, y + 2, width - 6, y + 5, TEXT)
    return rows


def main():
    images = os.path.join(ROOT, "assets", "images")
    write_png(os.path.join(images, "app-icon-256.png"), 256, 256, render(256, icon_colour))
    write_png(os.path.join(images, "app-icon.png"), 128, 128, render(128, icon_colour))
    write_png(os.path.join(images, "readme-icon.png"), 96, 96, render(96, icon_colour))
    write_png(os.path.join(ROOT, "icons", "app-icon.png"), 64, 64, render(64, icon_colour))
    write_png(os.path.join(images, "Screenshot.png"), 320, 200, screenshot(320, 200))


if __name__ == "__main__":
    main()
