#!/usr/bin/env python3
"""Writes the Setup page's source pictures (bitmaps of the DialogLibrary) as
4-bit DIBs of 88 x 66 pixels, magenta where the page shows through: a
printer with its first tray, with or without the option tray below it, the
manual feed slot closed or with its tray out (paper on it), and the
operation panel where the model has one. The trays lie where the page's
tray regions are (ui/pages/setup_page.cpp): body 10..66 x 8..32, first tray
12..64 x 32..42, option tray 12..64 x 44..54, the slot 66..72 x 14..32,
the open tray (66,16) (87,22) (87,29) (66,25). Run it in this folder."""
from dib4 import canvas, dib

W, H = 88, 66
PALETTE = [
    (255, 0, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192),   # transparent, black, greys
    (255, 255, 255), (96, 96, 96), (224, 224, 224), (60, 170, 80),  # white, dark, light, green
    (40, 80, 200), (160, 160, 160), (64, 64, 64), (210, 200, 180),  # blue, mid grey, shadow, beige
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
CLEAR, BLACK, GREY, SILVER, WHITE, DARK, LIGHT, GREEN, BLUE, MID, SHADOW, BEIGE = range(12)


def picture(option_tray, manual_open, panel, body_colour):
    px, fill, frame = canvas(W, H, CLEAR)

    def polygon(points, c):
        # Pixels whose centres lie inside (even-odd over the edges).
        for y in range(H):
            for x in range(W):
                cx, cy, inside = x + 0.5, y + 0.5, False
                for i in range(len(points)):
                    (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
                    if (ay > cy) != (by > cy) and cx < ax + (cy - ay) * (bx - ax) / (by - ay):
                        inside = not inside
                if inside:
                    px[y][x] = c

    bottom = 54 if option_tray else 42
    # The sheet coming out on top, the body and its output slot.
    fill(28, 2, 56, 10, WHITE)
    frame(28, 2, 56, 10, GREY)
    fill(10, 8, 66, bottom, body_colour)
    fill(10, 8, 66, 11, LIGHT)
    frame(10, 8, 66, bottom, BLACK)
    fill(20, 12, 56, 14, SHADOW)
    if panel:
        fill(48, 15, 62, 21, DARK)
        fill(50, 17, 53, 19, GREEN)
        fill(55, 17, 60, 19, BLUE)
    # The first tray's drawer, the option tray's below it.
    fill(12, 32, 64, 42, MID)
    frame(12, 32, 64, 42, DARK)
    fill(32, 35, 44, 37, BLACK)
    if option_tray:
        fill(10, 42, 66, 43, BLACK)
        fill(12, 44, 64, 54, MID)
        frame(12, 44, 64, 54, DARK)
        fill(32, 47, 44, 49, BLACK)
    fill(12, bottom, 18, bottom + 2, BLACK)
    fill(58, bottom, 64, bottom + 2, BLACK)
    # The manual feed on the right: the slot's cover, or its tray out.
    if manual_open:
        polygon([(66, 16), (87, 22), (87, 29), (66, 25)], DARK)
        polygon([(67, 17), (84, 22), (84, 25), (67, 21)], WHITE)
    else:
        fill(66, 14, 70, 32, DARK)
        fill(66, 14, 67, 32, BLACK)
    return px


# id: (option tray, manual feed open, operation panel, body colour). The
# 32x pictures are those of most classes; 39x a beige body; 40x and 41x
# with and without the operation panel.
PICTURES = {}
for base, panel, colour in ((320, True, SILVER), (390, True, BEIGE), (400, True, SILVER), (410, False, SILVER)):
    first = base + 1
    for offset, (option, manual) in enumerate(((False, False), (True, False), (False, True), (True, True))):
        # 323 is left out: the 32x pictures of the manual feed are 324, 325.
        number = first + offset + (1 if base == 320 and offset >= 2 else 0)
        PICTURES[number] = (option, manual, panel, colour)

for number, args in sorted(PICTURES.items()):
    with open('source%d.dib' % number, 'wb') as f:
        f.write(dib(picture(*args), PALETTE))
