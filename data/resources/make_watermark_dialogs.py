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
from dialog_ids import *  # noqa: E402,F401,F403
from dialog_template import IDCANCEL, IDOK  # noqa: E402

# The radio buttons of these dialogs are automatic ones.
BS_RADIOBUTTON = 9
TRACKBAR, UPDOWN, PREVIEW = 'msctls_trackbar32', 'msctls_updown32', 'VEKPAGE_WATERMARK_CTL'


def edit(ident, x, y, w):
    return (EDIT, ident, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, x, y, w, 12, '')


def saved_and_buttons(y):
    return [
        (STATIC, IDC_SAVED_SETTINGS_GROUP, 0, 7, y + 2, 52, 8, 'Saved Settings'),
        (COMBO, IDC_SAVED_SETTINGS_LIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, y, 96, 80, ''),
        (BUTTON, IDC_SAVED_SETTINGS_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 160, y - 1, 42, 14, 'Save...'),
        (BUTTON, IDC_SAVED_SETTINGS_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 204, y - 1, 41, 14, 'Delete'),
    ]


def watermark_list():
    return [
        (BUTTON, IDC_WM_GROUP, BS_GROUPBOX, 7, 4, 150, 128, 'Watermarks'),
        (STATIC, IDC_WM_LIST_LABEL, 0, 14, 16, 136, 8, 'Watermark:'),
        (LISTBOX, IDC_WM_LIST, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 14, 27, 136, 80, ''),
        (BUTTON, IDC_WM_NEW, BS_PUSHBUTTON | WS_TABSTOP, 14, 111, 42, 14, 'New...'),
        (BUTTON, IDC_WM_EDIT, BS_PUSHBUTTON | WS_TABSTOP, 60, 111, 42, 14, 'Edit...'),
        (BUTTON, IDC_WM_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 106, 111, 44, 14, 'Delete'),
        (PREVIEW, IDC_WM_PREVIEW, 0, 164, 8, 129, 124, ''),
        (BUTTON, IDC_WM_OPTION, BS_CHECKBOX | WS_TABSTOP, 7, 138, 180, 10, 'First page only'),
        (BUTTON, IDC_WM_STORE_EDIT, BS_PUSHBUTTON | WS_TABSTOP, 213, 136, 80, 14, 'Store Changes'),
    ] + saved_and_buttons(158) + [
        (BUTTON, IDC_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 7, 179, 50, 14, 'Default'),
        (BUTTON, IDC_ALL_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 60, 179, 60, 14, 'All Defaults'),
        (BUTTON, IDOK, BS_PUSHBUTTON | WS_TABSTOP, 137, 179, 50, 14, 'OK'),
        (BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 190, 179, 50, 14, 'Cancel'),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 243, 179, 50, 14, 'Help'),
    ]


def watermark_edit():
    return [
        (STATIC, IDC_WM_TEXT_LABEL, 0, 7, 9, 40, 8, 'Text:'),
        edit(IDC_WM_TEXT, 50, 7, 168),
        (STATIC, IDC_WM_SIZE_LABEL, 0, 7, 26, 40, 8, 'Size:'),
        edit(IDC_WM_SIZE, 50, 24, 30),
        (UPDOWN, IDC_WM_SIZE_SPIN, UDS_ARROWKEYS, 80, 24, 10, 12, ''),
        (TRACKBAR, IDC_WM_SIZE_SLIDER, TBS_NOTICKS | WS_TABSTOP, 94, 23, 124, 14, ''),
        (STATIC, IDC_WM_ANGLE_LABEL, 0, 7, 43, 40, 8, 'Angle:'),
        edit(IDC_WM_ANGLE, 50, 41, 30),
        (UPDOWN, IDC_WM_ANGLE_SPIN, UDS_ARROWKEYS, 80, 41, 10, 12, ''),
        (TRACKBAR, IDC_WM_ANGLE_SLIDER, TBS_NOTICKS | WS_TABSTOP, 94, 40, 124, 14, ''),
        (BUTTON, IDC_WM_FONT, BS_PUSHBUTTON | WS_TABSTOP, 50, 60, 60, 14, 'Font...'),
        (BUTTON, IDC_WM_COLOR, BS_PUSHBUTTON | WS_TABSTOP, 114, 60, 60, 14, 'Colour...'),
        (STATIC, IDC_WM_PLACEMENT_LABEL, 0, 7, 82, 40, 8, 'Position:'),
        (COMBO, IDC_WM_PLACEMENT, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 80, 168, 100, ''),
        (BUTTON, IDC_WM_NO_OFFSET, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 98, 100, 10, 'At the position'),
        (BUTTON, IDC_WM_WITH_OFFSET, BS_RADIOBUTTON, 110, 98, 88, 10, 'Moved by'),
        (STATIC, IDC_WM_XOFFSET_LABEL, 0, 7, 115, 40, 8, 'Across:'),
        edit(IDC_WM_XOFFSET, 50, 113, 30),
        (UPDOWN, IDC_WM_XOFFSET_SPIN, UDS_ARROWKEYS, 80, 113, 10, 12, ''),
        (TRACKBAR, IDC_WM_XOFFSET_SLIDER, TBS_NOTICKS | WS_TABSTOP, 94, 112, 104, 14, ''),
        (STATIC, IDC_WM_YOFFSET_LABEL, 0, 7, 132, 40, 8, 'Down:'),
        edit(IDC_WM_YOFFSET, 50, 130, 30),
        (UPDOWN, IDC_WM_YOFFSET_SPIN, UDS_ARROWKEYS, 80, 130, 10, 12, ''),
        (TRACKBAR, IDC_WM_YOFFSET_SLIDER, TBS_VERT | TBS_NOTICKS | WS_TABSTOP, 202, 108, 16, 36, ''),
        (BUTTON, IDC_WM_OUTLINE_GROUP, BS_GROUPBOX, 7, 148, 211, 42, 'Outline'),
        (BUTTON, IDC_WM_OUTLINE_NONE, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 160, 90, 10, 'None'),
        (BUTTON, IDC_WM_OUTLINE_TRIM_1, BS_RADIOBUTTON, 110, 160, 90, 10, 'Circle'),
        (BUTTON, IDC_WM_OUTLINE_TRIM_2, BS_RADIOBUTTON, 14, 174, 90, 10, 'Frame'),
        (BUTTON, IDC_WM_OUTLINE_TRIM_3, BS_RADIOBUTTON, 110, 174, 90, 10, 'Double frame'),
        (BUTTON, IDC_WM_INFO_GROUP, BS_GROUPBOX, 7, 148, 211, 42, 'Job information'),
        (BUTTON, IDC_WM_INFO_FIRST, BS_CHECKBOX | WS_TABSTOP, 14, 160, 90, 10, 'User name'),
        (BUTTON, IDC_WM_INFO_2, BS_CHECKBOX | WS_TABSTOP, 110, 160, 90, 10, 'Computer name'),
        (BUTTON, IDC_WM_INFO_3, BS_CHECKBOX | WS_TABSTOP, 14, 174, 90, 10, 'Date'),
        (BUTTON, IDC_WM_INFO_4, BS_CHECKBOX | WS_TABSTOP, 110, 174, 90, 10, 'Time'),
        (PREVIEW, IDC_WM_PREVIEW, 0, 226, 7, 110, 183, ''),
        (BUTTON, IDC_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 7, 198, 50, 14, 'Default'),
        (BUTTON, IDC_ALL_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 60, 198, 60, 14, 'All Defaults'),
        (BUTTON, IDOK, BS_PUSHBUTTON | WS_TABSTOP, 178, 198, 50, 14, 'OK'),
        (BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 232, 198, 50, 14, 'Cancel'),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 286, 198, 50, 14, 'Help'),
    ]


if __name__ == '__main__':
    print(block(IDD_WATERMARK, '"Watermark": list 911, preview 912, new 913, delete 914, edit 915, check box 916',
                dialog(MODAL, 300, 200, 'Watermark', watermark_list()), 40))
    print(block(IDD_WATERMARK_EDIT, '"Edit Watermark": text, size, angle, font, colour, position, offsets, outline, preview 912',
                dialog(MODAL, 343, 219, 'Edit Watermark', watermark_edit()), 40))
