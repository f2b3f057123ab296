#!/usr/bin/env python3
"""Writes the HEX block of the colour page (template 301) for ZDHKRLOC.rc.

Run it and paste its output over the block of that id:
    python3 data/resources/make_color_page.py

Controls that are never shown together share their place: the monochrome
adjustment (2606-2614) and the colour adjustment (350-358) with their slider
pictures, the black finish radios of models with and without MKK (371-373,
2698-2699), and the monochrome group's copies of the dither radios
(2624-2628) lie on the dither radios they mirror (2594-2600), without a
size: they only keep the DEVMODE's state and are never seen. The brightness
pictures 354 and 355 stand at both brightness sliders' ends; the colour
slider's own pair (2616, 2617) on the same place is never shown.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_template import (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX, BS_PUSHBUTTON,
                             BUTTON, CBS_DROPDOWNLIST, COMBO, EDIT, ES_AUTOHSCROLL, PAGE, SS_LEFT,
                             PAGE_BUTTONS_Y, PAGE_HEIGHT, PAGE_WIDTH, STATIC, TBS_NOTICKS, WS_BORDER,
                             WS_GROUP, WS_TABSTOP, WS_VSCROLL, block, dialog, hidden)  # noqa: E402
from dialog_ids import *  # noqa: E402,F401,F403

BITMAP = 'VEKBITMAP_CTL'
TRACKBAR = 'msctls_trackbar32'
MBS_COLORADJUST = 0x4000


RADIO = BS_AUTORADIOBUTTON
FIRST_RADIO = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP
CHECK = BS_AUTOCHECKBOX | WS_TABSTOP
PUSH = BS_PUSHBUTTON | WS_TABSTOP
NUMBER = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
LIST = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
SLIDER = TBS_NOTICKS | WS_TABSTOP


# The two columns: the left one as wide as its longest text (the colour
# modes), the right one takes the rest, so that each colour-matching radio
# has its list beside it.
LEFT, LEFT_W = 7, 106
RIGHT, RIGHT_W = 118, 127
IN_L, IN_R = RIGHT + 7, RIGHT + RIGHT_W - 5  # inside the right column's groups


def slider_rows(first, label, edit, slider, left, right, y, pictures=0):
    """A label with its number field, then the slider between its two
    pictures (drawn with the style given)."""
    return [
        (STATIC, label, SS_LEFT, IN_L, y, 80, 8, ''),
        (EDIT, edit, NUMBER, IN_R - 22, y - 2, 22, 11, ''),
        (BITMAP, left, pictures, IN_L, y + 11, 8, 8, ''),
        (TRACKBAR, slider, SLIDER, IN_L + 9, y + 10, IN_R - IN_L - 18, 11, ''),
        (BITMAP, right, pictures, IN_R - 8, y + 11, 8, 8, ''),
    ]


def color_page():
    radio_w = LEFT_W - 10
    items = [
        # The colour mode.
        (BUTTON, IDC_COLOR_MODE_GROUP, BS_GROUPBOX, LEFT, 2, LEFT_W, 68, ''),
        (BUTTON, IDC_COLOR_MODE_AUTOMATIC, FIRST_RADIO, 14, 11, radio_w, 9, ''),
        (BUTTON, IDC_COLOR_MODE_MANUAL, RADIO, 14, 20, radio_w, 9, ''),
        (BUTTON, IDC_COLOR_MODE_PHOTO, RADIO, 14, 29, radio_w, 9, ''),
        (BUTTON, IDC_COLOR_MODE_PRESENTATION, RADIO, 14, 38, radio_w, 9, ''),
        (BUTTON, IDC_COLOR_MODE_MONOCHROME, RADIO, 14, 47, radio_w, 9, ''),
        (BUTTON, IDC_COLOR_DENSITY_OPTION, CHECK | WS_GROUP, 24, 57, radio_w - 10, 9, ''),
        (BUTTON, IDC_COLOR_TABLE_OPTION, CHECK, LEFT, 71, LEFT_W, 9, ''),
        (BUTTON, IDC_COLOR_OVERPRINT, CHECK, LEFT, 80, LEFT_W, 9, ''),
        (BUTTON, IDC_SMOOTH_GRAPHICS, CHECK, LEFT, 89, LEFT_W, 9, ''),
        # The halftone.
        (BUTTON, IDC_HALFTONE_GROUP, BS_GROUPBOX, LEFT, 99, LEFT_W, 38, ''),
        (BUTTON, IDC_HALFTONE_STANDARD, FIRST_RADIO, 14, 108, radio_w, 9, ''),
        (BUTTON, IDC_HALFTONE_SMOOTH, RADIO, 14, 117, radio_w, 9, ''),
        (BUTTON, IDC_HALFTONE_FINE, RADIO, 14, 126, radio_w, 9, ''),
        # The dither pattern and the screen, with the monochrome group's
        # copies on them.
        (BUTTON, IDC_DITHER_GROUP, BS_GROUPBOX, LEFT, 138, LEFT_W, 19, ''),
        (BUTTON, IDC_DITHER_PATTERN_1, FIRST_RADIO, 14, 147, 46, 9, ''),
        (BUTTON, IDC_DITHER_PATTERN_3, RADIO, 62, 147, 46, 9, ''),
        (BUTTON, IDC_MONO_DITHER_PATTERN_1, FIRST_RADIO, 14, 147, 0, 0, ''),
        (BUTTON, IDC_MONO_DITHER_PATTERN_3, RADIO, 62, 147, 0, 0, ''),
        (BUTTON, IDC_SCREEN_GROUP, BS_GROUPBOX, LEFT, 158, LEFT_W, 19, ''),
        (BUTTON, IDC_SCREEN_FINE, FIRST_RADIO, 14, 167, 30, 9, ''),
        (BUTTON, IDC_SCREEN_COARSE, RADIO, 46, 167, 34, 9, ''),
        (BUTTON, IDC_SCREEN_PHOTO, RADIO, 82, 167, 28, 9, ''),
        (BUTTON, IDC_MONO_SCREEN_FINE, FIRST_RADIO, 14, 167, 0, 0, ''),
        (BUTTON, IDC_MONO_SCREEN_COARSE, RADIO, 46, 167, 0, 0, ''),
        (BUTTON, IDC_MONO_SCREEN_PHOTO, RADIO, 82, 167, 0, 0, ''),
        # The sample picture recoloured by the adjustment, the layout preview.
        (BITMAP, IDC_COLOR_PREVIEW, MBS_COLORADJUST, RIGHT, 4, 56, 34, ''),
        ('VEKLAYOUTPREVIEW_CTL', IDC_LAYOUT_PREVIEW, 0, RIGHT + RIGHT_W - 55, 4, 55, 34, ''),
        # The black finish.
        (BUTTON, IDC_BLACK_FINISH_GROUP, BS_GROUPBOX, RIGHT, 40, RIGHT_W, 22, ''),
        (BUTTON, IDC_BLACK_FINISH_NORMAL, FIRST_RADIO, IN_L, 50, 36, 9, ''),
        (BUTTON, IDC_BLACK_FINISH_DEEP, RADIO, IN_L + 38, 50, 36, 9, ''),
        (BUTTON, IDC_BLACK_FINISH_PURE, RADIO, IN_L + 76, 50, 36, 9, ''),
        (BUTTON, IDC_BLACK_FINISH_ON, FIRST_RADIO, IN_L, 50, 58, 9, 'Mixed black'),
        (BUTTON, IDC_BLACK_FINISH_OFF, RADIO, IN_L + 60, 50, 52, 9, 'Black ink'),
        (BITMAP, IDC_BLACK_FINISH_PICTURE, 0, IN_R - 4, 40, 8, 8, ''),
        # The monochrome adjustment.
        (BUTTON, IDC_MONO_ADJUST_GROUP, BS_GROUPBOX, RIGHT, 63, RIGHT_W, 56, ''),
    ]
    items += slider_rows(IDC_MONO_ADJUST_GROUP, IDC_MONO_BRIGHTNESS_LABEL, IDC_MONO_BRIGHTNESS_EDIT, IDC_MONO_BRIGHTNESS_SLIDER, IDC_BRIGHTNESS_LEFT_PICTURE, IDC_BRIGHTNESS_RIGHT_PICTURE, 72)
    items += slider_rows(IDC_MONO_ADJUST_GROUP, IDC_MONO_CONTRAST_LABEL, IDC_MONO_CONTRAST_EDIT, IDC_MONO_CONTRAST_SLIDER, IDC_MONO_CONTRAST_LEFT_PICTURE, IDC_MONO_CONTRAST_RIGHT_PICTURE, 95)
    # The colour adjustment on the same place, then the colour matching.
    items.append((BUTTON, IDC_COLOR_ADJUST_GROUP, BS_GROUPBOX, RIGHT, 63, RIGHT_W, 56, ''))
    items += slider_rows(IDC_COLOR_ADJUST_GROUP, IDC_COLOR_BRIGHTNESS_LABEL, IDC_COLOR_BRIGHTNESS_EDIT, IDC_COLOR_BRIGHTNESS_SLIDER, IDC_COLOR_BRIGHTNESS_LEFT_PICTURE, IDC_COLOR_BRIGHTNESS_RIGHT_PICTURE, 72, hidden(0))
    items += slider_rows(IDC_COLOR_ADJUST_GROUP, IDC_COLOR_CONTRAST_LABEL, IDC_COLOR_CONTRAST_EDIT, IDC_COLOR_CONTRAST_SLIDER, IDC_COLOR_CONTRAST_LEFT_PICTURE, IDC_COLOR_CONTRAST_RIGHT_PICTURE, 95)
    items += [
        # The colour matching: the rows with a list are as tall as the list.
        (BUTTON, IDC_MATCH_GROUP, BS_GROUPBOX, RIGHT, 120, RIGHT_W, 64, ''),
        (BUTTON, IDC_MATCH_STANDARD, FIRST_RADIO, IN_L, 130, 100, 9, ''),
        (BUTTON, IDC_MATCH_VIVID, RADIO, IN_L, 141, 35, 9, ''),
        (COMBO, IDC_MATCH_OPTION_LIST, LIST, IN_L + 36, 139, IN_R - IN_L - 36, 80, ''),
        (BUTTON, IDC_MATCH_PRINTER, RADIO, IN_L, 152, 100, 9, ''),
        (BUTTON, IDC_MATCH_DARKER, RADIO, IN_L, 161, 100, 9, ''),
        (BUTTON, IDC_MATCH_SETTING, RADIO, IN_L, 172, 35, 9, ''),
        (COMBO, IDC_CCM_SETTING_LIST, LIST | WS_GROUP, IN_L + 36, 170, IN_R - IN_L - 36, 80, ''),
        # Saved settings under the left column; the paper and the summary
        # of the settings the other pages choose under the right one, with
        # room for a fifth line when a long paper name takes two.
        (COMBO, IDC_SAVED_SETTINGS_LIST, LIST, LEFT, 188, LEFT_W, 80, ''),
        (BUTTON, IDC_SAVED_SETTINGS_SAVE, PUSH, LEFT, 204, LEFT_W // 2 - 2, 13, 'Save...'),
        (BUTTON, IDC_SAVED_SETTINGS_DELETE, PUSH, LEFT + LEFT_W // 2 + 2, 204, LEFT_W // 2 - 2, 13, 'Delete'),
        (STATIC, IDC_PAPER_TEXT, SS_LEFT, RIGHT, 188, RIGHT_W, 8, ''),
        (STATIC, IDC_SETTINGS_SUMMARY, SS_LEFT, RIGHT, 197, RIGHT_W, 40, ''),
        # The logo and the buttons along the bottom.
        (BITMAP, IDC_LOGO, 0, LEFT, PAGE_BUTTONS_Y - 5, 24, 20, ''),
        (BUTTON, IDC_TINTCARD_BUTTON, PUSH, 34, PAGE_BUTTONS_Y, 56, 14, ''),
        (BUTTON, IDC_ALL_DEFAULTS, PUSH, 93, PAGE_BUTTONS_Y, 68, 14, ''),
        (BUTTON, IDC_DEFAULTS, PUSH, 164, PAGE_BUTTONS_Y, 40, 14, ''),
        (BUTTON, IDC_HELP_BUTTON, PUSH, 207, PAGE_BUTTONS_Y, 38, 14, ''),
    ]
    return items


print(block(IDD_PAGE_IMAGE, '"Colour" page', dialog(PAGE, PAGE_WIDTH, PAGE_HEIGHT, 'Colour', color_page())))
