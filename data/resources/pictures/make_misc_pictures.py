#!/usr/bin/env python3
"""Writes the font substitution dialog's download mode pictures (bitmap 113
outline, 114 bitmap: a letter "A" drawn as an outline or as pixel blocks)
and the About dialog's logos (bitmap 1, the maker's name plate in blue;
bitmap 4, the new logo with its red-green-blue strip) as 4-bit DIBs. Run it
in this folder."""
from dib4 import canvas, dib

PALETTE = [
    (212, 208, 200), (0, 0, 0), (128, 128, 128), (192, 192, 192),
    (40, 80, 200), (220, 50, 50), (60, 170, 80), (240, 200, 40),
    (96, 96, 96), (160, 160, 160), (64, 64, 64), (236, 236, 236),
    (255, 255, 255), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]


def letter(outline):
    px, fill, frame = canvas(48, 48, 12)
    frame(0, 0, 48, 48, 2)
    # The letter A: two legs and a bar.
    for y in range(8, 40):
        off = (40 - y) // 3
        for x in (10 + off, 36 - off):
            if outline:
                fill(x - 1, y, x + 1, y + 1, 1)
            else:
                fill(x - 2, y, x + 2, y + 1, 4)
    if outline:
        fill(16, 28, 32, 29, 1)
    else:
        fill(15, 27, 33, 30, 4)
        for y in range(8, 40, 4):   # the pixel grid of a bitmap font
            fill(4, y, 44, y + 1, 3)
    return px


def logo(new):
    px, fill, frame = canvas(120, 40, 0)
    fill(2, 2, 118, 38, 12)
    frame(2, 2, 118, 38, 8)
    # "VEK" in blocks.
    fill(10, 10, 14, 26, 4); fill(14, 26, 18, 30, 4); fill(18, 10, 22, 26, 4)      # V
    fill(28, 10, 32, 30, 4); fill(32, 10, 40, 13, 4); fill(32, 18, 38, 21, 4); fill(32, 27, 40, 30, 4)  # E
    fill(46, 10, 50, 30, 4); fill(50, 18, 54, 22, 4); fill(54, 10, 58, 18, 4); fill(54, 22, 58, 30, 4)  # K
    if new:
        fill(66, 16, 82, 24, 5); fill(82, 16, 98, 24, 6); fill(98, 16, 112, 24, 4)
    else:
        fill(66, 18, 112, 22, 4)
    return px


for name, px in (('font113.dib', letter(True)), ('font114.dib', letter(False)),
                 ('logo1.dib', logo(False)), ('logo4.dib', logo(True))):
    with open(name, 'wb') as f:
        f.write(dib(px, PALETTE))
