"""What the picture generators of this folder share: a pixel canvas with
rectangle fills and frames, and the 4-bit DIB (BITMAPINFOHEADER, 16-entry
colour table, bottom-up rows) the DialogLibrary keeps."""
import struct


def canvas(width, height, background):
    """The pixel rows, and fill and frame drawing into them (clipped)."""
    px = [[background] * width for _ in range(height)]

    def fill(x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, height)):
            for x in range(max(x0, 0), min(x1, width)):
                px[y][x] = c

    def frame(x0, y0, x1, y1, c):
        fill(x0, y0, x1, y0 + 1, c)
        fill(x0, y1 - 1, x1, y1, c)
        fill(x0, y0, x0 + 1, y1, c)
        fill(x1 - 1, y0, x1, y1, c)

    return px, fill, frame


def dib(px, palette):
    height, width = len(px), len(px[0])
    stride = ((width * 4 + 31) // 32) * 4
    rows = b''
    for row in reversed(px):
        bits = bytearray(stride)
        for x, c in enumerate(row):
            bits[x // 2] |= c << (4 if x % 2 == 0 else 0)
        rows += bytes(bits)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(rows), 0, 0, 16, 0)
    table = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in palette)
    return header + table + rows
