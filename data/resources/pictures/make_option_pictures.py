#!/usr/bin/env python3
"""Writes the pictures beside the Setup and Job Options choices as 4-bit
DIBs, magenta where the page shows through. Run it in this folder.
  20-23   print quality (bitmap control 211): a letter "a" printed at four
          resolutions, from coarse dots (20, the fastest level) to a smooth
          letter (23, the finest);
  120-122 two-sided printing (132): one sheet (120), a sheet turned over
          its long edge (121) and over its short edge (122), the back in
          grey with the arrow of the turn;
  130-133 orientation (235): a portrait page (130), a landscape page (131),
          the landscape page turned the other way (132), the portrait page
          upside down (133), each with a big "A" and its text lines."""
from dib4 import canvas, dib

PALETTE = [
    (255, 0, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192),   # transparent, black, greys
    (40, 80, 200), (220, 50, 50), (60, 170, 80), (240, 200, 40),  # blue, red, green, yellow
    (96, 96, 96), (160, 160, 160), (64, 64, 64), (236, 236, 236),
    (255, 255, 255), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
SIZE = 36


def quality(level):
    """The letter "a" of a ring and a stem, drawn in cells of 4, 3, 2 or 1
    pixels: the coarser the level, the blockier the letter."""
    px, fill, frame = canvas(SIZE, SIZE, 0)
    fill(2, 2, 34, 34, 12)
    frame(2, 2, 34, 34, 2)
    cell = (4, 3, 2, 1)[level]
    for y in range(6, 30, cell):
        for x in range(6, 30, cell):
            cx, cy = x + cell / 2 - 16, y + cell / 2 - 19
            ring = 36 <= cx * cx + cy * cy <= 90
            stem = 22 <= x + cell / 2 <= 26 and 9 <= y + cell / 2 <= 29
            bar = 10 <= x + cell / 2 <= 24 and 8 <= y + cell / 2 <= 11
            if ring or stem or bar:
                fill(x, y, x + cell, y + cell, 1)
    return px


def sheet(fill, frame, x0, y0, x1, y1, back=False):
    fill(x0, y0, x1, y1, 3 if back else 12)
    frame(x0, y0, x1, y1, 8)
    if not back:
        for y in range(y0 + 4, y1 - 3, 4):
            fill(x0 + 3, y, x1 - 3, y + 1, 9)


def two_sided(turn):
    px, fill, frame = canvas(SIZE, SIZE, 0)
    if turn == 0:
        sheet(fill, frame, 9, 4, 27, 32)
        return px
    # The back behind the front, and the arrow of the turn over the edge
    # the sheet is bound at: the left (long) or the top (short) edge.
    if turn == 1:
        sheet(fill, frame, 13, 6, 31, 34, back=True)
        sheet(fill, frame, 5, 2, 23, 30)
        for i in range(5):
            fill(1 + i, 12 - i, 2 + i, 13 + i, 4)   # the arrow's head on the left edge
        fill(3, 13, 5, 24, 4)
    else:
        sheet(fill, frame, 11, 10, 29, 34, back=True)
        sheet(fill, frame, 5, 4, 23, 28)
        for i in range(5):
            fill(24 + i, 1 + i, 34 - i, 2 + i, 4)   # the arrow's head over the top edge
        fill(26, 2, 32, 4, 4)
    return px


def letter_a(px, x0, y0, w, h, turn):
    """A bold "A" in the box, turned by 0, 90, 180 or 270 degrees."""
    pts = []
    for y in range(h):
        half = (y * w) // (2 * h)
        for x in (w // 2 - half - 1, w // 2 - half, w // 2 + half - 1, w // 2 + half):
            pts.append((x, y))
        if y == (h * 2) // 3:
            pts += [(x, y) for x in range(w // 2 - half, w // 2 + half)]
    for x, y in pts:
        if not (0 <= x < w):
            continue
        if turn == 1:
            x, y = y * w // h, w - 1 - x
        elif turn == 2:
            x, y = w - 1 - x, h - 1 - y
        elif turn == 3:
            x, y = h - 1 - y, x
        if 0 <= y0 + y < SIZE and 0 <= x0 + x < SIZE:
            px[y0 + y][x0 + x] = 4


def orientation(kind):
    """Portrait (0) and landscape (1) pages; 2 and 3 are the landscape and
    the portrait page turned by 180 degrees."""
    if kind >= 2:
        return [list(reversed(row)) for row in reversed(orientation(3 - kind))]
    px, fill, frame = canvas(SIZE, SIZE, 0)
    if kind == 0:
        fill(8, 2, 28, 34, 12)
        frame(8, 2, 28, 34, 8)
        letter_a(px, 12, 6, 12, 14, 0)
        for y in range(24, 31, 3):
            fill(11, y, 25, y + 1, 9)
    else:
        fill(2, 8, 34, 28, 12)
        frame(2, 8, 34, 28, 8)
        letter_a(px, 6, 12, 12, 12, 1)
        for x in range(22, 31, 3):
            fill(x, 11, x + 1, 25, 9)
    return px


for level in range(4):
    with open('quality%d.dib' % (20 + level), 'wb') as f:
        f.write(dib(quality(level), PALETTE))
for turn in range(3):
    with open('duplex%d.dib' % (120 + turn), 'wb') as f:
        f.write(dib(two_sided(turn), PALETTE))
for kind in range(4):
    with open('orient%d.dib' % (130 + kind), 'wb') as f:
        f.write(dib(orientation(kind), PALETTE))
