#!/usr/bin/env python3
"""Writes the HEX block of the colour page (template 301) for ZDHKRLOC.rc.

Run it and paste its output over the block of that id:
    python3 data/resources/make_color_page.py

Controls that are never shown together share their place: the monochrome
adjustment (2606-2614) and the colour adjustment (350-358) with their slider
pictures, the black finish radios of models with and without MKK (371-373,
2698-2699), and the monochrome group's copies of the dither radios
(2624-2628) lie on the dither radios they mirror (2594-2600), without a
size: they only keep the DEVMODE's state and are never seen.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX, BS_PUSHBUTTON,
                             BUTTON, CBS_DROPDOWNLIST, COMBO, EDIT, ES_AUTOHSCROLL, PAGE, SS_LEFT,
                             STATIC, TBS_NOTICKS, WS_BORDER, WS_GROUP, WS_TABSTOP, WS_VSCROLL,
                             block, dialog)  # noqa: E402

BITMAP = 'VEKBITMAP_CTL'
TRACKBAR = 'msctls_trackbar32'
MBS_COLORADJUST = 0x4000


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
        (BUTTON, 2624, FIRST_RADIO, 14, 147, 0, 0, ''),
        (BUTTON, 2625, RADIO, 66, 147, 0, 0, ''),
        (BUTTON, 2597, BS_GROUPBOX, 7, 158, 118, 19, ''),
        (BUTTON, 2598, FIRST_RADIO, 14, 167, 34, 9, ''),
        (BUTTON, 2599, RADIO, 50, 167, 34, 9, ''),
        (BUTTON, 2600, RADIO, 86, 167, 36, 9, ''),
        (BUTTON, 2627, FIRST_RADIO, 14, 167, 0, 0, ''),
        (BUTTON, 2628, RADIO, 50, 167, 0, 0, ''),
        (BUTTON, 2626, RADIO, 86, 167, 0, 0, ''),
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
        (BUTTON, 380, PUSH, 34, 199, 56, 14, ''),
        (BUTTON, 21, PUSH, 93, 199, 68, 14, ''),
        (BUTTON, 20, PUSH, 164, 199, 40, 14, ''),
        (BUTTON, 50, PUSH, 207, 199, 38, 14, ''),
    ]
    return items


print(block(301, '"Colour" page', dialog(PAGE, 252, 218, 'Colour', color_page())))
