#!/usr/bin/env python3
"""Writes the HEX blocks of the layout options dialog (700) and the custom
poster grid dialog (800) for ZDHKRLOC.rc.

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_layout_dialogs.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_DEFPUSHBUTTON, BS_GROUPBOX,
                             BS_PUSHBUTTON, BUTTON, CBS_DROPDOWNLIST, CBS_HASSTRINGS,
                             CBS_OWNERDRAWFIXED, COMBO, EDIT, ES_AUTOHSCROLL, MODAL, SS_LEFT,
                             STATIC, UDS_ARROWKEYS, WS_BORDER, WS_DISABLED, WS_GROUP, WS_TABSTOP,
                             WS_VSCROLL, block, dialog)  # noqa: E402

LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
DRAWN_LIST = LIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS
NUMBER = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
CHECK = BS_AUTOCHECKBOX | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP


# The groups of the three layouts share the left part of the dialog; the
# dialog shows the one of the layout in effect. The labels are set from the
# string library when the dialog opens.
LAYOUT_OPTIONS = [
    (BUTTON, 120, BS_GROUPBOX, 7, 7, 206, 150, 'Layout:'),
    (BUTTON, 2742, BS_GROUPBOX, 7, 7, 206, 150, 'Layout:'),
    # Pages per sheet.
    (STATIC, 720, SS_LEFT, 14, 22, 72, 8, 'Pages per Sheet:'),
    (COMBO, 721, LIST, 90, 20, 116, 120, ''),
    (STATIC, 722, SS_LEFT, 14, 38, 72, 8, 'Page Frame:'),
    (COMBO, 723, DRAWN_LIST, 90, 36, 116, 100, ''),
    (STATIC, 724, SS_LEFT, 14, 54, 72, 8, 'Page Order:'),
    (STATIC, 725, SS_LEFT, 22, 68, 66, 8, 'Portrait sheets:'),
    (COMBO, 727, DRAWN_LIST, 90, 66, 116, 80, ''),
    (STATIC, 726, SS_LEFT, 22, 84, 66, 8, 'Landscape sheets:'),
    (COMBO, 728, DRAWN_LIST, 90, 82, 116, 80, ''),
    (STATIC, 729, SS_LEFT, 14, 104, 72, 8, 'Binding Margin'),
    (COMBO, 730, LIST, 90, 102, 116, 100, ''),
    # Booklet.
    (STATIC, 741, SS_LEFT, 14, 22, 72, 8, 'Sheets per Booklet:'),
    (COMBO, 742, LIST, 90, 20, 120, 100, ''),
    (BUTTON, 744, CHECK, 14, 40, 192, 10, 'Two Pages per Booklet Side'),
    (BUTTON, 745, CHECK, 14, 54, 192, 10, 'Right to Left'),
    (BUTTON, 2746, CHECK, 14, 68, 192, 10, 'Scale Pages to the Booklet'),
    (BUTTON, 746, CHECK, 14, 103, 150, 10, 'Binding Margin'),
    # The binding margin of both.
    (STATIC, 250, SS_LEFT, 14, 122, 72, 8, 'Margin Width:'),
    (EDIT, 750, NUMBER, 90, 120, 40, 12, ''),
    ('msctls_updown32', 751, UDS_ARROWKEYS, 130, 120, 10, 12, ''),
    (STATIC, 752, SS_LEFT, 144, 122, 40, 8, 'mm'),
    # Poster.
    (STATIC, 760, SS_LEFT, 14, 22, 72, 8, 'Poster Size:'),
    (COMBO, 761, LIST, 90, 20, 116, 100, ''),
    (BUTTON, 762, PUSH, 90, 36, 116, 14, 'Custom Grid...'),
    (BUTTON, 763, CHECK, 14, 60, 110, 10, 'Registration Marks'),
    (BUTTON, 764, PUSH, 130, 58, 76, 14, 'Colour...'),
    (BUTTON, 765, CHECK, 14, 81, 72, 10, 'Overlap:'),
    (EDIT, 766, NUMBER, 90, 80, 40, 12, ''),
    ('msctls_updown32', 767, UDS_ARROWKEYS, 130, 80, 10, 12, ''),
    (STATIC, 768, SS_LEFT, 144, 82, 40, 8, 'mm'),
    # The preview, the paper and the summary, the saved settings.
    ('VEKLAYOUTPREVIEW_CTL', 30, 0, 220, 7, 133, 120, ''),
    (STATIC, 31, SS_LEFT, 220, 131, 133, 8, ''),
    (STATIC, 32, SS_LEFT, 220, 142, 133, 40, ''),
    (STATIC, 140, SS_LEFT, 7, 166, 60, 8, 'Saved Settings'),
    (COMBO, 141, LIST | WS_DISABLED, 70, 164, 143, 80, ''),
    (BUTTON, 21, PUSH, 7, 184, 70, 14, 'All Defaults'),
    (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 186, 184, 52, 14, 'OK'),
    (BUTTON, 2, PUSH, 242, 184, 52, 14, 'Cancel'),
    (BUTTON, 50, PUSH, 298, 184, 55, 14, 'Help'),
]

POSTER_GRID = [
    (BUTTON, 810, BS_GROUPBOX, 7, 7, 100, 62, 'Sheet Direction'),
    (BUTTON, 811, CHECK, 14, 20, 88, 10, 'Automatic'),
    (BUTTON, 812, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 36, 88, 10, 'Portrait'),
    (BUTTON, 813, BS_AUTORADIOBUTTON, 14, 50, 88, 10, 'Landscape'),
    (BUTTON, 820, BS_GROUPBOX | WS_GROUP, 7, 74, 100, 50, 'Grid'),
    (STATIC, 821, SS_LEFT, 14, 88, 40, 8, 'Columns:'),
    (COMBO, 822, LIST, 56, 86, 44, 80, ''),
    (STATIC, 823, SS_LEFT, 14, 106, 40, 8, 'Rows:'),
    (COMBO, 824, LIST, 56, 104, 44, 80, ''),
    ('VEKLAYOUTPREVIEW_CTL', 30, 0, 114, 11, 101, 113, ''),
    (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 56, 132, 50, 14, 'OK'),
    (BUTTON, 2, PUSH, 110, 132, 50, 14, 'Cancel'),
    (BUTTON, 50, PUSH, 164, 132, 51, 14, 'Help'),
]


print(block(700, '"Layout Options" dialog', dialog(MODAL, 360, 205, 'Layout Options', LAYOUT_OPTIONS)))
print(block(800, '"Custom Poster Grid" dialog', dialog(MODAL, 222, 153, 'Custom Poster Grid', POSTER_GRID)))
