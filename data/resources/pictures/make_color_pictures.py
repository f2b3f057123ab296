#!/usr/bin/env python3
"""Writes the colour page's pictures as 4-bit DIBs. Run it in this folder.
  200  the sample picture the page recolours with the brightness and
       contrast (a house under a sun in a meadow), 210 the same in greys,
  221  the photo sample (a flower before a sky),
  15, 16  darker and brighter (a dim and a bright sun),
  17, 18  and 24, 25  less and more contrast (a half-filled circle, soft and
       hard),
  292, 293  the black finish (black mixed of the inks, black ink alone).
The palette holds each picture's colours only: the page's preview
recolours a picture through its colour table."""
from dib4 import canvas, dib

COLOUR = [
    (212, 208, 200), (0, 0, 0), (120, 180, 235), (250, 215, 60),     # background, black, sky, sun
    (80, 170, 70), (40, 120, 50), (200, 60, 50), (240, 230, 210),    # meadow, hill, roof, wall
    (110, 70, 40), (60, 110, 200), (230, 120, 170), (255, 255, 255),  # door, window, pink, white
    (0, 160, 220), (220, 0, 140), (250, 240, 0), (60, 60, 60),        # cyan, magenta, yellow, dark grey
]


def grey(palette):
    return [((r * 30 + g * 59 + b * 11) // 100,) * 3 for r, g, b in palette]


def disc(fill, cx, cy, r, c):
    for y in range(cy - r, cy + r + 1):
        dx = int((r * r - (y - cy) ** 2) ** 0.5)
        fill(cx - dx, y, cx + dx + 1, y + 1, c)


def house():
    px, fill, frame = canvas(84, 55, 2)
    disc(fill, 66, 12, 7, 3)
    fill(0, 38, 84, 55, 4)
    disc(fill, 14, 52, 18, 5)
    fill(24, 24, 50, 44, 7)
    frame(24, 24, 50, 44, 15)
    for i in range(10):                 # roof
        fill(22 + i, 23 - i, 52 - i, 24 - i, 6)
    fill(33, 32, 40, 44, 8)
    fill(27, 28, 32, 33, 9)
    fill(43, 28, 48, 33, 9)
    for x in (58, 64, 70):              # flowers
        fill(x, 44, x + 1, 50, 5)
        disc(fill, x, 43, 2, 10)
    return px


def flower():
    px, fill, frame = canvas(84, 55, 2)
    fill(0, 40, 84, 55, 4)
    fill(41, 26, 43, 55, 5)
    for cx, cy in ((42, 12), (34, 20), (50, 20), (37, 30), (47, 30)):
        disc(fill, cx, cy, 6, 13)
    disc(fill, 42, 22, 5, 3)
    fill(44, 40, 56, 44, 5)
    return px


def sun(bright):
    px, fill, frame = canvas(12, 12, 0)
    disc(fill, 6, 6, 3 if not bright else 4, 3 if bright else 15)
    if bright:
        for x, y in ((6, 0), (6, 11), (0, 6), (11, 6)):
            fill(x, y, x + 1, y + 1, 3)
    return px


def contrast(hard):
    px, fill, frame = canvas(12, 12, 0)
    disc(fill, 6, 6, 5, 1 if hard else 15)
    fill(6, 0, 12, 12, 0)
    for y in range(1, 12):
        dx = int((25 - (y - 6) ** 2) ** 0.5) if abs(y - 6) <= 5 else -1
        if dx >= 0:
            fill(6, y, 7 + dx, y + 1, 11 if hard else 7)
    return px


def black(mixed):
    px, fill, frame = canvas(12, 12, 0)
    if mixed:
        fill(1, 1, 6, 6, 12)
        fill(6, 1, 11, 6, 13)
        fill(1, 6, 6, 11, 14)
        fill(6, 6, 11, 11, 1)
    else:
        fill(1, 1, 11, 11, 1)
    return px


def write(name, px, palette=COLOUR):
    with open(name, 'wb') as f:
        f.write(dib(px, palette))


write('color200.dib', house())
write('color210.dib', house(), grey(COLOUR))
write('color221.dib', flower())
write('color15.dib', sun(False))
write('color16.dib', sun(True))
write('color17.dib', contrast(False))
write('color18.dib', contrast(True))
write('color24.dib', contrast(False))
write('color25.dib', contrast(True))
write('color292.dib', black(True))
write('color293.dib', black(False))
