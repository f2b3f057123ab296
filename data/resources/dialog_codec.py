"""Reads and writes the DIALOG HEX blocks of a resource text: each block as
a template record (header and items) that can be changed and encoded
again. Only the plain DLGTEMPLATE form is used by this package."""
import re
import struct

DS_SETFONT = 0x40

BLOCK = re.compile(r'^DIALOG (\d+) LANG (\d+) HEX \{([^\n]*)\n(.*?)^\}', re.S | re.M)


def _sz_or_ord(data, at):
    """A zero-terminated UTF-16 text or 0xFFFF and an ordinal."""
    (first,) = struct.unpack_from('<H', data, at)
    if first == 0xFFFF:
        (value,) = struct.unpack_from('<H', data, at + 2)
        return value, at + 4
    end = at
    while struct.unpack_from('<H', data, end)[0] != 0:
        end += 2
    return data[at:end].decode('utf-16-le'), end + 2


def _put_sz_or_ord(value):
    if isinstance(value, int):
        return struct.pack('<HH', 0xFFFF, value)
    return value.encode('utf-16-le') + b'\0\0'


def decode(data):
    style, exstyle, count, x, y, cx, cy = struct.unpack_from('<IIHhhhh', data, 0)
    at = 18
    menu, at = _sz_or_ord(data, at)
    cls, at = _sz_or_ord(data, at)
    title, at = _sz_or_ord(data, at)
    font = None
    if style & DS_SETFONT:
        (points,) = struct.unpack_from('<H', data, at)
        face, at = _sz_or_ord(data, at + 2)
        font = (points, face)
    items = []
    for _ in range(count):
        at = (at + 3) & ~3
        istyle, iex, ix, iy, icx, icy, ident = struct.unpack_from('<IIhhhhH', data, at)
        at += 18
        icls, at = _sz_or_ord(data, at)
        ititle, at = _sz_or_ord(data, at)
        (extra,) = struct.unpack_from('<H', data, at)
        extra_data = data[at + 2:at + 2 + extra]
        at += 2 + extra
        items.append(dict(style=istyle, exstyle=iex, x=ix, y=iy, cx=icx, cy=icy, id=ident, cls=icls,
                          title=ititle, extra=extra_data))
    return dict(style=style, exstyle=exstyle, x=x, y=y, cx=cx, cy=cy, menu=menu, cls=cls, title=title,
                font=font, items=items)


def encode(t):
    out = struct.pack('<IIHhhhh', t['style'], t['exstyle'], len(t['items']), t['x'], t['y'], t['cx'], t['cy'])
    out += _put_sz_or_ord(t['menu']) + _put_sz_or_ord(t['cls']) + _put_sz_or_ord(t['title'])
    if t['style'] & DS_SETFONT:
        out += struct.pack('<H', t['font'][0]) + _put_sz_or_ord(t['font'][1])
    for i in t['items']:
        while len(out) % 4:
            out += b'\0'
        out += struct.pack('<IIhhhhH', i['style'], i['exstyle'], i['x'], i['y'], i['cx'], i['cy'], i['id'])
        out += _put_sz_or_ord(i['cls']) + _put_sz_or_ord(i['title'])
        out += struct.pack('<H', len(i['extra'])) + i['extra']
    return out


def blocks(text):
    """(id, language, comment, template bytes) of every DIALOG block."""
    for m in BLOCK.finditer(text):
        data = bytes(int(b, 16) for b in m.group(4).split())
        yield int(m.group(1)), int(m.group(2)), m.group(3).strip(), data


def hex_block(ident, comment, data, per_line=32):
    lines = ['DIALOG %d LANG 0 HEX {%s' % (ident, ('  ' + comment) if comment else '')]
    for i in range(0, len(data), per_line):
        lines.append('  ' + ' '.join('%02X' % b for b in data[i:i + per_line]))
    lines.append('}')
    return '\n'.join(lines)
