#!/usr/bin/env python3
"""Writes the HEX blocks of the paper feed options dialog (600), the user
paper dialog (2000), the custom paper size dialogs (1900, and 1901 with the
paper kind) and the free N-up grid dialog (12200) for ZDHKRLOC.rc.

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_paper_feed_dialogs.py

The check boxes and radio buttons are not automatic: the dialog procedures
set their state from the DEVMODE after each click (a click the conflict
check refuses leaves the box as it was).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_CHECKBOX, BS_DEFPUSHBUTTON, BS_GROUPBOX, BS_PUSHBUTTON,
                             BS_RADIOBUTTON, BUTTON, CBS_DROPDOWNLIST, COMBO, EDIT, ES_AUTOHSCROLL,
                             ES_NUMBER, LBS_NOTIFY, LISTBOX, MODAL, SS_LEFT, SS_RIGHT, STATIC,
                             UDS_ALIGNRIGHT, UDS_ARROWKEYS, UDS_SETBUDDYINT, WS_BORDER, WS_GROUP,
                             WS_TABSTOP, WS_VSCROLL, block, dialog)  # noqa: E402
from dialog_ids import *  # noqa: E402,F401,F403
from dialog_template import IDCANCEL, IDOK  # noqa: E402

CHECK = BS_CHECKBOX | WS_TABSTOP
EDITBOX = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP


def paper_feed():
    return [
        (BUTTON, IDC_FEED_FIT_TO_PAGE_GROUP, BS_GROUPBOX, 7, 4, 246, 44, 'Fit to Page'),
        (BUTTON, IDC_FEED_FIT_TO_PAGE, CHECK, 14, 16, 232, 10, 'Fit the pages to the output paper'),
        (STATIC, IDC_SETUP_OUTPUT_PAPER_LABEL, SS_LEFT, 14, 31, 58, 8, 'Output paper:'),
        (COMBO, IDC_FEED_OUTPUT_PAPER, LIST, 76, 29, 170, 120, ''),
        (BUTTON, IDC_FEED_FIRST_PAGE_GROUP, BS_GROUPBOX, 7, 52, 246, 58, 'First Page'),
        (BUTTON, IDC_FEED_FIRST_PAGE, CHECK, 14, 64, 232, 10, 'Print the first page from another source'),
        (STATIC, IDC_FEED_FIRST_SOURCE_LABEL, SS_LEFT, 24, 79, 54, 8, 'Paper Source:'),
        (COMBO, IDC_FEED_FIRST_SOURCE, LIST, 82, 77, 164, 100, ''),
        (STATIC, IDC_FEED_FIRST_MEDIA_LABEL, SS_LEFT, 24, 94, 54, 8, 'Media Type:'),
        (COMBO, IDC_FEED_FIRST_MEDIA, LIST, 82, 92, 164, 100, ''),
        (BUTTON, IDC_FEED_GROUP, BS_GROUPBOX, 7, 114, 246, 64, 'Paper Feed'),
        (BUTTON, IDC_FEED_AUTO_TRAY, CHECK, 14, 126, 232, 10, 'Choose the tray by the paper size'),
        (BUTTON, IDC_FEED_SIZE_CHECK, CHECK, 14, 139, 232, 10, 'Check the paper size'),
        (BUTTON, IDC_FEED_INTRAY_SIZE, CHECK, 14, 152, 232, 10, 'Use the paper size set on the printer'),
        (BUTTON, IDC_FEED_LONG_EDGE, CHECK, 14, 165, 232, 10, 'Feed the long edge first'),
        (STATIC, IDC_FEED_MP_MANUAL_LABEL, SS_LEFT, 14, 165, 80, 8, 'Multipurpose tray:'),
        (BUTTON, IDC_FEED_MP_MANUAL, CHECK, 96, 165, 150, 10, 'Feed by hand'),
        (BUTTON, IDC_FEED_USER_PAPERS, PUSH, 7, 184, 80, 14, 'User Papers...'),
        (BUTTON, IDC_FEED_DEFAULT, PUSH, 7, 204, 50, 14, 'Default'),
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 111, 204, 44, 14, 'OK'),
        (BUTTON, IDCANCEL, PUSH, 159, 204, 44, 14, 'Cancel'),
        (BUTTON, IDC_HELP_BUTTON, PUSH, 207, 204, 46, 14, 'Help'),
    ]


def user_papers():
    return [
        (STATIC, IDC_USER_PAPER_LIST_LABEL, SS_LEFT, 7, 7, 130, 8, 'User papers:'),
        (LISTBOX, IDC_USER_PAPER_LIST, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 17, 132, 148, ''),
        (STATIC, IDC_USER_PAPER_NAME_LABEL, SS_LEFT, 146, 9, 40, 8, 'Name:'),
        (EDIT, IDC_USER_PAPER_NAME, EDITBOX, 190, 7, 103, 12, ''),
        (STATIC, IDC_USER_PAPER_WIDTH_LABEL, SS_LEFT, 146, 25, 40, 8, 'Width:'),
        (EDIT, IDC_USER_PAPER_WIDTH, EDITBOX, 190, 23, 40, 12, ''),
        (STATIC, IDC_USER_PAPER_RANGE + 3, SS_RIGHT, 232, 25, 26, 8, ''),
        (STATIC, -1, SS_LEFT, 260, 25, 6, 8, '-'),
        (STATIC, IDC_USER_PAPER_RANGE + 2, SS_LEFT, 266, 25, 28, 8, ''),
        (STATIC, -1, SS_LEFT, 146, 41, 40, 8, 'Length:'),
        (EDIT, IDC_USER_PAPER_LENGTH, EDITBOX, 190, 39, 40, 12, ''),
        (STATIC, IDC_USER_PAPER_RANGE + 1, SS_RIGHT, 232, 41, 26, 8, ''),
        (STATIC, -1, SS_LEFT, 260, 41, 6, 8, '-'),
        (STATIC, IDC_USER_PAPER_RANGE, SS_LEFT, 266, 41, 28, 8, ''),
        (BUTTON, IDC_USER_PAPER_UNIT_GROUP, BS_GROUPBOX, 146, 56, 147, 26, 'Unit'),
        (BUTTON, IDC_USER_PAPER_MM, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 152, 67, 60, 10, 'mm'),
        (BUTTON, IDC_USER_PAPER_INCH, BS_RADIOBUTTON, 220, 67, 66, 10, 'inch'),
        (BUTTON, IDC_USER_PAPER_KIND_GROUP, BS_GROUPBOX, 146, 86, 147, 26, 'Paper Kind'),
        (BUTTON, IDC_USER_PAPER_KIND_NORMAL, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 152, 97, 64, 10, 'Plain Paper'),
        (BUTTON, IDC_USER_PAPER_KIND_264, BS_RADIOBUTTON, 220, 97, 70, 10, 'Envelope'),
        (BUTTON, IDC_USER_PAPER_ADD, PUSH | WS_GROUP, 146, 118, 46, 14, 'Add'),
        (BUTTON, IDC_USER_PAPER_MODIFY, PUSH, 196, 118, 46, 14, 'Modify'),
        (BUTTON, IDC_USER_PAPER_DELETE, PUSH, 246, 118, 47, 14, 'Delete'),
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 190, 151, 50, 14, 'OK'),
        (BUTTON, IDCANCEL, PUSH, 243, 151, 50, 14, 'Cancel'),
    ]


def custom_size(kind):
    items = [
        (STATIC, IDC_CUSTOM_WIDTH_LABEL, SS_LEFT, 7, 9, 40, 8, 'Width:'),
        (EDIT, IDC_CUSTOM_WIDTH, EDITBOX, 50, 7, 44, 12, ''),
        (STATIC, IDC_CUSTOM_RANGE + 3, SS_RIGHT, 98, 9, 30, 8, ''),
        (STATIC, -1, SS_LEFT, 130, 9, 6, 8, '-'),
        (STATIC, IDC_CUSTOM_RANGE + 2, SS_LEFT, 136, 9, 34, 8, ''),
        (STATIC, IDC_CUSTOM_LENGTH_LABEL, SS_LEFT, 7, 25, 40, 8, 'Length:'),
        (EDIT, IDC_CUSTOM_LENGTH, EDITBOX, 50, 23, 44, 12, ''),
        (STATIC, IDC_CUSTOM_RANGE + 1, SS_RIGHT, 98, 25, 30, 8, ''),
        (STATIC, -1, SS_LEFT, 130, 25, 6, 8, '-'),
        (STATIC, IDC_CUSTOM_RANGE, SS_LEFT, 136, 25, 34, 8, ''),
        (BUTTON, IDC_CUSTOM_UNIT_GROUP, BS_GROUPBOX, 7, 42, 216, 26, 'Unit'),
        (BUTTON, IDC_CUSTOM_MM, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 53, 70, 10, 'mm'),
        (BUTTON, IDC_CUSTOM_INCH, BS_RADIOBUTTON, 100, 53, 70, 10, 'inch'),
        (BUTTON, IDC_CUSTOM_DEFAULT_SIZE, PUSH | WS_GROUP, 7, 74, 70, 14, 'Default Size'),
    ]
    y = 74
    if kind:
        items += [
            (BUTTON, IDC_CUSTOM_KIND_GROUP, BS_GROUPBOX, 7, 94, 216, 26, 'Paper Kind'),
            (BUTTON, IDC_CUSTOM_KIND_NORMAL, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 105, 80, 10, 'Plain Paper'),
            (BUTTON, IDC_CUSTOM_KIND_264, BS_RADIOBUTTON, 100, 105, 80, 10, 'Envelope'),
        ]
        y = 126
    items += [
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 120, y, 50, 14, 'OK'),
        (BUTTON, IDCANCEL, PUSH, 173, y, 50, 14, 'Cancel'),
    ]
    return items, y + 21


def nup_grid():
    updown = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS
    return [
        (STATIC, -1, SS_LEFT, 7, 9, 60, 8, 'Rows:'),
        (EDIT, IDC_NUP_GRID_ROWS, EDITBOX | ES_NUMBER, 70, 7, 30, 12, ''),
        ('msctls_updown32', IDC_NUP_GRID_ROWS_SPIN, updown, 100, 7, 10, 12, ''),
        (STATIC, -1, SS_LEFT, 7, 25, 60, 8, 'Columns:'),
        (EDIT, IDC_NUP_GRID_COLUMNS, EDITBOX | ES_NUMBER, 70, 23, 30, 12, ''),
        ('msctls_updown32', IDC_NUP_GRID_COLUMNS_SPIN, updown, 100, 23, 10, 12, ''),
        (STATIC, -1, SS_LEFT, 7, 43, 60, 8, 'Portrait order:'),
        (COMBO, IDC_NUP_GRID_PORTRAIT_ORDER, LIST, 70, 41, 143, 80, ''),
        (STATIC, -1, SS_LEFT, 7, 59, 60, 8, 'Landscape order:'),
        (COMBO, IDC_NUP_GRID_LANDSCAPE_ORDER, LIST, 70, 57, 143, 80, ''),
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 78, 50, 14, 'OK'),
        (BUTTON, IDCANCEL, PUSH, 163, 78, 50, 14, 'Cancel'),
    ]


print(block(IDD_PAPER_FEED_OPTIONS, '"Paper Feed Options": fit to page 611/613, first page 621/623/625, feed switches 631-643, '
                 'user papers 650', dialog(MODAL, 260, 225, 'Paper Feed Options', paper_feed())))
print(block(IDD_USER_PAPERS, '"User Papers": list 2010, name 2012, width 2014, length 2016, unit 2031/2032, kind 2041/2042',
            dialog(MODAL, 300, 172, 'User Papers', user_papers())))
items, height = custom_size(False)
print(block(IDD_CUSTOM_SIZE, '"Custom Paper Size": width 1911, length 1913, unit 1931/1932, default size 1950',
            dialog(MODAL, 230, height, 'Custom Paper Size', items)))
items, height = custom_size(True)
print(block(IDD_CUSTOM_SIZE_KIND, '"Custom Paper Size" with the paper kind 1941/1942',
            dialog(MODAL, 230, height, 'Custom Paper Size', items)))
print(block(IDD_NUP_GRID, '"Pages per Sheet" grid: rows 2778, columns 2781, orders 2785/2787',
            dialog(MODAL, 220, 99, 'Pages per Sheet', nup_grid())))
