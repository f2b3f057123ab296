#!/usr/bin/env python3
"""Writes the HEX block of the support page's template (800) for
supportpage.rc. Run it and paste its output over the block:
    python3 outside/supportpage/make_support_page.py
"""
import struct

WS_CHILD, WS_VISIBLE, WS_CAPTION, WS_TABSTOP = 0x40000000, 0x10000000, 0xC00000, 0x10000
DS_SETFONT, DS_CONTROL = 0x40, 0x400
SS_LEFT, SS_OWNERDRAW = 0, 0xD
BUTTON, STATIC = 0x80, 0x82


def text(s):
    return s.encode('utf-16-le') + b'\0\0'


def dialog(style, cx, cy, title, items):
    out = struct.pack('<IIHhhhh', style, 0, len(items), 0, 0, cx, cy)
    out += b'\0\0' + b'\0\0' + text(title) + struct.pack('<H', 8) + text('MS Shell Dlg')
    for cls, ident, istyle, x, y, w, h, caption in items:
        while len(out) % 4:
            out += b'\0'
        out += struct.pack('<IIhhhhH', WS_CHILD | WS_VISIBLE | istyle, 0, x, y, w, h, ident & 0xFFFF)
        out += struct.pack('<HH', 0xFFFF, cls)
        out += text(caption) + b'\0\0'
    return out


def items(heading, note, button):
    return [
        (STATIC, 1101, SS_OWNERDRAW, 7, 7, 44, 20, ''),
        (STATIC, -1, SS_LEFT, 60, 12, 185, 8, heading),
        (STATIC, 1001, SS_OWNERDRAW, 7, 34, 112, 64, ''),
        (STATIC, -1, SS_LEFT, 7, 110, 238, 24, note),
        (BUTTON, 1002, WS_TABSTOP, 7, 140, 120, 14, button),
    ]


# The page in English (language neutral) and in Japanese (1041): the module
# gives the page in the user's language.
PAGES = [
    (0, 'Support', items(
        'Printer support',
        'Drivers, manuals and answers to common questions about your printer are on the support web site.',
        'Visit the Support Web Site')),
    (1041, 'サポート', items(
        'プリンターのサポート',
        'プリンターのドライバー、マニュアル、よくある質問への回答はサポート Web サイトにあります。',
        'サポート Web サイトを開く')),
]

for language, title, page in PAGES:
    data = dialog(WS_CHILD | WS_CAPTION | DS_SETFONT | DS_CONTROL, 252, 218, title, page)
    print('DIALOG 800 LANG %d HEX {  // "Support" page%s' % (language, ' in Japanese' if language else ''))
    for i in range(0, len(data), 32):
        print('  ' + ' '.join('%02X' % b for b in data[i:i + 32]))
    print('}')
