// The list view control (SysListView32) in its report view, as far as the
// plug-in's dialogs use it: columns with a header, rows of texts per
// column, drawn in the classic look, with selected and focused rows. No
// icons, no editing, no sorting; the other views draw as the report view.
#pragma once

#include "platform/window/window.h"

#define WC_LISTVIEWW u"SysListView32"

#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_NOSORTHEADER 0x8000

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002

#define LVIF_TEXT 0x0001
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002

#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)

typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
} LVCOLUMNW, *LPLVCOLUMNW;

typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
  int* piColFmt;
  int iGroup;
} LVITEMW, *LPLVITEMW;

// What a click (NM_CLICK) or double click (NM_DBLCLK) tells the parent.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;  // the row under the mouse, -1 below the last
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

// Messages:
//   LVM_INSERTCOLUMNW  wParam the position (past the end: appended), lParam
//                      the LVCOLUMNW; the position taken, -1 on failure
//   LVM_GETCOLUMNW     fills the asked fields (the text cut at cchTextMax);
//                      FALSE for a column that does not exist
//   LVM_INSERTITEMW    the row's text of column 0 (LVIF_TEXT) and lParam;
//                      the index taken (past the end: appended), -1 on failure
//   LVM_SETITEMTEXTW   wParam the row, lParam an LVITEMW naming the column
//                      (iSubItem) and the text; FALSE without that row
//   LVM_GETITEMTEXTW   the row's text of column iSubItem into pszText; the
//                      characters copied
//   LVM_GETITEMCOUNT, LVM_DELETEALLITEMS, LVM_GET/SETCOLUMNWIDTH
//   LVM_GETITEMW       the row wParam-independent: iItem names it; fills the
//                      asked text (iSubItem), lParam and state (stateMask);
//                      FALSE without that row
//   LVM_SETITEMSTATE   wParam the row (-1: every row), lParam an LVITEMW
//                      whose state bits under stateMask are set; LVIS_FOCUSED
//                      moves the focus mark (one row at most) and on a
//                      LVS_SINGLESEL list LVIS_SELECTED unselects the others
//   LVM_GETITEMSTATE   wParam the row, lParam the mask: its state bits
//   LVM_GETNEXTITEM    wParam the row to start after (-1: from the first),
//                      lParam LVNI_ALL, LVNI_SELECTED or LVNI_FOCUSED: the
//                      next such row, -1 when none
//   LVM_GETSELECTEDCOUNT, LVM_ENSUREVISIBLE (scrolls the row into view),
//   LVM_GETTOPINDEX
//   LVM_GETITEMRECT    wParam the row, lParam a RECT: the row's band in
//                      client coordinates (above the client area for rows
//                      before the top one); FALSE without that row
// A click on a row selects it alone (with Ctrl held, on a list without
// LVS_SINGLESEL, it toggles the row instead) and focuses it; a click below
// the rows unselects all. The parent then gets WM_NOTIFY NM_CLICK, and for a
// double click NM_DBLCLK, with an NMITEMACTIVATE.
