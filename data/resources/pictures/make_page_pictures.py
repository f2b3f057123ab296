#!/usr/bin/env python3
"""Writes the layout preview's page pictures (bitmaps 340-379 of the
DialogLibrary) as 4-bit DIBs: a first page (34x colour, 35x monochrome) has
a heading bar and a picture block, any other page (36x, 37x) lines of text
and a smaller picture. Last digit 1, 6 and 7 (landscape documents and the
landscape booklet) are landscape, the others portrait. Run it in this folder."""
from dib4 import canvas, dib

PALETTE = [
    (255, 255, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192),  # white, black, greys
    (40, 80, 200), (220, 50, 50), (60, 170, 80), (240, 200, 40),    # blue, red, green, yellow
    (96, 96, 96), (160, 160, 160), (64, 64, 64), (224, 224, 224),
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]


def page(width, height, first, colour):
    px, fill, _ = canvas(width, height, 0)
    m = max(2, width // 10)
    y = m
    if first:
        fill(m, y, width - m, y + max(3, height // 10), 4 if colour else 10)  # heading bar
        y += max(3, height // 10) + 2
        fill(m, y, width // 2, y + height // 4, 5 if colour else 8)          # picture block
        fill(width // 2 + 1, y, width - m, y + height // 8, 6 if colour else 9)
        fill(width // 2 + 1, y + height // 8 + 1, width - m, y + height // 4, 7 if colour else 3)
        y += height // 4 + 2
    else:
        fill(width - m - width // 3, y, width - m, y + height // 6, 6 if colour else 9)
    while y + 1 < height - m:
        fill(m, y, width - m - (0 if (y // 3) % 4 else width // 4), y + 1, 2)  # text lines
        y += 3
    return px


for id in range(340, 380):
    last = id % 10
    landscape = last in (1, 6, 7)
    w, h = (40, 30) if landscape else (30, 40)
    first = id < 360
    colour = (id // 10) % 2 == 0
    with open('page%d.dib' % id, 'wb') as f:
        f.write(dib(page(w, h, first, colour), PALETTE))
