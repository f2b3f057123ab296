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
from dialog_ids import *  # noqa: E402,F401,F403
from dialog_template import IDCANCEL, IDOK  # noqa: E402

TRACKBAR = 'msctls_trackbar32'
HIDDEN = -1  # an item drawn without WS_VISIBLE


CHECK = BS_AUTOCHECKBOX | WS_TABSTOP


def advanced():
    return [
        (STATIC, IDC_ADV_THIN_LABEL, SS_LEFT, 7, 8, 70, 8, 'Image thinning:'),
        (STATIC, IDC_ADV_THIN_LESS, SS_LEFT, 80, 8, 24, 8, 'Less'),
        (TRACKBAR, IDC_ADV_THIN_SLIDER, TBS_AUTOTICKS | WS_TABSTOP, 104, 5, 100, 14, ''),
        (STATIC, IDC_ADV_THIN_MORE, SS_LEFT, 206, 8, 24, 8, 'More'),
        (STATIC, IDC_ADV_THIN_VALUE, SS_LEFT, 234, 8, 20, 8, ''),
        (BUTTON, IDC_ADV_GROUP, BS_GROUPBOX, 7, 24, 250, 80, 'Rendering and details'),
        (BUTTON, IDC_ADV_DRIVER_EXPAND, CHECK, 14, 36, 116, 10, 'Expand graphics in the driver'),
        (BUTTON, IDC_ADV_ROP_MULTICOLOR, CHECK, 14, 48, 116, 10, 'Multi-colour raster operations'),
        (BUTTON, IDC_ADV_MATTE, CHECK, 14, 60, 116, 10, 'Matte finish'),
        (BUTTON, IDC_ADV_OVERPRINT, CHECK, 14, 72, 116, 10, 'Overprint black text'),
        (BUTTON, IDC_ADV_ADJUST_LINE, CHECK, 14, 84, 116, 10, 'Adjust thin lines'),
        (BUTTON, IDC_ADV_SPOOL_EMF, CHECK, 134, 36, 120, 10, 'Spool as print data'),
        (BUTTON, IDC_ADV_AP_COLLATE, CHECK, 134, 48, 120, 10, 'Application collates'),
        (BUTTON, IDC_ADV_MAINTENANCE, CHECK, 134, 60, 120, 10, 'Maintenance cycle'),
        (BUTTON, IDC_ADV_TIFF, CHECK, 134, 72, 120, 10, 'Compressed images'),
        (BUTTON, IDC_ADV_DETAIL_2, hidden(CHECK), 134, 84, 120, 10, 'Service setting'),
        (BUTTON, IDC_ADV_HBR, CHECK, 7, 110, 120, 10, 'Fine halftones'),
        (BUTTON, IDC_ADV_GRAPHICS, CHECK, 134, 110, 120, 10, 'Graphics in colour'),
        (BUTTON, IDC_ADV_DENSITY_ON, CHECK, 7, 126, 90, 10, 'Adjust print density'),
        (TRACKBAR, IDC_ADV_DENSITY_SLIDER, TBS_AUTOTICKS | WS_TABSTOP, 104, 123, 100, 14, ''),
        (STATIC, IDC_ADV_DENSITY_LIGHT, SS_LEFT, 104, 138, 40, 8, 'Light'),
        (STATIC, IDC_ADV_DENSITY_DARK, SS_LEFT, 180, 138, 40, 8, 'Dark'),
        (STATIC, -1, SS_LEFT, 7, 154, 90, 8, 'Toner saving:'),
        (TRACKBAR, IDC_ADV_TONER_SLIDER, TBS_AUTOTICKS | WS_TABSTOP, 104, 151, 100, 14, ''),
        (BUTTON, IDC_ADV_HIDDEN_FIRST, hidden(BS_GROUPBOX), 7, 168, 120, 20, ''),
        (STATIC, IDC_ADV_DETAIL_LABEL, hidden(SS_LEFT), 14, 176, 40, 8, 'Detail:'),
        (EDIT, IDC_ADV_DETAIL_VALUE, hidden(ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP), 60, 174, 30, 12, ''),
        (STATIC, IDC_ADV_DETAIL_2792, hidden(SS_LEFT), 94, 176, 10, 8, ''),
        (STATIC, IDC_ADV_DETAIL_2793, hidden(SS_LEFT), 106, 176, 10, 8, ''),
        (STATIC, IDC_ADV_HIDDEN_2795, hidden(SS_LEFT), 134, 176, 10, 8, ''),
        (BUTTON, IDC_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 7, 192, 50, 14, 'Default'),
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 118, 192, 44, 14, 'OK'),
        (BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 165, 192, 44, 14, 'Cancel'),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 212, 192, 44, 14, 'Help'),
    ]


def fonts():
    return [
        (BUTTON, IDC_FONT_MODE_GROUP, BS_GROUPBOX, 7, 4, 256, 46, 'TrueType font download'),
        (BUTTON, IDC_FONT_OUTLINE, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 16, 150, 10, 'Download as outline'),
        (BUTTON, IDC_FONT_BITMAP, BS_AUTORADIOBUTTON, 14, 32, 150, 10, 'Download as bitmap'),
        ('VEKBITMAP_CTL', IDC_FONT_MODE_PICTURE, 0, 220, 12, 32, 34, ''),
        (BUTTON, IDC_FONT_SUBSTITUTE, CHECK, 7, 56, 256, 10, 'Substitute device fonts for TrueType fonts'),
        (BUTTON, IDC_FONT_TABLE_GROUP, BS_GROUPBOX, 7, 70, 256, 110, 'Substitution table'),
        (STATIC, IDC_FONT_FACE_LABEL, SS_LEFT, 14, 82, 116, 8, 'TrueType font:'),
        (LISTBOX, IDC_FONT_FACE_LIST, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 14, 92, 116, 70, ''),
        (STATIC, IDC_FONT_DEVICE_LABEL, SS_LEFT, 140, 82, 116, 8, 'Device font:'),
        (LISTBOX, IDC_FONT_DEVICE_LIST, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 140, 92, 116, 70, ''),
        (BUTTON, IDC_FONT_SAME_NAMES, BS_PUSHBUTTON | WS_TABSTOP, 14, 163, 116, 14, 'Add Same-Name Fonts'),
        (STATIC, IDC_SAVED_SETTINGS_GROUP, SS_LEFT, 7, 188, 56, 8, 'Saved Settings:'),
        (COMBO, IDC_SAVED_SETTINGS_LIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 66, 186, 94, 80, ''),
        (BUTTON, IDC_SAVED_SETTINGS_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 164, 185, 48, 14, 'Save...'),
        (BUTTON, IDC_SAVED_SETTINGS_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 215, 185, 48, 14, 'Delete'),
        (BUTTON, IDC_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 7, 206, 44, 14, 'Default'),
        (BUTTON, IDC_ALL_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 54, 206, 68, 14, 'All Defaults'),
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 126, 206, 44, 14, 'OK'),
        (BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 173, 206, 44, 14, 'Cancel'),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 220, 206, 44, 14, 'Help'),
    ]


def about():
    return [
        ('VEKBITMAP_CTL', IDC_ABOUT_LOGO, 0, 7, 7, 80, 28, ''),
        (STATIC, IDC_ABOUT_MODEL, SS_LEFT, 7, 42, 200, 8, ''),
        (STATIC, IDC_ABOUT_VERSION, SS_LEFT, 7, 54, 200, 8, ''),
        (STATIC, IDC_ABOUT_NOTICE, SS_LEFT, 7, 66, 200, 8, ''),
        (STATIC, IDC_ABOUT_LABEL, SS_LEFT, 7, 80, 200, 8, ''),
        (BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 82, 96, 50, 14, 'OK'),
    ]


print(block(IDD_ADVANCED_OPTIONS, '"Advanced Options" dialog', dialog(MODAL, 264, 213, 'Advanced Options', advanced())))
print(block(IDD_FONT_SUBSTITUTION, '"Font Substitution" dialog', dialog(MODAL, 270, 227, 'Font Substitution', fonts())))
print(block(IDD_ABOUT, '"About" dialog', dialog(MODAL, 214, 117, 'About', about())))
