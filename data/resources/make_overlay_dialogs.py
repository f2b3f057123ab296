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

LIST = 'SysListView32'
# The add and remove buttons: a push button with a frame and a focus mark
# around the arrow in the middle (the frame is what takes the clicks; the
# caption names the button but is not drawn).
MBS_ARROW_BUTTON = 0x0100 | 0x0200 | 0x0800 | 0x2 | 0x8


def overlay(t):
    return [
        (BUTTON, 1310, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 7, 250, 10, t['mode']),
        (STATIC, 1320, SS_LEFT, 7, 24, 118, 8, t['defined']),
        (LIST, 1321, LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 34, 118, 104, ''),
        ('VEKBITMAP_CTL', 1313, MBS_ARROW_BUTTON | WS_TABSTOP, 130, 60, 40, 20, t['add']),
        ('VEKBITMAP_CTL', 1314, MBS_ARROW_BUTTON | WS_TABSTOP, 130, 92, 40, 20, t['remove']),
        (STATIC, 1311, SS_LEFT, 175, 24, 118, 8, t['chosen']),
        (LIST, 1312, LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 175, 34, 118, 104, ''),
        (BUTTON, 1322, BS_PUSHBUTTON | WS_TABSTOP, 7, 143, 70, 14, t['define']),
        (BUTTON, 1323, BS_PUSHBUTTON | WS_TABSTOP, 81, 143, 70, 14, t['test']),
        (STATIC, 140, SS_LEFT, 7, 166, 60, 8, t['saved']),
        (COMBO, 141, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 70, 164, 120, 80, ''),
        (BUTTON, 142, BS_PUSHBUTTON | WS_TABSTOP, 194, 163, 48, 14, t['save']),
        (BUTTON, 143, BS_PUSHBUTTON | WS_TABSTOP, 245, 163, 48, 14, t['delete']),
        (BUTTON, 20, BS_PUSHBUTTON | WS_TABSTOP, 7, 186, 50, 14, t['default']),
        (BUTTON, 21, BS_PUSHBUTTON | WS_TABSTOP, 60, 186, 60, 14, t['all']),
        (BUTTON, 1, 0x1 | WS_TABSTOP, 150, 186, 45, 14, 'OK'),
        (BUTTON, 2, BS_PUSHBUTTON | WS_TABSTOP, 199, 186, 45, 14, t['cancel']),
        (BUTTON, 50, BS_PUSHBUTTON | WS_TABSTOP, 248, 186, 45, 14, t['help']),
    ]


def define(t):
    return [
        (STATIC, 1410, SS_LEFT, 7, 7, 150, 8, t['list']),
        (LIST, 1411, LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | 0x4 | WS_BORDER | WS_TABSTOP, 7, 17, 150, 128, ''),
        (BUTTON, -1, BS_GROUPBOX, 164, 7, 150, 138, t['fields']),
        (STATIC, 1420, SS_LEFT, 171, 19, 136, 8, t['name']),
        (EDIT, 1421, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 171, 29, 136, 12, ''),
        (STATIC, 1422, SS_LEFT, 171, 46, 136, 8, t['forms']),
        (EDIT, 1423, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 171, 56, 136, 12, ''),
        (STATIC, 1424, SS_LEFT, 171, 73, 136, 8, t['pages']),
        (COMBO, 1425, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 171, 83, 136, 80, ''),
        (STATIC, 1426, SS_LEFT, 171, 101, 136, 8, t['pagelist']),
        (EDIT, 1427, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 171, 111, 136, 12, ''),
        (STATIC, 1428, SS_LEFT, 171, 127, 136, 8, t['hint']),
        (BUTTON, 1412, BS_PUSHBUTTON | WS_TABSTOP, 164, 151, 48, 14, t['add']),
        (BUTTON, 1414, BS_PUSHBUTTON | WS_TABSTOP, 215, 151, 48, 14, t['change']),
        (BUTTON, 1413, BS_PUSHBUTTON | WS_TABSTOP, 266, 151, 48, 14, t['delete']),
        (BUTTON, 1, 0x1 | WS_TABSTOP, 215, 174, 48, 14, t['ok']),
        (BUTTON, 50, BS_PUSHBUTTON | WS_TABSTOP, 266, 174, 48, 14, t['help']),
    ]


OVERLAY = dict(mode='Print with overlays', defined='Defined overlays:', add='Add', remove='Remove',
               chosen='Overlays to print:', define='Define...', test='Test Print', saved='Saved Settings:',
               save='Save...', delete='Delete', default='Default', all='All Defaults', cancel='Cancel', help='Help')
DEFINE = dict(list='Defined overlays:', fields='Overlay', name='Name:', forms='Form numbers (up to 3):',
              pages='Print on:', pagelist='Pages:', hint='For example 1,3,5-12', add='Add', change='Change',
              delete='Delete', ok='Close', help='Help')

if __name__ == '__main__':
    print(block(1300, '"Overlay" dialog', dialog(MODAL, 300, 207, 'Overlay', overlay(OVERLAY))))
    print(block(1400, '"Define Overlays" dialog', dialog(MODAL, 321, 195, 'Define Overlays', define(DEFINE))))
