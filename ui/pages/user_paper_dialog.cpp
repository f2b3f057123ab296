// The user paper dialog (template 2000): the named paper sizes of the
// UserPaperTable that fit the model, with Add, Modify and Delete. What the
// user changes is kept in the process-wide blocks until the paper feed
// options dialog writes it.
#include "ui/pages/user_paper_dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/text.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/system.h"
#include "settings/capability_lookups.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dialog_utils.h"
#include "resources/dialog_ids.h"

namespace {

// Zeroed memory is needed here: a new pending block gets only its capacity set, so its used and
// live counts start at 0 this way, as does the count of a new deleted list. Slots added by growth
// start with id 0, the mark of a free slot.
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr int32_t kPendingFirstCapacity = 32;
constexpr int32_t kPendingGrowth = 16;
// Characters of the size texts read from the edits.
constexpr int kSizeTextChars = 7;
// Characters of a name taken from the name edit, and examined for a comma.
constexpr int kNameTakenChars = 37;
constexpr int kNameExaminedChars = 38;

// The dialog's state (one dialog at a time).
UserPaperEntry g_editPaper, g_savedEditPaper;
// Each size is held as text in both units at once. A unit change can then show the other text of a
// size the user has not touched, with no second conversion and no added rounding.
WCHAR g_widthMm[NUMBER_TEXT_CHARS], g_lengthMm[NUMBER_TEXT_CHARS];
WCHAR g_widthInch[NUMBER_TEXT_CHARS], g_lengthInch[NUMBER_TEXT_CHARS];
INT g_userPaperCount = 0;
// Position of the item whose paper the edits show, or -1 when the list is empty. Modify works on
// this position, not on the list's current selection.
INT g_userPaperListPos = -1;
// USER_PAPER_FIELD_ bits set by the edits' EN_CHANGE. Filling an edit by code can raise EN_CHANGE
// too, so this is set back to 0 after the edits are filled, not before.
DWORD g_editedFields = 0;
BOOL g_warningShown = FALSE;
// The width and length edits before their last keystroke (their filter).
LengthFieldMemory g_typedWidth, g_typedLength;

// These three blocks outlive the dialog: edited and added papers, ids of removed table papers, and
// the ids in list order as they stood at OK. FreeUserPaperBlocks releases all three.
HGLOBAL g_pending = nullptr;
HGLOBAL g_deleted = nullptr;
HGLOBAL g_idList = nullptr;

// The name and width labels (2013, 2015) keep the template's texts: their
// strings 2900 and 2901 read "Width:" and "Length:", as the custom size
// dialog labels its edits with them.
const ControlTextEntry kUserPaperTexts[] = {
    {IDC_USER_PAPER_LIST_LABEL, 2916}, {IDC_USER_PAPER_MM, 2902}, {IDC_USER_PAPER_INCH, 2903}, {IDC_USER_PAPER_UNIT_GROUP, 2904}, {IDC_USER_PAPER_RANGE_LABEL, 2909}, {IDC_USER_PAPER_KIND_NORMAL, 2910}, {IDC_USER_PAPER_KIND_264, 2911},
    {IDC_USER_PAPER_KIND_GROUP, 2912}, {IDC_USER_PAPER_ADD, 2913}, {IDC_USER_PAPER_MODIFY, 2915}, {IDC_USER_PAPER_DELETE, 2914}, {IDOK, 2210}, {IDCANCEL, 2211}, {-1, 0},
};

// Null until WM_INITDIALOG has stored the context in DWLP_USER, so the dialog procedure tests it
// before handling a command.
SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

LRESULT List(HWND dialog, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(dialog, IDC_USER_PAPER_LIST, msg, wParam, lParam);
}

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

// MessageBoxW runs its own message loop, so the dialog can still get notifications while the box
// is up. With sizeWarning set, g_warningShown is TRUE for that time and OnUnit ignores unit
// clicks.
void Warn(HWND dialog, SheetContext* s, UINT stringId, bool sizeWarning) {
  WCHAR text[512] = {};
  LoadResourceString(s->StringLib, stringId, text, 512);
  if (sizeWarning) g_warningShown = TRUE;
  MessageBoxW(dialog, text, nullptr, MB_ICONWARNING);
  if (sizeWarning) g_warningShown = FALSE;
}

// An exact comparison that respects case and ends at a shared terminator. Names that agree in all
// the given characters count as the same even without a terminator.
bool SameName(LPCWSTR a, LPCWSTR b, int chars) {
  for (int i = 0; i < chars; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

// The entries of a locked pending block.
UserPaperEntry* Slots(PendingPaperHeader* head) { return reinterpret_cast<UserPaperEntry*>(head + 1); }
int32_t* Ids(PaperIdListHeader* head) { return reinterpret_cast<int32_t*>(head + 1); }

// The slots a pending block really holds (never trusting its head beyond
// the block).
int32_t HeldSlots(HGLOBAL block) {
  // GlobalSize may report more than was asked for, and gives 0 on failure. The division drops a
  // partial slot at the end, so the result can serve as an upper bound for indexing.
  SIZE_T bytes = GlobalSize(block);
  return bytes < sizeof(PendingPaperHeader)
             ? 0
             : static_cast<int32_t>((bytes - sizeof(PendingPaperHeader)) / sizeof(UserPaperEntry));
}

bool IsDeleted(INT id) {
  if (!g_deleted) return false;
  auto* head = static_cast<PaperIdListHeader*>(GlobalLock(g_deleted));
  if (!head) return false;
  bool found = false;
  for (int32_t i = 0; i < head->count && !found; ++i) found = Ids(head)[i] == id;
  GlobalUnlock(g_deleted);
  return found;
}

// The list is sized once, from the number of papers in the whole table, with room for at least one
// id. That is enough because a table paper's row goes away with its deletion, so its id is added
// once. The room check keeps a write inside the block in any case.
void AppendDeleted(INT id) {
  if (!g_deleted) {
    SHORT count = 0;
    QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &count, 0);
    g_deleted = GlobalAlloc(kBlockFlags, sizeof(PaperIdListHeader) + sizeof(int32_t) * std::max<INT>(count, 1));
    if (!g_deleted) return;
  }
  auto* head = static_cast<PaperIdListHeader*>(GlobalLock(g_deleted));
  if (!head) return;
  SIZE_T room = (GlobalSize(g_deleted) - sizeof(PaperIdListHeader)) / sizeof(int32_t);
  if (head->count >= 0 && static_cast<SIZE_T>(head->count) < room) Ids(head)[head->count++] = id;
  GlobalUnlock(g_deleted);
}

// The entry of a paper: the pending one when it was edited, else the
// table's.
bool LoadPaper(INT id, UserPaperEntry* out) {
  // The pending entry must come first, as the table still holds the values from before the edit.
  // Added papers have negative ids and exist only in the pending block.
  if (FindPendingPaper(out, id) == 0) return true;
  UserPaperEntry e{};
  if (QueryUserPapers(nullptr, UPQ_ENTRIES | UPQ_ALL_PAPERS, &e, id) == -1) return false;
  *out = e;
  return true;
}

void FormatSize(LPWSTR out, INT value, bool inch) { FormatSignedFixedPoint(out, value, inch ? 2 : 1); }

// The four size texts of an entry.
void SetSizeTexts(const UserPaperEntry& e) {
  FormatSize(g_widthMm, e.width, false);
  FormatSize(g_lengthMm, e.length, false);
  // An entry keeps its sizes in tenths of a millimetre even when its inch flag is set, so the inch
  // texts are derived: 2540 is 254.0 mm and becomes 1000, shown as 10.00.
  FormatSize(g_widthInch, Mm10ToInch100(e.width), true);
  FormatSize(g_lengthInch, Mm10ToInch100(e.length), true);
}

void ClearSizeTexts() { g_widthMm[0] = g_lengthMm[0] = g_widthInch[0] = g_lengthInch[0] = 0; }

void ClearModifyFlags(HWND dialog) {
  for (int id : {IDC_USER_PAPER_NAME, IDC_USER_PAPER_WIDTH, IDC_USER_PAPER_LENGTH})
    SendDlgItemMessageW(dialog, id, EM_SETMODIFY, FALSE, 0);
}

// The edits show the size texts of the unit.
void ShowSizeTexts(HWND dialog, bool inch) {
  SetDlgItemTextW(dialog, IDC_USER_PAPER_WIDTH, inch ? g_widthInch : g_widthMm);
  SetDlgItemTextW(dialog, IDC_USER_PAPER_LENGTH, inch ? g_lengthInch : g_lengthMm);
  // A clear modify flag means the edit shows a stored text. OnUnit converts an edit only when the
  // user has typed in it since.
  SendDlgItemMessageW(dialog, IDC_USER_PAPER_WIDTH, EM_SETMODIFY, FALSE, 0);
  SendDlgItemMessageW(dialog, IDC_USER_PAPER_LENGTH, EM_SETMODIFY, FALSE, 0);
}

void ShowRadios(HWND dialog, const UserPaperEntry& e) {
  CheckRadioButton(dialog, IDC_USER_PAPER_MM, IDC_USER_PAPER_INCH, e.inch ? IDC_USER_PAPER_INCH : IDC_USER_PAPER_MM);
  CheckRadioButton(dialog, IDC_USER_PAPER_KIND_NORMAL, IDC_USER_PAPER_KIND_264,
                   e.kind ? IDC_USER_PAPER_KIND_264 : IDC_USER_PAPER_KIND_NORMAL);
}

// Shows the edit paper: name, sizes in its unit, range texts, both radio
// pairs.
void ShowEditPaper(HWND dialog, SheetContext* s) {
  WCHAR name[kUserPaperNameChars] = {};
  std::memcpy(name, g_editPaper.name, sizeof name);
  // The name field may be full to its last character, so the copy is terminated before it is used
  // as a string.
  name[kUserPaperNameChars - 1] = 0;
  SetDlgItemTextW(dialog, IDC_USER_PAPER_NAME, name);
  SetSizeTexts(g_editPaper);
  ShowSizeTexts(dialog, g_editPaper.inch != 0);
  ShowUserSizeRange(dialog, IDC_USER_PAPER_RANGE, g_editPaper.inch, s);
  ShowRadios(dialog, g_editPaper);
}

// Loads the list's item at pos into the edit paper (as a selection does).
void SelectPosition(HWND dialog, SheetContext* s, INT pos) {
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the paper is loaded here by hand and OnSelect is not
  // entered again.
  List(dialog, LB_SETCURSEL, static_cast<WPARAM>(pos));
  g_userPaperListPos = pos;
  INT id = static_cast<INT>(List(dialog, LB_GETITEMDATA, static_cast<WPARAM>(pos)));
  UserPaperEntry e{};
  if (LoadPaper(id, &e)) g_editPaper = e;
  // The saved copy is the baseline OnModify compares with to see whether there is anything to
  // record.
  g_savedEditPaper = g_editPaper;
  ShowEditPaper(dialog, s);
  ClearModifyFlags(dialog);
  g_editedFields = 0;
}

// "name w x lmm" or "name w x lin" from the unit's size texts.
void Label(const UserPaperEntry& e, LPWSTR out) {
  WCHAR name[kUserPaperNameChars] = {};
  std::memcpy(name, e.name, sizeof name);
  name[kUserPaperNameChars - 1] = 0;
  // The sizes come from the shared texts, not from the entry, so SetSizeTexts must have run for
  // the same entry first. An example is "Card 210.0 x 297.0mm".
  wsprintfW(out, e.inch ? u"%s %s x %sin" : u"%s %s x %smm", name, e.inch ? g_widthInch : g_widthMm,
            e.inch ? g_lengthInch : g_lengthMm);
}

// The focus on the field of a check's result.
void FocusField(HWND dialog, INT result) {
  // Any other result puts the focus on the width, including a length below the width.
  INT id = result == USER_PAPER_BAD_NAME     ? IDC_USER_PAPER_NAME
           : result == USER_PAPER_BAD_LENGTH ? IDC_USER_PAPER_LENGTH
                                             : IDC_USER_PAPER_WIDTH;
  SetFocus(GetDlgItem(dialog, id));
}

void ReadName(HWND dialog, UserPaperEntry* e) {
  WCHAR name[kNameTakenChars + 1] = {};
  // Takes up to 37 characters and a terminator; the rest of the field is zeroed first, so nothing
  // of an older, longer name stays behind. The 12 character limit set in OnInit holds for typing,
  // not for text set by code.
  GetDlgItemTextW(dialog, IDC_USER_PAPER_NAME, name, kNameTakenChars + 1);
  std::memset(e->name, 0, sizeof e->name);
  std::memcpy(e->name, name, sizeof name);
}

// After an accepted Add or Modify: the list item at pos shows the paper.
void ShowAccepted(HWND dialog, INT pos) {
  SetSizeTexts(g_editPaper);
  WCHAR label[kUserPaperNameChars + 2 * NUMBER_TEXT_CHARS + 8] = {};
  Label(g_editPaper, label);
  // LB_INSERTSTRING does not sort, so the paper lands exactly at pos: the end of the list for Add,
  // the place just vacated for Modify. A negative result means no item was made, and then the
  // remembered position stays.
  INT at = static_cast<INT>(List(dialog, LB_INSERTSTRING, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(label)));
  if (at >= 0) {
    List(dialog, LB_SETITEMDATA, static_cast<WPARAM>(at), g_editPaper.id);
    List(dialog, LB_SETCURSEL, static_cast<WPARAM>(at));
    g_userPaperListPos = at;
  }
  g_savedEditPaper = g_editPaper;
  ShowSizeTexts(dialog, g_editPaper.inch != 0);
  ClearModifyFlags(dialog);
  g_editedFields = 0;
  Enable(dialog, IDC_USER_PAPER_ADD, false);
  Enable(dialog, IDC_USER_PAPER_MODIFY, false);
  Enable(dialog, IDC_USER_PAPER_DELETE, true);
  SetFocus(GetDlgItem(dialog, IDOK));
}

void OnInit(HWND dialog, SheetContext* s) {
  WCHAR caption[128] = {};
  LoadResourceString(s->StringLib, 2204, caption, 128);
  SetWindowTextW(dialog, caption);
  SetDialogFont(dialog, s->DialogFont);
  // The choice of kind is shown only when the model lists paper 264; otherwise its group and both
  // buttons are hidden.
  if (FindPaperIndex(&s->Caps, 264) < 0)
    for (int id : {IDC_USER_PAPER_KIND_GROUP, IDC_USER_PAPER_KIND_NORMAL, IDC_USER_PAPER_KIND_264})
      ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  SetDlgItemTextsFromTable(dialog, kUserPaperTexts, s->StringLib);
  // The papers of the table that fit the model, in table order (an entry
  // a damaged section left without an id is passed over).
  List(dialog, LB_RESETCONTENT);
  g_userPaperCount = 0;
  {
    // The count, the entries and the labels are read under one lock. The inner block releases it
    // before the edits are filled.
    ProcessLockHolder lock;
    SHORT total = 0;
    QueryUserPapers(&s->Caps, UPQ_COUNT_AND_FIRST, &total, 0);
    std::vector<UserPaperEntry> papers(static_cast<size_t>(std::max<SHORT>(total, 0)));
    // If the number of entries read differs from the count, none of them is used and the list
    // stays empty.
    if (!papers.empty() && QueryUserPapers(&s->Caps, UPQ_ENTRIES | UPQ_ALL_PAPERS, papers.data(), 0) != total)
      papers.clear();
    for (size_t k = 0; k < papers.size() && k < static_cast<size_t>(kMaxListedUserPapers); ++k) {
      const INT id = papers[k].id;
      if (id <= kUserPaperBaseId) continue;
      WCHAR label[kUserPaperLabelChars] = {};
      const SHORT next = QueryUserPapers(&s->Caps, UPQ_LABELS, label, id);
      if (next == -1 || (next & UPQ_OUTSIDE_BIT)) continue;
      label[kUserPaperLabelChars - 1] = 0;
      const INT at = static_cast<INT>(List(dialog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label)));
      if (at < 0) continue;
      // The item data is the only link from a row to its paper. Selecting, deleting and OK read
      // the id back from it, never from the label.
      List(dialog, LB_SETITEMDATA, static_cast<WPARAM>(at), id);
      ++g_userPaperCount;
    }
  }
  // A zeroed paper also stands for millimetres and the normal kind, which is what the radio
  // buttons show when the list is empty.
  std::memset(&g_editPaper, 0, sizeof g_editPaper);
  if (g_userPaperCount > 0) {
    SelectPosition(dialog, s, 0);
    Enable(dialog, IDC_USER_PAPER_DELETE, true);
  } else {
    g_userPaperListPos = -1;
    ClearSizeTexts();
    ShowSizeTexts(dialog, false);
    ShowUserSizeRange(dialog, IDC_USER_PAPER_RANGE, 0, s);
    ShowRadios(dialog, g_editPaper);
    Enable(dialog, IDC_USER_PAPER_DELETE, false);
  }
  ClearModifyFlags(dialog);
  SendDlgItemMessageW(dialog, IDC_USER_PAPER_NAME, EM_LIMITTEXT, 12, 0);
  SendDlgItemMessageW(dialog, IDC_USER_PAPER_WIDTH, EM_LIMITTEXT, kSizeTextChars, 0);
  SendDlgItemMessageW(dialog, IDC_USER_PAPER_LENGTH, EM_LIMITTEXT, kSizeTextChars, 0);
  // Filling the name edit can raise EN_CHANGE, whose handler enables Add and Modify. They are
  // disabled only now so that they wait for a change by the user.
  Enable(dialog, IDC_USER_PAPER_MODIFY, false);
  Enable(dialog, IDC_USER_PAPER_ADD, false);
  g_savedEditPaper = g_editPaper;
  g_editedFields = 0;
  SetFocus(GetDlgItem(dialog, IDC_USER_PAPER_NAME));
}

void OnSelect(HWND dialog, SheetContext* s) {
  INT pos = static_cast<INT>(List(dialog, LB_GETCURSEL));
  if (pos < 0) return;
  SelectPosition(dialog, s, pos);
  Enable(dialog, IDC_USER_PAPER_ADD, false);
  Enable(dialog, IDC_USER_PAPER_MODIFY, false);
  Enable(dialog, IDC_USER_PAPER_DELETE, true);
}

// A size text as a number of the unit: 0.1 mm, or hundredths of an inch;
// no number reads as 0.
INT ReadSizeText(LPCWSTR text, bool inch) {
  // The scale is the number of decimals kept: "8.27" in inches reads as 827, "210.5" in
  // millimetres as 2105. A text that cannot be parsed gives 0, which the range check then judges
  // like any other size.
  SHORT v = 0;
  if (ParseScaledShort(text, inch ? 2 : 1, &v)) return 0;
  return v;
}

void GetSizeText(HWND dialog, int id, LPWSTR out) {
  // The text is emptied first so that a failed read leaves an empty string. The caller's buffer
  // must hold kSizeTextChars + 1 characters.
  out[0] = 0;
  GetDlgItemTextW(dialog, id, out, kSizeTextChars + 1);
}

void OnUnit(HWND dialog, SheetContext* s, int clicked) {
  if (g_warningShown) return;
  const bool toInch = clicked == IDC_USER_PAPER_INCH;
  // The radio buttons must still show the old unit here, which needs buttons that do not check
  // themselves on a click. changeUnit checks the clicked one once the sizes have been accepted.
  const bool wasInch = IsDlgButtonChecked(dialog, IDC_USER_PAPER_INCH) == BST_CHECKED;
  WCHAR width[kSizeTextChars + 1], length[kSizeTextChars + 1];
  GetSizeText(dialog, IDC_USER_PAPER_WIDTH, width);
  GetSizeText(dialog, IDC_USER_PAPER_LENGTH, length);
  auto changeUnit = [&]() {
    CheckRadioButton(dialog, IDC_USER_PAPER_MM, IDC_USER_PAPER_INCH, clicked);
    g_editPaper.inch = toInch ? 1 : 0;
    ShowUserSizeRange(dialog, IDC_USER_PAPER_RANGE, g_editPaper.inch, s);
  };
  // With both sizes empty there is nothing to check or convert, so only the unit and the range
  // texts change.
  if (!width[0] && !length[0]) {
    changeUnit();
    if (g_userPaperCount > 0) Enable(dialog, IDC_USER_PAPER_MODIFY, true);
    return;
  }
  if (toInch == wasInch) return;
  // The check writes its converted sizes into the entry it is given, so it gets a copy. It runs
  // before the buttons change because it reads the texts in the checked unit. When it fails, the
  // old unit stays.
  UserPaperEntry probe = g_editPaper;
  INT r = CheckUserPaperFields(dialog, &probe,
                               USER_PAPER_FIELD_WIDTH | USER_PAPER_FIELD_LENGTH | USER_PAPER_NO_LENGTH_RULE, s);
  if (r != USER_PAPER_OK) {
    FocusField(dialog, r);
    return;
  }
  int16_t range[kUserSizeItems] = {};
  GetUserSizeRange(&s->Caps, range);
  auto convert = [&](int editId, LPCWSTR text, LPWSTR mmText, LPWSTR inchText, bool limit) {
    // A size that was not typed keeps its stored pair of texts, so switching back and forth does
    // not make it drift.
    if (!SendDlgItemMessageW(dialog, editId, EM_GETMODIFY, 0, 0)) return;
    INT v = ReadSizeText(text, wasInch);
    if (wasInch) {
      INT mm = Inch100ToMm10(v);
      const INT lo = limit ? range[kUserSizeMinWidthMm10] : 0, hi = limit ? range[kUserSizeMaxWidthMm10] : 0;
      // Suppose the maximum is 210.0 mm and is shown as 8.27 inches. Typing 8.27 gives 210.058 mm,
      // and rounding that up to 210.1 would break the limit the user kept to, so the value is held
      // at 210.0.
      if (limit && v >= Mm10ToInch100(lo) && v <= Mm10ToInch100(hi)) mm = std::clamp<INT>(mm, lo, hi);
      FormatSize(inchText, v, true);
      FormatSize(mmText, mm, false);
    } else {
      FormatSize(mmText, v, false);
      FormatSize(inchText, Mm10ToInch100(v), true);
    }
  };
  convert(IDC_USER_PAPER_WIDTH, width, g_widthMm, g_widthInch, true);
  convert(IDC_USER_PAPER_LENGTH, length, g_lengthMm, g_lengthInch, false);
  changeUnit();
  // Setting the edits can raise EN_CHANGE and so mark both sizes as edited. A following Modify
  // then reads them again in the new unit.
  ShowSizeTexts(dialog, toInch);
  if (g_userPaperCount > 0) Enable(dialog, IDC_USER_PAPER_MODIFY, true);
}

void OnAdd(HWND dialog, SheetContext* s) {
  if (g_userPaperCount > kMaxListedUserPapers - 1) {
    Warn(dialog, s, 1916, false);
    return;
  }
  // The kind comes from the edit paper, where the radio buttons store it; the check supplies the
  // unit and sizes. Working on a copy leaves the edit paper unchanged if the check or the
  // recording fails.
  UserPaperEntry e = g_editPaper;
  e.id = 0;  // a new paper: no name of the list is its own
  ReadName(dialog, &e);
  INT r = CheckUserPaperFields(dialog, &e, USER_PAPER_FIELD_NAME | USER_PAPER_FIELD_WIDTH | USER_PAPER_FIELD_LENGTH, s);
  if (r != USER_PAPER_OK) {
    FocusField(dialog, r);
    if (g_userPaperListPos >= 0) List(dialog, LB_SETCURSEL, static_cast<WPARAM>(g_userPaperListPos));
    return;
  }
  INT id = RecordPendingPaper(PENDING_ADD, &e);
  if (id == 0) return;  // no memory: nothing added
  e.id = static_cast<int16_t>(id);
  g_editPaper = e;
  ++g_userPaperCount;
  ShowAccepted(dialog, static_cast<INT>(List(dialog, LB_GETCOUNT)));
}

void OnModify(HWND dialog, SheetContext* s) {
  if (g_userPaperListPos < 0) return;
  UserPaperEntry e = g_editPaper;
  ReadName(dialog, &e);
  // Only edited fields are read from the dialog. An untouched size keeps its exact stored
  // millimetres and does not go through its rounded inch text.
  INT r = CheckUserPaperFields(dialog, &e, g_editedFields, s);
  if (r != USER_PAPER_OK) {
    FocusField(dialog, r);
    List(dialog, LB_SETCURSEL, static_cast<WPARAM>(g_userPaperListPos));
    return;
  }
  const UserPaperEntry& old = g_savedEditPaper;
  if (!SameName(e.name, old.name, kUserPaperNameChars) || e.width != old.width || e.length != old.length ||
      e.kind != old.kind || e.inch != old.inch) {
    // Recording comes before the row is removed, so a failure leaves the list as it was. A paper
    // equal to the saved one is not recorded, but its row is still rebuilt.
    if (RecordPendingPaper(PENDING_MODIFY, &e) == 0) return;
  }
  g_editPaper = e;
  const INT pos = g_userPaperListPos;
  List(dialog, LB_DELETESTRING, static_cast<WPARAM>(pos));
  ShowAccepted(dialog, pos);
}

void OnDelete(HWND dialog, SheetContext* s) {
  INT pos = static_cast<INT>(List(dialog, LB_GETCURSEL));
  if (pos < 0) pos = g_userPaperListPos;
  if (pos < 0) return;
  WCHAR question[512] = {};
  if (LoadResourceString(s->StringLib, 3800, question, 512) > 0) {
    WCHAR caption[128] = {};
    LoadResourceString(s->StringLib, 3801, caption, 128);
    if (MessageBoxW(dialog, question, caption, MB_ICONWARNING | MB_YESNO) == IDNO) return;
  }
  // The id must be read before the row is deleted, because the next row then moves to the same
  // position.
  INT id = static_cast<INT>(List(dialog, LB_GETITEMDATA, static_cast<WPARAM>(pos)));
  List(dialog, LB_DELETESTRING, static_cast<WPARAM>(pos));
  UserPaperEntry e{};
  e.id = static_cast<int16_t>(id);
  // An added paper leaves the pending ones; an existing one is written
  // empty (and an edit of it is dropped).
  RecordPendingPaper(PENDING_REMOVE, &e);
  // Only table papers have positive ids. An added paper has a negative one and is gone once its
  // pending slot is freed.
  if (id > 0) AppendDeleted(id);
  --g_userPaperCount;
  const INT left = static_cast<INT>(List(dialog, LB_GETCOUNT));
  if (left <= 0) {
    std::memset(&g_editPaper, 0, sizeof g_editPaper);
    g_savedEditPaper = g_editPaper;
    g_userPaperListPos = -1;
    ClearSizeTexts();
    SetDlgItemTextW(dialog, IDC_USER_PAPER_NAME, u"");
    ShowSizeTexts(dialog, false);
    ShowUserSizeRange(dialog, IDC_USER_PAPER_RANGE, 0, s);
    ShowRadios(dialog, g_editPaper);
    ClearModifyFlags(dialog);
    Enable(dialog, IDC_USER_PAPER_DELETE, false);
    Enable(dialog, IDC_USER_PAPER_MODIFY, false);
    SetFocus(GetDlgItem(dialog, IDOK));
  } else {
    // The paper after the deleted one now has its position and is selected. When the last one was
    // deleted, the new last is taken: with 3 left and pos 3, the selection is 2.
    SelectPosition(dialog, s, std::min(pos, left - 1));
  }
  Enable(dialog, IDC_USER_PAPER_ADD, false);
  g_editedFields = 0;
}

void OnOk(HWND dialog) {
  if (g_idList) GlobalFree(g_idList);
  // LB_GETCOUNT gives -1 on failure, which is taken as an empty list. An empty list still gets a
  // block, with count 0.
  const INT n = std::max<INT>(static_cast<INT>(List(dialog, LB_GETCOUNT)), 0);
  g_idList = GlobalAlloc(kBlockFlags, sizeof(PaperIdListHeader) + sizeof(int32_t) * static_cast<SIZE_T>(n));
  if (auto* head = g_idList ? static_cast<PaperIdListHeader*>(GlobalLock(g_idList)) : nullptr) {
    for (INT i = 0; i < n; ++i) Ids(head)[i] = static_cast<int32_t>(List(dialog, LB_GETITEMDATA, static_cast<WPARAM>(i)));
    head->count = n;
    GlobalUnlock(g_idList);
  }
  EndDialog(dialog, IDOK);
}

}  // namespace

// The block stays owned here. Adding a paper can grow it and change its handle, so a caller should
// ask again after RecordPendingPaper and not keep an old one.
HGLOBAL GetPendingUserPapers(void) { return g_pending; }
HGLOBAL GetDeletedUserPapers(void) { return g_deleted; }
HGLOBAL GetUserPaperIdList(void) { return g_idList; }

void FreeUserPaperBlocks(void) {
  for (HGLOBAL* block : {&g_pending, &g_deleted, &g_idList}) {
    if (*block) GlobalFree(*block);
    *block = nullptr;
  }
}

BOOL IsUserSizeWarningShown(void) { return g_warningShown; }
// Sets the same flag as the dialog's own size warnings; while it is TRUE, OnUnit ignores clicks on
// the unit buttons.
void SetUserSizeWarningShown(BOOL shown) { g_warningShown = shown; }

// Returns the id of the paper recorded or removed, or 0 when nothing was done. A modify overwrites
// the slot with the same id, or takes a new slot when the paper was not pending yet. A remove only
// frees a slot; noting a table paper as deleted is left to AppendDeleted.
INT RecordPendingPaper(INT operation, UserPaperEntry* entry) {
  if (!entry) return 0;
  if (!g_pending) {
    g_pending = GlobalAlloc(kBlockFlags, sizeof(PendingPaperHeader) + sizeof(UserPaperEntry) * kPendingFirstCapacity);
    if (!g_pending) return 0;
    auto* head = static_cast<PendingPaperHeader*>(GlobalLock(g_pending));
    if (!head) return 0;
    head->capacity = kPendingFirstCapacity;
    GlobalUnlock(g_pending);
  }
  auto* head = static_cast<PendingPaperHeader*>(GlobalLock(g_pending));
  if (!head) return 0;
  const int32_t held = HeldSlots(g_pending);
  // The counts are brought back within the real size of the block before they are used as limits
  // for the slots.
  head->capacity = std::clamp<int32_t>(head->capacity, 0, held);
  head->used = std::clamp<int32_t>(head->used, 0, head->capacity);
  if (operation == PENDING_MODIFY || operation == PENDING_REMOVE) {
    for (int32_t i = 0; i < head->used; ++i) {
      UserPaperEntry& slot = Slots(head)[i];
      if (slot.id == 0 || slot.id != entry->id) continue;
      INT id = slot.id;
      if (operation == PENDING_MODIFY) {
        slot = *entry;
      } else {
        // Id 0 marks the slot as free. used is not lowered and later slots do not move, because
        // the ids of added papers are made from their slot numbers.
        slot.id = 0;
        --head->live;
      }
      GlobalUnlock(g_pending);
      return id;
    }
    if (operation == PENDING_REMOVE) {
      GlobalUnlock(g_pending);
      return 0;
    }
  }
  // A slot for the paper: the next unused one, a freed one, or one more
  // from a grown block.
  int32_t slot = -1;
  // used counts the slots ever taken and live those still in use. Freed slots are searched only
  // after the unused ones have run out: with capacity 32, used 32 and live 31, the single freed
  // slot is taken and the block does not grow.
  if (head->used < head->capacity) {
    slot = head->used++;
  } else if (head->live < head->capacity) {
    for (int32_t i = 0; i < head->used && slot < 0; ++i)
      if (Slots(head)[i].id == 0) slot = i;
  }
  if (slot < 0) {
    const int32_t capacity = head->capacity + kPendingGrowth;
    // The block is unlocked before the resize, since a locked one could not be moved to a larger
    // place. Its address may change, so head is fetched again afterwards.
    GlobalUnlock(g_pending);
    HGLOBAL grown = GlobalReAlloc(g_pending, sizeof(PendingPaperHeader) + sizeof(UserPaperEntry) * capacity,
                                  GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) return 0;  // the old block stays as it was
    g_pending = grown;
    head = static_cast<PendingPaperHeader*>(GlobalLock(g_pending));
    if (!head) return 0;
    head->capacity = capacity;
    slot = head->used++;
  }
  UserPaperEntry& target = Slots(head)[slot];
  target = *entry;
  // Slot 0 gives -1 and slot 4 gives -5. Such ids never equal the positive ids of the table or the
  // 0 of a free slot, and no two occupied slots share one. A paper that reuses a freed slot gets
  // the same id as the one added there before.
  if (operation == PENDING_ADD) target.id = static_cast<int16_t>(-(slot + 1));
  ++head->live;
  INT id = target.id;
  GlobalUnlock(g_pending);
  return id;
}

INT FindPendingPaper(UserPaperEntry* entry, INT id) {
  // Id 0 is refused because every freed slot carries it and would match. The result is 0 when
  // found and -1 when not; entry may be null to test only whether the paper is pending.
  if (!g_pending || id == 0) return -1;
  auto* head = static_cast<PendingPaperHeader*>(GlobalLock(g_pending));
  if (!head) return -1;
  const int32_t used = std::clamp<int32_t>(head->used, 0, HeldSlots(g_pending));
  INT result = -1;
  for (int32_t i = 0; i < used && result < 0; ++i)
    if (Slots(head)[i].id == id) {
      if (entry) *entry = Slots(head)[i];
      result = 0;
    }
  GlobalUnlock(g_pending);
  return result;
}

void ShowUserSizeRange(HWND dialog, INT firstId, INT inch, SheetContext* s) {
  int16_t range[kUserSizeItems] = {};
  GetUserSizeRange(&s->Caps, range);
  // The four controls must have consecutive ids in this order: greatest length, least length,
  // greatest width, least width.
  const INT limits[4] = {range[kUserSizeMaxLengthMm10], range[kUserSizeMinLengthMm10], range[kUserSizeMaxWidthMm10],
                         range[kUserSizeMinWidthMm10]};
  for (INT i = 0; i < 4; ++i) {
    WCHAR text[NUMBER_TEXT_CHARS] = {};
    FormatSize(text, inch ? Mm10ToInch100(limits[i]) : limits[i], inch != 0);
    SetDlgItemTextW(dialog, firstId + i, text);
  }
}

// The name must already be in the entry, while the unit and the requested sizes are read here from
// the dialog. The first failure warns and returns at once. The entry may be changed by then, so
// callers pass a copy and adopt it only on USER_PAPER_OK.
INT CheckUserPaperFields(HWND dialog, UserPaperEntry* e, DWORD fields, SheetContext* s) {
  if (fields & USER_PAPER_FIELD_NAME) {
    bool duplicate = false;
    // The model's papers, each by its display name up to its first blank.
    const INT papers = std::clamp<INT>(s->Caps.activePapers.count, 0, kPaperListCapacity);
    for (INT row = 0; row < papers && !duplicate; ++row) {
      WCHAR name[128] = {};
      if (GetPaperName(&s->Caps, row, name, 128, 0, 0, FALSE) == 0) continue;
      for (WCHAR& c : name)
        if (c == u' ') c = 0;
      duplicate = name[0] && SameName(name, e->name, kUserPaperNameChars);
    }
    // The papers edited in the dialog, and those of the table that are
    // neither edited nor removed; a paper's own name is no duplicate.
    if (g_pending && !duplicate) {
      if (auto* head = static_cast<PendingPaperHeader*>(GlobalLock(g_pending))) {
        const int32_t used = std::clamp<int32_t>(head->used, 0, HeldSlots(g_pending));
        for (int32_t i = 0; i < used && !duplicate; ++i) {
          const UserPaperEntry& p = Slots(head)[i];
          duplicate = p.id != 0 && p.id != e->id && SameName(p.name, e->name, kUserPaperNameChars);
        }
        GlobalUnlock(g_pending);
      }
    }
    SHORT total = 0;
    INT id = QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &total, 0);
    // Each query returns the id of the next paper, so the table is walked as a chain. The count
    // limits the steps, so a chain that loops still ends.
    for (INT k = 0; k < total && id > 0 && !duplicate; ++k) {
      UserPaperEntry p{};
      SHORT next = QueryUserPapers(nullptr, UPQ_ENTRIES | UPQ_ALL_PAPERS, &p, id);
      if (next == -1) break;
      p.name[kUserPaperNameChars - 1] = 0;
      // A pending paper was already compared above under its new name, so its old table name no
      // longer blocks anyone. The name of a deleted paper is free again as well.
      duplicate = p.id != e->id && FindPendingPaper(nullptr, p.id) != 0 && !IsDeleted(p.id) &&
                  SameName(p.name, e->name, kUserPaperNameChars);
      id = next & 0x7FFF;
    }
    if (duplicate) {
      Warn(dialog, s, 1908, true);
      return USER_PAPER_BAD_NAME;
    }
    for (int i = 0; i < kNameExaminedChars && e->name[i]; ++i)
      if (e->name[i] == u',') {
        Warn(dialog, s, 1907, true);
        return USER_PAPER_BAD_NAME;
      }
  }
  e->inch = IsDlgButtonChecked(dialog, IDC_USER_PAPER_INCH) == BST_CHECKED ? 1 : 0;
  const bool inch = e->inch != 0;
  int16_t range[kUserSizeItems] = {};
  GetUserSizeRange(&s->Caps, range);
  const INT minW = range[kUserSizeMinWidthMm10], maxW = range[kUserSizeMaxWidthMm10];
  const INT minL = range[kUserSizeMinLengthMm10], maxL = range[kUserSizeMaxLengthMm10];
  // An inch value within the inch range is limited to the millimetre
  // range after its conversion (which may round it just outside); an inch
  // length outside its range leaves the width as converted too.
  bool widthInside = false, limitWidth = true;
  // A width that is not requested keeps the entry's value, but it still goes through the range
  // check below. An untouched paper can therefore fail when it lies outside this model's range.
  INT width = e->width;
  if (fields & USER_PAPER_FIELD_WIDTH) {
    WCHAR text[kSizeTextChars + 1];
    GetSizeText(dialog, IDC_USER_PAPER_WIDTH, text);
    INT v = ReadSizeText(text, inch);
    if (inch) {
      widthInside = v >= Mm10ToInch100(minW) && v <= Mm10ToInch100(maxW);
      width = Inch100ToMm10(v);
    } else {
      width = v;
    }
  }
  if (fields & USER_PAPER_FIELD_LENGTH) {
    WCHAR text[kSizeTextChars + 1];
    GetSizeText(dialog, IDC_USER_PAPER_LENGTH, text);
    INT v = ReadSizeText(text, inch);
    INT length = v;
    if (inch) {
      const bool inside = v >= Mm10ToInch100(minL) && v <= Mm10ToInch100(maxL);
      length = Inch100ToMm10(v);
      if (inside) length = std::clamp(length, minL, maxL);
      else limitWidth = false;
    }
    e->length = static_cast<int16_t>(length);
  }
  // The width is limited only here because the decision also depends on the length, which had to
  // be read first.
  if ((fields & USER_PAPER_FIELD_WIDTH) && inch && widthInside && limitWidth) width = std::clamp(width, minW, maxW);
  e->width = static_cast<int16_t>(width);
  if (e->width < minW || e->width > maxW) {
    Warn(dialog, s, 1905, true);
    return USER_PAPER_BAD_WIDTH;
  }
  if (e->length < minL || e->length > maxL) {
    Warn(dialog, s, 1906, true);
    return USER_PAPER_BAD_LENGTH;
  }
  // The rule is skipped for a unit change and for models with the wide paper feature. Equal sides
  // pass; only a length smaller than the width is refused.
  if (!(fields & USER_PAPER_NO_LENGTH_RULE) && !(s->Caps.modelFeatures & MODEL_FEATURE_WIDE_USER_DEFINE_PAPER) &&
      e->length < e->width) {
    Warn(dialog, s, 1904, false);
    return USER_PAPER_LENGTH_BELOW_WIDTH;
  }
  return USER_PAPER_OK;
}

INT_PTR CALLBACK DialogDm_UdefPaper(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      // The context is stored before OnInit because filling the edits sends WM_COMMAND back to
      // this procedure, which needs it.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      s = reinterpret_cast<SheetContext*>(lParam);
      if (!s) return TRUE;
      OnInit(dialog, s);
      return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDC_USER_PAPER_LIST:
          if (code == LBN_SELCHANGE) OnSelect(dialog, s);
          return FALSE;
        case IDC_USER_PAPER_NAME:
          if (code == EN_CHANGE) {
            const bool named = GetWindowTextLengthW(GetDlgItem(dialog, IDC_USER_PAPER_NAME)) > 0;
            // Add needs only a name, while Modify also needs a paper in the list to apply it to.
            Enable(dialog, IDC_USER_PAPER_ADD, named);
            Enable(dialog, IDC_USER_PAPER_MODIFY, named && g_userPaperCount > 0);
            g_editedFields |= USER_PAPER_FIELD_NAME;
          }
          return FALSE;
        case IDC_USER_PAPER_WIDTH:
        case IDC_USER_PAPER_LENGTH:
          // Sizes are typed as digits: no input method on either edit, and
          // a keystroke that makes no number is refused.
          ImmAssociateContext(GetDlgItem(dialog, IDC_USER_PAPER_WIDTH), nullptr);
          ImmAssociateContext(GetDlgItem(dialog, IDC_USER_PAPER_LENGTH), nullptr);
          // The filter is given every notification of the edit, not only EN_CHANGE, along with
          // that edit's own memory of its last text.
          FilterLengthEdit(dialog, code, id, id == IDC_USER_PAPER_WIDTH ? &g_typedWidth : &g_typedLength);
          if (code == EN_CHANGE) {
            if (g_userPaperCount > 0) Enable(dialog, IDC_USER_PAPER_MODIFY, true);
            g_editedFields |= id == IDC_USER_PAPER_WIDTH ? USER_PAPER_FIELD_WIDTH : USER_PAPER_FIELD_LENGTH;
          }
          return FALSE;
        case IDC_USER_PAPER_KIND_NORMAL:
        case IDC_USER_PAPER_KIND_264:
          // The kind is stored at once because CheckUserPaperFields does not read these buttons;
          // Add and Modify take it from the edit paper.
          g_editPaper.kind = id == IDC_USER_PAPER_KIND_264 ? 1 : 0;
          CheckRadioButton(dialog, IDC_USER_PAPER_KIND_NORMAL, IDC_USER_PAPER_KIND_264, id);
          if (g_userPaperCount > 0) Enable(dialog, IDC_USER_PAPER_MODIFY, true);
          return FALSE;
        case IDC_USER_PAPER_MM:
        case IDC_USER_PAPER_INCH: OnUnit(dialog, s, id); return FALSE;
        case IDC_USER_PAPER_ADD: OnAdd(dialog, s); return FALSE;
        case IDC_USER_PAPER_MODIFY: OnModify(dialog, s); return FALSE;
        case IDC_USER_PAPER_DELETE: OnDelete(dialog, s); return FALSE;
        case IDOK: OnOk(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
