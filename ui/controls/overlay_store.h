// The defined overlays of the machine: the [Defined Overlay] section of the
// driver settings INI read into the sheet's OverlayList and written back
// from it, and the list operations the overlay dialogs use.
//
// One key per overlay: the overlay's id in decimal (a single bit, 1 << j,
// j = 0..31), the value "name!form numbers!page option!page list". The
// section is deleted and written whole each time it is saved.
//
// Damaged sections are read safely: a value's fields are cut to their
// sizes, a key that is not a single-bit id or repeats an id read before is
// skipped (an id of 0 would read as a free overlay slot, and a repeated one
// would make the list's items ambiguous), a page option above 4 reads as 0.
//
// Everything runs on the property sheet's thread.
#pragma once

#include "platform/base/types.h"
#include "interfaces/private_devmode.h"
#include "ui/controls/handle_list.h"
#include "resources/string_ids.h"

struct SheetContext;

inline constexpr int kOverlayNameChars = 64;        // 63 characters and the terminator
inline constexpr int kOverlayFormNumberChars = 32;  // 31 characters
inline constexpr int kOverlayPageListChars = 256;   // 255 characters
inline constexpr int kMaxDefinedOverlays = 32;
inline constexpr int kOverlaySlotCount = 4;
inline constexpr DWORD kOverlayPageOptionList = 4;  // the pages of PageList
inline constexpr DWORD kLastOverlayPageOption = 4;
// Buffers of the section's reader and writer.
inline constexpr DWORD kOverlayKeyBufferChars = 11648;
inline constexpr DWORD kOverlayValueChars = 1024;
inline constexpr DWORD kOverlayFieldChars = 512;
inline constexpr DWORD kOverlayWriteChars = 512;

// An element of the OverlayList (and the SheetContext's OverlayEditRecord).
struct OverlayRecord {
  HandleListLinks links;
  DWORD Id;
  WCHAR Name[kOverlayNameChars];
  WCHAR FormNumbers[kOverlayFormNumberChars];
  DWORD PageOption;  // 0..4, strings 8400-8404
  WCHAR PageList[kOverlayPageListChars];
};
static_assert(sizeof(OverlayRecord) == 728);

// The name of the section: string IDS_OVERLAY_SECTION of module, else
// "Defined Overlay" (out holds chars characters).
void GetOverlaySectionName(HMODULE module, LPWSTR out, DWORD chars);

// ---- Reading and writing the section.

// Splits one value into the record's Name, FormNumbers, PageOption and
// PageList (the links and the Id are left alone, the fields cleared first):
// fields end at '!', each is taken up to 511 characters and then cut to its
// field; the page list is read only when a '!' follows the page option.
void ParseOverlayValue(LPCWSTR value, OverlayRecord* record);
// The id a key names: its decimal digits (the whole key) when they make a
// single bit, else 0.
DWORD ParseOverlayKey(LPCWSTR key);
// The value written for a record, "%s!%s!%u!%s", into out (chars characters,
// cut there).
void FormatOverlayValue(const OverlayRecord* record, LPWSTR out, DWORD chars);

// Initialises list with the element size and appends one element per key
// of the section (at most kMaxDefinedOverlays). 0 done, 1 out of memory (the
// elements read so far stay).
INT LoadOverlaySection(HandleList* list, LPCWSTR iniPath, LPCWSTR section);
// Deletes the section and writes one key per element in list order.
void SaveOverlaySection(HandleList* list, LPCWSTR iniPath, LPCWSTR section);

// The sheet's list from and to the driver settings INI (the section named
// by the sheet's module).
INT LoadDefinedOverlays(SheetContext* sheet);
void SaveDefinedOverlays(SheetContext* sheet);

// ---- The list.

// A copy of the element with that id (FALSE, out untouched, when none).
BOOL FindOverlay(HandleList* list, DWORD id, OverlayRecord* out);
// The element with that id, NULL when none.
HGLOBAL FindOverlayElement(HandleList* list, DWORD id);
// The lowest bit no element uses; 0 when all 32 are taken.
DWORD LowestFreeOverlayId(HandleList* list);
// A new element at the tail with the lowest free id and the fields of
// fields (name, form numbers, page option, page list): its id, 0 when the
// list is full or out of memory.
DWORD AddOverlay(HandleList* list, const OverlayRecord* fields);
// The element with that id takes the fields of fields: FALSE when none.
BOOL ChangeOverlay(HandleList* list, DWORD id, const OverlayRecord* fields);
// Unlinks and frees the element with that id: FALSE when none.
BOOL RemoveOverlay(HandleList* list, DWORD id);

// ---- The DEVMODE's OverlaySlots (PrivateDevMode +816) and OverlayMode
// (+832).

void GetOverlaySlots(const PrivateDevMode* priv, DWORD slots[kOverlaySlotCount]);
void SetOverlaySlots(PrivateDevMode* priv, const DWORD slots[kOverlaySlotCount]);
// TRUE when id is among the slots before the first free one.
BOOL OverlayInSlots(const PrivateDevMode* priv, DWORD id);
// Puts id into the first free slot unless it is there already: FALSE when
// no slot is free (and id is not there).
BOOL AddOverlaySlot(PrivateDevMode* priv, DWORD id);
// Takes id out of the slots: the later ones move down a place, the last
// becomes 0. FALSE when id was not there.
BOOL RemoveOverlaySlot(PrivateDevMode* priv, DWORD id);
// The chosen overlays: the slots up to the first free one.
INT CountOverlaySlots(const PrivateDevMode* priv);
WORD GetOverlayMode(const PrivateDevMode* priv);
void SetOverlayMode(PrivateDevMode* priv, WORD mode);
