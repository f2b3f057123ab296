// The checked view of a DIB resource (RT_BITMAP) that the custom controls
// draw: its header, colour table and rows, each known to lie inside the
// resource.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/dc_types.h"

struct DibResource {
  BITMAPINFOHEADER header;  // copy of the resource's header (biSize 40)
  const BYTE* table;        // colour table in the resource (colours entries)
  DWORD colours;            // entries of the table (biClrUsed, or 2^bits for up to 8 bits)
  const BYTE* rows;         // first row in the resource
  DWORD stride;             // bytes per row, from the width and bit count
  DWORD height;             // rows (|biHeight|)
};

// Fills out from the bytes of a DIB resource; FALSE when the data is no DIB
// that can be drawn (no 40-byte header, a size of 0 or above 16384, bit
// count other than 1, 4, 8, 16, 24 or 32, compression), when its colour
// table is larger than its bit count can name (more than 256 entries for
// 16 bits and more), or when the table or the rows would run past size.
// The row stride is always computed from the width and bit count (rows
// padded to 4 bytes); biSizeImage is not trusted.
BOOL ReadDibResource(const void* data, DWORD size, DibResource* out);

// The DIB as one BITMAPINFO block (header and table, then the rows) that
// SetDIBits takes; NULL without memory. Freed with GlobalFree. The table is
// the resource's or, when given, colours entries of replacement.
HGLOBAL CopyDibResource(const DibResource& dib, const RGBQUAD* replacement);

// The pixel rows of a block that CopyDibResource made: behind the header,
// the colour table and the spare entry.
inline const BYTE* CopiedDibRows(const void* block, const DibResource& dib) {
  return static_cast<const BYTE*>(block) + sizeof(BITMAPINFOHEADER) + dib.colours * 4 + 4;
}
