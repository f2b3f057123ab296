#!/usr/bin/env python3
"""Writes the overlay dialog's arrow pictures (bitmaps 290, add: pointing
right, and 291, remove: pointing left) as 4-bit DIBs of 16 x 16 pixels,
magenta where the button shows through. Run it in this folder."""
from dib4 import canvas, dib

PALETTE = [
    (255, 0, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192),   # transparent, black, greys
    (40, 80, 200), (0, 0, 0), (0, 0, 0), (0, 0, 0),
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
    (255, 255, 255), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
SIZE = 16


def arrow(right):
    px, fill, frame = canvas(SIZE, SIZE, 0)
    fill(2, 6, 9, 10, 4)              # the shaft
    for i in range(7):                # the head, narrowing to its point
        fill(8 + i, 1 + i, 9 + i, 15 - i, 4)
    if not right:
        px = [list(reversed(row)) for row in px]
    return px


for id, right in ((290, True), (291, False)):
    with open('arrow%d.dib' % id, 'wb') as f:
        f.write(dib(arrow(right), PALETTE))
