// Colour-matching command data: see ccm_data.h.
#include "ui/controls/ccm_data.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "settings/capability_file.h"
#include "settings/dat_file.h"
#include "settings/model_defaults.h"
#include "ui/controls/sheet_context.h"

namespace {

// Fills the two colour-matching blocks of the sheet's private DEVMODE from one of two sources.
// LoadCcmFileData turns the colour adjustment option into two record numbers and reads those
// fixed-size records from a binary file; LoadCcmInfoData decodes two hex strings from a profile
// section. Both routes end in StoreBlock, which appends the check byte and sets the length, so a
// length of 0 means there is no data to use.
inline constexpr DWORD kCcmRecordBytes = 256;
inline constexpr DWORD kCcmHexChars = 1024;

// Stores count data bytes and their check byte into a 256-byte field.
void StoreBlock(BYTE* field, WORD* length, const BYTE* data, int count) {
  // count must be 0 to 255, so that the check byte still fits at field[255]. The callers ensure
  // it: one count comes from a single byte, the other from ParseCcmHex.
  std::memcpy(field, data, static_cast<size_t>(count));
  field[count] = CcmCheckByte(data, count);
  *length = static_cast<WORD>(count);
}

// Reads record n of the open file into field/length; a record the file
// does not hold whole gives length 0.
void ReadRecord(HANDLE file, int n, BYTE* field, WORD* length) {
  *length = 0;
  if (n < 0) return;
  BYTE record[kCcmRecordBytes];
  LONG high = 0;
  ULONGLONG offset = static_cast<ULONGLONG>(n) * kCcmRecordBytes;
  high = static_cast<LONG>(offset >> 32);
  // With a high part passed, 0xFFFFFFFF may be a valid low half, so the last error decides.
  // Seeking past the end succeeds; the read then gets 0 bytes and the length stays 0.
  if (SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return;
  DWORD got = 0;
  if (!ReadFile(file, record, kCcmRecordBytes, &got, nullptr)) return;
  TakeCcmRecord(record, got, field, length);
}

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

int ParseCcmHex(LPCWSTR text, BYTE* out) {
  int n = 0;
  while (text[n]) ++n;
  // Checked before decoding, so that out never receives more than 255 bytes (510 digits).
  if (n == 0 || (n % 2) != 0 || n / 2 > kCcmBlockMaxBytes) return -1;
  for (int i = 0; i < n; i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return -1;
    // "4F" gives 4 * 16 + 15 = 79.
    out[i / 2] = static_cast<BYTE>(high * 16 + low);
  }
  return n / 2;
}

void TakeCcmRecord(const BYTE* record, DWORD got, BYTE* field, WORD* length) {
  *length = 0;
  if (!record || got == 0) return;
  int count = record[0];
  // A length byte of 10 needs 11 bytes read, so a short last record is still accepted when its
  // data is whole.
  if (static_cast<DWORD>(count) + 1 > got) return;
  StoreBlock(field, length, record + 1, count);
}

BYTE CcmCheckByte(const BYTE* data, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += data[i];
  // Data 01 02 gives 0x55 - 3 = 0x52; a sum of 0x60 wraps to 0xF5. No data gives 0x55.
  return static_cast<BYTE>(0x55u - sum);
}

INT LoadCcmFileData(SheetContext* sheet) {
  if (!sheet) return 0;
  PrivateDevMode& p = *PrivateOf(sheet->DevMode);
  // Cleared first, so that the early returns below leave no blocks from an earlier choice.
  p.CcmNtLength = p.CcmNvLength = 0;
  int nt = 0, nv = 0;
  // With an option outside 0 to 5 both numbers stay 0, and record 0 is read for both blocks.
  if (p.ColorAdjustOption >= 0 && p.ColorAdjustOption <= 5) ReadColorMatching(p.DriverName, p.ColorAdjustOption, &nt, &nv);
  WCHAR name[DAT_VALUE_MAX_CHARS + 1];
  ReadGeneralSettingOrDefault(GENERAL_CCM_FILE, p.DriverName, name, DAT_VALUE_MAX_CHARS + 1);
  WCHAR folder[MAX_PATH], path[DAT_PATH_BUFFER_CHARS];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr) || !JoinFolderAndFile(folder, name, path, DAT_PATH_BUFFER_CHARS))
    return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  ReadRecord(file, nt, p.CcmNtData, &p.CcmNtLength);
  ReadRecord(file, nv, p.CcmNvData, &p.CcmNvLength);
  CloseHandle(file);
  return 1;
}

INT LoadCcmInfoData(SheetContext* sheet) {
  if (!sheet) return 0;
  PrivateDevMode& p = *PrivateOf(sheet->DevMode);
  WCHAR path[DAT_PATH_BUFFER_CHARS];
  GetCcmInfoFile(sheet->PrinterHandle, p.DriverName, path, DAT_PATH_BUFFER_CHARS);
  LPCWSTR section = p.CcmSettingKind == CCM_SETTING_GAMMA ? u"Gamma" : u"Color";
  // Larger than the 510 digits a block may have, so an overlong value is refused by ParseCcmHex
  // instead of being cut to a valid length.
  WCHAR key[24], text[kCcmHexChars + 1];
  BYTE bytes[kCcmHexChars / 2];
  wsprintfW(key, u"CCMNT%d", static_cast<int>(p.CcmSettingId));
  GetPrivateProfileStringW(section, key, u"", text, kCcmHexChars + 1, path);
  int count = ParseCcmHex(text, bytes);
  if (count < 0) {
    p.CcmNtLength = p.CcmNvLength = 0;
    return 0;
  }
  // Stored before the second value is read, because key, text and bytes are reused for it.
  StoreBlock(p.CcmNtData, &p.CcmNtLength, bytes, count);
  wsprintfW(key, u"CCMNV%d", static_cast<int>(p.CcmSettingId));
  GetPrivateProfileStringW(section, key, u"", text, kCcmHexChars + 1, path);
  count = ParseCcmHex(text, bytes);
  if (count < 0) {
    p.CcmNvLength = 0;
    return 0;
  }
  StoreBlock(p.CcmNvData, &p.CcmNvLength, bytes, count);
  return 1;
}
