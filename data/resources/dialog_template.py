"""What the dialog template writers of this folder share: the style and
class constants, the template encoder and the printer of the HEX block
that goes into ZDHKRLOC.rc.

An item is (class, id, style, x, y, width, height, caption): the class is an
atom (BUTTON, EDIT, ...) or a window class name. Every item gets WS_CHILD and
WS_VISIBLE; a style made by hidden() leaves WS_VISIBLE out.
"""
import struct

WS_POPUP, WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x80000000, 0x40000000, 0x10000000, 0x08000000
WS_CAPTION, WS_BORDER, WS_VSCROLL, WS_SYSMENU = 0xC00000, 0x800000, 0x200000, 0x80000
WS_GROUP, WS_TABSTOP = 0x20000, 0x10000
DS_SETFONT, DS_MODALFRAME, DS_CONTROL = 0x40, 0x80, 0x400
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_CHECKBOX, BS_AUTOCHECKBOX = 0, 1, 2, 3
BS_RADIOBUTTON, BS_GROUPBOX, BS_AUTORADIOBUTTON = 4, 7, 9
ES_MULTILINE, ES_AUTOHSCROLL, ES_READONLY, ES_NUMBER = 0x4, 0x80, 0x800, 0x2000
CBS_DROPDOWNLIST, CBS_OWNERDRAWFIXED, CBS_HASSTRINGS = 0x3, 0x10, 0x200
LBS_NOTIFY = 0x1
UDS_SETBUDDYINT, UDS_ALIGNRIGHT, UDS_ARROWKEYS = 0x2, 0x4, 0x20
TBS_AUTOTICKS, TBS_VERT, TBS_NOTICKS = 0x1, 0x2, 0x10
LVS_REPORT, LVS_SINGLESEL, LVS_SHOWSELALWAYS, LVS_NOSORTHEADER = 0x1, 0x4, 0x8, 0x8000
SS_LEFT, SS_RIGHT = 0, 2
BUTTON, EDIT, STATIC, LISTBOX, COMBO = 0x80, 0x81, 0x82, 0x83, 0x85
# The system's ids of a dialog's OK and Cancel buttons.
IDOK, IDCANCEL = 1, 2

# A property page, and a modal dialog with a caption and a close box.
PAGE = WS_CHILD | WS_CAPTION | DS_SETFONT | DS_CONTROL
# The size of the document sheet's pages (a sheet is as large as its
# largest page, so every page gets the room the Colour page needs for its
# manual adjustment and its settings summary), and the row of their bottom
# buttons, at the same place on each page.
PAGE_WIDTH, PAGE_HEIGHT = 252, 260
PAGE_BUTTONS_Y = 241
MODAL = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME


def text(s):
    """A zero-terminated UTF-16 string."""
    return s.encode('utf-16-le') + b'\0\0'


def hidden(style):
    """An item style for an item drawn without WS_VISIBLE."""
    return -style - 1


def dialog(style, cx, cy, title, items):
    """The DLGTEMPLATE with its items, in 8 point MS Shell Dlg."""
    out = struct.pack('<IIHhhhh', style, 0, len(items), 0, 0, cx, cy)
    out += b'\0\0' + b'\0\0' + text(title) + struct.pack('<H', 8) + text('MS Shell Dlg')
    for cls, ident, istyle, x, y, w, h, caption in items:
        while len(out) % 4:
            out += b'\0'
        visible = WS_VISIBLE
        if istyle < 0:
            visible, istyle = 0, -istyle - 1
        out += struct.pack('<IIhhhhH', WS_CHILD | visible | istyle, 0, x, y, w, h, ident & 0xFFFF)
        out += struct.pack('<HH', 0xFFFF, cls) if isinstance(cls, int) else text(cls)
        out += text(caption) + b'\0\0'
    return out


def block(ident, comment, data, per_line=32):
    """The .rc block of a template, per_line bytes a line."""
    lines = ['DIALOG %d LANG 0 HEX {  // %s' % (ident, comment)]
    for i in range(0, len(data), per_line):
        lines.append('  ' + ' '.join('%02X' % b for b in data[i:i + per_line]))
    lines.append('}')
    return '\n'.join(lines)
