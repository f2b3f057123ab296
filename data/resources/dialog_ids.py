# The ids of the dialog library (ZDHKRLOC.DLL, ZDHKRJPN.DLL): the dialog
# templates (IDD_) and the controls of each template (IDC_). The template
# writers of this folder import it; the build writes it into the header
# resources/dialog_ids.h (cmake/ResourceIds.cmake) that the plug-in, the
# tools and the tests include. A line is "NAME = number  # comment".

# The About dialog (template 1800), opened from the Setup page and the device
# options page: the driver's version text and notice line (strings 2100 and
# 2108 of the plug-in's own string table), the model line (string 2001 of the
# string library with the model's name) and the logo.
IDD_ABOUT = 1800
IDC_ABOUT_LOGO = 1810
IDC_ABOUT_MODEL = 1811
IDC_ABOUT_VERSION = 1812
IDC_ABOUT_NOTICE = 1813
IDC_ABOUT_LABEL = 2731

# The advanced options dialog (template 1201), opened from the Job Options
# page: rendering and detail switches, image thinning, toner saving, print
# density and the HbrMode choice of the working DEVMODE.
IDD_ADVANCED_OPTIONS = 1201
# Controls of template 1201.
IDC_ADV_THIN_LABEL = 1210
IDC_ADV_THIN_SLIDER = 1211
IDC_ADV_THIN_VALUE = 2703
IDC_ADV_GROUP = 1220
IDC_ADV_DRIVER_EXPAND = 1221
IDC_ADV_ROP_MULTICOLOR = 1222
IDC_ADV_MATTE = 1223
IDC_ADV_OVERPRINT = 1224
IDC_ADV_ADJUST_LINE = 1225
IDC_ADV_SPOOL_EMF = 1226
IDC_ADV_AP_COLLATE = 1227
IDC_ADV_MAINTENANCE = 1228
IDC_ADV_HBR = 1234
IDC_ADV_GRAPHICS = 1235
IDC_ADV_DENSITY_ON = 1236
IDC_ADV_DENSITY_SLIDER = 1237
IDC_ADV_TONER_SLIDER = 2575
IDC_ADV_HIDDEN_FIRST = 2789
IDC_ADV_DETAIL_VALUE = 2791
IDC_ADV_DETAIL_2 = 2794
IDC_ADV_HIDDEN_2795 = 2795
IDC_ADV_TIFF = 2796

# The Colour page of the document sheet (dialog template 301): monochrome or
# one of four colour modes, the manual colour adjustment (brightness,
# contrast, colour matching with its options and the CcmInfoFile's settings),
# the halftone, the black finish, the monochrome brightness and contrast, the
# dither pattern and screen, overprint, the colour density and colour table
# options, a sample picture recoloured by the adjustment and the button that
# starts the colour tint card tool, all on the sheet's working DEVMODE.
# The sliders and their number fields.
IDC_MONO_BRIGHTNESS_SLIDER = 2610
IDC_MONO_BRIGHTNESS_EDIT = 2609
IDC_MONO_CONTRAST_SLIDER = 2614
IDC_MONO_CONTRAST_EDIT = 2613
IDC_COLOR_BRIGHTNESS_SLIDER = 353
IDC_COLOR_BRIGHTNESS_EDIT = 352
IDC_COLOR_CONTRAST_SLIDER = 358
IDC_COLOR_CONTRAST_EDIT = 357
IDC_COLOR_PREVIEW = 320
IDC_CCM_SETTING_LIST = 347
IDC_MATCH_OPTION_LIST = 346
IDC_TINTCARD_BUTTON = 380

# The custom paper size dialog (templates 1900 and 1901, the latter with the
# paper kind) that the Setup page opens for the custom sizes 256, 263 and
# 264, and the free N-up grid dialog (rows, columns and page order of the
# working DEVMODE), an exported dialog procedure no page opens.
IDD_CUSTOM_SIZE = 1900
IDD_CUSTOM_SIZE_KIND = 1901
IDC_CUSTOM_WIDTH = 1911
IDC_CUSTOM_LENGTH = 1913
IDC_CUSTOM_RANGE = 1920  # four texts: maximum length, minimum length, maximum width, minimum width
IDC_CUSTOM_MM = 1931
IDC_CUSTOM_INCH = 1932
IDC_CUSTOM_KIND_NORMAL = 1941
IDC_CUSTOM_KIND_264 = 1942
IDC_CUSTOM_DEFAULT_SIZE = 1950
# The free N-up grid dialog's template (not one of the sheet's).
IDD_NUP_GRID = 12200
IDC_NUP_GRID_ROWS = 2778
IDC_NUP_GRID_ROWS_SPIN = 2779
IDC_NUP_GRID_COLUMNS = 2781
IDC_NUP_GRID_COLUMNS_SPIN = 2782
IDC_NUP_GRID_PORTRAIT_ORDER = 2785
IDC_NUP_GRID_LANDSCAPE_ORDER = 2787

# The device options page (template 400, the only page of the device sheet):
# the printer's installed options (option trays, high-capacity feeder, hard
# disk with job spooling, finisher; the duplex unit and the tray count are
# kept on hidden controls), the options the printer reports through the
# network option library (list 431, read button 432), the saved-settings
# list, and the spool check dialog (template 1700) with the document kind,
# the resource warning setting and this computer's free disk and memory.
IDD_SPOOL_CHECK = 1700
# Controls of the page.
IDC_DEVICE_MODEL_PICTURE = 60
IDC_DEVICE_TRAY_LABEL = 410
IDC_DEVICE_TRAY_TEXT = 411
IDC_DEVICE_TRAY_COUNT = 412
IDC_DEVICE_TRAY_SPIN = 413
IDC_DEVICE_DUPLEX = 414
IDC_DEVICE_HARD_DISK = 415
IDC_DEVICE_JOB_SPOOL = 416
IDC_DEVICE_FINISHER = 417
IDC_DEVICE_PRINTER_PICTURE = 420
IDC_DEVICE_OPTION_LABEL = 430
IDC_DEVICE_OPTION_LIST = 431
IDC_DEVICE_READ_OPTIONS = 432
IDC_DEVICE_SPOOL_CHECK = 440
IDC_DEVICE_FONT_SUBSTITUTION = 441
IDC_DEVICE_ABOUT = 442
IDC_DEVICE_OPTION_TRAY = 2749
IDC_DEVICE_FEEDER = 2750
# Controls of the spool check dialog.
IDC_SPOOL_FREE_DISK = 1712
IDC_SPOOL_FREE_PHYSICAL = 1715
IDC_SPOOL_FREE_PAGE_FILE = 1718
IDC_SPOOL_GENERAL = 1721
IDC_SPOOL_DTP = 1722
IDC_SPOOL_WARNING = 1723
IDC_SPOOL_MESSAGE = 1731

# Helpers of every page and dialog of the plug-in: control labels from the
# string library, the dialog font, combo boxes filled from string ids, the
# keystroke filters of number and text fields, the Apply notification, small
# text scanners, the sheet's printer name, the "NewLogo" capability, the
# manual two-sided warning (dialog 2300), help suppression and the icon
# table.
IDD_MANUAL_DUPLEX_WARNING = 2300
IDC_MANUAL_DUPLEX_MESSAGE = 2310
IDC_MANUAL_DUPLEX_DONT_SHOW = 2311
IDC_HELP_BUTTON = 50

# The font substitution dialog (template 1600) of models with resident device
# fonts: the TrueType download mode (dmTTOption), whether TrueType fonts are
# replaced by device fonts at all (FontSubstAllowed), and the table of which
# device font replaces which TrueType face.
IDD_FONT_SUBSTITUTION = 1600
# Controls of template 1600.
IDC_FONT_MODE_GROUP = 1610
IDC_FONT_OUTLINE = 1611
IDC_FONT_BITMAP = 1612
IDC_FONT_SUBSTITUTE = 1613
IDC_FONT_MODE_PICTURE = 1614
IDC_FONT_TABLE_GROUP = 1620
IDC_FONT_FACE_LABEL = 1621
IDC_FONT_FACE_LIST = 1622
IDC_FONT_DEVICE_LABEL = 1623
IDC_FONT_DEVICE_LIST = 1624
IDC_FONT_BITMAP_ALT = 2739
IDC_FONT_SAME_NAMES = 2740

# The job details dialog of proof and secure jobs: the job name and the
# four-digit PIN the printer keeps the job under, whether the name is asked
# again when printing, and whether a secure job stays on the printer after it
# printed.
IDD_JOB_DETAILS_PAGE = 1100  # opened from the Job Options page
IDD_JOB_DETAILS_PRINT = 1101  # opened at print time
# Controls of the templates (1101 has neither check box; its PIN is only
# shown).
IDC_JOB_DETAILS_NAME_GROUP = 1110
IDC_JOB_DETAILS_NAME_LABEL = 1111
IDC_JOB_DETAILS_NAME = 1112
IDC_JOB_DETAILS_ASK = 1113
IDC_JOB_DETAILS_PIN_GROUP = 1120
IDC_JOB_DETAILS_PIN = 1121
IDC_JOB_DETAILS_PIN_LABEL = 1122
IDC_JOB_DETAILS_KEEP = 2808

# The layout options dialog (template 700) opened from the Setup page's
# button 122, and the custom poster grid dialog (template 800) opened from
# its button 762.
IDD_LAYOUT_OPTIONS = 700
IDD_POSTER_GRID = 800
IDC_LAYOUT_DEFAULT = 21
IDC_LAYOUT_PAGES_LIST = 721
IDC_LAYOUT_BORDER_LIST = 723
IDC_LAYOUT_PORTRAIT_ORDER = 727
IDC_LAYOUT_LANDSCAPE_ORDER = 728
IDC_LAYOUT_BINDING_LIST = 730
IDC_LAYOUT_MARGIN_EDIT = 750
IDC_LAYOUT_MARGIN_SPIN = 751
IDC_LAYOUT_MARGIN_UNIT = 752
IDC_BOOKLET_SIGNATURE_LIST = 742
IDC_BOOKLET_TWO_UP = 744
IDC_BOOKLET_RIGHT_TO_LEFT = 745
IDC_BOOKLET_BINDING = 746
IDC_POSTER_SIZE_LIST = 761
IDC_POSTER_GRID_BUTTON = 762
IDC_POSTER_MARKS = 763
IDC_POSTER_MARK_COLOR = 764
IDC_POSTER_OVERLAP = 765
IDC_POSTER_OVERLAP_EDIT = 766
IDC_POSTER_OVERLAP_SPIN = 767
IDC_POSTER_OVERLAP_UNIT = 768
IDC_LAYOUT_EXTRA_OPTION = 2682
IDC_POSTER_AUTO_DIRECTION = 811
IDC_POSTER_PORTRAIT = 812
IDC_POSTER_LANDSCAPE = 813
IDC_POSTER_COLUMNS = 822
IDC_POSTER_ROWS = 824

# The layout preview (VEKLAYOUTPREVIEW_CTL): how the pages of a job land on
# the output sheet.
# The dialog items the feed writes.
IDC_LAYOUT_PREVIEW = 30
IDC_PAPER_TEXT = 31
IDC_SETTINGS_SUMMARY = 32
IDC_POSTER_DIRECTION_PORTRAIT = 812
IDC_POSTER_DIRECTION_LANDSCAPE = 813

# The option-conflict check: a proposed change of a paper, source, media,
# two-sided, output, layout, feed, finishing or colour setting against the
# model's feature masks and fixed rules, each conflict a bit of the
# ConflictMask; with any, the conflict dialog (template 2200) lists the
# settings that must change and applies them on OK.
IDD_OPTION_CONFLICT = 2200

# The overlay dialogs of the document sheet: the overlay dialog (template
# 1300, opened from the Job Options page) chooses up to four of the defined
# overlays for the job (OverlaySlots) and sets the overlay mode (check box
# 1310); the define dialog (template 1400) adds, changes and deletes the
# defined overlays and writes them to the driver settings INI at its OK; the
# test print sends a one-page job of one overlay to the printer.
IDD_OVERLAY = 1300
IDD_OVERLAY_DEFINE = 1400
# The overlay dialog's controls.
IDC_OVERLAY_MODE = 1310
IDC_OVERLAY_CHOSEN_LABEL = 1311
IDC_OVERLAY_CHOSEN_LIST = 1312
IDC_OVERLAY_ADD = 1313
IDC_OVERLAY_REMOVE = 1314
IDC_OVERLAY_DEFINED_LABEL = 1320
IDC_OVERLAY_DEFINED_LIST = 1321
IDC_OVERLAY_DEFINE_NEW = 1322
IDC_OVERLAY_TEST_PRINT = 1323
IDC_OVERLAY_DEFAULT = 20
IDC_OVERLAY_ALL_DEFAULTS = 21
# The define dialog's controls.
IDC_DEFINE_LIST_LABEL = 1410
IDC_DEFINE_LIST = 1411
IDC_DEFINE_ADD = 1412
IDC_DEFINE_DELETE = 1413
IDC_DEFINE_CHANGE = 1414
IDC_DEFINE_NAME_LABEL = 1420
IDC_DEFINE_NAME = 1421
IDC_DEFINE_FORMS_LABEL = 1422
IDC_DEFINE_FORMS = 1423
IDC_DEFINE_PAGES_LABEL = 1424
IDC_DEFINE_PAGES = 1425
IDC_DEFINE_PAGE_LIST_LABEL = 1426
IDC_DEFINE_PAGE_LIST = 1427
IDC_DEFINE_PAGE_LIST_HINT = 1428

# The paper feed options dialog (template 600 of the dialog library), opened
# from the Setup page's button 117: the fit-to-page output paper, the first
# page from another source and media, and the feed switches of the working
# DEVMODE.
IDD_PAPER_FEED_OPTIONS = 600
IDC_FEED_FIT_TO_PAGE = 611
IDC_FEED_OUTPUT_PAPER = 613
IDC_FEED_FIRST_PAGE = 621
IDC_FEED_FIRST_SOURCE = 623
IDC_FEED_FIRST_MEDIA = 625
IDC_FEED_AUTO_TRAY = 631
IDC_FEED_SIZE_CHECK = 632
IDC_FEED_LONG_EDGE = 642
IDC_FEED_INTRAY_SIZE = 643
IDC_FEED_MP_MANUAL_LABEL = 640
IDC_FEED_MP_MANUAL = 641
IDC_FEED_USER_PAPERS = 650
IDC_FEED_DEFAULT = 20

# Named saved settings of the document property sheet, kept per user and per
# model: the saved-settings list (control 141 of the Setup page) with its two
# built-in entries (0 the model's defaults, 1 the user's current settings)
# and the user's saved sets, and the Save (142) and Delete (143) buttons with
# the name dialog (template 2100).
# Controls of the Setup page and of the name dialog.
IDC_SAVED_SETTINGS_LIST = 141
IDC_SAVED_SETTINGS_SAVE = 142
IDC_SAVED_SETTINGS_DELETE = 143
IDD_SAVE_SETTINGS_NAME = 2100
IDC_SAVE_NAME_LABEL = 2110
IDC_SAVE_NAME_EDIT = 2111
IDC_SAVE_NAME_PAPER = 2112

# The property sheets of the user-interface plug-in:
# DrvDocumentPropertySheets (per-job settings, also DocumentProperties
# without a sheet) and DrvDevicePropertySheets (the printer's installed
# options), and the SheetContext that every page, dialog and control helper
# works on.
# String, template and icon ids of the sheets.
IDD_PAGE_SETUP = 100
IDD_PAGE_JOB_OPTIONS = 200
IDD_PAGE_IMAGE = 301
IDD_PAGE_DEVICE = 400

# The Support page of the document property sheet, for models whose
# capability section names both a support web address ("AskVekURL") and a
# support resource library ("AskVekRES").
IDD_SUPPORT_PAGE = 800
IDC_SUPPORT_PICTURE = 1001
IDC_SUPPORT_BUTTON = 1002
IDC_SUPPORT_LOGO = 1101

# The user paper dialog (template 2000 of the dialog library): the user adds,
# changes and removes named paper sizes of the UserPaperTable.
IDD_USER_PAPERS = 2000
IDC_USER_PAPER_LIST = 2010
IDC_USER_PAPER_NAME = 2012
IDC_USER_PAPER_WIDTH = 2014
IDC_USER_PAPER_LENGTH = 2016
IDC_USER_PAPER_RANGE = 2020  # four texts: maximum length, minimum length, maximum width, minimum width
IDC_USER_PAPER_MM = 2031
IDC_USER_PAPER_INCH = 2032
IDC_USER_PAPER_KIND_GROUP = 2040
IDC_USER_PAPER_KIND_NORMAL = 2041
IDC_USER_PAPER_KIND_264 = 2042
IDC_USER_PAPER_ADD = 2050
IDC_USER_PAPER_MODIFY = 2051
IDC_USER_PAPER_DELETE = 2052

# The watermark list dialog (template 901, WatermarkDlg), opened from the Job
# Options page, and the watermark edit dialog (template 1000,
# WatermarkEditDlgProc) it opens for a new or the chosen watermark.
IDD_WATERMARK = 901
IDD_WATERMARK_EDIT = 1000
# List dialog.
IDC_WM_LIST = 911
IDC_WM_PREVIEW = 912
IDC_WM_NEW = 913
IDC_WM_DELETE = 914
IDC_WM_EDIT = 915
IDC_WM_OPTION = 916
IDC_WM_STORE_EDIT = 2715
# Edit dialog.
IDC_WM_TEXT = 1011
IDC_WM_SIZE = 1013
IDC_WM_SIZE_SLIDER = 1014
IDC_WM_SIZE_SPIN = 2717
IDC_WM_ANGLE = 1016
IDC_WM_ANGLE_SLIDER = 1017
IDC_WM_ANGLE_SPIN = 2718
IDC_WM_FONT = 1018
IDC_WM_COLOR = 1019
IDC_WM_OUTLINE_GROUP = 1020
IDC_WM_OUTLINE_NONE = 1021
IDC_WM_PLACEMENT = 1031
IDC_WM_XOFFSET = 1034
IDC_WM_XOFFSET_SPIN = 1035
IDC_WM_XOFFSET_SLIDER = 2721
IDC_WM_YOFFSET = 1037
IDC_WM_YOFFSET_SPIN = 1038
IDC_WM_YOFFSET_SLIDER = 2722
IDC_WM_NO_OFFSET = 2719
IDC_WM_WITH_OFFSET = 2720
IDC_WM_INFO_GROUP = 1040
IDC_WM_INFO_FIRST = 1041

# Controls several templates share, at the same id with the same role.
IDC_DEFAULTS = 20  # the page's or dialog's Default button
IDC_ALL_DEFAULTS = 21  # all defaults (on the Setup page a button without a handler)
IDC_FIRST_PAGE_SOURCE_TEXT = 33
IDC_LOGO = 60  # the model's logo picture
IDC_LAYOUT_MODE_LABEL = 120
IDC_LAYOUT_MODE_LIST = 121
IDC_LAYOUT_OPTIONS_BUTTON = 122  # opens the layout options dialog (700)
IDC_TWO_SIDED_LABEL = 130
IDC_TWO_SIDED_LIST = 131
IDC_TWO_SIDED_PICTURE = 132
IDC_TWO_SIDED_HELP = 133
IDC_SAVED_SETTINGS_GROUP = 140
IDC_SAVED_SETTINGS_LABEL = 144

# The Setup page (template 100): paper, source and media.
IDC_SETUP_PAPER_GROUP = 110
IDC_SETUP_PAPER_SIZE_LABEL = 111
IDC_SETUP_PAPER_SIZE_LIST = 112
IDC_SETUP_SOURCE_LABEL = 113
IDC_SETUP_SOURCE_LIST = 114
IDC_SETUP_MEDIA_LABEL = 115
IDC_SETUP_MEDIA_LIST = 116
IDC_SETUP_PAPER_FEED_BUTTON = 117  # opens the paper feed options dialog (600)
IDC_SETUP_SOURCE_PICTURE = 150
IDC_SETUP_OUTPUT_PAPER_LABEL = 612
IDC_SETUP_OUTPUT_PAPER_LIST = 613  # when the template has it
IDC_SETUP_FINISHING_LIST = 245  # when the template has it
IDC_SETUP_BINDING_LIST = 730  # when the template has it
IDC_SETUP_ABOUT_BUTTON = 442

# The Job Options page (template 200).
IDC_JOB_QUALITY_GROUP = 210
IDC_JOB_QUALITY_PICTURE = 211
IDC_JOB_QUALITY_OF3_1 = 212  # the quality radios of a 3-level model
IDC_JOB_QUALITY_OF3_2 = 213
IDC_JOB_QUALITY_OF3_3 = 214
IDC_JOB_QUALITY_OF4_1 = 215  # the quality radios of a 4-level model
IDC_JOB_QUALITY_OF4_2 = 216
IDC_JOB_QUALITY_OF4_3 = 217
IDC_JOB_QUALITY_OF4_4 = 218
IDC_JOB_QUALITY_OF2_1 = 236  # the quality radios of a 2-level model
IDC_JOB_QUALITY_OF2_2 = 237
IDC_JOB_TONER_SAVING_CHECK = 219
IDC_JOB_TONER_SAVING_GROUP = 2570
IDC_JOB_TONER_SAVING_OFF = 2571  # the toner saving radios, TonerSave 0, 1, 2 in order
IDC_JOB_TONER_SAVING_ON = 2572
IDC_JOB_TONER_SAVING_MAXIMUM = 2573
IDC_JOB_TYPE_GROUP = 220
IDC_JOB_TYPE_NORMAL = 221
IDC_JOB_TYPE_PROOF = 222
IDC_JOB_TYPE_SECURE = 223
IDC_JOB_TYPE_SECURE_KEPT = 224  # secure, kept after printing
IDC_JOB_DETAILS_BUTTON = 225  # opens the job details dialog (1100)
IDC_JOB_COPIES_LABEL = 226
IDC_JOB_COPIES_EDIT = 227
IDC_JOB_COPIES_SPIN = 228
IDC_JOB_COLLATE = 229
IDC_JOB_ORIENTATION_GROUP = 230
IDC_JOB_PORTRAIT = 231
IDC_JOB_LANDSCAPE = 232
IDC_JOB_LANDSCAPE_DIRECTION = 233
IDC_JOB_PORTRAIT_DIRECTION = 234
IDC_JOB_ORIENTATION_PICTURE = 235
IDC_JOB_OUTPUT_LABEL = 240
IDC_JOB_OUTPUT_BIN_LABEL = 241
IDC_JOB_OUTPUT_BIN_LIST = 242
IDC_JOB_FINISHING_LABEL = 243
IDC_JOB_FINISHING_LIST = 245  # staple and punch
IDC_JOB_SCALE_GROUP = 250
IDC_JOB_SCALE_LABEL = 251
IDC_JOB_SCALE_EDIT = 252
IDC_JOB_SCALE_SPIN = 253
IDC_JOB_SCALE_ACTUAL_SIZE = 254  # checked: no scaling
IDC_JOB_WATERMARK_BUTTON = 260
IDC_JOB_OVERLAY_BUTTON = 261
IDC_JOB_ADVANCED_BUTTON = 262
IDC_JOB_INFO_WATERMARK_BUTTON = 264
IDC_JOB_SKIP_BLANK_PAGES = 265
IDC_JOB_SUPER_COLOR = 382
IDC_JOB_FONT_SUBSTITUTION_BUTTON = 441
IDC_JOB_PRINT_MODE_GROUP = 2688
IDC_JOB_PRINT_MODE_STANDARD = 2689
IDC_JOB_PRINT_MODE_HIGH_SPEED = 2690

# The Colour page (template 301).
IDC_COLOR_MODE_GROUP = 310
IDC_COLOR_MODE_AUTOMATIC = 311  # ColorSpecialMode 3
IDC_COLOR_MODE_MANUAL = 312  # ColorSpecialMode 0
IDC_COLOR_MODE_MONOCHROME = 313  # ColorOn 0
IDC_COLOR_MODE_PHOTO = 314  # ColorSpecialMode 1
IDC_COLOR_MODE_PRESENTATION = 315  # ColorSpecialMode 2
IDC_COLOR_TABLE_OPTION = 316
IDC_COLOR_DENSITY_OPTION = 327  # deeper colours
IDC_COLOR_OVERPRINT = 1224
IDC_HALFTONE_GROUP = 330
IDC_HALFTONE_STANDARD = 331  # HalftoneMode 0, 1, 2 in order
IDC_HALFTONE_SMOOTH = 332
IDC_HALFTONE_FINE = 333
IDC_MATCH_GROUP = 340
IDC_MATCH_STANDARD = 341  # ColorMatchMode 0
IDC_MATCH_VIVID = 342  # ColorMatchMode 1
IDC_MATCH_PRINTER = 343
IDC_MATCH_DARKER = 344  # ColorMatchMode 2
IDC_MATCH_SETTING = 345  # ColorMatchMode 3
IDC_COLOR_ADJUST_GROUP = 350
IDC_COLOR_BRIGHTNESS_LABEL = 351
IDC_BRIGHTNESS_LEFT_PICTURE = 354  # at both brightness sliders' ends
IDC_BRIGHTNESS_RIGHT_PICTURE = 355
IDC_COLOR_CONTRAST_LABEL = 356
IDC_MONO_CONTRAST_LEFT_PICTURE = 359
IDC_MONO_CONTRAST_RIGHT_PICTURE = 360
IDC_COLOR_CONTRAST_LEFT_PICTURE = 361
IDC_COLOR_CONTRAST_RIGHT_PICTURE = 362
IDC_COLOR_ADJUST_2615 = 2615  # of the manual colour group, never labelled
IDC_COLOR_BRIGHTNESS_LEFT_PICTURE = 2616  # never shown: the brightness pictures stand there
IDC_COLOR_BRIGHTNESS_RIGHT_PICTURE = 2617
IDC_COLOR_ADJUST_2618 = 2618  # of the manual colour group, never labelled
IDC_BLACK_FINISH_GROUP = 370
IDC_BLACK_FINISH_NORMAL = 371  # models with MKK: RenderFlags 1, 2, 4
IDC_BLACK_FINISH_DEEP = 372
IDC_BLACK_FINISH_PURE = 373
IDC_BLACK_FINISH_PICTURE = 374
IDC_BLACK_FINISH_ON = 2698  # models without MKK: BlackFinishMode set
IDC_BLACK_FINISH_OFF = 2699
IDC_DITHER_GROUP = 2593
IDC_DITHER_PATTERN_1 = 2594
IDC_DITHER_PATTERN_3 = 2595
IDC_SCREEN_GROUP = 2597
IDC_SCREEN_FINE = 2598  # high byte 0xFE
IDC_SCREEN_COARSE = 2599  # high byte 0xFF
IDC_SCREEN_PHOTO = 2600  # high byte 0xFD
IDC_SMOOTH_GRAPHICS = 2629  # GraphicsFlags bit 1
IDC_MONO_ADJUST_GROUP = 2606
IDC_MONO_BRIGHTNESS_LABEL = 2607
IDC_MONO_ADJUST_2608 = 2608  # of the monochrome group, never labelled
IDC_MONO_CONTRAST_LABEL = 2611
IDC_MONO_ADJUST_2612 = 2612  # of the monochrome group, never labelled
IDC_MONO_ADJUST_2621 = 2621  # of the monochrome group, never labelled
IDC_MONO_DITHER_PATTERN_1 = 2624  # the monochrome group's copies of the dither radios, never seen
IDC_MONO_DITHER_PATTERN_3 = 2625
IDC_MONO_SCREEN_PHOTO = 2626
IDC_MONO_SCREEN_FINE = 2627
IDC_MONO_SCREEN_COARSE = 2628

# The device options page (template 400): its job spool list.
IDC_DEVICE_JOB_DETAILS = 225
IDC_DEVICE_JOB_SPOOL_LABEL = 2556
IDC_DEVICE_JOB_SPOOL_LIST = 2557

# The layout options dialog (template 700): the frames, the margin group
# and the labels of the page order and booklet controls.
IDC_LAYOUT_NUP_FRAME = 120  # pages per sheet and booklet
IDC_LAYOUT_POSTER_FRAME = 2742
IDC_LAYOUT_PAGES_FRAME = 2743
IDC_LAYOUT_PAGES_LABEL = 720
IDC_LAYOUT_BORDER_LABEL = 722
IDC_LAYOUT_ORDER_LABEL = 724
IDC_LAYOUT_PORTRAIT_ORDER_LABEL = 725
IDC_LAYOUT_LANDSCAPE_ORDER_LABEL = 726
IDC_LAYOUT_BINDING_LABEL = 729
IDC_LAYOUT_MARGIN_GROUP = 250
IDC_LAYOUT_MARGIN_LABEL = 251
IDC_LAYOUT_MARGIN_252 = 252
IDC_LAYOUT_MARGIN_253 = 253
IDC_BOOKLET_FRAME = 740
IDC_BOOKLET_SIGNATURE_LABEL = 741
IDC_BOOKLET_SIGNATURE_UNIT = 743
IDC_BOOKLET_LABEL = 2744
IDC_BOOKLET_LABEL_2 = 2745
IDC_BOOKLET_OPTION_1 = 2746  # BookletOptions 0x1
IDC_BOOKLET_OPTION_10 = 2747  # BookletOptions 0x10
IDC_POSTER_FRAME = 760

# The advanced options dialog (template 1201): the print density slider's
# end labels.
IDC_ADV_DENSITY_LIGHT = 1238
IDC_ADV_DENSITY_DARK = 1239

# The paper feed options dialog (template 600).
IDC_FEED_FIRST_SOURCE_LABEL = 622
IDC_FEED_FIRST_MEDIA_LABEL = 624
IDC_PAPER_KIND_TEXT = 2525  # the kind of the user paper chosen

# The watermark dialogs (templates 901 and 1000): the outline radios.
IDC_WM_OUTLINE_TRIM_1 = 1022
IDC_WM_OUTLINE_TRIM_2 = 1023
IDC_WM_OUTLINE_TRIM_3 = 1024
IDC_WM_SIZE_LABEL = 1012
IDC_WM_ANGLE_LABEL = 1015
IDC_WM_XOFFSET_LABEL = 1033
IDC_WM_YOFFSET_LABEL = 1036
IDC_WM_INFO_2 = 1042
IDC_WM_INFO_3 = 1043
IDC_WM_INFO_4 = 1044

# The option conflict dialog (template 2200).
IDC_CONFLICT_PICTURE = 2210
IDC_CONFLICT_HEADER = 2211
IDC_CONFLICT_LIST = 2212

# The labels and groups of the dialogs that the plug-in never addresses,
# named for the template writers.
IDC_SPOOL_FREE_DISK_LABEL = 1711
IDC_SPOOL_FREE_DISK_UNIT = 1713
IDC_SPOOL_FREE_PHYSICAL_LABEL = 1714
IDC_SPOOL_FREE_PHYSICAL_UNIT = 1716
IDC_SPOOL_FREE_PAGE_FILE_LABEL = 1717
IDC_SPOOL_FREE_PAGE_FILE_UNIT = 1719
IDC_POSTER_DIRECTION_GROUP = 810
IDC_POSTER_GRID_GROUP = 820
IDC_POSTER_COLUMNS_LABEL = 821
IDC_POSTER_ROWS_LABEL = 823
IDC_ADV_THIN_LESS = 1213
IDC_ADV_THIN_MORE = 1212
IDC_ADV_DETAIL_LABEL = 2790
IDC_ADV_DETAIL_2792 = 2792
IDC_ADV_DETAIL_2793 = 2793
IDC_FEED_FIT_TO_PAGE_GROUP = 610
IDC_FEED_FIRST_PAGE_GROUP = 620
IDC_FEED_GROUP = 630
IDC_USER_PAPER_LIST_LABEL = 2011
IDC_USER_PAPER_NAME_LABEL = 2013
IDC_USER_PAPER_WIDTH_LABEL = 2015
IDC_USER_PAPER_UNIT_GROUP = 2030
IDC_CUSTOM_WIDTH_LABEL = 1910
IDC_CUSTOM_LENGTH_LABEL = 1912
IDC_CUSTOM_UNIT_GROUP = 1930
IDC_CUSTOM_KIND_GROUP = 1940
IDC_WM_GROUP = 910
IDC_WM_LIST_LABEL = 1010
IDC_WM_TEXT_LABEL = 2716
IDC_WM_PLACEMENT_LABEL = 1030

# The output controls the Job Options page and the layout options dialog
# share, and the labels of the dialogs' label tables.
IDC_OUTPUT_LABEL = 240
IDC_OUTPUT_BIN_LABEL = 241
IDC_OUTPUT_BIN_LIST = 242
IDC_FINISHING_LABEL = 243
IDC_FINISHING_LIST = 245
IDC_LAYOUT_TITLE_LABEL = 710
IDC_BOOKLET_LABEL_3 = 2748
IDC_FEED_OUTPUT_PAPER_LABEL = 612
IDC_USER_PAPER_RANGE_LABEL = 2741
IDC_WM_OFFSET_LABEL = 1032
IDC_WM_OUTLINE_LABEL = 2728
