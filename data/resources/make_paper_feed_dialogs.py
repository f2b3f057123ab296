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

CHECK = BS_CHECKBOX | WS_TABSTOP
EDITBOX = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP


def paper_feed():
    return [
        (BUTTON, 610, BS_GROUPBOX, 7, 4, 246, 44, 'Fit to Page'),
        (BUTTON, 611, CHECK, 14, 16, 232, 10, 'Fit the pages to the output paper'),
        (STATIC, 612, SS_LEFT, 14, 31, 58, 8, 'Output paper:'),
        (COMBO, 613, LIST, 76, 29, 170, 120, ''),
        (BUTTON, 620, BS_GROUPBOX, 7, 52, 246, 58, 'First Page'),
        (BUTTON, 621, CHECK, 14, 64, 232, 10, 'Print the first page from another source'),
        (STATIC, 622, SS_LEFT, 24, 79, 54, 8, 'Paper Source:'),
        (COMBO, 623, LIST, 82, 77, 164, 100, ''),
        (STATIC, 624, SS_LEFT, 24, 94, 54, 8, 'Media Type:'),
        (COMBO, 625, LIST, 82, 92, 164, 100, ''),
        (BUTTON, 630, BS_GROUPBOX, 7, 114, 246, 64, 'Paper Feed'),
        (BUTTON, 631, CHECK, 14, 126, 232, 10, 'Choose the tray by the paper size'),
        (BUTTON, 632, CHECK, 14, 139, 232, 10, 'Check the paper size'),
        (BUTTON, 643, CHECK, 14, 152, 232, 10, 'Use the paper size set on the printer'),
        (BUTTON, 642, CHECK, 14, 165, 232, 10, 'Feed the long edge first'),
        (STATIC, 640, SS_LEFT, 14, 165, 80, 8, 'Multipurpose tray:'),
        (BUTTON, 641, CHECK, 96, 165, 150, 10, 'Feed by hand'),
        (BUTTON, 650, PUSH, 7, 184, 80, 14, 'User Papers...'),
        (BUTTON, 20, PUSH, 7, 204, 50, 14, 'Default'),
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 111, 204, 44, 14, 'OK'),
        (BUTTON, 2, PUSH, 159, 204, 44, 14, 'Cancel'),
        (BUTTON, 50, PUSH, 207, 204, 46, 14, 'Help'),
    ]


def user_papers():
    return [
        (STATIC, 2011, SS_LEFT, 7, 7, 130, 8, 'User papers:'),
        (LISTBOX, 2010, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 17, 132, 148, ''),
        (STATIC, 2013, SS_LEFT, 146, 9, 40, 8, 'Name:'),
        (EDIT, 2012, EDITBOX, 190, 7, 103, 12, ''),
        (STATIC, 2015, SS_LEFT, 146, 25, 40, 8, 'Width:'),
        (EDIT, 2014, EDITBOX, 190, 23, 40, 12, ''),
        (STATIC, 2023, SS_RIGHT, 232, 25, 26, 8, ''),
        (STATIC, -1, SS_LEFT, 260, 25, 6, 8, '-'),
        (STATIC, 2022, SS_LEFT, 266, 25, 28, 8, ''),
        (STATIC, -1, SS_LEFT, 146, 41, 40, 8, 'Length:'),
        (EDIT, 2016, EDITBOX, 190, 39, 40, 12, ''),
        (STATIC, 2021, SS_RIGHT, 232, 41, 26, 8, ''),
        (STATIC, -1, SS_LEFT, 260, 41, 6, 8, '-'),
        (STATIC, 2020, SS_LEFT, 266, 41, 28, 8, ''),
        (BUTTON, 2030, BS_GROUPBOX, 146, 56, 147, 26, 'Unit'),
        (BUTTON, 2031, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 152, 67, 60, 10, 'mm'),
        (BUTTON, 2032, BS_RADIOBUTTON, 220, 67, 66, 10, 'inch'),
        (BUTTON, 2040, BS_GROUPBOX, 146, 86, 147, 26, 'Paper Kind'),
        (BUTTON, 2041, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 152, 97, 64, 10, 'Plain Paper'),
        (BUTTON, 2042, BS_RADIOBUTTON, 220, 97, 70, 10, 'Envelope'),
        (BUTTON, 2050, PUSH | WS_GROUP, 146, 118, 46, 14, 'Add'),
        (BUTTON, 2051, PUSH, 196, 118, 46, 14, 'Modify'),
        (BUTTON, 2052, PUSH, 246, 118, 47, 14, 'Delete'),
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 190, 151, 50, 14, 'OK'),
        (BUTTON, 2, PUSH, 243, 151, 50, 14, 'Cancel'),
    ]


def custom_size(kind):
    items = [
        (STATIC, 1910, SS_LEFT, 7, 9, 40, 8, 'Width:'),
        (EDIT, 1911, EDITBOX, 50, 7, 44, 12, ''),
        (STATIC, 1923, SS_RIGHT, 98, 9, 30, 8, ''),
        (STATIC, -1, SS_LEFT, 130, 9, 6, 8, '-'),
        (STATIC, 1922, SS_LEFT, 136, 9, 34, 8, ''),
        (STATIC, 1912, SS_LEFT, 7, 25, 40, 8, 'Length:'),
        (EDIT, 1913, EDITBOX, 50, 23, 44, 12, ''),
        (STATIC, 1921, SS_RIGHT, 98, 25, 30, 8, ''),
        (STATIC, -1, SS_LEFT, 130, 25, 6, 8, '-'),
        (STATIC, 1920, SS_LEFT, 136, 25, 34, 8, ''),
        (BUTTON, 1930, BS_GROUPBOX, 7, 42, 216, 26, 'Unit'),
        (BUTTON, 1931, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 53, 70, 10, 'mm'),
        (BUTTON, 1932, BS_RADIOBUTTON, 100, 53, 70, 10, 'inch'),
        (BUTTON, 1950, PUSH | WS_GROUP, 7, 74, 70, 14, 'Default Size'),
    ]
    y = 74
    if kind:
        items += [
            (BUTTON, 1940, BS_GROUPBOX, 7, 94, 216, 26, 'Paper Kind'),
            (BUTTON, 1941, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 105, 80, 10, 'Plain Paper'),
            (BUTTON, 1942, BS_RADIOBUTTON, 100, 105, 80, 10, 'Envelope'),
        ]
        y = 126
    items += [
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 120, y, 50, 14, 'OK'),
        (BUTTON, 2, PUSH, 173, y, 50, 14, 'Cancel'),
    ]
    return items, y + 21


def nup_grid():
    updown = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS
    return [
        (STATIC, -1, SS_LEFT, 7, 9, 60, 8, 'Rows:'),
        (EDIT, 2778, EDITBOX | ES_NUMBER, 70, 7, 30, 12, ''),
        ('msctls_updown32', 2779, updown, 100, 7, 10, 12, ''),
        (STATIC, -1, SS_LEFT, 7, 25, 60, 8, 'Columns:'),
        (EDIT, 2781, EDITBOX | ES_NUMBER, 70, 23, 30, 12, ''),
        ('msctls_updown32', 2782, updown, 100, 23, 10, 12, ''),
        (STATIC, -1, SS_LEFT, 7, 43, 60, 8, 'Portrait order:'),
        (COMBO, 2785, LIST, 70, 41, 143, 80, ''),
        (STATIC, -1, SS_LEFT, 7, 59, 60, 8, 'Landscape order:'),
        (COMBO, 2787, LIST, 70, 57, 143, 80, ''),
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 78, 50, 14, 'OK'),
        (BUTTON, 2, PUSH, 163, 78, 50, 14, 'Cancel'),
    ]


print(block(600, '"Paper Feed Options": fit to page 611/613, first page 621/623/625, feed switches 631-643, '
                 'user papers 650', dialog(MODAL, 260, 225, 'Paper Feed Options', paper_feed())))
print(block(2000, '"User Papers": list 2010, name 2012, width 2014, length 2016, unit 2031/2032, kind 2041/2042',
            dialog(MODAL, 300, 172, 'User Papers', user_papers())))
items, height = custom_size(False)
print(block(1900, '"Custom Paper Size": width 1911, length 1913, unit 1931/1932, default size 1950',
            dialog(MODAL, 230, height, 'Custom Paper Size', items)))
items, height = custom_size(True)
print(block(1901, '"Custom Paper Size" with the paper kind 1941/1942',
            dialog(MODAL, 230, height, 'Custom Paper Size', items)))
print(block(12200, '"Pages per Sheet" grid: rows 2778, columns 2781, orders 2785/2787',
            dialog(MODAL, 220, 99, 'Pages per Sheet', nup_grid())))
