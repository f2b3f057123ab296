#!/usr/bin/env python3
"""Writes the HEX blocks of the device options page (400) and the spool
check dialog (1700) for ZDHKRLOC.rc (make_japanese_dialogs.py makes their
Japanese templates from them).

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_device_dialogs.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX, BS_PUSHBUTTON,
                             BUTTON, CBS_DROPDOWNLIST, COMBO, EDIT, ES_AUTOHSCROLL, ES_MULTILINE,
                             ES_NUMBER, ES_READONLY, LVS_NOSORTHEADER, LVS_REPORT, LVS_SINGLESEL,
                             MODAL, PAGE, SS_LEFT, STATIC, UDS_ALIGNRIGHT, UDS_ARROWKEYS, WS_BORDER,
                             WS_GROUP, WS_TABSTOP, WS_VSCROLL, block, dialog)  # noqa: E402
from dialog_ids import *  # noqa: E402,F401,F403
from dialog_template import IDCANCEL, IDOK  # noqa: E402


def device_page(t):
    return [
        (BUTTON, -1, BS_GROUPBOX, 7, 4, 238, 94, t['installed']),
        ('VEKBITMAP_CTL', IDC_DEVICE_MODEL_PICTURE, 0, 14, 16, 72, 72, ''),
        ('VEKBITMAP_CTL', IDC_DEVICE_PRINTER_PICTURE, 0, 14, 16, 72, 72, ''),
        (STATIC, IDC_DEVICE_TRAY_LABEL, SS_LEFT, 92, 16, 60, 8, t['trays']),
        (STATIC, IDC_DEVICE_TRAY_TEXT, SS_LEFT, 92, 26, 30, 8, ''),
        (EDIT, IDC_DEVICE_TRAY_COUNT, ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, 156, 14, 24, 12, '1'),
        ('msctls_updown32', IDC_DEVICE_TRAY_SPIN, UDS_ALIGNRIGHT | UDS_ARROWKEYS, 180, 14, 10, 12, ''),
        (BUTTON, IDC_DEVICE_OPTION_TRAY, BS_AUTOCHECKBOX | WS_TABSTOP, 92, 16, 148, 10, t['tray']),
        (BUTTON, IDC_DEVICE_FEEDER, BS_AUTOCHECKBOX | WS_TABSTOP, 92, 29, 148, 10, t['feeder']),
        (BUTTON, IDC_DEVICE_HARD_DISK, BS_AUTOCHECKBOX | WS_TABSTOP, 92, 42, 148, 10, t['disk']),
        (BUTTON, IDC_DEVICE_JOB_SPOOL, BS_AUTOCHECKBOX | WS_TABSTOP, 102, 55, 138, 10, t['spool']),
        (BUTTON, IDC_DEVICE_FINISHER, BS_AUTOCHECKBOX | WS_TABSTOP, 92, 68, 148, 10, t['finisher']),
        (BUTTON, IDC_DEVICE_DUPLEX, BS_AUTOCHECKBOX | WS_TABSTOP, 92, 81, 148, 10, t['duplex']),
        (STATIC, IDC_DEVICE_OPTION_LABEL, SS_LEFT, 7, 106, 170, 8, t['reported']),
        (BUTTON, IDC_DEVICE_READ_OPTIONS, BS_PUSHBUTTON | WS_TABSTOP, 181, 102, 64, 14, t['read']),
        ('SysListView32', IDC_DEVICE_OPTION_LIST, LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 7, 119, 238, 52, ''),
        (STATIC, IDC_SAVED_SETTINGS_GROUP, SS_LEFT, 7, 179, 52, 8, t['saved']),
        (COMBO, IDC_SAVED_SETTINGS_LIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 177, 96, 80, ''),
        (BUTTON, IDC_SAVED_SETTINGS_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 160, 176, 42, 14, t['save']),
        (BUTTON, IDC_SAVED_SETTINGS_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 204, 176, 41, 14, t['delete']),
        (BUTTON, IDC_DEVICE_SPOOL_CHECK, BS_PUSHBUTTON | WS_TABSTOP, 7, 197, 76, 14, t['check']),
        (BUTTON, IDC_DEVICE_FONT_SUBSTITUTION, BS_PUSHBUTTON | WS_TABSTOP, 87, 197, 84, 14, t['fonts']),
        (BUTTON, IDC_DEVICE_ABOUT, BS_PUSHBUTTON | WS_TABSTOP, 175, 197, 70, 14, t['about']),
    ]


def spool_check(t):
    return [
        (BUTTON, -1, BS_GROUPBOX, 7, 4, 226, 40, t['contents']),
        (BUTTON, IDC_SPOOL_GENERAL, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 16, 210, 10, t['general']),
        (BUTTON, IDC_SPOOL_DTP, BS_AUTORADIOBUTTON, 14, 29, 210, 10, t['dtp']),
        (BUTTON, IDC_SPOOL_WARNING, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 7, 50, 226, 10, t['warn']),
        (BUTTON, -1, BS_GROUPBOX, 7, 64, 226, 50, t['now']),
        (STATIC, IDC_SPOOL_FREE_DISK_LABEL, SS_LEFT, 14, 76, 130, 8, t['disk']),
        (STATIC, IDC_SPOOL_FREE_DISK, 0x2, 146, 76, 50, 8, ''),
        (STATIC, IDC_SPOOL_FREE_DISK_UNIT, SS_LEFT, 200, 76, 24, 8, 'MB'),
        (STATIC, IDC_SPOOL_FREE_PHYSICAL_LABEL, SS_LEFT, 14, 88, 130, 8, t['memory']),
        (STATIC, IDC_SPOOL_FREE_PHYSICAL, 0x2, 146, 88, 50, 8, ''),
        (STATIC, IDC_SPOOL_FREE_PHYSICAL_UNIT, SS_LEFT, 200, 88, 24, 8, 'MB'),
        (STATIC, IDC_SPOOL_FREE_PAGE_FILE_LABEL, SS_LEFT, 14, 100, 130, 8, t['pagefile']),
        (STATIC, IDC_SPOOL_FREE_PAGE_FILE, 0x2, 146, 100, 50, 8, ''),
        (STATIC, IDC_SPOOL_FREE_PAGE_FILE_UNIT, SS_LEFT, 200, 100, 24, 8, 'MB'),
        (EDIT, IDC_SPOOL_MESSAGE, ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL, 7, 120, 226, 44, ''),
        (STATIC, IDC_SAVED_SETTINGS_GROUP, SS_LEFT, 7, 173, 52, 8, t['saved']),
        (COMBO, IDC_SAVED_SETTINGS_LIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 171, 82, 80, ''),
        (BUTTON, IDC_SAVED_SETTINGS_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 146, 170, 42, 14, t['save']),
        (BUTTON, IDC_SAVED_SETTINGS_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 191, 170, 42, 14, t['delete']),
        (BUTTON, IDC_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 7, 192, 50, 14, t['default']),
        (BUTTON, IDC_ALL_DEFAULTS, BS_PUSHBUTTON | WS_TABSTOP, 60, 192, 60, 14, t['all']),
        (BUTTON, IDOK, 0x1 | WS_TABSTOP, 124, 192, 34, 14, 'OK'),
        (BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 161, 192, 36, 14, t['cancel']),
        (BUTTON, IDC_HELP_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 200, 192, 33, 14, t['help']),
    ]


ENGLISH = dict(installed='Installed Options', trays='Option trays:', tray='Optional Tray',
               feeder='High-Capacity Feeder', disk='Hard Disk', spool='Job Spooling', finisher='Finisher',
               duplex='Duplex Unit', reported='Options reported by the printer:', read='Read Options',
               saved='Saved Settings:', save='Save...', delete='Delete', check='Spool Check...',
               fonts='Font Substitution...', about='About...')
ENGLISH_CHECK = dict(contents='Documents you print', general='General documents',
                     dtp='DTP and graphics documents', warn='Warn when the computer is short of resources',
                     now='This computer now', disk='Free disk space for spooling:', memory='Free physical memory:',
                     pagefile='Free page file:', saved='Saved Settings:', save='Save...', delete='Delete',
                     default='Default', all='All Defaults', cancel='Cancel', help='Help')

if __name__ == '__main__':
    print(block(IDD_PAGE_DEVICE, '"Device Options" page', dialog(PAGE, 252, 218, 'Device Options', device_page(ENGLISH))))
    print(block(IDD_SPOOL_CHECK, '"Spool Check" dialog', dialog(MODAL, 240, 213, 'Spool Check', spool_check(ENGLISH_CHECK))))
