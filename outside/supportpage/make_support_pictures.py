#!/usr/bin/env python3
"""Writes the support page library's pictures: bitmap 1100, the page's
picture (8 bits per pixel with a 64-entry colour table: a help desk
headset over a blue gradient), and bitmap 1003, the logo (4 bits per
pixel, magenta transparent). Run it in this folder."""
import struct


def dib(px, palette, bits):
    height, width = len(px), len(px[0])
    stride = ((width * bits + 31) // 32) * 4
    rows = b''
    for row in reversed(px):
        line = bytearray(stride)
        for x, c in enumerate(row):
            if bits == 8:
                line[x] = c
            else:
                line[x // 2] |= c << (4 if x % 2 == 0 else 0)
        rows += bytes(line)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(rows), 0, 0, len(palette), 0)
    table = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in palette)
    return header + table + rows


def picture():
    w, h = 160, 72
    palette = [(40 + i * 2, 80 + i * 2, 160 + i) for i in range(48)]   # the gradient
    palette += [(255, 255, 255), (20, 20, 20), (230, 190, 150), (200, 60, 60)]
    palette += [(0, 0, 0)] * (64 - len(palette))
    px = [[min(47, (x + y) * 48 // (w + h)) for x in range(w)] for y in range(h)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = c
    fill(60, 14, 100, 54, 50)            # a face
    fill(56, 10, 104, 16, 49)            # the headset's band
    fill(52, 26, 60, 42, 49)             # ear pieces
    fill(100, 26, 108, 42, 49)
    fill(100, 42, 104, 52, 49)           # microphone arm
    fill(86, 50, 104, 54, 51)            # microphone
    fill(70, 26, 74, 30, 49); fill(86, 26, 90, 30, 49)   # eyes
    fill(72, 40, 88, 43, 51)             # smile
    fill(10, 60, 150, 64, 48)            # a line of text
    return dib(px, palette, 8)


def logo():
    w, h = 64, 24
    palette = [(255, 0, 255), (40, 80, 200), (255, 255, 255), (0, 0, 0)] + [(0, 0, 0)] * 12
    px = [[0] * w for _ in range(h)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = c
    fill(2, 2, 62, 22, 1)
    for row in range(12):                # the letters "V": two strokes that meet at the foot
        fill(8 + row // 2, 6 + row, 11 + row // 2, 7 + row, 2)
        fill(17 - row // 2, 6 + row, 20 - row // 2, 7 + row, 2)
    fill(24, 6, 28, 18, 2); fill(28, 6, 34, 8, 2); fill(28, 11, 33, 13, 2); fill(28, 16, 34, 18, 2)  # "E"
    fill(38, 6, 42, 18, 2); fill(42, 10, 45, 13, 2); fill(45, 6, 48, 10, 2); fill(45, 13, 48, 18, 2)  # "K"
    fill(52, 8, 58, 16, 0)               # a hole that shows the page through it
    return dib(px, palette, 4)


with open('support1100.dib', 'wb') as f:
    f.write(picture())
with open('support1003.dib', 'wb') as f:
    f.write(logo())
