#!/usr/bin/env python3
"""Measures the Linux peer's colour separation: Ghostscript filling flat
sRGB patches on its 8-bit CMYK device (bitcmyk, 256 grey values), which is
its sRGB to CMYK conversion with its black generation and under-colour
removal. Needs Ghostscript (`gs`); the build and the tests do not.

    python3 outside/colortransform/make_peer_table.py > outside/colortransform/peer_separation.inc
        writes the separation's table: the peer's inks of the colours of a
        9 x 9 x 9 grid (levels 0, 32, 64, ..., 224, 255 of red, green, blue)
    python3 outside/colortransform/make_peer_table.py --patches 102040 ff8000 ...
        prints the peer's inks of the given colours in percent (the tests'
        tables of expected inks)
"""
import os
import subprocess
import sys
import tempfile

LEVELS = [0, 32, 64, 96, 128, 160, 192, 224, 255]
PATCH = 4  # points (pixels at 72 dpi) a side


def measure(colours):
    """The peer's (c, m, y, k), 0-255 each, of each (r, g, b) 0-255."""
    across = min(len(colours), 64)
    down = (len(colours) + across - 1) // across
    width, height = across * PATCH, down * PATCH
    lines = ['%!PS', '<< /PageSize [%d %d] >> setpagedevice' % (width, height)]
    for i, (r, g, b) in enumerate(colours):
        x, y = (i % across) * PATCH, height - (i // across + 1) * PATCH
        lines.append('%.6f %.6f %.6f setrgbcolor %d %d %d %d rectfill' % (r / 255, g / 255, b / 255, x, y, PATCH, PATCH))
    lines.append('showpage')
    with tempfile.TemporaryDirectory() as work:
        ps, raw = os.path.join(work, 'patches.ps'), os.path.join(work, 'patches.raw')
        with open(ps, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        subprocess.run(['gs', '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=bitcmyk', '-dGrayValues=256', '-r72',
                        '-sOutputFile=' + raw, ps], check=True)
        data = open(raw, 'rb').read()
    if len(data) != width * height * 4:
        sys.exit('unexpected raster size %d' % len(data))
    out = []
    for i in range(len(colours)):
        x, row = (i % across) * PATCH + PATCH // 2, (i // across) * PATCH + PATCH // 2
        at = (row * width + x) * 4
        out.append(tuple(data[at:at + 4]))
    return out


def main(argv):
    if argv[1:2] == ['--patches']:
        colours = [tuple(int(h[i:i + 2], 16) for i in (0, 2, 4)) for h in argv[2:]]
        for h, inks in zip(argv[2:], measure(colours)):
            print('#%s  C %5.1f  M %5.1f  Y %5.1f  K %5.1f' % ((h,) + tuple(100 * v / 255 for v in inks)))
        return
    colours = [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS]
    version = subprocess.run(['gs', '--version'], capture_output=True, text=True, check=True).stdout.strip()
    print('// Written by make_peer_table.py from Ghostscript %s: the cyan, magenta,' % version)
    print('// yellow and black (0-255) it prints the sRGB colours of a %d x %d x %d grid' % ((len(LEVELS),) * 3))
    print('// (levels %s of red, green and blue; red slowest).' % ', '.join(map(str, LEVELS)))
    for i, inks in enumerate(measure(colours)):
        r, g, b = colours[i]
        print('{%3d, %3d, %3d, %3d},  // %02x%02x%02x' % (inks + (r, g, b)))


if __name__ == '__main__':
    main(sys.argv)
