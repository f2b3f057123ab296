"""Puts the templates the make_*_dialogs.py / make_color_page.py writers
print into ZDHKRLOC.rc in place of the blocks of the same ids, applies the
layout of the hand-made templates below, and writes the Japanese library
(make_japanese_dialogs.py). Run it in this folder after changing a writer."""
import glob
import subprocess
import sys

import dialog_codec
import make_japanese_dialogs
from dialog_ids import *  # noqa: F401,F403  (the templates' and controls' ids)
from dialog_template import IDCANCEL, IDOK, PAGE_BUTTONS_Y, PAGE_HEIGHT, PAGE_WIDTH

# The hand-made templates' controls moved or sized: template id -> control
# id -> (x, y, width, height) in dialog units.
PLACES = {
    # Setup page: the media type on a row of its own below the source, the
    # buttons beside the source picture (150) rather than under it, along
    # the bottom of the page as on the other pages.
    # The paper group and its lists as wide as the column allows. The
    # two-sided list with its picture (132) and help button (133) beside
    # it, the logo (60) above the Default button.
    IDD_PAGE_SETUP: {IDC_SETUP_PAPER_GROUP: (7, 7, 124, 80),
        IDC_SETUP_PAPER_SIZE_LABEL: (14, 19, 114, 8),
        IDC_SETUP_PAPER_SIZE_LIST: (14, 28, 114, 120),
        IDC_SETUP_OUTPUT_PAPER_LIST: (14, 28, 114, 120),
        IDC_SETUP_SOURCE_LABEL: (14, 43, 114, 8),
        IDC_SETUP_SOURCE_LIST: (14, 52, 114, 120),
        IDC_SETUP_MEDIA_LABEL: (14, 69, 44, 8),
        IDC_SETUP_MEDIA_LIST: (58, 67, 70, 120),
        IDC_SETUP_PAPER_FEED_BUTTON: (7, PAGE_BUTTONS_Y, 84, 14),
        IDC_SETUP_ABOUT_BUTTON: (94, PAGE_BUTTONS_Y, 54, 14),
        IDC_SETUP_SOURCE_PICTURE: (150, PAGE_BUTTONS_Y - 25, 52, 42),
        IDC_DEFAULTS: (205, PAGE_BUTTONS_Y, 40, 14),
        IDC_LOGO: (213, PAGE_BUTTONS_Y - 23, 24, 21),
        IDC_SETTINGS_SUMMARY: (136, 141, 109, 31),
        IDC_LAYOUT_MODE_LIST: (7, 97, 79, 120),
        IDC_LAYOUT_OPTIONS_BUTTON: (88, 96, 45, 14),
        IDC_TWO_SIDED_LABEL: (7, 114, 90, 8),
        IDC_TWO_SIDED_LIST: (7, 123, 90, 80),
        IDC_TWO_SIDED_PICTURE: (98, 113, 21, 22),
        IDC_TWO_SIDED_HELP: (120, 123, 11, 13)},
    # Job Options page: the print quality radios in two columns beside the
    # quality picture (211), the toner saving levels (2570-2573) in the
    # check box's place below them, the copies and the orientation with its
    # picture (235) moved down; the print mode beside the logo (60); the
    # output tray and the finishing list under their labels; the check boxes
    # and the buttons of the bottom row along the bottom of the page.
    IDD_PAGE_JOB_OPTIONS: {IDC_JOB_QUALITY_GROUP: (7, 4, 118, 37),
        IDC_JOB_QUALITY_OF4_1: (14, 15, 40, 10),
        IDC_JOB_QUALITY_OF4_2: (56, 15, 40, 10),
        IDC_JOB_QUALITY_OF4_3: (14, 26, 40, 10),
        IDC_JOB_QUALITY_OF4_4: (56, 26, 40, 10),
        IDC_JOB_QUALITY_OF3_1: (14, 15, 40, 10),
        IDC_JOB_QUALITY_OF3_2: (56, 15, 40, 10),
        IDC_JOB_QUALITY_OF3_3: (14, 26, 40, 10),
        IDC_JOB_QUALITY_OF2_1: (14, 15, 40, 10),
        IDC_JOB_QUALITY_OF2_2: (56, 15, 40, 10),
        IDC_JOB_COPIES_LABEL: (7, 83, 35, 8),
        IDC_JOB_COPIES_EDIT: (44, 81, 30, 12),
        IDC_JOB_COPIES_SPIN: (74, 81, 11, 12),
        IDC_JOB_COLLATE: (90, 82, 35, 10),
        IDC_JOB_ORIENTATION_GROUP: (7, 95, 118, 55),
        IDC_JOB_PORTRAIT: (14, 105, 70, 10),
        IDC_JOB_LANDSCAPE: (14, 116, 70, 10),
        IDC_JOB_LANDSCAPE_DIRECTION: (14, 127, 108, 10),
          IDC_JOB_PORTRAIT_DIRECTION: (14, 138, 108, 10),
        IDC_JOB_PRINT_MODE_GROUP: (130, 118, 86, 32),
        IDC_JOB_PRINT_MODE_STANDARD: (137, 128, 76, 10),
        IDC_JOB_PRINT_MODE_HIGH_SPEED: (137, 139, 76, 10),
        IDC_JOB_OUTPUT_LABEL: (7, 150, 238, 34),
        IDC_JOB_OUTPUT_BIN_LABEL: (14, 159, 108, 8),
        IDC_JOB_OUTPUT_BIN_LIST: (14, 168, 108, 60),
        IDC_JOB_FINISHING_LABEL: (128, 159, 110, 8),
        IDC_JOB_FINISHING_LIST: (128, 168, 110, 60),
        IDC_JOB_SKIP_BLANK_PAGES: (7, PAGE_BUTTONS_Y - 14, 118, 10),
        IDC_JOB_SUPER_COLOR: (130, PAGE_BUTTONS_Y - 14, 115, 10),
        IDC_JOB_WATERMARK_BUTTON: (7, PAGE_BUTTONS_Y, 46, 14),
        IDC_JOB_OVERLAY_BUTTON: (55, PAGE_BUTTONS_Y, 52, 14),
        IDC_JOB_ADVANCED_BUTTON: (109, PAGE_BUTTONS_Y, 42, 14),
        IDC_JOB_FONT_SUBSTITUTION_BUTTON: (153, PAGE_BUTTONS_Y, 40, 14),
        IDC_DEFAULTS: (197, PAGE_BUTTONS_Y, 48, 14)},
    # Option conflict dialog: room for the settings' names in the columns.
    IDD_OPTION_CONFLICT: {IDC_CONFLICT_LIST: (7, 36, 320, 70),
        IDOK: (220, 112, 50, 14),
        IDCANCEL: (277, 112, 50, 14)},
}
SIZES = {IDD_OPTION_CONFLICT: (334, 132), IDD_PAGE_SETUP: (PAGE_WIDTH, PAGE_HEIGHT),
         IDD_PAGE_JOB_OPTIONS: (PAGE_WIDTH, PAGE_HEIGHT)}
BITMAP = 'VEKBITMAP_CTL'
# Controls the hand-made templates gain: template id -> items (class atom,
# id, style, x, y, width, height, text), put behind the control named.
ADDED = {
    # Setup page: the first page's other source (item 33) under the paper
    # text; the two-sided picture and help button, the logo.
    IDD_PAGE_SETUP: [(IDC_PAPER_TEXT, dict(cls=0x82, id=IDC_FIRST_PAGE_SOURCE_TEXT, style=0x50000000, x=136, y=130, cx=109, cy=8, title='')),
          (IDC_TWO_SIDED_LIST, dict(cls=BITMAP, id=IDC_TWO_SIDED_PICTURE, style=0x50000000, x=96, y=113, cx=21, cy=22, title='')),
          (IDC_TWO_SIDED_PICTURE, dict(cls=0x80, id=IDC_TWO_SIDED_HELP, style=0x50010000, x=118, y=123, cx=11, cy=13, title='?')),
          (IDC_DEFAULTS, dict(cls=BITMAP, id=IDC_LOGO, style=0x50000000, x=213, y=PAGE_BUTTONS_Y - 23, cx=24, cy=21, title=''))],
    # Job Options page: the toner saving group and its three levels; the
    # quality and orientation pictures, the logo, the job-information
    # watermark button.
    IDD_PAGE_JOB_OPTIONS: [(IDC_JOB_TONER_SAVING_CHECK, dict(cls=0x80, id=IDC_JOB_TONER_SAVING_GROUP, style=0x50000007, x=7, y=43, cx=118, cy=36, title='Toner saving')),
          (IDC_JOB_TONER_SAVING_GROUP, dict(cls=0x80, id=IDC_JOB_TONER_SAVING_OFF, style=0x50030009, x=14, y=54, cx=44, cy=10, title='Off')),
          (IDC_JOB_TONER_SAVING_OFF, dict(cls=0x80, id=IDC_JOB_TONER_SAVING_ON, style=0x50000009, x=60, y=54, cx=60, cy=10, title='Saving')),
          (IDC_JOB_TONER_SAVING_ON, dict(cls=0x80, id=IDC_JOB_TONER_SAVING_MAXIMUM, style=0x50000009, x=14, y=65, cx=106, cy=10, title='Maximum')),
          (IDC_JOB_QUALITY_GROUP, dict(cls=BITMAP, id=IDC_JOB_QUALITY_PICTURE, style=0x50000000, x=99, y=12, cx=21, cy=22, title='')),
          (IDC_JOB_PORTRAIT_DIRECTION, dict(cls=BITMAP, id=IDC_JOB_ORIENTATION_PICTURE, style=0x50000000, x=99, y=102, cx=21, cy=22, title='')),
          (IDC_JOB_PRINT_MODE_HIGH_SPEED, dict(cls=BITMAP, id=IDC_LOGO, style=0x50000000, x=221, y=124, cx=24, cy=21, title='')),
          # The job-information watermark settings (shown when the model has
          # the library) under the output group.
          (IDC_JOB_FONT_SUBSTITUTION_BUTTON, dict(cls=0x80, id=IDC_JOB_INFO_WATERMARK_BUTTON, style=0x50010000, x=7, y=188, cx=84, cy=14, title='Job Information...'))],
}
# Controls the hand-made templates no longer show: the toner saving check
# box gives way to its levels.
REMOVED = {IDD_PAGE_JOB_OPTIONS: [IDC_JOB_TONER_SAVING_CHECK]}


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
