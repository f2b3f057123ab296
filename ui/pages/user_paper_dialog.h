// The user paper dialog (template 2000 of the dialog library): the user
// adds, changes and removes named paper sizes of the UserPaperTable. The
// dialog writes neither the DEVMODE nor the settings INI: it leaves what
// was edited in three process-wide blocks (the pending papers, the ids of
// removed papers and, at OK, the ids of the list in list order), which the
// paper feed options dialog writes into [UserDefPaper] and then frees.
//
// One user paper dialog runs at a time: its state is process-wide.
#pragma once

#include <cstdint>

#include "platform/base/memory.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "settings/user_paper_table.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

// The most papers the list takes.
inline constexpr int kMaxListedUserPapers = 32;

// CheckUserPaperFields field bits and results.
#define USER_PAPER_FIELD_NAME 0x1u
#define USER_PAPER_FIELD_WIDTH 0x2u
#define USER_PAPER_FIELD_LENGTH 0x4u
#define USER_PAPER_NO_LENGTH_RULE 0x400u
#define USER_PAPER_OK 0
#define USER_PAPER_BAD_NAME 1
#define USER_PAPER_BAD_WIDTH 2
#define USER_PAPER_BAD_LENGTH 3
#define USER_PAPER_LENGTH_BELOW_WIDTH 4

// RecordPendingPaper operations.
#define PENDING_MODIFY 1
#define PENDING_ADD 2
#define PENDING_REMOVE 3

#pragma pack(push, 1)
// The head of PendingUserPapers; 90-byte UserPaperEntry slots follow.
struct PendingPaperHeader {
  int32_t capacity;
  int32_t live;
  int32_t used;
};
// The head of DeletedUserPapers and UserPaperIdList; the ids follow.
struct PaperIdListHeader {
  int32_t count;
};
#pragma pack(pop)

// The blocks (NULL when there is none).
HGLOBAL GetPendingUserPapers(void);
HGLOBAL GetDeletedUserPapers(void);
HGLOBAL GetUserPaperIdList(void);
// Frees the three blocks.
void FreeUserPaperBlocks(void);

// Records an edit in PendingUserPapers: modify and remove act on the slot
// with the entry's id (remove frees it); a modify of a paper not yet there
// and an add take a slot (an add gets the temporary id -(slot + 1)). The
// entry's id (the new temporary id for an add); 0 when nothing could be
// recorded.
INT RecordPendingPaper(INT operation, UserPaperEntry* entry);
// Copies the pending paper with that id: 0 found, -1 not found.
INT FindPendingPaper(UserPaperEntry* entry, INT id);

// Checks the fields of entry that the bits name against the model, the
// pending papers and the UserPaperTable, reading the width and length from
// the dialog's edits (in the unit of its radios, which also sets Inch).
// Shows the warning and returns 1 name, 2 width, 3 length, 4 length below
// width; 0 when all are right.
INT CheckUserPaperFields(HWND dialog, UserPaperEntry* entry, DWORD fields, SheetContext* sheet);
// The four range texts from firstId (maximum length, minimum length,
// maximum width, minimum width) in millimetres or inches.
void ShowUserSizeRange(HWND dialog, INT firstId, INT inch, SheetContext* sheet);

// Set while a size warning of the user paper or custom size dialog is open
// (a unit click meanwhile is ignored).
BOOL IsUserSizeWarningShown(void);
void SetUserSizeWarningShown(BOOL shown);

// 0.1 mm and hundredths of an inch, rounded.
inline INT Mm10ToInch100(INT v) { return (v * 1000 + 1270) / 2540; }
inline INT Inch100ToMm10(INT v) { return (v * 2540 + 500) / 1000; }

DRIVER_EXPORT INT_PTR CALLBACK DialogDm_UdefPaper(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
