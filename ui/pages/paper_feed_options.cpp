// The paper feed options dialog (template 600) and the writer of the user
// papers its button 650 edits. Every change goes through the option-conflict
// check before it is stored in the sheet's working DEVMODE; Cancel puts the
// fields the dialog edits back as they were when it opened.
#include "ui/pages/paper_feed_options.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/number_text.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/user_paper_table.h"
#include "ui/controls/dialog_utils.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/option_conflict.h"
#include "ui/controls/saved_settings.h"
#include "ui/pages/setup_page.h"
#include "ui/pages/user_paper_dialog.h"
#include "resources/dialog_ids.h"

namespace {

// Pairs of control and string id that WM_INITDIALOG hands to SetDlgItemTextsFromTable. No count
// goes with the table, so the {-1, 0} entry has to stay last.
const ControlTextEntry kFeedTexts[] = {
    {IDC_FEED_FIT_TO_PAGE_GROUP, 4800}, {IDC_FEED_FIT_TO_PAGE, 4801}, {IDC_FEED_OUTPUT_PAPER_LABEL, 5307}, {IDC_FEED_FIRST_PAGE_GROUP, 4400}, {IDC_FEED_FIRST_PAGE, 4213},   {IDC_FEED_FIRST_SOURCE_LABEL, 2317},  {IDC_FEED_FIRST_MEDIA_LABEL, 2306},
    {IDC_FEED_GROUP, 9701}, {IDC_FEED_SIZE_CHECK, 7808}, {IDC_FEED_INTRAY_SIZE, 10902}, {IDC_FEED_LONG_EDGE, 2313}, {IDC_FEED_MP_MANUAL_LABEL, 10900}, {IDC_FEED_MP_MANUAL, 10901}, {IDC_FEED_USER_PAPERS, 10003},
    {IDC_FEED_DEFAULT, 2207},  {IDC_HELP_BUTTON, 2209},  {IDOK, 2210}, {IDCANCEL, 2211}, {-1, 0},
};

// {control, help context} pairs ended by zeros.
const DWORD kFeedHelp[] = {
    IDC_FEED_FIT_TO_PAGE_GROUP, 5040, IDC_FEED_FIT_TO_PAGE, 5040, IDC_FEED_OUTPUT_PAPER_LABEL, 5040, IDC_FEED_OUTPUT_PAPER, 5040, IDC_FEED_FIRST_PAGE_GROUP, 5048, IDC_FEED_FIRST_PAGE, 5048, IDC_FEED_FIRST_SOURCE_LABEL, 5021, IDC_FEED_FIRST_SOURCE, 5021, IDC_FEED_FIRST_MEDIA_LABEL, 5022,
    IDC_FEED_FIRST_MEDIA, 5022, IDC_FEED_GROUP, 5042, IDC_FEED_SIZE_CHECK, 5043, IDC_FEED_INTRAY_SIZE, 5049, IDC_FEED_LONG_EDGE, 5044, IDC_FEED_MP_MANUAL_LABEL, 5045, IDC_FEED_MP_MANUAL, 5045, IDC_FEED_USER_PAPERS, 5046, IDC_FEED_DEFAULT, 5027,
    IDC_HELP_BUTTON, 5047, 0, 0,
};
// Topic opened by clicking the Help button; the table's entry for that same button (5047) serves
// F1 and the context menu instead.
constexpr DWORD kFeedButtonHelp = 5023;

// Null until WM_INITDIALOG has stored the context in DWLP_USER, which is why the dialog procedure
// tests the result before using it.
SheetContext* Sheet(HWND dialog) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

LRESULT Combo(HWND dialog, int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(dialog, id, msg, wParam, lParam);
}
// CB_ERR (-1) when nothing is selected, so callers test for a negative value before asking for
// item data.
INT Selection(HWND dialog, int id) { return static_cast<INT>(Combo(dialog, id, CB_GETCURSEL)); }
LONG_PTR ItemData(HWND dialog, int id, INT at) { return Combo(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(at)); }

// The data is attached at the position CB_ADDSTRING reports, so it stays with its text even if the
// list sorts. A failed add gives a negative result and sets no data.
INT AddItem(HWND dialog, int id, LPCWSTR text, LONG_PTR data) {
  INT at = static_cast<INT>(Combo(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  if (at >= 0) Combo(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return at;
}

// Visibility and enabled state change together, so a control hidden here does not remain enabled.
void Show(HWND dialog, int id, bool on) {
  HWND c = GetDlgItem(dialog, id);
  ShowWindow(c, on ? SW_SHOW : SW_HIDE);
  EnableWindow(c, on ? TRUE : FALSE);
}

void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The window the dialog was opened over (the Setup page); the dialog
// itself when it has no owner.
// The Setup page that opened the dialog (one at a time): a modal dialog's
// owner is the sheet, not the page, and the page's paper list is refilled
// when the user papers change.
HWND g_feedPage = nullptr;

HWND OwnerOf(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  return owner ? owner : dialog;
}

// The three readers below take their value from the working DEVMODE at each call, so they see a
// change as soon as a handler has stored it.
WORD MediaCode(const SheetContext* s) { return static_cast<WORD>(s->PrivateDm->MediaType & MEDIA_CODE_MASK); }
WORD CoverMediaCode(const SheetContext* s) {
  return static_cast<WORD>(s->PrivateDm->CoverPrintThick & MEDIA_CODE_MASK);
}
// Only the low 16 bits count, read as signed: a stored 0xFFFF comes out as -1.
INT OutputPaper(const SheetContext* s) { return static_cast<INT>(static_cast<SHORT>(s->PrivateDm->FitPaperSize)); }

// The conflict check of the combination the dialog proposes: 1 when it may
// be stored.
bool Passes(HWND dialog, SheetContext* s, WORD item, INT value, SHORT source, WORD media, WORD feed) {
  const DEVMODEW* dm = s->DevMode;
  const PrivateDevMode& pd = *s->PrivateDm;
  // The reason packs the proposed value into the high word and the changed item into the low word.
  // A value of 258 puts 0x0102 in the high word. The cast to WORD first keeps a negative value
  // from spilling over the item.
  s->ChangeReason = (static_cast<DWORD>(static_cast<WORD>(value)) << 16) | item;
  const INT row = GetConflictPaperRow(s, dm->dmPaperSize, OutputPaper(s));
  // Only source, media and feed flags are passed as proposals; paper, duplex, output bin, layout
  // and finishing are read from the working DEVMODE. A proposal for another field therefore has to
  // be stored before the check and taken back on refusal, as OnFirstPage does.
  return CheckOptionConflicts(dialog, s, row, source, media, static_cast<WORD>(dm->dmDuplex), pd.OutputBin,
                              pd.LayoutMode, pd.DeviceOption, feed, pd.FinishingFlags) == 1;
}

// For changes that touch neither source, media nor feed flags: these go in as they are stored now.
bool PassesCurrent(HWND dialog, SheetContext* s, WORD item, INT value) {
  return Passes(dialog, s, item, value, s->DevMode->dmDefaultSource, MediaCode(s), s->PrivateDm->FeedFlags);
}

// Called once, when the dialog opens and before the user can change anything. The leading bytes of
// the private DEVMODE are saved as a block, the fields edited here one by one, and dmDuplex from
// the public part.
void TakeSnapshots(SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  std::memcpy(s->PrivateHeadSnapshot, s->PrivateDm, sizeof s->PrivateHeadSnapshot);
  s->FeedSnapshotLong[0] = static_cast<DWORD>(pd.FitPaperSize);
  s->FeedSnapshotLong[1] = pd.PaperFlags;
  // The order is shared with RestoreSnapshots, which reads the same eight slots by index; a field
  // added or moved here must be added or moved there too.
  const WORD shorts[8] = {static_cast<WORD>(pd.CoverPrint),   static_cast<WORD>(pd.AutoTray),
                          pd.DeviceOption,                    static_cast<WORD>(pd.MpfIsManual),
                          pd.FeedFlags,                       static_cast<WORD>(pd.CoverSource),
                          static_cast<WORD>(pd.CoverPrintThick), static_cast<WORD>(s->DevMode->dmDuplex)};
  std::memcpy(s->FeedSnapshotShort, shorts, sizeof shorts);
}

// The block goes back first and the single fields after it, so the single values win wherever the
// two overlap.
void RestoreSnapshots(SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  std::memcpy(s->PrivateDm, s->PrivateHeadSnapshot, sizeof s->PrivateHeadSnapshot);
  pd.FitPaperSize = static_cast<LONG>(s->FeedSnapshotLong[0]);
  pd.PaperFlags = s->FeedSnapshotLong[1];
  const WORD* v = s->FeedSnapshotShort;
  pd.CoverPrint = static_cast<SHORT>(v[0]);
  pd.AutoTray = static_cast<SHORT>(v[1]);
  pd.DeviceOption = v[2];
  pd.MpfIsManual = static_cast<SHORT>(v[3]);
  pd.FeedFlags = v[4];
  pd.CoverSource = static_cast<SHORT>(v[5]);
  pd.CoverPrintThick = static_cast<SHORT>(v[6]);
  s->DevMode->dmDuplex = static_cast<SHORT>(v[7]);
}

// The size of the output paper: the custom size for 256, 263 and 264, a
// model paper's own size, a user paper's size; 0 x 0 when it is unknown.
void OutputPaperSize(const SheetContext* s, INT code, SHORT* width, SHORT* length) {
  // Both stay 0 unless one of the branches finds a size, which gives the 0 x 0 result for an
  // unknown paper.
  INT w = 0, l = 0;
  if (code == 256 || code == 263 || code == 264) {
    w = s->PrivateDm->UserPaperWidth, l = s->PrivateDm->UserPaperLength;
  } else if (code < kUserPaperBaseId) {
    // FindPaperIndex can return negative values (-2 marks a user paper), and the row is also held
    // below the clamped paper count, so GetPaperSize gets only a row within the list.
    const INT row = FindPaperIndex(&s->Caps, code);
    if (row >= 0 && row < std::clamp<INT>(s->Caps.activePapers.count, 0, kPaperListCapacity))
      GetPaperSize(&s->Caps, row, &w, &l);
  } else {
    UserPaperEntry e{};
    if (QueryUserPapers(&s->Caps, UPQ_ENTRIES | UPQ_ALL_PAPERS, &e, code) != -1) w = e.width, l = e.length;
  }
  *width = static_cast<SHORT>(w), *length = static_cast<SHORT>(l);
}

// The position of the last item of list 623 whose source is code, -1 when
// none.
INT FindFirstPageSource(HWND dialog, SheetContext* s, INT code) {
  // The items hold source indexes, not codes, so each one is translated before it is compared.
  // Counting down makes the last match win and lets an empty list fall through to -1.
  for (INT i = static_cast<INT>(Combo(dialog, IDC_FEED_FIRST_SOURCE, CB_GETCOUNT)) - 1; i >= 0; --i)
    if (GetSourceCode(&s->Caps, static_cast<INT>(ItemData(dialog, IDC_FEED_FIRST_SOURCE, i))) == code) return i;
  return -1;
}

void OnFitToPage(HWND dialog, SheetContext* s) {
  // Bit 0 is the fit to page switch. It is flipped without a conflict check; OnClose checks later,
  // and uses this bit to decide whether the output paper or the document paper is named in that
  // check.
  s->PrivateDm->PaperFlags ^= 1u;
  Check(dialog, IDC_FEED_FIT_TO_PAGE, (s->PrivateDm->PaperFlags & 1u) != 0);
  ShowOutputPaperControls(dialog, s);
}

void OnFirstPage(HWND dialog, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  // The check has no parameter for this flag, so the new value is stored first and the old one put
  // back on refusal. The check box is set from the stored field at the end and so shows the
  // outcome, not the click.
  const SHORT old = pd.CoverPrint;
  pd.CoverPrint = old ? 0 : 1;
  if (!PassesCurrent(dialog, s, CHANGE_FIRST_PAGE_OTHER, old)) pd.CoverPrint = old;
  ShowFirstPageSourceControls(dialog, s);
  Check(dialog, IDC_FEED_FIRST_PAGE, pd.CoverPrint != 0);
}

void OnFirstSource(HWND dialog, SheetContext* s) {
  const INT at = Selection(dialog, IDC_FEED_FIRST_SOURCE);
  if (at < 0) return;
  // The item data is an index: below 256 a paper bin, from 256 on a paper type source. The DEVMODE
  // stores the code, so the index is translated first.
  const INT code = GetSourceCode(&s->Caps, static_cast<INT>(ItemData(dialog, IDC_FEED_FIRST_SOURCE, at)));
  // The first page is checked as if it were the whole job: its source and its media stand in for
  // the document's default source and media.
  if (Passes(dialog, s, CHANGE_FIRST_PAGE_SOURCE, code, static_cast<SHORT>(code), CoverMediaCode(s),
             s->PrivateDm->FeedFlags)) {
    s->PrivateDm->CoverSource = static_cast<SHORT>(code);
    RefreshPaperFeedOptions(dialog, s);
  } else {
    // On refusal the list goes back to the source still stored in CoverSource. If that source is
    // not in the list, the selection is left alone.
    const INT old = FindFirstPageSource(dialog, s, s->PrivateDm->CoverSource);
    if (old >= 0) Combo(dialog, IDC_FEED_FIRST_SOURCE, CB_SETCURSEL, static_cast<WPARAM>(old));
  }
}

void OnFirstMedia(HWND dialog, SheetContext* s) {
  const INT at = Selection(dialog, IDC_FEED_FIRST_MEDIA);
  if (at < 0) return;
  // The item data is a position in MediaList, as FillFirstPageMediaList set it. The range test
  // guards the array access that follows.
  const INT k = static_cast<INT>(ItemData(dialog, IDC_FEED_FIRST_MEDIA, at));
  if (k < 0 || k >= s->MediaCount) return;
  const INT code = GetMediaTypeCode(&s->Caps, s->MediaList[k]);
  if (Passes(dialog, s, CHANGE_FIRST_PAGE_MEDIA, code, s->PrivateDm->CoverSource, static_cast<WORD>(code),
             s->PrivateDm->FeedFlags)) {
    // The code is stored twice, in the low bits and again shifted up by MEDIA_CODE_HIGH_SHIFT.
    // CoverMediaCode reads the low copy, so both must be written together.
    s->PrivateDm->CoverPrintThick =
        static_cast<SHORT>((code & MEDIA_CODE_MASK) | ((code & MEDIA_CODE_MASK) << MEDIA_CODE_HIGH_SHIFT));
    RefreshPaperFeedOptions(dialog, s);
  } else {
    // Refilling also selects the media of the unchanged CoverPrintThick, which undoes the refused
    // choice on screen.
    FillFirstPageMediaList(dialog, s);
  }
}

void OnLongEdge(HWND dialog, SheetContext* s) {
  PrivateDevMode& pd = *s->PrivateDm;
  // The flipped flags are kept aside and serve both as the reason's value and as the feed
  // argument. The DEVMODE gets them only when the check passes, so there is nothing to roll back.
  const WORD proposed = static_cast<WORD>(pd.FeedFlags ^ FEED_LONG_EDGE);
  if (Passes(dialog, s, CHANGE_FEED_SETTING, proposed, s->DevMode->dmDefaultSource, MediaCode(s), proposed))
    pd.FeedFlags = proposed;
  Check(dialog, IDC_FEED_LONG_EDGE, (pd.FeedFlags & FEED_LONG_EDGE) != 0);
}

// OK and Cancel: the paper (or, with fit to page, the output paper) is
// checked once more; a refusal keeps the dialog open.
void OnClose(HWND dialog, SheetContext* s, INT button) {
  // The restore comes before the check, so Cancel is judged on the values the dialog opened with
  // and not on the edits being dropped.
  if (button == IDCANCEL) RestoreSnapshots(s);
  PrivateDevMode& pd = *s->PrivateDm;
  const INT value = (pd.PaperFlags & 1u) ? OutputPaper(s) : s->DevMode->dmPaperSize;
  if (!PassesCurrent(dialog, s, CHANGE_PAPER_SIZE, value)) return;
  if (button == IDOK) {
    const INT at = Selection(dialog, IDC_FEED_OUTPUT_PAPER);
    // Must precede the size and special-paper steps below, since both read the output paper back
    // from FitPaperSize.
    if (at >= 0) pd.FitPaperSize = static_cast<LONG>(ItemData(dialog, IDC_FEED_OUTPUT_PAPER, at));
    OutputPaperSize(s, OutputPaper(s), &pd.FirstUserWidth, &pd.FirstUserLength);
    // The flag is set or cleared on each OK, so a mark left by an earlier output paper does not
    // survive a change to an ordinary one.
    if (IsSpecialPaper(&s->Caps, OutputPaper(s), pd.PaperKind ? TRUE : FALSE))
      pd.PaperFlags |= PAPER_OUTPUT_SPECIAL;
    else
      pd.PaperFlags &= ~PAPER_OUTPUT_SPECIAL;
    SelectPaperSource(dialog, s, s->DevMode->dmDefaultSource);
    FillMediaTypeList(dialog, s);
    MarkSettingsModified(OwnerOf(dialog), s);
    // Source and media are taken from what the lists show. FillFirstPageSourceList falls back to
    // the first item when the stored source is not offered, so OK then stores that first item.
    // With an empty list the selection is negative and the stored source stays.
    const INT source = Selection(dialog, IDC_FEED_FIRST_SOURCE);
    if (source >= 0)
      pd.CoverSource = static_cast<SHORT>(
          GetSourceCode(&s->Caps, static_cast<INT>(ItemData(dialog, IDC_FEED_FIRST_SOURCE, source))));
    const INT media = Selection(dialog, IDC_FEED_FIRST_MEDIA);
    if (media >= 0) {
      const INT k = static_cast<INT>(ItemData(dialog, IDC_FEED_FIRST_MEDIA, media));
      if (k >= 0 && k < s->MediaCount) {
        const INT code = GetMediaTypeCode(&s->Caps, s->MediaList[k]) & 0xF;
        pd.CoverPrintThick = static_cast<SHORT>(code | (code << MEDIA_CODE_HIGH_SHIFT));
      }
    }
  }
  EndDialog(dialog, button);
}

// ---- Writing the user papers.

// The key of a paper: the key format with its one "%d" replaced by the id
// (a format with any other conversion is not used).
std::u16string PaperKey(INT id) {
  // Counts every percent sign and remembers one followed by "d". Only a format with exactly one
  // sign, and that one "%d", is used, because the id is spliced in as text and no other conversion
  // would be carried out.
  std::u16string format = GetUserPaperKeyFormat();
  size_t marks = 0, at = std::u16string::npos;
  for (size_t i = 0; i < format.size(); ++i)
    if (format[i] == u'%') {
      ++marks;
      if (i + 1 < format.size() && format[i + 1] == u'd') at = i;
    }
  // Position 5 is the percent sign of "Paper%d", and the tail starts two characters later, after
  // the "%d". Id 300 gives "Paper" + "300" + "", that is "Paper300".
  if (marks != 1 || at == std::u16string::npos) format = u"Paper%d", at = 5;
  WCHAR digits[NUMBER_TEXT_CHARS] = {};
  FormatDecimal(id, digits);
  return format.substr(0, at) + digits + format.substr(at + 2);
}

std::u16string Decimal(LONG v) {
  WCHAR digits[NUMBER_TEXT_CHARS] = {};
  FormatDecimal(v, digits);
  return digits;
}

// "name,width,length,kind,inch".
std::u16string PaperValue(const UserPaperEntry& e) {
  // The name is copied so that a terminator can be forced into the last place; a name filling the
  // whole field loses its last character instead of running on into the next fields.
  WCHAR name[kUserPaperNameChars] = {};
  std::memcpy(name, e.name, sizeof name);
  name[kUserPaperNameChars - 1] = 0;
  return std::u16string(name) + u"," + Decimal(e.width) + u"," + Decimal(e.length) + u"," + Decimal(e.kind) + u"," +
         Decimal(e.inch);
}

// Copies the ids out, so the block is locked only briefly and remains the caller's. A null block
// or a failed lock gives an empty list.
std::vector<int32_t> ReadIds(HGLOBAL block) {
  std::vector<int32_t> ids;
  if (!block) return ids;
  auto* head = static_cast<PaperIdListHeader*>(GlobalLock(block));
  if (!head) return ids;
  const SIZE_T room = (GlobalSize(block) - sizeof(PaperIdListHeader)) / sizeof(int32_t);
  // The header's count is limited to what the block has room for, and a negative count is read as
  // 0. A count of 10 with room for 24 bytes of ids yields 6.
  const SIZE_T count = std::min<SIZE_T>(head->count < 0 ? 0 : static_cast<SIZE_T>(head->count), room);
  const int32_t* p = reinterpret_cast<const int32_t*>(head + 1);
  ids.assign(p, p + count);
  GlobalUnlock(block);
  return ids;
}

bool Holds(const std::vector<int32_t>& ids, INT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Writes [UserDefPaper] from the confirmed list and makes the new table the
// process-wide one. FALSE when nothing was written.
BOOL WriteUserPaperSection(SheetContext* s) {
  // A missing list and an empty one differ: without a block nothing is written, while an empty
  // block goes on and writes the section without listed papers.
  const std::vector<int32_t> listIds = ReadIds(GetUserPaperIdList());
  if (!GetUserPaperIdList()) return FALSE;
  const std::vector<int32_t> deleted = ReadIds(GetDeletedUserPapers());
  LPCWSTR ini = GetDriverSettingsIni();
  LPCWSTR section = GetUserPaperSectionName();
  // The table cannot change while it is read and replaced.
  ProcessLockHolder lock;
  SHORT total = 0;
  QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &total, 0);
  // A negative total is taken as no papers. The entries are used only if the second query returns
  // the same number as the first, so half-filled records are not carried over.
  std::vector<UserPaperEntry> old(static_cast<size_t>(std::max<SHORT>(total, 0)));
  if (!old.empty() && QueryUserPapers(nullptr, UPQ_ENTRIES | UPQ_ALL_PAPERS, old.data(), 0) != total) old.clear();
  // The pointer refers into old, which is not changed after this point, so it stays valid for the
  // rest of the function.
  auto oldEntry = [&](INT id) -> const UserPaperEntry* {
    for (const UserPaperEntry& e : old)
      if (e.id == id) return &e;
    return nullptr;
  };
  // The papers the list did not show (outside the model's range, or beyond
  // what the list holds) and the user did not remove are kept as they are.
  std::vector<UserPaperEntry> kept;
  for (const UserPaperEntry& e : old) {
    // Listed papers are left out because the list loop adds them itself, and deleted ones because
    // they must disappear. Ids up to kUserPaperBaseId are not user papers.
    if (e.id <= kUserPaperBaseId || Holds(listIds, e.id) || Holds(deleted, e.id)) continue;
    bool twice = false;
    // If the old table holds an id twice, the first entry is kept.
    for (const UserPaperEntry& k : kept) twice = twice || k.id == e.id;
    if (!twice) kept.push_back(e);
  }
  // An upper bound: each listed id adds at most one entry and each kept paper exactly one, so the
  // writes through entries[n++] stay inside the block.
  const size_t capacity = listIds.size() + kept.size();
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT,
                              sizeof(UserPaperTable) + sizeof(UserPaperEntry) * capacity);
  // Both allocation failures return before the first INI write, which keeps the INI and the table
  // in memory in step.
  if (!block) return FALSE;
  auto* table = static_cast<UserPaperTable*>(GlobalLock(block));
  if (!table) {
    GlobalFree(block);
    return FALSE;
  }
  UserPaperEntry* entries = UserPaperEntries(table);
  // One more than the number in the INI; a missing key counts as 0 and gives 1. The same number
  // goes into the INI and the new table below.
  const INT updateNo = static_cast<INT>(GetPrivateProfileIntW(section, GetUserPaperUpdateKey(), 0, ini)) + 1;
  INT maxId = std::max<INT>(QueryUserPapers(nullptr, UPQ_MAX_ID, nullptr, 0), kUserPaperBaseId);
  // Ids for added papers: one above the highest while that stays at most
  // 531, then the lowest ids the table does not hold (from the first id a
  // user paper can have), each given once.
  INT searchFrom = kUserPaperBaseId + 1;
  std::vector<int32_t> given;
  // Also updates maxId, which ends up in the table header. With a highest id of 530 the first
  // added paper gets 531.
  auto newId = [&]() -> INT {
    if (maxId <= 531) {
      given.push_back(++maxId);
      return maxId;
    }
    for (INT id = searchFrom; id <= kMaxUserPaperId; ++id) {
      // Deleted papers are still in the old table, so their ids are passed over as well. This
      // matters because the deletion loop further down blanks their keys and would wipe a new
      // paper stored under the same id.
      if (oldEntry(id) || Holds(given, id) || Holds(listIds, id)) continue;
      given.push_back(id);
      maxId = std::max(maxId, id);
      // Ids below this one are known to be taken, so the next search starts after it.
      searchFrom = id + 1;
      return id;
    }
    // 0 means no id is left; the caller then leaves the paper out.
    return 0;
  };
  std::u16string entryText;
  size_t n = 0;
  for (int32_t id : listIds) {
    UserPaperEntry e{};
    // A result of 0 means the user paper dialog holds a new or edited version of this paper, and
    // that version goes before the one in the old table.
    if (FindPendingPaper(&e, id) == 0) {
      // A negative id marks a paper that was just added and has no permanent id yet. It gets one
      // before its key is written, since the key is built from the id.
      if (e.id < 0) e.id = static_cast<int16_t>(newId());
      if (e.id <= 0) continue;
      WritePrivateProfileStringW(section, PaperKey(e.id).c_str(), PaperValue(e).c_str(), ini);
    } else if (const UserPaperEntry* o = oldEntry(id)) {
      // An unedited paper is only copied into the new table; its INI key already holds the value
      // and is not rewritten.
      e = *o;
    } else {
      continue;
    }
    entries[n++] = e;
    // Each id is followed by a comma, the last one too: papers 301 and 305 give "301,305,". The
    // order is that of the list, with the kept papers after it.
    entryText += Decimal(e.id) + u",";
  }
  for (const UserPaperEntry& e : kept) {
    entries[n++] = e;
    entryText += Decimal(e.id) + u",";
  }
  // The key stays in the section with an empty value. Ids at or below the base, such as the
  // negative ones of papers added and removed in one session, have no key to blank.
  for (int32_t id : deleted)
    if (id > kUserPaperBaseId) WritePrivateProfileStringW(section, PaperKey(id).c_str(), u"", ini);
  WritePrivateProfileStringW(section, GetUserPaperListKey(), entryText.c_str(), ini);
  WritePrivateProfileStringW(section, GetUserPaperCountKey(), Decimal(static_cast<LONG>(n)).c_str(), ini);
  WritePrivateProfileStringW(section, GetUserPaperUpdateKey(), Decimal(updateNo).c_str(), ini);
  table->maxId = static_cast<int16_t>(maxId);
  table->count = static_cast<int16_t>(n);
  table->updateNo = static_cast<int16_t>(updateNo);
  // Unlocked before the handle is passed on; table and entries must not be used after this. The
  // block is not freed here, as it becomes the process-wide table.
  GlobalUnlock(block);
  ReplaceUserPaperTable(block);
  (void)s;
  return TRUE;
}

}  // namespace

void ShowFirstPageSourceControls(HWND dialog, SheetContext* s) {
  const bool on = s->PrivateDm->CoverPrint != 0;
  for (int id : {IDC_FEED_FIRST_SOURCE_LABEL, IDC_FEED_FIRST_SOURCE, IDC_FEED_FIRST_MEDIA_LABEL, IDC_FEED_FIRST_MEDIA}) Show(dialog, id, on);
}

// Fills the list and returns the position to select, but does not select it;
// RefreshPaperFeedOptions does that with the result.
INT FillFirstPageSourceList(HWND dialog, SheetContext* s) {
  Combo(dialog, IDC_FEED_FIRST_SOURCE, CB_RESETCONTENT);
  const ModelCaps* caps = &s->Caps;
  const WORD option = s->PrivateDm->SourceOption;
  // The low byte of SourceOption is the number of trays and bit 8 allows source 258. With 0x102,
  // sources 258, 259 and 260 are listed while 261 and 262 are left out.
  const INT trays = option & 0xFF;
  const bool allow258 = (option & 0x100) != 0;
  INT result = -1;
  auto add = [&](INT index, INT code) {
    WCHAR name[80] = {};
    if (index < 256) GetBinName(caps, index, name, 80);
    else GetPaperTypeSourceName(caps, index, name, 40);
    // The index, not the code, becomes the item data. Code 258 is one of the bins tested below,
    // while index 258 is the third paper type source, so the two must not be mixed up.
    INT at = AddItem(dialog, IDC_FEED_FIRST_SOURCE, name, index);
    // The first item matching the stored source decides the selection; later duplicates do not
    // move it.
    if (code == s->PrivateDm->CoverSource && result < 0) result = at;
  };
  const INT bins = std::clamp<INT>(caps->bins.count, 0, kSourceListCapacity);
  for (INT i = 0; i < bins; ++i) {
    const INT code = GetSourceCode(caps, i);
    if (code == 7 || code == 0) continue;
    if ((code == 258 && !allow258) || (code == 259 && trays < 1) || (code == 260 && trays < 2) ||
        (code == 261 && trays < 3) || (code == 262 && trays < 4))
      continue;
    add(i, code);
  }
  const INT types = std::clamp<INT>(caps->paperTypeSources.count, 0, kSourceListCapacity);
  // Adding 256 keeps these indexes apart from the bins, and the name lookup above branches on that
  // limit.
  for (INT i = 0; i < types; ++i) add(256 + i, GetPaperTypeSourceCode(caps, 256 + i));
  return std::max(result, 0);
}

INT FillFirstPageMediaList(HWND dialog, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  const INT model = MediaTypeForPaper(&s->Caps, s->DevMode->dmPaperSize, pd.UserDefPaperKind,
                                      static_cast<WORD>(pd.CoverPrintThick));
  // MediaCurrent is the fallback when the first page's media is not in MediaList; among several
  // matches the last one wins.
  INT position = static_cast<INT>(s->MediaCurrent);
  for (INT k = 0; k < s->MediaCount; ++k)
    if (s->MediaList[k] == model) position = k;
  Combo(dialog, IDC_FEED_FIRST_MEDIA, CB_RESETCONTENT);
  for (INT k = 0; k < s->MediaCount; ++k) {
    WCHAR name[256] = {};
    LoadResourceString(s->StringLib, static_cast<UINT>(GetMediaTypeStringId(&s->Caps, s->MediaList[k])), name, 256);
    AddItem(dialog, IDC_FEED_FIRST_MEDIA, name, k);
  }
  // Unlike the source list, this one selects its item itself. CB_SETCURSEL sends no CBN_SELCHANGE,
  // so filling the list from OnFirstMedia does not call that handler again.
  Combo(dialog, IDC_FEED_FIRST_MEDIA, CB_SETCURSEL, static_cast<WPARAM>(position));
  return position;
}

// Brings the controls in line with the working DEVMODE. It runs at opening, after the defaults are
// applied and after an accepted source or media change.
void RefreshPaperFeedOptions(HWND dialog, SheetContext* s) {
  const PrivateDevMode& pd = *s->PrivateDm;
  Check(dialog, IDC_FEED_FIT_TO_PAGE, (pd.PaperFlags & 1u) != 0);
  ShowOutputPaperControls(dialog, s);
  Check(dialog, IDC_FEED_FIRST_PAGE, pd.CoverPrint != 0);
  ShowFirstPageSourceControls(dialog, s);
  // The argument is evaluated first, so the list is refilled before the position it returned is
  // selected.
  Combo(dialog, IDC_FEED_FIRST_SOURCE, CB_SETCURSEL, static_cast<WPARAM>(FillFirstPageSourceList(dialog, s)));
  FillFirstPageMediaList(dialog, s);
  Check(dialog, IDC_FEED_AUTO_TRAY, pd.AutoTray != 0);
  Check(dialog, IDC_FEED_SIZE_CHECK, (pd.FeedFlags & FEED_SIZE_CHECK) != 0);
  Check(dialog, IDC_FEED_INTRAY_SIZE, (pd.FeedFlags & FEED_INTRAY_SIZE) != 0);
  if (s->Caps.modelFeatures & MODEL_FEATURE_A3_PRINTER) Check(dialog, IDC_FEED_LONG_EDGE, (pd.FeedFlags & FEED_LONG_EDGE) != 0);
  else Show(dialog, IDC_FEED_LONG_EDGE, false);
  Check(dialog, IDC_FEED_MP_MANUAL, pd.MpfIsManual != 0);
  // The manual feed and long-edge switches are not offered by these
  // models' dialog: they stay as the DEVMODE has them.
  for (int id : {IDC_FEED_MP_MANUAL_LABEL, IDC_FEED_MP_MANUAL, IDC_FEED_LONG_EDGE}) Show(dialog, id, false);
}

// The papers take effect at this dialog's OK: the INI is written and the process-wide table
// replaced. A later Cancel in the feed options dialog restores DEVMODE fields only and does not
// take the papers back.
void EditUserPapers(HWND dialog, SheetContext* s) {
  const INT_PTR r = ResourceDialogBox(s->DialogLib, IDD_USER_PAPERS, dialog, DialogDm_UdefPaper,
                                      reinterpret_cast<LPARAM>(s));
  if (r == IDOK && GetUserPaperIdList() && WriteUserPaperSection(s)) {
    HWND page = g_feedPage ? g_feedPage : OwnerOf(dialog);
    DEVMODEW* dm = s->DevMode;
    PrivateDevMode& pd = *s->PrivateDm;
    FillPaperSizeList(page, s);
    UserPaperEntry e{};
    // -2 means the document's paper is a user paper. It may just have been resized, so its size is
    // read again from the new table and copied into the DEVMODE.
    if (FindPaperIndex(&s->Caps, dm->dmPaperSize) == -2 &&
        QueryUserPapers(&s->Caps, UPQ_ENTRIES | UPQ_ALL_PAPERS, &e, dm->dmPaperSize) != -1) {
      // Entries hold the portrait size, so landscape swaps the two: a 2100 x 2970 paper becomes
      // 2970 wide and 2100 long.
      const bool portrait = dm->dmOrientation == 1;
      dm->dmPaperWidth = portrait ? e.width : e.length;
      dm->dmPaperLength = portrait ? e.length : e.width;
      pd.UserDefPaperKind = e.kind ? 1 : 0;
      WCHAR text[128] = {};
      LoadResourceString(s->StringLib, e.kind ? 2101 : 2100, text, 128);
      SetDlgItemTextW(page, IDC_PAPER_KIND_TEXT, text);
    }
    UpdateLayoutPreview(page, s);
    UpdatePaperSizeText(page, s);
    if (ShouldMarkModified(s)) MarkSettingsModified(page, s);
  }
  // Runs after OK and Cancel alike, and only after WriteUserPaperSection has read the id lists and
  // pending papers.
  FreeUserPaperBlocks();
}

void SetupPagePaperFeedButton(HWND page, SheetContext* s) {
  DEVMODEW* dm = s->DevMode;
  // Determined before the dialog opens, because the user may delete this very paper there and the
  // lookup might then no longer report it as a user paper.
  const bool userPaper = FindPaperIndex(&s->Caps, dm->dmPaperSize) == -2;
  // Set only while the modal dialog runs, so that EditUserPapers can refresh the Setup page;
  // cleared right after, so no stale window handle remains.
  g_feedPage = page;
  INT_PTR r = ResourceDialogBox(s->DialogLib, IDD_PAPER_FEED_OPTIONS, page, PaperFeedOptionsDlgProc,
                                reinterpret_cast<LPARAM>(s));
  g_feedPage = nullptr;
  if (userPaper && !PassesCurrent(page, s, CHANGE_PAPER_SIZE, dm->dmPaperSize)) {
    // The user paper no longer passes (its size changed): the model's
    // default paper takes its place.
    const INT row = s->Caps.activePapers.defaultIndex;
    INT w = 0, l = 0;
    GetPaperSize(&s->Caps, row, &w, &l);
    dm->dmPaperSize = static_cast<SHORT>(GetPaperCode(&s->Caps, row));
    dm->dmPaperWidth = static_cast<SHORT>(w), dm->dmPaperLength = static_cast<SHORT>(l);
    // The model paper is identified by dmPaperSize alone, so the flags that declare an explicit
    // width and length are cleared.
    dm->dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
    // The paper has changed even if the dialog was cancelled, so the result is turned into OK to
    // get the page refreshed and the sheet notified.
    r = IDOK;
  }
  if (r != IDOK) return;
  RefreshSetupPage(page, s);
  if (ShouldMarkModified(s)) MarkSettingsModified(page, s);
  NotifySheetChanged(page);
}

INT_PTR CALLBACK PaperFeedOptionsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsBlockedHelpMessage(msg, wParam, lParam)) return TRUE;
  SheetContext* s = Sheet(dialog);
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      s = reinterpret_cast<SheetContext*>(lParam);
      // Without a complete context the dialog gets no captions and no contents; WM_COMMAND makes
      // the same test and ignores input then.
      if (!s || !s->DevMode || !s->PrivateDm) return TRUE;
      WCHAR caption[128] = {};
      LoadResourceString(s->StringLib, 9701, caption, 128);
      SetWindowTextW(dialog, caption);
      SetDialogFont(dialog, s->DialogFont);
      SetDlgItemTextsFromTable(dialog, kFeedTexts, s->StringLib);
      // The media list must exist before the refresh below, because FillFirstPageMediaList walks
      // it.
      if (!s->MediaList) BuildMediaList(s);
      // Taken before any control can change the DEVMODE, so Cancel has the opening values to go
      // back to.
      TakeSnapshots(s);
      RefreshPaperFeedOptions(dialog, s);
      RemoveHelpButton(dialog);
      return TRUE;
    }
    case WM_HELP: {
      // F1 gives the control's topic, as "What's this?" does.
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      // Only help requests for a window are answered; one for a menu item carries no control to
      // look up in kFeedHelp.
      if (info && info->iContextType == HELPINFO_WINDOW)
        WinHelpW(static_cast<HWND>(info->hItemHandle), GetHelpFilePath(), HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(kFeedHelp));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      WinHelpW(reinterpret_cast<HWND>(wParam), GetHelpFilePath(), HELP_CONTEXTMENU,
               reinterpret_cast<ULONG_PTR>(kFeedHelp));
      return FALSE;
    case WM_COMMAND: {
      if (!s || !s->DevMode || !s->PrivateDm) return FALSE;
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      PrivateDevMode& pd = *s->PrivateDm;
      switch (id) {
        case IDC_FEED_FIT_TO_PAGE: OnFitToPage(dialog, s); return FALSE;
        case IDC_FEED_OUTPUT_PAPER:
          if (code == CBN_SELCHANGE) {
            const INT at = Selection(dialog, IDC_FEED_OUTPUT_PAPER);
            // Stored without a check, unlike source and media; the output paper is checked at OK
            // when fit to page is on.
            if (at >= 0) pd.FitPaperSize = static_cast<LONG>(ItemData(dialog, IDC_FEED_OUTPUT_PAPER, at));
          }
          return FALSE;
        case IDC_FEED_FIRST_PAGE: OnFirstPage(dialog, s); return FALSE;
        case IDC_FEED_FIRST_SOURCE:
          if (code == CBN_SELCHANGE) OnFirstSource(dialog, s);
          return FALSE;
        case IDC_FEED_FIRST_MEDIA:
          if (code == CBN_SELCHANGE) OnFirstMedia(dialog, s);
          return FALSE;
        case IDC_FEED_AUTO_TRAY:
          pd.AutoTray = pd.AutoTray ? 0 : 1;
          Check(dialog, id, pd.AutoTray != 0);
          return FALSE;
        case IDC_FEED_SIZE_CHECK:
        case IDC_FEED_INTRAY_SIZE: {
          // Both switches are single bits of FeedFlags and share this code. They are flipped
          // without a conflict check, whereas the long-edge bit goes through OnLongEdge.
          const WORD bit = id == IDC_FEED_SIZE_CHECK ? FEED_SIZE_CHECK : FEED_INTRAY_SIZE;
          pd.FeedFlags ^= bit;
          Check(dialog, id, (pd.FeedFlags & bit) != 0);
          return FALSE;
        }
        case IDC_FEED_MP_MANUAL:
          pd.MpfIsManual = pd.MpfIsManual ? 0 : 1;
          Check(dialog, id, pd.MpfIsManual != 0);
          return FALSE;
        case IDC_FEED_LONG_EDGE: OnLongEdge(dialog, s); return FALSE;
        case IDC_FEED_USER_PAPERS: EditUserPapers(dialog, s); return FALSE;
        case IDC_FEED_DEFAULT:
          // The snapshots are not taken again here, so Cancel still returns to the values from the
          // opening of the dialog and not to these defaults.
          ApplyPaperFeedDefaults(s, kModelDefaultsSource);
          RefreshPaperFeedOptions(dialog, s);
          return FALSE;
        case IDC_HELP_BUTTON: WinHelpW(dialog, GetHelpFilePath(), HELP_CONTEXT, kFeedButtonHelp); return FALSE;
        case IDOK:
        // OnClose ends the dialog itself, and only if its check passes; TRUE just reports the
        // message as handled.
        case IDCANCEL: OnClose(dialog, s, id); return TRUE;
        default: return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
