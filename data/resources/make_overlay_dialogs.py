#!/usr/bin/env python3
"""Writes the HEX blocks of the overlay dialog (1300) and the overlay define
dialog (1400) for ZDHKRLOC.rc, English only.

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_overlay_dialogs.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_AUTOCHECKBOX, BS_GROUPBOX, BS_PUSHBUTTON, BUTTON, CBS_DROPDOWNLIST,
                             COMBO, EDIT, ES_AUTOHSCROLL, LVS_NOSORTHEADER, LVS_REPORT,
                             LVS_SHOWSELALWAYS, MODAL, SS_LEFT, STATIC, WS_BORDER, WS_GROUP,
                             WS_TABSTOP, WS_VSCROLL, block, dialog)  # noqa: E402
from dialog_ids import *  # noqa: E402,F401,F403
from dialog_template import IDCANCEL, IDOK  # noqa: E402

LIST = 'SysListView32'
# The add and remove buttons: a push button with a frame and a focus mark
# around the arrow in the middle (the frame is what takes the clicks; the
# caption names the button but is not drawn).
MBS_ARROW_BUTTON = 0x0100 | 0x0200 | 0x0800 | 0x2 | 0x8


def overlay(t):
    return [
        (BUTTON, IDC_OVERLAY_MODE, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 7, 250, 10, t['mode']),
        (STATIC, IDC_OVERLAY_DEFINED_LABEL, SS_LEFT, 7, 24, 118, 8, t['defined']),
        (LIST, IDC_OVERLAY_DEFINED_LIST, LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 34, 118, 104, ''),
        ('VEKBITMAP_CTL', IDC_OVERLAY_ADD, MBS_ARROW_BUTTON | WS_TABSTOP, 130, 60, 40, 20, t['add']),
        ('VEKBITMAP_CTL', IDC_OVERLAY_REMOVE, MBS_ARROW_BUTTON | WS_TABSTOP, 130, 92, 40, 20, t['remove']),
        (STATIC, IDC_OVERLAY_CHOSEN_LABEL, SS_LEFT, 175, 24, 118, 8, t['chosen']),
        (LIST, IDC_OVERLAY_CHOSEN_LIST, LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 175, 34, 118, 104, ''),
        (BUTTON, IDC_OVERLAY_DEFINE_NEW, BS_PUSHBUTTON | WS_TABSTOP, 7, 143, 70, 14, t['define']),
        (BUTTON, IDC_OVERLAY_TEST_PRINT, BS_PUSHBUTTON | WS_TABSTOP, 81, 143, 70, 14, t['test']),
        (STATIC, IDC_SAVED_SETTINGS_GROUP, SS_LEFT, 7, 166, 60, 8, t['saved']),
        (COMBO, IDC_SAVED_SETTINGS_LIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 70, 164, 120, 80, ''),
        (BUTTON, IDC_SAVED_SETTINGS_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 194, 163, 48, 14, t['save']),
        (BUTTON, IDC_SAVED_SETTINGS_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 245, 163, 48, 14, t['delete']),
        (BUTTON, IDC_OVERLAY_DEFAULT, BS_PUSHBUTTON | WS_TABSTOP, 7, 186, 50, 14, t['default']),
        (BUTTON, IDC_OVERLAY_ALL_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 60, 186, 60, 14, t['all']),
        (BUTTON, IDOK, 0x1 | WS_TABSTOP, 150, 186, 45, 14, 'OK'),
        (BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 199, 186, 45, 14, t['cancel']),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 248, 186, 45, 14, t['help']),
    ]


def define(t):
    return [
        (STATIC, IDC_DEFINE_LIST_LABEL, SS_LEFT, 7, 7, 150, 8, t['list']),
        (LIST, IDC_DEFINE_LIST, LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | 0x4 | WS_BORDER | WS_TABSTOP, 7, 17, 150, 128, ''),
        (BUTTON, -1, BS_GROUPBOX, 164, 7, 150, 138, t['fields']),
        (STATIC, IDC_DEFINE_NAME_LABEL, SS_LEFT, 171, 19, 136, 8, t['name']),
        (EDIT, IDC_DEFINE_NAME, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 171, 29, 136, 12, ''),
        (STATIC, IDC_DEFINE_FORMS_LABEL, SS_LEFT, 171, 46, 136, 8, t['forms']),
        (EDIT, IDC_DEFINE_FORMS, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 171, 56, 136, 12, ''),
        (STATIC, IDC_DEFINE_PAGES_LABEL, SS_LEFT, 171, 73, 136, 8, t['pages']),
        (COMBO, IDC_DEFINE_PAGES, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 171, 83, 136, 80, ''),
        (STATIC, IDC_DEFINE_PAGE_LIST_LABEL, SS_LEFT, 171, 101, 136, 8, t['pagelist']),
        (EDIT, IDC_DEFINE_PAGE_LIST, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 171, 111, 136, 12, ''),
        (STATIC, IDC_DEFINE_PAGE_LIST_HINT, SS_LEFT, 171, 127, 136, 8, t['hint']),
        (BUTTON, IDC_DEFINE_ADD, BS_PUSHBUTTON | WS_TABSTOP, 164, 151, 48, 14, t['add']),
        (BUTTON, IDC_DEFINE_CHANGE, BS_PUSHBUTTON | WS_TABSTOP, 215, 151, 48, 14, t['change']),
        (BUTTON, IDC_DEFINE_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 266, 151, 48, 14, t['delete']),
        (BUTTON, IDOK, 0x1 | WS_TABSTOP, 215, 174, 48, 14, t['ok']),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 266, 174, 48, 14, t['help']),
    ]


OVERLAY = dict(mode='Print with overlays', defined='Defined overlays:', add='Add', remove='Remove',
               chosen='Overlays to print:', define='Define...', test='Test Print', saved='Saved Settings:',
               save='Save...', delete='Delete', default='Default', all='All Defaults', cancel='Cancel', help='Help')
DEFINE = dict(list='Defined overlays:', fields='Overlay', name='Name:', forms='Form numbers (up to 3):',
              pages='Print on:', pagelist='Pages:', hint='For example 1,3,5-12', add='Add', change='Change',
              delete='Delete', ok='Close', help='Help')

if __name__ == '__main__':
    print(block(IDD_OVERLAY, '"Overlay" dialog', dialog(MODAL, 300, 207, 'Overlay', overlay(OVERLAY))))
    print(block(IDD_OVERLAY_DEFINE, '"Define Overlays" dialog', dialog(MODAL, 321, 195, 'Define Overlays', define(DEFINE))))
