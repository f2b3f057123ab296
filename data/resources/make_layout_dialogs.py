#!/usr/bin/env python3
"""Writes the HEX blocks of the layout options dialog (700) and the custom
poster grid dialog (800) for ZDHKRLOC.rc.

Run it and paste its output over the blocks of those ids:
    python3 data/resources/make_layout_dialogs.py
"""
import struct

WS_POPUP, WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x80000000, 0x40000000, 0x10000000, 0x08000000
WS_CAPTION, WS_BORDER, WS_VSCROLL, WS_SYSMENU = 0xC00000, 0x800000, 0x200000, 0x80000
WS_GROUP, WS_TABSTOP = 0x20000, 0x10000
DS_SETFONT, DS_MODALFRAME = 0x40, 0x80
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX = 0, 1, 3, 9, 7
ES_AUTOHSCROLL = 0x80
CBS_DROPDOWNLIST, CBS_OWNERDRAWFIXED, CBS_HASSTRINGS = 0x3, 0x10, 0x200
UDS_ARROWKEYS = 0x20
SS_LEFT = 0
BUTTON, EDIT, STATIC, COMBO = 0x80, 0x81, 0x82, 0x85

LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
DRAWN_LIST = LIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS
NUMBER = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
CHECK = BS_AUTOCHECKBOX | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP


def text(s):
    return s.encode('utf-16-le') + b'\0\0'


def dialog(style, cx, cy, title, items):
    out = struct.pack('<IIHhhhh', style, 0, len(items), 0, 0, cx, cy)
    out += b'\0\0' + b'\0\0' + text(title) + struct.pack('<H', 8) + text('MS Shell Dlg')
    for cls, ident, istyle, x, y, w, h, caption in items:
        while len(out) % 4:
            out += b'\0'
        out += struct.pack('<IIhhhhH', WS_CHILD | WS_VISIBLE | istyle, 0, x, y, w, h, ident & 0xFFFF)
        out += struct.pack('<HH', 0xFFFF, cls) if isinstance(cls, int) else text(cls)
        out += text(caption) + b'\0\0'
    return out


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
    (COMBO, 742, LIST, 90, 20, 116, 100, ''),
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
    (BUTTON, 764, PUSH, 130, 58, 76, 14, 'Color...'),
    (BUTTON, 765, CHECK, 14, 81, 72, 10, 'Overlap:'),
    (EDIT, 766, NUMBER, 90, 80, 40, 12, ''),
    ('msctls_updown32', 767, UDS_ARROWKEYS, 130, 80, 10, 12, ''),
    (STATIC, 768, SS_LEFT, 144, 82, 40, 8, 'mm'),
    # The preview, the paper and the summary, the saved settings.
    ('VEKLAYOUTPREVIEW_CTL', 30, 0, 220, 7, 133, 120, ''),
    (STATIC, 31, SS_LEFT, 220, 131, 133, 8, ''),
    (STATIC, 32, SS_LEFT, 220, 142, 133, 30, ''),
    (STATIC, 140, SS_LEFT, 7, 166, 60, 8, 'Saved Settings'),
    (COMBO, 141, LIST | WS_DISABLED, 70, 164, 143, 80, ''),
    (BUTTON, 21, PUSH, 7, 184, 70, 14, 'Restore Defaults'),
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

MODAL = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME


def block(ident, comment, data):
    lines = ['DIALOG %d LANG 0 HEX {  // %s' % (ident, comment)]
    for i in range(0, len(data), 32):
        lines.append('  ' + ' '.join('%02X' % b for b in data[i:i + 32]))
    lines.append('}')
    return '\n'.join(lines)


print(block(700, '"Layout Options" dialog', dialog(MODAL, 360, 205, 'Layout Options', LAYOUT_OPTIONS)))
print(block(800, '"Custom Poster Grid" dialog', dialog(MODAL, 222, 153, 'Custom Poster Grid', POSTER_GRID)))
