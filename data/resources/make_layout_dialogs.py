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
from dialog_ids import *  # noqa: E402,F401,F403
from dialog_template import IDCANCEL, IDOK  # noqa: E402

LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
DRAWN_LIST = LIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS
NUMBER = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
CHECK = BS_AUTOCHECKBOX | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP


# The groups of the three layouts share the left part of the dialog; the
# dialog shows the one of the layout in effect. The labels are set from the
# string library when the dialog opens.
LAYOUT_OPTIONS = [
    (BUTTON, IDC_LAYOUT_NUP_FRAME, BS_GROUPBOX, 7, 7, 206, 150, 'Layout:'),
    (BUTTON, IDC_LAYOUT_POSTER_FRAME, BS_GROUPBOX, 7, 7, 206, 150, 'Layout:'),
    # Pages per sheet.
    (STATIC, IDC_LAYOUT_PAGES_LABEL, SS_LEFT, 14, 22, 72, 8, 'Pages per Sheet:'),
    (COMBO, IDC_LAYOUT_PAGES_LIST, LIST, 90, 20, 116, 120, ''),
    (STATIC, IDC_LAYOUT_BORDER_LABEL, SS_LEFT, 14, 38, 72, 8, 'Page Frame:'),
    (COMBO, IDC_LAYOUT_BORDER_LIST, DRAWN_LIST, 90, 36, 116, 100, ''),
    (STATIC, IDC_LAYOUT_ORDER_LABEL, SS_LEFT, 14, 54, 72, 8, 'Page Order:'),
    (STATIC, IDC_LAYOUT_PORTRAIT_ORDER_LABEL, SS_LEFT, 22, 68, 66, 8, 'Portrait sheets:'),
    (COMBO, IDC_LAYOUT_PORTRAIT_ORDER, DRAWN_LIST, 90, 66, 116, 80, ''),
    (STATIC, IDC_LAYOUT_LANDSCAPE_ORDER_LABEL, SS_LEFT, 22, 84, 66, 8, 'Landscape sheets:'),
    (COMBO, IDC_LAYOUT_LANDSCAPE_ORDER, DRAWN_LIST, 90, 82, 116, 80, ''),
    (STATIC, IDC_LAYOUT_BINDING_LABEL, SS_LEFT, 14, 104, 72, 8, 'Binding Margin'),
    (COMBO, IDC_LAYOUT_BINDING_LIST, LIST, 90, 102, 116, 100, ''),
    # Booklet.
    (STATIC, IDC_BOOKLET_SIGNATURE_LABEL, SS_LEFT, 14, 22, 72, 8, 'Sheets per Booklet:'),
    (COMBO, IDC_BOOKLET_SIGNATURE_LIST, LIST, 90, 20, 120, 100, ''),
    (BUTTON, IDC_BOOKLET_TWO_UP, CHECK, 14, 40, 192, 10, 'Two Pages per Booklet Side'),
    (BUTTON, IDC_BOOKLET_RIGHT_TO_LEFT, CHECK, 14, 54, 192, 10, 'Right to Left'),
    (BUTTON, IDC_BOOKLET_OPTION_1, CHECK, 14, 68, 192, 10, 'Scale Pages to the Booklet'),
    (BUTTON, IDC_BOOKLET_BINDING, CHECK, 14, 103, 150, 10, 'Binding Margin'),
    # The binding margin of both.
    (STATIC, IDC_LAYOUT_MARGIN_GROUP, SS_LEFT, 14, 122, 72, 8, 'Margin Width:'),
    (EDIT, IDC_LAYOUT_MARGIN_EDIT, NUMBER, 90, 120, 40, 12, ''),
    ('msctls_updown32', IDC_LAYOUT_MARGIN_SPIN, UDS_ARROWKEYS, 130, 120, 10, 12, ''),
    (STATIC, IDC_LAYOUT_MARGIN_UNIT, SS_LEFT, 144, 122, 40, 8, 'mm'),
    # Poster.
    (STATIC, IDC_POSTER_FRAME, SS_LEFT, 14, 22, 72, 8, 'Poster Size:'),
    (COMBO, IDC_POSTER_SIZE_LIST, LIST, 90, 20, 116, 100, ''),
    (BUTTON, IDC_POSTER_GRID_BUTTON, PUSH, 90, 36, 116, 14, 'Custom Grid...'),
    (BUTTON, IDC_POSTER_MARKS, CHECK, 14, 60, 110, 10, 'Registration Marks'),
    (BUTTON, IDC_POSTER_MARK_COLOR, PUSH, 130, 58, 76, 14, 'Colour...'),
    (BUTTON, IDC_POSTER_OVERLAP, CHECK, 14, 81, 72, 10, 'Overlap:'),
    (EDIT, IDC_POSTER_OVERLAP_EDIT, NUMBER, 90, 80, 40, 12, ''),
    ('msctls_updown32', IDC_POSTER_OVERLAP_SPIN, UDS_ARROWKEYS, 130, 80, 10, 12, ''),
    (STATIC, IDC_POSTER_OVERLAP_UNIT, SS_LEFT, 144, 82, 40, 8, 'mm'),
    # The preview, the paper and the summary, the saved settings.
    ('VEKLAYOUTPREVIEW_CTL', IDC_LAYOUT_PREVIEW, 0, 220, 7, 133, 120, ''),
    (STATIC, IDC_PAPER_TEXT, SS_LEFT, 220, 131, 133, 8, ''),
    (STATIC, IDC_SETTINGS_SUMMARY, SS_LEFT, 220, 142, 133, 40, ''),
    (STATIC, IDC_SAVED_SETTINGS_GROUP, SS_LEFT, 7, 166, 60, 8, 'Saved Settings'),
    (COMBO, IDC_SAVED_SETTINGS_LIST, LIST | WS_DISABLED, 70, 164, 143, 80, ''),
    (BUTTON, IDC_LAYOUT_DEFAULT, PUSH, 7, 184, 70, 14, 'All Defaults'),
    (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 186, 184, 52, 14, 'OK'),
    (BUTTON, IDCANCEL, PUSH, 242, 184, 52, 14, 'Cancel'),
    (BUTTON, IDC_HELP_BUTTON, PUSH, 298, 184, 55, 14, 'Help'),
]

POSTER_GRID = [
    (BUTTON, IDC_POSTER_DIRECTION_GROUP, BS_GROUPBOX, 7, 7, 100, 62, 'Sheet Direction'),
    (BUTTON, IDC_POSTER_AUTO_DIRECTION, CHECK, 14, 20, 88, 10, 'Automatic'),
    (BUTTON, IDC_POSTER_PORTRAIT, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 36, 88, 10, 'Portrait'),
    (BUTTON, IDC_POSTER_LANDSCAPE, BS_AUTORADIOBUTTON, 14, 50, 88, 10, 'Landscape'),
    (BUTTON, IDC_POSTER_GRID_GROUP, BS_GROUPBOX | WS_GROUP, 7, 74, 100, 50, 'Grid'),
    (STATIC, IDC_POSTER_COLUMNS_LABEL, SS_LEFT, 14, 88, 40, 8, 'Columns:'),
    (COMBO, IDC_POSTER_COLUMNS, LIST, 56, 86, 44, 80, ''),
    (STATIC, IDC_POSTER_ROWS_LABEL, SS_LEFT, 14, 106, 40, 8, 'Rows:'),
    (COMBO, IDC_POSTER_ROWS, LIST, 56, 104, 44, 80, ''),
    ('VEKLAYOUTPREVIEW_CTL', IDC_LAYOUT_PREVIEW, 0, 114, 11, 101, 113, ''),
    (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 56, 132, 50, 14, 'OK'),
    (BUTTON, IDCANCEL, PUSH, 110, 132, 50, 14, 'Cancel'),
    (BUTTON, IDC_HELP_BUTTON, PUSH, 164, 132, 51, 14, 'Help'),
]


print(block(IDD_LAYOUT_OPTIONS, '"Layout Options" dialog', dialog(MODAL, 360, 205, 'Layout Options', LAYOUT_OPTIONS)))
print(block(IDD_POSTER_GRID, '"Custom Poster Grid" dialog', dialog(MODAL, 222, 153, 'Custom Poster Grid', POSTER_GRID)))
