// The sheet's watermark list and its store: the [Watermark] section of the
// driver settings INI (one key per watermark, "W" and seven digits, with
// 16 comma-separated fields), the plain entry at position 0 and the
// built-in information watermark, the copy of the chosen watermark into
// the private DEVMODE, and the [Custom Colors] section of the watermark
// colour chooser. Runs on the property sheet's thread; the custom colour
// table is process-wide (one watermark dialog at a time).
#pragma once

#include "platform/base/types.h"
#include "interfaces/private_devmode.h"
#include "ui/controls/sheet_context.h"
#include "ui/controls/watermark_record.h"
#include "resources/string_ids.h"

inline constexpr int kWatermarkListMax = 17;  // the plain entry and 16 watermarks
inline constexpr int kWatermarkStoredMax = 16;
inline constexpr int kWatermarkValueChars = 256;

// Private DEVMODE offsets of the chosen watermark.
inline constexpr size_t kPrivWmText = 294;    // 64 wide characters
inline constexpr size_t kPrivWmFace = 422;    // 32 wide characters
inline constexpr size_t kPrivWmZero = 486;    // i16, set to 0
inline constexpr size_t kPrivWmSize = 550;    // i16
inline constexpr size_t kPrivWmAngle = 552;   // i16
inline constexpr size_t kPrivWmColor = 556;   // u32
inline constexpr size_t kPrivWmXOffset = 560; // i16
inline constexpr size_t kPrivWmYOffset = 562; // i16
inline constexpr size_t kPrivWmItalic = 564;  // i16
inline constexpr size_t kPrivWmWeight = 568;  // i32
inline constexpr size_t kPrivWmCharSet = 572; // i16
inline constexpr size_t kPrivWmBasePos = 574; // i16
inline constexpr size_t kPrivWmTrim = 576;    // i16
inline constexpr size_t kPrivWmJobInfoFlags = 1500;  // i16

// Fills the record's fields (not its links or key) from a stored value,
// each brought into its range; missing fields give 0 and empty texts.
void ParseWatermarkValue(LPCWSTR value, WatermarkRecord* record);
// The stored value of a record (at most outChars - 1 characters).
void FormatWatermarkValue(const WatermarkRecord& record, LPWSTR out, INT outChars);

// The plain entry and the built-in information watermark from the model
// defaults of the sheet's DEVMODE; the character set of the face from dc
// (the screen when dc is NULL). The record's links are kept.
void BuildDefaultWatermark(SheetContext* sheet, HDC dc, WatermarkRecord* record);
void BuildJobInfoWatermark(SheetContext* sheet, WatermarkRecord* record);

// TRUE when the printer's job-information watermark library file exists.
BOOL JobInfoWatermarkLibraryPresent(SheetContext* sheet);

// Builds the sheet's WatermarkList from the section: 0, 1 when memory ran
// out (the elements read so far stay). Elements already in the list must
// have been freed by the caller.
INT LoadWatermarkList(SheetContext* sheet);
// Rewrites the section from the list (the plain entry is never written).
void SaveWatermarkList(SheetContext* sheet);
// Keeps a record in the list: with a key, over the element of that key
// when a field differs (1), else nothing (0); without a key, as a new
// element under a new key written into the record (1; 0 when no memory).
INT StoreWatermark(SheetContext* sheet, WatermarkRecord* record);
// The element at a list position (NULL when there is none): its contents
// are copied into out.
BOOL GetWatermarkAt(SheetContext* sheet, INT position, WatermarkRecord* out);
// The element with exactly that key and its position, or NULL / -1.
HGLOBAL FindWatermarkByKey(SheetContext* sheet, LPCWSTR key, INT* position);
// Frees the list's elements (when it has any) and loads it again.
INT ReloadWatermarkStore(SheetContext* sheet);

// Copies a record into the private DEVMODE's watermark fields (WmKey to
// WmTrim and WmJobInfoFlags; WmFlags is the caller's).
void CopyWatermarkToDevMode(PrivateDevMode* priv, const WatermarkRecord& record);

// The 16 custom colours of the watermark colour chooser (0xC0C0C0 at load).
COLORREF* WatermarkCustomColors(void);
// Reads [Custom Colors] into the table (keys in file order, at most 16):
// 0; the table keeps its values without the section.
INT ReadCustomColors(void);
// Rewrites [Custom Colors] from the table ("Color0" .. "Color15").
void WriteCustomColors(void);
