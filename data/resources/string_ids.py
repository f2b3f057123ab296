# The ids of the string library (ZDHKSLOC.DLL): the texts the plug-in loads
# (IDS_). The build writes it into the header resources/string_ids.h
# (cmake/ResourceIds.cmake) that the plug-in, the tools and the tests
# include. A line is "NAME = number  # comment".

# The About dialog (template 1800), opened from the Setup page and the device
# options page: the driver's version text and notice line (strings 2100 and
# 2108 of the plug-in's own string table), the model line (string 2001 of the
# string library with the model's name) and the logo.
IDS_ABOUT_TITLE = 2007
IDS_ABOUT_MODEL_LINE = 2001
IDS_ABOUT_VERSION = 2100
IDS_ABOUT_NOTICE = 2108

# The advanced options dialog (template 1201), opened from the Job Options
# page: rendering and detail switches, image thinning, toner saving, print
# density and the HbrMode choice of the working DEVMODE.
IDS_ADVANCED_TITLE = 2005

# The Colour page of the document sheet (dialog template 301): monochrome or
# one of four colour modes, the manual colour adjustment (brightness,
# contrast, colour matching with its options and the CcmInfoFile's settings),
# the halftone, the black finish, the monochrome brightness and contrast, the
# dither pattern and screen, overprint, the colour density and colour table
# options, a sample picture recoloured by the adjustment and the button that
# starts the colour tint card tool, all on the sheet's working DEVMODE.
# The sliders and their number fields.
IDS_TINTCARD_MISSING = 8910

# The device options page (template 400, the only page of the device sheet):
# the printer's installed options (option trays, high-capacity feeder, hard
# disk with job spooling, finisher; the duplex unit and the tray count are
# kept on hidden controls), the options the printer reports through the
# network option library (list 431, read button 432), the saved-settings
# list, and the spool check dialog (template 1700) with the document kind,
# the resource warning setting and this computer's free disk and memory.
IDS_SPOOL_CHECK_TITLE = 2012
IDS_OPTION_LIST_ITEM = 10004
IDS_OPTION_LIST_VALUE = 10005
IDS_SPOOL_CHECK_FINE = 10200
IDS_SPOOL_CHECK_DISK = 10201
IDS_SPOOL_CHECK_MEMORY = 10202
IDS_SPOOL_CHECK_ADVICE = 10204

# Helpers of every page and dialog of the plug-in: control labels from the
# string library, the dialog font, combo boxes filled from string ids, the
# keystroke filters of number and text fields, the Apply notification, small
# text scanners, the sheet's printer name, the "NewLogo" capability, the
# manual two-sided warning (dialog 2300), help suppression and the icon
# table.
IDS_MANUAL_DUPLEX_MESSAGE = 11701

# The user-interface plug-in's document events (DrvDocumentEvent): a job
# record per printer DC with the job's DEVMODE and progress, the list of
# saved job DEVMODEs, the marks on document names, the print-time job name
# question, the PC environment check, the refusal of RAW jobs while the
# job-information watermark is on, the first-page set-up and the job owner's
# cancel.
# Message texts of the print path (StringLibrary).
IDS_PRINT_CAPTION = 3801
IDS_ENV_DISK_LOW = 10201
IDS_ENV_MEMORY_LOW = 10202
IDS_ENV_ADVICE = 10204
IDS_SENSOR_QUESTION_FIRST = 11400
IDS_RAW_WATERMARK = 11702

# The font substitution dialog (template 1600) of models with resident device
# fonts: the TrueType download mode (dmTTOption), whether TrueType fonts are
# replaced by device fonts at all (FontSubstAllowed), and the table of which
# device font replaces which TrueType face.
IDS_FONT_DIALOG_TITLE = 2008
IDS_FONT_SECTION_JAPAN = 2041
IDS_FONT_SECTION_HEISEI = 2042
IDS_FONT_SECTION_OTHER = 2043
IDS_FONT_NO_SUBSTITUTION = 3600
IDS_FONT_CHARSET_WARNING = 3700
IDS_FONT_PITCH_WARNING = 3701
IDS_FONT_WARNING_CAPTION = 3801

# The job details dialog of proof and secure jobs: the job name and the
# four-digit PIN the printer keeps the job under, whether the name is asked
# again when printing, and whether a secure job stays on the printer after it
# printed.
# Strings of the StringLibrary.
IDS_JOB_DETAILS_TITLE = 7900
IDS_JOB_NAME_MISSING = 7600
IDS_JOB_PIN_SHORT = 7601
IDS_JOB_DETAILS_CAPTION = 3801

# The Job Options page of the document sheet (dialog template 200): print
# quality, toner saving, the job type (normal, proof, secure) with its job
# details, copies and collate, orientation and the turning of portrait and
# landscape pages, scaling, output bin, staple and punch, print mode,
# blank-page skipping and the exclusive colour option, all on the sheet's
# working DEVMODE.
IDS_FIELD_COPIES = 4120
IDS_FIELD_SCALE = 3904
IDS_NUMBER_RANGE = 3804
IDS_NUMBER_CAPTION = 3801
# The units the copies and scale fields count in.
IDS_UNIT_COPIES = 3805
IDS_UNIT_PERCENT = 3806

# The layout options dialog (template 700) opened from the Setup page's
# button 122, and the custom poster grid dialog (template 800) opened from
# its button 762.
IDS_MARGIN_FIELD = 4302
IDS_OVERLAP_FIELD = 4316

# The overlay dialogs of the document sheet: the overlay dialog (template
# 1300, opened from the Job Options page) chooses up to four of the defined
# overlays for the job (OverlaySlots) and sets the overlay mode (check box
# 1310); the define dialog (template 1400) adds, changes and deletes the
# defined overlays and writes them to the driver settings INI at its OK; the
# test print sends a one-page job of one overlay to the printer.
# Strings of the StringLibrary.
IDS_OVERLAY_TITLE = 2010
IDS_OVERLAY_PAGES_FIRST = 8400  # 8400-8404: the page options
IDS_OVERLAY_NAME_COLUMN = 8507
IDS_OVERLAY_PAGES_COLUMN = 8508
IDS_DEFINE_TITLE = 8609
IDS_OVERLAY_CAPTION = 3801
IDS_OVERLAY_NAME_CAPTION = 8700
IDS_OVERLAY_NAME_EMPTY = 8701
IDS_OVERLAY_NAME_BANG = 8702
IDS_OVERLAY_FORMS_CAPTION = 8703
IDS_OVERLAY_FORMS_EMPTY = 8704
IDS_OVERLAY_FORMS_BAD_CHAR = 8705
IDS_OVERLAY_FORMS_TOO_LARGE = 8706
IDS_OVERLAY_FORMS_TOO_MANY = 8707
IDS_OVERLAY_FORMS_NONE = 8708
IDS_OVERLAY_PAGES_CAPTION = 8709
IDS_OVERLAY_PAGES_BAD = 8710
IDS_OVERLAY_PAGES_TOO_LARGE = 8711
IDS_OVERLAY_PAGES_EMPTY = 8712
IDS_OVERLAY_TOO_MANY_CHOSEN = 8713
IDS_OVERLAY_TOO_MANY_DEFINED = 8714
IDS_OVERLAY_DELETE_CHOSEN = 8715
IDS_OVERLAY_TEST_CHOOSE_ONE = 8716
IDS_OVERLAY_TEST_SENT = 8903
IDS_OVERLAY_TEST_CAPTION = 8904
IDS_DEFINE_STORE_CHANGE = 4313

# The defined overlays of the machine: the [Defined Overlay] section of the
# driver settings INI read into the sheet's OverlayList and written back from
# it, and the list operations the overlay dialogs use.
IDS_OVERLAY_SECTION = 2044  # "Defined Overlay", a string of the plug-in itself

# Named saved settings of the document property sheet, kept per user and per
# model: the saved-settings list (control 141 of the Setup page) with its two
# built-in entries (0 the model's defaults, 1 the user's current settings)
# and the user's saved sets, and the Save (142) and Delete (143) buttons with
# the name dialog (template 2100).
# Strings of the StringLibrary.
IDS_SAVED_DEFAULTS_ENTRY = 9604
IDS_SAVED_CURRENT_ENTRY = 9606
IDS_SAVE_NAME_PAPER = 9600
IDS_SAVE_NAME_LABEL = 9605
IDS_SAVE_NAME_OK = 2210
IDS_SAVE_NAME_CANCEL = 2211
IDS_SAVED_LIST_FULL = 10301
IDS_SAVE_NAME_EXISTS = 10302
IDS_SAVE_NAME_TOO_LONG = 10300
IDS_SAVE_NAME_EMPTY = 10303
IDS_SAVE_NAME_TITLE = 10304
IDS_SAVED_DELETE_QUESTION = 4119
IDS_SAVED_DELETE_CAPTION = 3801

# The property sheets of the user-interface plug-in:
# DrvDocumentPropertySheets (per-job settings, also DocumentProperties
# without a sheet) and DrvDevicePropertySheets (the printer's installed
# options), and the SheetContext that every page, dialog and control helper
# works on.
# String, template and icon ids of the sheets.
IDS_PAGE_SETUP = 2014
IDS_PAGE_JOB_OPTIONS = 2015
IDS_PAGE_IMAGE = 2004
IDS_PAGE_DEVICE = 2013

# The watermark list dialog (template 901, WatermarkDlg), opened from the Job
# Options page, and the watermark edit dialog (template 1000,
# WatermarkEditDlgProc) it opens for a new or the chosen watermark.
IDS_WM_LIST_TITLE = 2006
IDS_WM_EDIT_TITLE = 10400
IDS_WM_PLACEMENTS = 10100
IDS_WM_DELETE_QUESTION = 3802
IDS_WM_LIST_FULL = 3905
IDS_WM_STORE_QUESTION = 4313
IDS_WM_CAPTION = 3801

# The sheet's watermark list and its store: the [Watermark] section of the
# driver settings INI (one key per watermark, "W" and seven digits, with 16
# comma-separated fields), the plain entry at position 0 and the built-in
# information watermark, the copy of the chosen watermark into the private
# DEVMODE, and the [Custom Colors] section of the watermark colour chooser.
IDS_WM_NONE = 1702
IDS_WM_JOBINFO = 1706
IDS_CUSTOM_COLORS_SECTION = 2045

# The binding edges' names: "None", then the left, top, right and bottom
# edge, in that order from this id.
IDS_BINDING_EDGES = 5100
