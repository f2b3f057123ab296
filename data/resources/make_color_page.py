#!/usr/bin/env python3
"""Writes the HEX block of the colour page (template 301) for ZDHKRLOC.rc.

Run it and paste its output over the block of that id:
    python3 data/resources/make_color_page.py

Controls that are never shown together share their place: the monochrome
adjustment (2606-2614) and the colour adjustment (350-358) with their slider
pictures, the black finish radios of models with and without MKK (371-373,
2698-2699), and the monochrome group's copies of the dither radios
(2624-2628) lie on the dither radios they mirror (2594-2600).
"""
import struct

WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_BORDER, WS_VSCROLL = 0xC00000, 0x800000, 0x200000
WS_GROUP, WS_TABSTOP = 0x20000, 0x10000
DS_SETFONT, DS_CONTROL = 0x40, 0x400
BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX = 0, 3, 9, 7
ES_AUTOHSCROLL = 0x80
CBS_DROPDOWNLIST = 0x3 | 0x200000
SS_LEFT = 0
TBS_NOTICKS = 0x10
BUTTON, EDIT, STATIC, COMBO = 0x80, 0x81, 0x82, 0x85
BITMAP = 'VEKBITMAP_CTL'
TRACKBAR = 'msctls_trackbar32'
MBS_COLORADJUST = 0x4000


def text(s):
    return s.encode('utf-16-le') + b'\0\0'


def dialog(style, cx, cy, title, items):
    out = struct.pack('<IIHhhhh', style, 0, len(items), 0, 0, cx, cy)
    out += b'\0\0' + b'\0\0' + text(title) + struct.pack('<H', 8) + text('MS Shell Dlg')
    for cls, ident, istyle, x, y, w, h, caption in items:
        while len(out) % 4:
            out += b'\0'
        out += struct.pack('<IIhhhhH', WS_CHILD | WS_VISIBLE | istyle, 0, x, y, w, h, ident & 0xFFFF)
        out += struct.pack('<HH', 0xFFFF, cls) if isinstance(cls, int) else text(cls)
        out += text(caption) + b'\0\0'
    return out


RADIO = BS_AUTORADIOBUTTON
FIRST_RADIO = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP
CHECK = BS_AUTOCHECKBOX | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP
NUMBER = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
SLIDER = TBS_NOTICKS | WS_TABSTOP


def slider_rows(first, label, edit, slider, left, right, y):
    """A label with its number field, then the slider between its two
    pictures."""
    return [
        (STATIC, label, SS_LEFT, 137, y, 70, 8, ''),
        (EDIT, edit, NUMBER, 218, y - 2, 22, 11, ''),
        (BITMAP, left, 0, 137, y + 11, 8, 8, ''),
        (TRACKBAR, slider, SLIDER, 146, y + 10, 84, 11, ''),
        (BITMAP, right, 0, 232, y + 11, 8, 8, ''),
    ]


def color_page():
    items = [
        # The colour mode.
        (BUTTON, 310, BS_GROUPBOX, 7, 2, 118, 68, ''),
        (BUTTON, 311, FIRST_RADIO, 14, 11, 108, 9, ''),
        (BUTTON, 312, RADIO, 14, 20, 108, 9, ''),
        (BUTTON, 314, RADIO, 14, 29, 108, 9, ''),
        (BUTTON, 315, RADIO, 14, 38, 108, 9, ''),
        (BUTTON, 313, RADIO, 14, 47, 108, 9, ''),
        (BUTTON, 327, CHECK | WS_GROUP, 24, 57, 98, 9, ''),
        (BUTTON, 316, CHECK, 7, 71, 118, 9, ''),
        (BUTTON, 1224, CHECK, 7, 80, 118, 9, ''),
        (BUTTON, 2629, CHECK, 7, 89, 118, 9, ''),
        # The halftone.
        (BUTTON, 330, BS_GROUPBOX, 7, 99, 118, 38, ''),
        (BUTTON, 331, FIRST_RADIO, 14, 108, 108, 9, ''),
        (BUTTON, 332, RADIO, 14, 117, 108, 9, ''),
        (BUTTON, 333, RADIO, 14, 126, 108, 9, ''),
        # The dither pattern and the screen, with the monochrome group's
        # copies on them.
        (BUTTON, 2593, BS_GROUPBOX, 7, 138, 118, 19, ''),
        (BUTTON, 2594, FIRST_RADIO, 14, 147, 50, 9, ''),
        (BUTTON, 2595, RADIO, 66, 147, 56, 9, ''),
        (BUTTON, 2624, FIRST_RADIO, 14, 147, 50, 9, ''),
        (BUTTON, 2625, RADIO, 66, 147, 56, 9, ''),
        (BUTTON, 2597, BS_GROUPBOX, 7, 158, 118, 19, ''),
        (BUTTON, 2598, FIRST_RADIO, 14, 167, 34, 9, ''),
        (BUTTON, 2599, RADIO, 50, 167, 34, 9, ''),
        (BUTTON, 2600, RADIO, 86, 167, 36, 9, ''),
        (BUTTON, 2627, FIRST_RADIO, 14, 167, 34, 9, ''),
        (BUTTON, 2628, RADIO, 50, 167, 34, 9, ''),
        (BUTTON, 2626, RADIO, 86, 167, 36, 9, ''),
        # The sample picture recoloured by the adjustment, the layout preview.
        (BITMAP, 320, MBS_COLORADJUST, 130, 4, 56, 34, ''),
        ('VEKLAYOUTPREVIEW_CTL', 30, 0, 190, 4, 55, 34, ''),
        # The black finish.
        (BUTTON, 370, BS_GROUPBOX, 130, 40, 115, 22, ''),
        (BUTTON, 371, FIRST_RADIO, 136, 50, 34, 9, ''),
        (BUTTON, 372, RADIO, 172, 50, 34, 9, ''),
        (BUTTON, 373, RADIO, 208, 50, 34, 9, ''),
        (BUTTON, 2698, FIRST_RADIO, 136, 50, 52, 9, 'Mixed black'),
        (BUTTON, 2699, RADIO, 190, 50, 52, 9, 'Black ink'),
        (BITMAP, 374, 0, 236, 40, 8, 8, ''),
        # The monochrome adjustment.
        (BUTTON, 2606, BS_GROUPBOX, 130, 63, 115, 56, ''),
    ]
    items += slider_rows(2606, 2607, 2609, 2610, 354, 355, 72)
    items += slider_rows(2606, 2611, 2613, 2614, 359, 360, 95)
    # The colour adjustment on the same place, then the colour matching.
    items.append((BUTTON, 350, BS_GROUPBOX, 130, 63, 115, 56, ''))
    items += slider_rows(350, 351, 352, 353, 2616, 2617, 72)
    items += slider_rows(350, 356, 357, 358, 361, 362, 95)
    items += [
        (BUTTON, 340, BS_GROUPBOX, 130, 120, 115, 55, ''),
        (BUTTON, 341, FIRST_RADIO, 137, 129, 100, 9, ''),
        (BUTTON, 342, RADIO, 137, 138, 44, 9, ''),
        (COMBO, 346, LIST, 182, 137, 58, 80, ''),
        (BUTTON, 343, RADIO, 137, 147, 100, 9, ''),
        (BUTTON, 344, RADIO, 137, 156, 100, 9, ''),
        (BUTTON, 345, RADIO, 137, 165, 44, 9, ''),
        (COMBO, 347, LIST | WS_GROUP, 182, 164, 58, 80, ''),
        # Saved settings, paper, the buttons and the logo.
        (COMBO, 141, LIST, 7, 181, 96, 80, ''),
        (BUTTON, 142, PUSH, 106, 180, 40, 13, 'Save...'),
        (BUTTON, 143, PUSH, 149, 180, 40, 13, 'Delete'),
        (STATIC, 31, SS_LEFT, 192, 182, 53, 8, ''),
        (BITMAP, 60, 0, 7, 194, 24, 20, ''),
        (BUTTON, 380, PUSH, 34, 199, 62, 14, ''),
        (BUTTON, 21, PUSH, 99, 199, 52, 14, ''),
        (BUTTON, 20, PUSH, 154, 199, 44, 14, ''),
        (BUTTON, 50, PUSH, 201, 199, 44, 14, ''),
    ]
    return items


PAGE = WS_CHILD | WS_CAPTION | DS_SETFONT | DS_CONTROL


def block(ident, comment, data):
    lines = ['DIALOG %d LANG 0 HEX {  // %s' % (ident, comment)]
    for i in range(0, len(data), 32):
        lines.append('  ' + ' '.join('%02X' % b for b in data[i:i + 32]))
    lines.append('}')
    return '\n'.join(lines)


print(block(301, '"Colour" page', dialog(PAGE, 252, 218, 'Colour', color_page())))
