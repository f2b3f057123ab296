#!/usr/bin/env python3
"""Writes the HEX blocks of the watermark list dialog (901) and the watermark
edit dialog (1000) for ZDHKRLOC.rc.

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_watermark_dialogs.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_CHECKBOX, BS_GROUPBOX, BS_PUSHBUTTON, BUTTON, CBS_DROPDOWNLIST,
                             COMBO, EDIT, ES_AUTOHSCROLL, LBS_NOTIFY, LISTBOX, MODAL, STATIC,
                             TBS_NOTICKS, TBS_VERT, UDS_ARROWKEYS, WS_BORDER, WS_GROUP, WS_TABSTOP,
                             WS_VSCROLL, block, dialog)  # noqa: E402

# The radio buttons of these dialogs are automatic ones.
BS_RADIOBUTTON = 9
TRACKBAR, UPDOWN, PREVIEW = 'msctls_trackbar32', 'msctls_updown32', 'VEKPAGE_WATERMARK_CTL'


def edit(ident, x, y, w):
    return (EDIT, ident, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, x, y, w, 12, '')


def saved_and_buttons(y):
    return [
        (STATIC, 140, 0, 7, y + 2, 52, 8, 'Saved Settings'),
        (COMBO, 141, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, y, 96, 80, ''),
        (BUTTON, 142, BS_PUSHBUTTON | WS_TABSTOP, 160, y - 1, 42, 14, 'Save...'),
        (BUTTON, 143, BS_PUSHBUTTON | WS_TABSTOP, 204, y - 1, 41, 14, 'Delete'),
    ]


def watermark_list():
    return [
        (BUTTON, 910, BS_GROUPBOX, 7, 4, 150, 128, 'Watermarks'),
        (STATIC, 1010, 0, 14, 16, 136, 8, 'Watermark:'),
        (LISTBOX, 911, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 14, 27, 136, 80, ''),
        (BUTTON, 913, BS_PUSHBUTTON | WS_TABSTOP, 14, 111, 42, 14, 'New...'),
        (BUTTON, 915, BS_PUSHBUTTON | WS_TABSTOP, 60, 111, 42, 14, 'Edit...'),
        (BUTTON, 914, BS_PUSHBUTTON | WS_TABSTOP, 106, 111, 44, 14, 'Delete'),
        (PREVIEW, 912, 0, 164, 8, 129, 124, ''),
        (BUTTON, 916, BS_CHECKBOX | WS_TABSTOP, 7, 138, 180, 10, 'First page only'),
        (BUTTON, 2715, BS_PUSHBUTTON | WS_TABSTOP, 213, 136, 80, 14, 'Store Changes'),
    ] + saved_and_buttons(158) + [
        (BUTTON, 20, BS_PUSHBUTTON | WS_TABSTOP, 7, 179, 50, 14, 'Default'),
        (BUTTON, 21, BS_PUSHBUTTON | WS_TABSTOP, 60, 179, 60, 14, 'All Defaults'),
        (BUTTON, 1, BS_PUSHBUTTON | WS_TABSTOP, 137, 179, 50, 14, 'OK'),
        (BUTTON, 2, BS_PUSHBUTTON | WS_TABSTOP, 190, 179, 50, 14, 'Cancel'),
        (BUTTON, 50, BS_PUSHBUTTON | WS_TABSTOP, 243, 179, 50, 14, 'Help'),
    ]


def watermark_edit():
    return [
        (STATIC, 2716, 0, 7, 9, 40, 8, 'Text:'),
        edit(1011, 50, 7, 168),
        (STATIC, 1012, 0, 7, 26, 40, 8, 'Size:'),
        edit(1013, 50, 24, 30),
        (UPDOWN, 2717, UDS_ARROWKEYS, 80, 24, 10, 12, ''),
        (TRACKBAR, 1014, TBS_NOTICKS | WS_TABSTOP, 94, 23, 124, 14, ''),
        (STATIC, 1015, 0, 7, 43, 40, 8, 'Angle:'),
        edit(1016, 50, 41, 30),
        (UPDOWN, 2718, UDS_ARROWKEYS, 80, 41, 10, 12, ''),
        (TRACKBAR, 1017, TBS_NOTICKS | WS_TABSTOP, 94, 40, 124, 14, ''),
        (BUTTON, 1018, BS_PUSHBUTTON | WS_TABSTOP, 50, 60, 60, 14, 'Font...'),
        (BUTTON, 1019, BS_PUSHBUTTON | WS_TABSTOP, 114, 60, 60, 14, 'Colour...'),
        (STATIC, 1030, 0, 7, 82, 40, 8, 'Position:'),
        (COMBO, 1031, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 80, 168, 100, ''),
        (BUTTON, 2719, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 98, 100, 10, 'At the position'),
        (BUTTON, 2720, BS_RADIOBUTTON, 110, 98, 88, 10, 'Moved by'),
        (STATIC, 1033, 0, 7, 115, 40, 8, 'Across:'),
        edit(1034, 50, 113, 30),
        (UPDOWN, 1035, UDS_ARROWKEYS, 80, 113, 10, 12, ''),
        (TRACKBAR, 2721, TBS_NOTICKS | WS_TABSTOP, 94, 112, 104, 14, ''),
        (STATIC, 1036, 0, 7, 132, 40, 8, 'Down:'),
        edit(1037, 50, 130, 30),
        (UPDOWN, 1038, UDS_ARROWKEYS, 80, 130, 10, 12, ''),
        (TRACKBAR, 2722, TBS_VERT | TBS_NOTICKS | WS_TABSTOP, 202, 108, 16, 36, ''),
        (BUTTON, 1020, BS_GROUPBOX, 7, 148, 211, 42, 'Outline'),
        (BUTTON, 1021, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 160, 90, 10, 'None'),
        (BUTTON, 1022, BS_RADIOBUTTON, 110, 160, 90, 10, 'Circle'),
        (BUTTON, 1023, BS_RADIOBUTTON, 14, 174, 90, 10, 'Frame'),
        (BUTTON, 1024, BS_RADIOBUTTON, 110, 174, 90, 10, 'Double frame'),
        (BUTTON, 1040, BS_GROUPBOX, 7, 148, 211, 42, 'Job information'),
        (BUTTON, 1041, BS_CHECKBOX | WS_TABSTOP, 14, 160, 90, 10, 'User name'),
        (BUTTON, 1042, BS_CHECKBOX | WS_TABSTOP, 110, 160, 90, 10, 'Computer name'),
        (BUTTON, 1043, BS_CHECKBOX | WS_TABSTOP, 14, 174, 90, 10, 'Date'),
        (BUTTON, 1044, BS_CHECKBOX | WS_TABSTOP, 110, 174, 90, 10, 'Time'),
        (PREVIEW, 912, 0, 226, 7, 110, 183, ''),
        (BUTTON, 20, BS_PUSHBUTTON | WS_TABSTOP, 7, 198, 50, 14, 'Default'),
        (BUTTON, 21, BS_PUSHBUTTON | WS_TABSTOP, 60, 198, 60, 14, 'All Defaults'),
        (BUTTON, 1, BS_PUSHBUTTON | WS_TABSTOP, 178, 198, 50, 14, 'OK'),
        (BUTTON, 2, BS_PUSHBUTTON | WS_TABSTOP, 232, 198, 50, 14, 'Cancel'),
        (BUTTON, 50, BS_PUSHBUTTON | WS_TABSTOP, 286, 198, 50, 14, 'Help'),
    ]


if __name__ == '__main__':
    print(block(901, '"Watermark": list 911, preview 912, new 913, delete 914, edit 915, check box 916',
                dialog(MODAL, 300, 200, 'Watermark', watermark_list()), 40))
    print(block(1000, '"Edit Watermark": text, size, angle, font, colour, position, offsets, outline, preview 912',
                dialog(MODAL, 343, 219, 'Edit Watermark', watermark_edit()), 40))
