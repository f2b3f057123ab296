// The colour-matching command data that the document sheet's commit puts
// into a colour DEVMODE (CcmNtData/CcmNtLength, CcmNvData/CcmNvLength), so
// that the rendering plug-in hands it to the printer without reading any
// file: from the binary CcmCommandFile for a shipped colour-matching mode,
// or from the hex text of the CcmInfoFile for a setting chosen by name.
//
// Each block is L data bytes followed by a check byte (0x55 minus the sum
// of the data bytes, modulo 256); L is at most 255.
#pragma once

#include "platform/base/types.h"
#include "interfaces/private_devmode.h"

struct SheetContext;

// Largest data block a field holds (the check byte fills the 256th byte).
inline constexpr int kCcmBlockMaxBytes = 255;

// The check byte of count data bytes.
BYTE CcmCheckByte(const BYTE* data, int count);

// The two parsers of the data files' contents, outside input both:
// - a record as read (got bytes, at most 256): its length byte and as many
//   data bytes go into field (256 bytes) with their check byte, *length =
//   the count; a record shorter than its length byte says gives length 0;
// - a hex text (two digits per byte, high digit first, nothing else) into
//   out (at least 255 bytes): the byte count, or -1 when it is empty, of odd
//   length, holds another character or gives more than 255 bytes.
void TakeCcmRecord(const BYTE* record, DWORD got, BYTE* field, WORD* length);
int ParseCcmHex(LPCWSTR text, BYTE* out);

// The shipped mode's two records of the CcmCommandFile (the [General]
// "CCMFile" of the driver's data, default "ZWCCM050.BIN", in the plug-in's
// folder). 1 when the file was read; 0 when it cannot be opened (both
// lengths 0). A record that lies beyond the end of the file, or is shorter
// than its length byte says, gives length 0.
INT LoadCcmFileData(SheetContext* sheet);

// The chosen setting's CCMNT<id> and CCMNV<id> hex texts of the CcmInfoFile
// ([Gamma] when CcmSettingKind is 1, else [Color]). 1 when both were good;
// a bad first value gives no block (both lengths 0), a bad second one the
// first block only; then 0.
INT LoadCcmInfoData(SheetContext* sheet);
