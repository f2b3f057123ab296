#!/usr/bin/env python3
"""Writes the model pictures (bitmaps 330 and 331 of the DialogLibrary, 331
for models whose capability section has NewLogo=1), the logo of the device,
Setup, Job Options and Colour pages, as 4-bit DIBs of 40 x 34 pixels: a page
printer seen from the front with its output tray, paper cassettes and
operation panel, and the maker's colour strip (blue on 330, the
red-green-blue strip of the new logo on 331). The printer is drawn on a
96-pixel grid and scaled to the picture. Run it in this folder."""
from dib4 import canvas, dib

PALETTE = [
    (212, 208, 200), (0, 0, 0), (128, 128, 128), (192, 192, 192),  # dialog grey, black, greys
    (40, 80, 200), (220, 50, 50), (60, 170, 80), (240, 200, 40),    # blue, red, green, yellow
    (96, 96, 96), (160, 160, 160), (64, 64, 64), (236, 236, 236),   # darker and lighter greys
    (255, 255, 255), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
WIDTH, HEIGHT = 40, 34


def printer(new_logo):
    px, fill96, frame96 = canvas(WIDTH, HEIGHT, 0)

    def at(v, shift):
        return round(v * 5 / 12) - shift

    def fill(x0, y0, x1, y1, c):
        fill96(at(x0, 0), at(y0, 5), at(x1, 0), at(y1, 5), c)

    def frame(x0, y0, x1, y1, c):
        frame96(at(x0, 0), at(y0, 5), at(x1, 0), at(y1, 5), c)

    fill(14, 22, 82, 18 + 70, 11)       # body
    frame(14, 22, 82, 88, 8)
    fill(22, 14, 74, 23, 12)            # paper in the output tray
    frame(22, 14, 74, 23, 9)
    fill(18, 26, 78, 30, 10)            # output slot
    fill(58, 34, 76, 44, 3)             # operation panel
    frame(58, 34, 76, 44, 8)
    fill(61, 37, 66, 41, 6)             # its lamp and display
    fill(68, 37, 74, 41, 4)
    fill(18, 58, 78, 72, 3)             # cassette
    frame(18, 58, 78, 72, 8)
    fill(40, 63, 56, 66, 8)             # its handle
    fill(18, 75, 78, 85, 3)             # second cassette
    frame(18, 75, 78, 85, 8)
    fill(40, 79, 56, 81, 8)
    if new_logo:
        fill(20, 48, 34, 52, 5)
        fill(34, 48, 48, 52, 6)
        fill(48, 48, 62, 52, 4)
    else:
        fill(20, 48, 62, 52, 4)
    fill(14, 88, 82, 90, 2)             # shadow
    return px


for id, new_logo in ((330, False), (331, True)):
    with open('printer%d.dib' % id, 'wb') as f:
        f.write(dib(printer(new_logo), PALETTE))
