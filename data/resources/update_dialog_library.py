"""Puts the templates the make_*_dialogs.py / make_color_page.py writers
print into ZDHKRLOC.rc in place of the blocks of the same ids, applies the
layout of the hand-made templates below, and writes the Japanese library
(make_japanese_dialogs.py). Run it in this folder after changing a writer."""
import glob
import subprocess
import sys

import dialog_codec
import make_japanese_dialogs
from dialog_template import PAGE_BUTTONS_Y, PAGE_HEIGHT, PAGE_WIDTH

# The hand-made templates' controls moved or sized: template id -> control
# id -> (x, y, width, height) in dialog units.
PLACES = {
    # Setup page: the media type on a row of its own below the source, the
    # buttons beside the source picture (150) rather than under it, along
    # the bottom of the page as on the other pages.
    # The paper group and its lists as wide as the column allows. The
    # two-sided list with its picture (132) and help button (133) beside
    # it, the logo (60) above the Default button.
    100: {110: (7, 7, 124, 80), 111: (14, 19, 114, 8), 112: (14, 28, 114, 120), 613: (14, 28, 114, 120),
          113: (14, 43, 114, 8), 114: (14, 52, 114, 120), 115: (14, 69, 44, 8), 116: (58, 67, 70, 120),
          117: (7, PAGE_BUTTONS_Y, 84, 14), 442: (94, PAGE_BUTTONS_Y, 54, 14), 150: (150, PAGE_BUTTONS_Y - 25, 52, 42),
          20: (205, PAGE_BUTTONS_Y, 40, 14), 60: (213, PAGE_BUTTONS_Y - 23, 24, 21),
          32: (136, 141, 109, 31), 121: (7, 97, 79, 120), 122: (88, 96, 45, 14), 130: (7, 114, 90, 8),
          131: (7, 123, 90, 80), 132: (98, 113, 21, 22), 133: (120, 123, 11, 13)},
    # Job Options page: the print quality radios in two columns beside the
    # quality picture (211), the toner saving levels (2570-2573) in the
    # check box's place below them, the copies and the orientation with its
    # picture (235) moved down; the print mode beside the logo (60); the
    # output tray and the finishing list under their labels; the check boxes
    # and the buttons of the bottom row along the bottom of the page.
    200: {210: (7, 4, 118, 37), 215: (14, 15, 40, 10), 216: (56, 15, 40, 10), 217: (14, 26, 40, 10),
          218: (56, 26, 40, 10), 212: (14, 15, 40, 10), 213: (56, 15, 40, 10), 214: (14, 26, 40, 10),
          236: (14, 15, 40, 10), 237: (56, 15, 40, 10),
          226: (7, 83, 35, 8), 227: (44, 81, 30, 12), 228: (74, 81, 11, 12), 229: (90, 82, 35, 10),
          230: (7, 95, 118, 55), 231: (14, 105, 70, 10), 232: (14, 116, 70, 10), 233: (14, 127, 108, 10),
          234: (14, 138, 108, 10),
          2688: (130, 118, 86, 32), 2689: (137, 128, 76, 10), 2690: (137, 139, 76, 10),
          240: (7, 150, 238, 34), 241: (14, 159, 108, 8), 242: (14, 168, 108, 60),
          243: (128, 159, 110, 8), 245: (128, 168, 110, 60),
          265: (7, PAGE_BUTTONS_Y - 14, 118, 10), 382: (130, PAGE_BUTTONS_Y - 14, 115, 10),
          260: (7, PAGE_BUTTONS_Y, 46, 14), 261: (55, PAGE_BUTTONS_Y, 52, 14), 262: (109, PAGE_BUTTONS_Y, 42, 14),
          441: (153, PAGE_BUTTONS_Y, 40, 14), 20: (197, PAGE_BUTTONS_Y, 48, 14)},
    # Option conflict dialog: room for the settings' names in the columns.
    2200: {2212: (7, 36, 320, 70), 1: (220, 112, 50, 14), 2: (277, 112, 50, 14)},
}
SIZES = {2200: (334, 132), 100: (PAGE_WIDTH, PAGE_HEIGHT), 200: (PAGE_WIDTH, PAGE_HEIGHT)}
BITMAP = 'VEKBITMAP_CTL'
# Controls the hand-made templates gain: template id -> items (class atom,
# id, style, x, y, width, height, text), put behind the control named.
ADDED = {
    # Setup page: the first page's other source (item 33) under the paper
    # text; the two-sided picture and help button, the logo.
    100: [(31, dict(cls=0x82, id=33, style=0x50000000, x=136, y=130, cx=109, cy=8, title='')),
          (131, dict(cls=BITMAP, id=132, style=0x50000000, x=96, y=113, cx=21, cy=22, title='')),
          (132, dict(cls=0x80, id=133, style=0x50010000, x=118, y=123, cx=11, cy=13, title='?')),
          (20, dict(cls=BITMAP, id=60, style=0x50000000, x=213, y=PAGE_BUTTONS_Y - 23, cx=24, cy=21, title=''))],
    # Job Options page: the toner saving group and its three levels; the
    # quality and orientation pictures, the logo, the job-information
    # watermark button.
    200: [(219, dict(cls=0x80, id=2570, style=0x50000007, x=7, y=43, cx=118, cy=36, title='Toner saving')),
          (2570, dict(cls=0x80, id=2571, style=0x50030009, x=14, y=54, cx=44, cy=10, title='Off')),
          (2571, dict(cls=0x80, id=2572, style=0x50000009, x=60, y=54, cx=60, cy=10, title='Saving')),
          (2572, dict(cls=0x80, id=2573, style=0x50000009, x=14, y=65, cx=106, cy=10, title='Maximum')),
          (210, dict(cls=BITMAP, id=211, style=0x50000000, x=99, y=12, cx=21, cy=22, title='')),
          (234, dict(cls=BITMAP, id=235, style=0x50000000, x=99, y=102, cx=21, cy=22, title='')),
          (2690, dict(cls=BITMAP, id=60, style=0x50000000, x=221, y=124, cx=24, cy=21, title='')),
          # The job-information watermark settings (shown when the model has
          # the library) under the output group.
          (441, dict(cls=0x80, id=264, style=0x50010000, x=7, y=188, cx=84, cy=14, title='Job Information...'))],
}
# Controls the hand-made templates no longer show: the toner saving check
# box gives way to its levels.
REMOVED = {200: [219]}


def main():
    rc = open('ZDHKRLOC.rc', encoding='utf-8').read()
    printed = {}
    for writer in sorted(glob.glob('make_*_dialogs.py')) + ['make_color_page.py']:
        if writer == 'make_japanese_dialogs.py':
            continue
        out = subprocess.run([sys.executable, writer], capture_output=True, text=True, check=True).stdout
        for ident, _, _, data in dialog_codec.blocks(out):
            printed[ident] = data
    for ident, _, comment, data in list(dialog_codec.blocks(rc)):
        new = printed.get(ident, data)
        if ident in PLACES or ident in SIZES or ident in ADDED:
            t = dialog_codec.decode(new)
            for after, item in ADDED.get(ident, []):
                if any(i['id'] == item['id'] for i in t['items']):
                    continue
                at = next(n for n, i in enumerate(t['items']) if i['id'] == after) + 1
                t['items'].insert(at, dict(item, exstyle=0, extra=b''))
            t['items'] = [i for i in t['items'] if i['id'] not in REMOVED.get(ident, [])]
            for item in t['items']:
                if item['id'] in PLACES.get(ident, {}):
                    item['x'], item['y'], item['cx'], item['cy'] = PLACES[ident][item['id']]
            if ident in SIZES:
                t['cx'], t['cy'] = SIZES[ident]
            new = dialog_codec.encode(t)
        if new != data:
            old = dialog_codec.hex_block(ident, comment, data)
            start = rc.index('DIALOG %d LANG' % ident)
            end = rc.index('\n}', start) + 2
            rc = rc[:start] + dialog_codec.hex_block(ident, comment, new) + rc[end:]
    open('ZDHKRLOC.rc', 'w', encoding='utf-8', newline='\n').write(rc)
    make_japanese_dialogs.main()


if __name__ == '__main__':
    main()
