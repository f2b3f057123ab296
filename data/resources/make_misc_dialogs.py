#!/usr/bin/env python3
"""Writes the HEX blocks of the advanced options dialog (1201), the font
substitution dialog (1600) and the About dialog (1800) for ZDHKRLOC.rc.

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_misc_dialogs.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_DEFPUSHBUTTON, BS_GROUPBOX,
                             BS_PUSHBUTTON, BUTTON, CBS_DROPDOWNLIST, COMBO, EDIT, ES_AUTOHSCROLL,
                             ES_NUMBER, LBS_NOTIFY, LISTBOX, MODAL, SS_LEFT, STATIC, TBS_AUTOTICKS,
                             WS_BORDER, WS_GROUP, WS_TABSTOP, WS_VSCROLL, block, dialog,
                             hidden)  # noqa: E402

TRACKBAR = 'msctls_trackbar32'
HIDDEN = -1  # an item drawn without WS_VISIBLE


CHECK = BS_AUTOCHECKBOX | WS_TABSTOP


def advanced():
    return [
        (STATIC, 1210, SS_LEFT, 7, 8, 70, 8, 'Image thinning:'),
        (STATIC, 1213, SS_LEFT, 80, 8, 24, 8, 'Less'),
        (TRACKBAR, 1211, TBS_AUTOTICKS | WS_TABSTOP, 104, 5, 100, 14, ''),
        (STATIC, 1212, SS_LEFT, 206, 8, 24, 8, 'More'),
        (STATIC, 2703, SS_LEFT, 234, 8, 20, 8, ''),
        (BUTTON, 1220, BS_GROUPBOX, 7, 24, 250, 80, 'Rendering and details'),
        (BUTTON, 1221, CHECK, 14, 36, 116, 10, 'Expand graphics in the driver'),
        (BUTTON, 1222, CHECK, 14, 48, 116, 10, 'Multi-colour raster operations'),
        (BUTTON, 1223, CHECK, 14, 60, 116, 10, 'Matte finish'),
        (BUTTON, 1224, CHECK, 14, 72, 116, 10, 'Overprint black text'),
        (BUTTON, 1225, CHECK, 14, 84, 116, 10, 'Adjust thin lines'),
        (BUTTON, 1226, CHECK, 134, 36, 120, 10, 'Spool as print data'),
        (BUTTON, 1227, CHECK, 134, 48, 120, 10, 'Application collates'),
        (BUTTON, 1228, CHECK, 134, 60, 120, 10, 'Maintenance cycle'),
        (BUTTON, 2796, CHECK, 134, 72, 120, 10, 'Compressed images'),
        (BUTTON, 2794, hidden(CHECK), 134, 84, 120, 10, 'Service setting'),
        (BUTTON, 1234, CHECK, 7, 110, 120, 10, 'Fine halftones'),
        (BUTTON, 1235, CHECK, 134, 110, 120, 10, 'Graphics in colour'),
        (BUTTON, 1236, CHECK, 7, 126, 90, 10, 'Adjust print density'),
        (TRACKBAR, 1237, TBS_AUTOTICKS | WS_TABSTOP, 104, 123, 100, 14, ''),
        (STATIC, 1238, SS_LEFT, 104, 138, 40, 8, 'Light'),
        (STATIC, 1239, SS_LEFT, 180, 138, 40, 8, 'Dark'),
        (STATIC, -1, SS_LEFT, 7, 154, 90, 8, 'Toner saving:'),
        (TRACKBAR, 2575, TBS_AUTOTICKS | WS_TABSTOP, 104, 151, 100, 14, ''),
        (BUTTON, 2789, hidden(BS_GROUPBOX), 7, 168, 120, 20, ''),
        (STATIC, 2790, hidden(SS_LEFT), 14, 176, 40, 8, 'Detail:'),
        (EDIT, 2791, hidden(ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP), 60, 174, 30, 12, ''),
        (STATIC, 2792, hidden(SS_LEFT), 94, 176, 10, 8, ''),
        (STATIC, 2793, hidden(SS_LEFT), 106, 176, 10, 8, ''),
        (STATIC, 2795, hidden(SS_LEFT), 134, 176, 10, 8, ''),
        (BUTTON, 20, BS_PUSHBUTTON | WS_TABSTOP, 7, 192, 50, 14, 'Default'),
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 118, 192, 44, 14, 'OK'),
        (BUTTON, 2, BS_PUSHBUTTON | WS_TABSTOP, 165, 192, 44, 14, 'Cancel'),
        (BUTTON, 50, BS_PUSHBUTTON | WS_TABSTOP, 212, 192, 44, 14, 'Help'),
    ]


def fonts():
    return [
        (BUTTON, 1610, BS_GROUPBOX, 7, 4, 256, 46, 'TrueType font download'),
        (BUTTON, 1611, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 16, 150, 10, 'Download as outline'),
        (BUTTON, 1612, BS_AUTORADIOBUTTON, 14, 32, 150, 10, 'Download as bitmap'),
        ('VEKBITMAP_CTL', 1614, 0, 220, 12, 32, 34, ''),
        (BUTTON, 1613, CHECK, 7, 56, 256, 10, 'Substitute device fonts for TrueType fonts'),
        (BUTTON, 1620, BS_GROUPBOX, 7, 70, 256, 110, 'Substitution table'),
        (STATIC, 1621, SS_LEFT, 14, 82, 116, 8, 'TrueType font:'),
        (LISTBOX, 1622, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 14, 92, 116, 70, ''),
        (STATIC, 1623, SS_LEFT, 140, 82, 116, 8, 'Device font:'),
        (LISTBOX, 1624, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 140, 92, 116, 70, ''),
        (BUTTON, 2740, BS_PUSHBUTTON | WS_TABSTOP, 14, 163, 116, 14, 'Add Same-Name Fonts'),
        (STATIC, 140, SS_LEFT, 7, 188, 56, 8, 'Saved Settings:'),
        (COMBO, 141, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 66, 186, 94, 80, ''),
        (BUTTON, 142, BS_PUSHBUTTON | WS_TABSTOP, 164, 185, 48, 14, 'Save...'),
        (BUTTON, 143, BS_PUSHBUTTON | WS_TABSTOP, 215, 185, 48, 14, 'Delete'),
        (BUTTON, 20, BS_PUSHBUTTON | WS_TABSTOP, 7, 206, 44, 14, 'Default'),
        (BUTTON, 21, BS_PUSHBUTTON | WS_TABSTOP, 54, 206, 68, 14, 'All Defaults'),
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 126, 206, 44, 14, 'OK'),
        (BUTTON, 2, BS_PUSHBUTTON | WS_TABSTOP, 173, 206, 44, 14, 'Cancel'),
        (BUTTON, 50, BS_PUSHBUTTON | WS_TABSTOP, 220, 206, 44, 14, 'Help'),
    ]


def about():
    return [
        ('VEKBITMAP_CTL', 1810, 0, 7, 7, 80, 28, ''),
        (STATIC, 1811, SS_LEFT, 7, 42, 200, 8, ''),
        (STATIC, 1812, SS_LEFT, 7, 54, 200, 8, ''),
        (STATIC, 1813, SS_LEFT, 7, 66, 200, 8, ''),
        (STATIC, 2731, SS_LEFT, 7, 80, 200, 8, ''),
        (BUTTON, 1, BS_DEFPUSHBUTTON | WS_TABSTOP, 82, 96, 50, 14, 'OK'),
    ]


print(block(1201, '"Advanced Options" dialog', dialog(MODAL, 264, 213, 'Advanced Options', advanced())))
print(block(1600, '"Font Substitution" dialog', dialog(MODAL, 270, 227, 'Font Substitution', fonts())))
print(block(1800, '"About" dialog', dialog(MODAL, 214, 117, 'About', about())))
