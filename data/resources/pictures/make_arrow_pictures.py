#!/usr/bin/env python3
"""Writes the overlay dialog's arrow pictures (bitmaps 290, add: pointing
right, and 291, remove: pointing left) as 4-bit DIBs of 24 x 18 pixels,
magenta where the button shows through. Run it in this folder."""
from dib4 import canvas, dib

PALETTE = [
    (255, 0, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192),   # transparent, black, greys
    (40, 80, 200), (0, 0, 0), (0, 0, 0), (0, 0, 0),
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
    (255, 255, 255), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
WIDTH, HEIGHT = 24, 18


def arrow(right):
    px, fill, frame = canvas(WIDTH, HEIGHT, 0)
    fill(3, 7, 13, 11, 4)             # the shaft
    for i in range(8):                # the head, narrowing to its point
        fill(12 + i, 1 + i, 13 + i, 17 - i, 4)
    if not right:
        px = [list(reversed(row)) for row in px]
    return px


for id, right in ((290, True), (291, False)):
    with open('arrow%d.dib' % id, 'wb') as f:
        f.write(dib(arrow(right), PALETTE))
