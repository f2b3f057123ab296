// The records of the job stream and the page start, page end and abort
// steps that write them.
#include "render/spool_records.h"

#include <stdint.h>
#include <string.h>

#include "platform/base/devmode.h"
#include "platform/base/memory.h"
#include "platform/spooler/spooler.h"
#include "render/page_layout.h"
#include "render/pjl.h"
#include "render/render_pdev.h"

namespace {

// InkFlags bits of the colour inks.
constexpr DWORD kInkColorMask = 0x2 | 0x4 | 0x8;
// PaperTable flags that make the second media code count.
constexpr SHORT kPaperSecondMediaFlags = 0x2 | 0x4;
// The two-bit level count a two-bit screen set records.
constexpr DWORD kDefaultTwoBitLevels = 3;

// None of the functions here clears kJobWriteError, so one failed write makes every later ResultOf
// return FALSE. That is why many calls below leave the results of single writes untested.
bool WriteError(const RenderPdev* pdev) { return (pdev->JobFlags & kJobWriteError) != 0; }
BOOL ResultOf(const RenderPdev* pdev) { return WriteError(pdev) ? FALSE : TRUE; }

DWORD BlockLinesOf(const RenderPdev* pdev) { return pdev->BlockLines ? pdev->BlockLines : kBlockLines; }

// Bytes the block buffer holds: its size, or (BlockLines + 1) x BytesPerLine.
DWORD BlockCapacity(const RenderPdev* pdev, const PlaneBlockBuffer* block) {
  // WriteRasterBlock and EndPageOutput both take their limit from here, so padding, sending and
  // clearing agree on the end of the buffer.
  if (block->Size) return block->Size;
  return (BlockLinesOf(pdev) + 1) * pdev->BytesPerLine;
}

// AppendToSpool refuses a null count for a non-empty append, hence the local that nobody reads.
BOOL Append(RenderPdev* pdev, const void* bytes, DWORD length) {
  DWORD count = 0;
  return AppendToSpool(pdev, bytes, length, &count);
}

// Height the encoder is started with.
DWORD EncoderHeight(const RenderPdev* pdev) {
  // Two-bit pages use the height already rounded; other pages use the true line count, doubled
  // when RasterLineMode is not AsDrawn. A negative PageLines counts as 0.
  if (pdev->RasterModeFlags & kRasterTwoBit) return pdev->PageLinesRounded;
  DWORD lines = pdev->PageLines > 0 ? static_cast<DWORD>(pdev->PageLines) : 0;
  bool doubled = RasterLineMode(pdev) != LineMode::AsDrawn;
  return doubled ? lines * 2 : lines;
}

// Height the printer is told in the plane header: the lines the encoder is
// started with, rounded up to whole 256-line stripes, so that the header
// announces exactly the stripes that follow. A doubled page has 2 x PageLines
// lines; rounding PageLines first and doubling afterwards (PageLinesRounded)
// would announce one stripe more than is sent whenever PageLines mod 256 lies
// in 1..128.
DWORD PlaneHeaderHeight(const RenderPdev* pdev) {
  // With PageLines 300 and doubling, 600 lines round up to 768, which is three stripes; rounding
  // 300 to 512 first and doubling that would give 1024, or four.
  const DWORD lines = EncoderHeight(pdev);
  return (lines + kBlockLines - 1) / kBlockLines * kBlockLines;
}

// Fills exactly the 20 bytes of JBIG_IMAGE_HEADER_SIZE. The plane header record and InitEncode
// both get this layout, but with different heights: PlaneHeaderHeight for the printer,
// EncoderHeight for the encoder.
void PutImageHeader(BYTE* out, DWORD width, DWORD height) {
  out[0] = 0;  // DL
  out[1] = 0;  // D
  out[2] = 1;  // P
  out[3] = 0;
  PutBigEndian32(out + 4, width);
  PutBigEndian32(out + 8, height);
  PutBigEndian32(out + 12, 256);
  out[16] = 16;  // MX
  out[17] = 0;   // MY
  out[18] = 0;   // order
  out[19] = kImageHeaderOptions;
}

}  // namespace

bool AnyInk(const BYTE* bytes, SIZE_T length) {
  // Eight bytes a look: blocks are mostly white and read to their end.
  SIZE_T i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t v;
    // memcpy lets the eight bytes start at any address, without an aligned pointer.
    memcpy(&v, bytes + i, 8);
    if (v) return true;
  }
  // Looks at the last 0 to 7 bytes: for a length of 20, the loop above covers 0 to 15 and this one
  // 16 to 19.
  for (; i < length; ++i)
    if (bytes[i]) return true;
  return false;
}

BOOL WriteMediaTypeRecord(RenderPdev* pdev, const char* name) {
  if (!pdev || !name) return FALSE;
  // Counting stops at kMediaNameMaxChars + 1, enough to tell that a name is too long without
  // reading the rest of it.
  DWORD length = 0;
  while (length <= kMediaNameMaxChars && name[length]) ++length;
  // A name that does not fit is no error: the page goes on without the record.
  if (length == 0 || length > kMediaNameMaxChars) return TRUE;
  MediaTypeRecord record;
  // Length counts the 16 header bytes and the name, so a name of 5 characters gives 21.
  PutBigEndian32(record.Length, 16 + length);
  PutBigEndian32(record.Kind, 2);
  PutBigEndian32(record.Count, 1);
  PutBigEndian32(record.NameLength, length);
  if (!Append(pdev, &record, sizeof record)) return FALSE;
  return Append(pdev, name, length);
}

namespace {

BOOL WriteEndOfPage(RenderPdev* pdev, DWORD kind) {
  EndOfPageRecord record;
  PutBigEndian32(record.Length, sizeof record);
  PutBigEndian32(record.Kind, kind);
  return Append(pdev, &record, sizeof record);
}

}  // namespace

RasterCodes GetRasterCodes(const RenderPdev* pdev) {
  // These defaults hold for a page that is not at 300 and has neither flag set. The order of the
  // tests matters: at 300 the two-bit and doubled-lines flags change nothing, and two-bit wins
  // over doubled lines.
  RasterCodes codes{17, {13, 13, 16, 20}, 16};
  WORD flags = pdev->RasterModeFlags;
  if (pdev->Resolution == 300) {
    codes.RasterCode = (flags & kRasterDoubled300) ? 17 : 0;
  } else if (flags & kRasterTwoBit) {
    DWORD levels = pdev->TwoBitLevelCount ? pdev->TwoBitLevelCount : kDefaultTwoBitLevels;
    // The default of 3 levels gives 16 * 3 + 1 = 49. The code is one byte, which has room for at
    // most 15 levels (241).
    codes.RasterCode = static_cast<BYTE>(16 * levels + 1);
    codes.MonoPlaneCode = 12;
  } else if (flags & kRasterDoubledLines) {
    codes = RasterCodes{33, {20, 20, 12, 20}, 12};
  }
  return codes;
}

void BuildPlaneHeader(const RenderPdev* pdev, DWORD modeWord, DWORD sideValue, PlaneHeaderRecord* out) {
  ZeroMemory(out, sizeof *out);
  PutBigEndian32(out->Length, kPlaneHeaderSize);
  PutBigEndian32(out->Sixteen, 16);
  PutBigEndian32(out->ModeWord, modeWord);
  PutBigEndian32(out->Width, pdev->RasterWidth);
  // The side value keeps the order of its bytes in memory: PlaneCode first.
  out->SideValue[0] = static_cast<BYTE>(sideValue);
  out->SideValue[1] = static_cast<BYTE>(sideValue >> 8);
  out->SideValue[2] = static_cast<BYTE>(sideValue >> 16);
  out->SideValue[3] = static_cast<BYTE>(sideValue >> 24);
  PutBigEndian32(out->ImageHeaderLength, JBIG_IMAGE_HEADER_SIZE);
  // Writes through DL over all the fields up to Options. This relies on the packed record, where
  // those fields fill bytes 32 to 51 without gaps.
  PutImageHeader(&out->DL, pdev->RasterWidth, PlaneHeaderHeight(pdev));
}

void BuildRasterBlockHeader(DWORD plane, DWORD dataLength, RasterBlockRecord* out) {
  ZeroMemory(out, sizeof *out);
  PutBigEndian32(out->Length, kRasterBlockHeaderSize + dataLength);
  PutBigEndian32(out->One, 1);
  PutBigEndian32(out->Four, 4);
  out->Plane = static_cast<BYTE>(plane);
  PutBigEndian32(out->DataLength, dataLength);
}

BOOL WritePlaneHeader(RenderPdev* pdev, DWORD modeWord, DWORD sideValue) {
  if (!pdev) return FALSE;
  // The plane number sits in bits 16 to 23 of the mode word: kPlaneModeMono, 0x1030000, gives
  // plane 3.
  DWORD plane = (modeWord >> 16) & 0xFF;
  if (plane >= static_cast<DWORD>(kPlaneCount)) return FALSE;
  PlaneHeaderRecord record;
  BuildPlaneHeader(pdev, modeWord, sideValue, &record);
  if (!Append(pdev, &record, sizeof record)) return FALSE;
  // Without JBIG the blocks pass through the same SpoolBuffer as this header, so their order is
  // kept without a flush.
  if (pdev->DrvComp == 0) return ResultOf(pdev);

  JbigState& jbig = pdev->Jbig;
  jbig.CurrentPlane = plane;
  // An encoder still open for the plane is used again; FinishPageOutput clears the handles, so the
  // next page opens new ones.
  if (!jbig.Encoders[plane]) {
    if (!jbig.InitEncode) return FALSE;
    BYTE header[JBIG_IMAGE_HEADER_SIZE];
    PutImageHeader(header, pdev->RasterWidth, EncoderHeight(pdev));
    // The low byte of the side value is the PlaneCode, so the encoder gets the same code that the
    // header announces. The record is handed over as the context that JbigOutputCallback casts
    // back.
    HANDLE encoder = jbig.InitEncode(header, static_cast<BYTE>(sideValue), JbigOutputCallback, pdev, 1);
    if (!encoder) return FALSE;
    jbig.Encoders[plane] = encoder;
  }
  // JbigOutputCallback writes straight to the printer, past the SpoolBuffer. Headers still waiting
  // here would arrive after the data they announce, so they must leave first.
  FlushSpool(pdev);
  return ResultOf(pdev);
}

// With a block, its Base and ByteCount replace the bytes and length arguments. BlockFill gives the
// line count on both roads and is not changed here, because the other planes of the same block
// still need it; the caller resets it.
BOOL WriteRasterBlock(RenderPdev* pdev, DWORD planeWord, PlaneBlockBuffer* block, const BYTE* bytes,
                      DWORD length) {
  if (!pdev) return FALSE;
  DWORD plane = planeWord >> 24;
  if (plane >= static_cast<DWORD>(kPlaneCount)) return FALSE;
  DWORD capacity = 0;
  if (block) {
    capacity = BlockCapacity(pdev, block);
    bytes = block->Base;
    length = block->ByteCount;
    // A plane without a buffer sends an empty block on the raw road and nothing on the JBIG road.
    if (!bytes) {
      length = 0;
      capacity = 0;
    }
  }

  if (pdev->DrvComp == 0) {
    if (block) {
      // A block holds BlockFill lines even when nothing was copied into it:
      // the white blocks above the page are sent as the zero lines they are.
      DWORD lines = pdev->BlockFill * pdev->BytesPerLine;
      if (lines > length) length = lines;
      if (length > capacity) length = capacity;
    } else if (!bytes) {
      length = 0;
    }
    RasterBlockRecord header;
    BuildRasterBlockHeader(plane, length, &header);
    // The data goes out only if its header did. Neither failure returns at once, so the block is
    // still emptied below and ResultOf reports the error.
    if (Append(pdev, &header, sizeof header) && length) {
      Append(pdev, bytes, length);
      if (AnyInk(bytes, length)) pdev->PageEmpty = 0;
    }
  } else {
    JbigState& jbig = pdev->Jbig;
    jbig.CurrentPlane = plane;
    HANDLE encoder = jbig.Encoders[plane];
    // A missing encoder counts as a write error, so the job fails instead of silently losing a
    // plane.
    if (!encoder || !jbig.DoEncode) {
      pdev->JobFlags |= kJobWriteError;
    } else if (bytes && pdev->BlockFill) {
      // The encoder reads BlockFill lines: never more than the buffer holds.
      DWORD lines = pdev->BlockFill;
      DWORD room = block ? capacity : length;
      // A block of 25700 bytes at 100 bytes per line allows at most 257 lines, whatever BlockFill
      // says.
      if (pdev->BytesPerLine && lines > room / pdev->BytesPerLine) lines = room / pdev->BytesPerLine;
      if (!jbig.DoEncode(encoder, bytes, pdev->BytesPerLine, lines, 1)) pdev->JobFlags |= kJobWriteError;
    }
  }

  if (block && block->Base) {
    block->ByteCount = 0;
    block->WritePointer = block->Base;
    // The whole capacity is cleared, not just the bytes used: lines that are counted in BlockFill
    // but never copied are sent from this memory and must read as white.
    ZeroMemory(block->Base, capacity);
  }
  return ResultOf(pdev);
}

// Every plane reads the same BlockFill, so it may be reset only after this returns. The first
// failure stops the loop and leaves the later planes' blocks filled.
BOOL WriteBlockPlanes(RenderPdev* pdev, int firstPlane) {
  if (!pdev) return FALSE;
  for (int plane = firstPlane; plane < kPlaneCount; ++plane)
    if (!WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, &pdev->PlaneBlockBuffer[plane], nullptr, 0))
      return FALSE;
  return TRUE;
}

void WINAPI JbigOutputCallback(const JBIG_CHUNK* chunks, ULONG total, void* context) {
  RenderPdev* pdev = static_cast<RenderPdev*>(context);
  if (!pdev) return;
  // After a write error nothing more is sent, but the encoder may go on calling.
  if (chunks && total > 0 && !WriteError(pdev)) {
    // The record carries what the chunks really hold, at most the total,
    // and no chunk is read beyond its 2048 data bytes.
    DWORD length = 0;
    // This first walk only measures, since the header with the length must be written before the
    // data. For a total of 5000, full chunks count 2048, 2048 and 904.
    for (const JBIG_CHUNK* chunk = chunks; chunk && length < total; chunk = chunk->next) {
      DWORD count = chunk->count < JBIG_CHUNK_DATA_SIZE ? chunk->count : JBIG_CHUNK_DATA_SIZE;
      length += count < total - length ? count : total - length;
      if (count == 0) break;  // a chunk without data ends the useful list
    }
    RasterBlockRecord header;
    BuildRasterBlockHeader(pdev->Jbig.CurrentPlane, length, &header);
    DWORD written = 0;
    if (!WritePrinter(pdev->PrinterHandle, &header, sizeof header, &written)) {
      pdev->JobFlags |= kJobWriteError;
      return;
    }
    DWORD left = length;
    // Repeats the limits of the measuring walk, so exactly the announced number of bytes follows
    // the header.
    for (const JBIG_CHUNK* chunk = chunks; chunk && left > 0; chunk = chunk->next) {
      DWORD count = chunk->count < JBIG_CHUNK_DATA_SIZE ? chunk->count : JBIG_CHUNK_DATA_SIZE;
      if (count > left) count = left;
      if (count == 0) break;
      if (!WritePrinter(pdev->PrinterHandle, const_cast<BYTE*>(chunk->data), count, &written)) {
        pdev->JobFlags |= kJobWriteError;
        return;
      }
      left -= count;
    }
  }
  // On this road the size of the delivery decides, not its content: exactly 3 bytes leave
  // PageEmpty as it is, and any other total marks the page as used. The raw road asks AnyInk
  // instead.
  if (total != 3) pdev->PageEmpty = 0;
}

BOOL StartPageOutput(RenderPdev* pdev, DWORD justAfterHeader) {
  if (!pdev) return FALSE;
  const DEVMODEW& dm = pdev->DevMode.Public;
  const PrivateDevMode& pd = pdev->DevMode.Private;

  // 1. Source and media of the page.
  LONG source;
  DWORD mediaWord;
  bool tookCover = false;
  // Only the first page of the job can be the cover. Its source and media differ from the
  // document's, so the page settings are forced out for it.
  if (pdev->PageCounter == 0 && pd.CoverPrint) {
    source = pd.CoverSource;
    mediaWord = static_cast<WORD>(pd.CoverPrintThick);
    pdev->JobFlags |= kJobPageSettingsChanged;
    tookCover = true;
  } else {
    source = dm.dmDefaultSource;
    mediaWord = pd.MediaType;
  }
  // The media word holds two codes of four bits: 0x21 gives 1, or 2 when the paper's flags select
  // the second code.
  LONG mediaCode = (pdev->DocPaper.Flags & kPaperSecondMediaFlags) ? (mediaWord >> 4) & 0xF : mediaWord & 0xF;

  // 2. The page's source record.
  PageSourceRecord record{};
  // Must come before the steps below, which read SourceCode and MediaName from the record.
  MapSourceAndMedia(source, mediaCode, pd.MpfIsManual, &record, pdev);
  WORD paper = static_cast<WORD>(dm.dmPaperSize);
  record.PaperRow = FindPjlPaperRow(paper);
  record.CustomSize = (paper == 256 || paper == 263 || paper == 264 || paper >= 276) ? 1 : 0;

  // 3. Page settings when due.
  bool afterCover = pd.CoverPrint && ((pdev->PageCounter == 1 && pd.LayoutMode != LAYOUT_MODE_BOOKLET) ||
                                      (pdev->PageCounter == 2 && pd.LayoutMode == LAYOUT_MODE_BOOKLET));
  if (justAfterHeader || (pdev->JobFlags & kJobPageSettingsChanged) || afterCover) {
    WritePjlPageSettings(pdev, &record, justAfterHeader);
    pdev->JobFlags &= ~kJobPageSettingsChanged;
  }

  // 4. The side switches of manual two-sided printing.
  if (pd.DuplexActive && pd.ManualDuplexPageCount > 1) {
    DWORD guidance = pd.GuidanceFlags & GUIDANCE_PRINT;
    DWORD count = static_cast<DWORD>(pd.ManualDuplexPageCount);
    if (record.SourceCode == SOURCE_TRAY_1) {
      // The switch comes once, after the first half, with an odd page counted in that half: for 5
      // pages and no guidance, when PageCounter is 3.
      if (pdev->PageCounter == count / 2 + (count & 1) + guidance) WritePjlPaperSideSwitch(pdev, 1);
    } else if (record.SourceCode == SOURCE_MANUAL) {
      DWORD p = pdev->PageCounter;
      bool skip = guidance && p == 0;
      // A guidance page shifts the count by one. Without it, page counts 1, 2, 3 give sides 1, 2,
      // 1; with it, counts 0 and 1 give no switch and count 2 gives side 1.
      if (guidance && p > 0) --p;
      if (!skip && p > 0) WritePjlPaperSideSwitch(pdev, (p & 1) ? 1 : 2);
    }
  }

  // 5, 6.
  pdev->PageEmpty = 1;
  if (record.MediaName) WriteMediaTypeRecord(pdev, record.MediaName);
  // Also catches write errors of the PJL steps above, whose results are not tested.
  if (WriteError(pdev)) return FALSE;

  // 7, 8. Plane headers.
  RasterCodes codes = GetRasterCodes(pdev);
  // The low half of the mode word: RasterCode in bits 0 to 7 and the JBIG flag in bit 15. With
  // RasterCode 17, the JBIG colour header of plane 2 becomes 0x4028011.
  DWORD low = codes.RasterCode | (pdev->DrvComp ? kPlaneModeJbig : 0);
  DWORD side = pd.DuplexActive ? 0 : static_cast<DWORD>(pdev->DuplexSide);
  // In PlaneMode a colour job's page without colour ink gets only the black header. In BandingMode
  // a colour job always announces all four planes.
  bool colorPage = IsColorJob(pdev) && ((pdev->InkFlags & kInkColorMask) || IsBandingMode(pdev));
  if (colorPage) {
    for (DWORD plane = 0; plane < static_cast<DWORD>(kPlaneCount); ++plane) {
      if (!WritePlaneHeader(pdev, kPlaneModeColor | (plane << 16) | low, side | codes.PlaneCode[plane]))
        return FALSE;
    }
  } else if (!WritePlaneHeader(pdev, kPlaneModeMono | low, side | codes.MonoPlaneCode)) {
    return FALSE;
  }

  // 9. After the cover of an automatic two-sided job the next page starts a sheet.
  if ((dm.dmFields & DM_DUPLEX) && dm.dmDuplex != 1 && !pd.DuplexActive && tookCover &&
      pd.LayoutMode != LAYOUT_MODE_BOOKLET)
    pdev->DuplexSide = 0;
  return ResultOf(pdev);
}

BOOL EndPageOutput(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  if (pdev->BlockFill > 0) {
    int first = IsColorJob(pdev) ? 0 : kPlaneBlack;
    DWORD realLines = pdev->BlockFill;
    DWORD blockLines = BlockLinesOf(pdev);
    DWORD bpl = pdev->BytesPerLine;
    // Fills the block to its full height with white lines: 40 lines in a block of 256 get 216 zero
    // lines. BlockFill rises even for planes that are skipped, so the loop always ends.
    while (pdev->BlockFill < blockLines) {
      for (int plane = first; plane < kPlaneCount; ++plane) {
        PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
        if (!block.Base) continue;
        DWORD capacity = BlockCapacity(pdev, &block);
        // Leaves out the line when the buffer has no room for it.
        if (block.ByteCount + bpl > capacity) continue;
        ZeroMemory(block.WritePointer, bpl);
        block.WritePointer += bpl;
        block.ByteCount += bpl;
      }
      ++pdev->BlockFill;
    }
    // For two-bit pages the encoder is given only the real lines. The raw road still sends the
    // padded block, because ByteCount is then the larger length.
    if (pdev->RasterModeFlags & kRasterTwoBit) pdev->BlockFill = realLines;
    if (!WriteBlockPlanes(pdev, first)) return FALSE;
    pdev->BlockFill = 0;
  }
  // FinishPageOutput recognises the first page by a PageCounter of 0, so the count may rise only
  // after it.
  FinishPageOutput(pdev);
  ++pdev->PageCounter;
  pdev->SheetPageCount = 0;
  pdev->InkFlags = 0;
  SetSideAndTurn(pdev);
  return ResultOf(pdev);
}

BOOL FinishPageOutput(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  if (pdev->DrvComp) {
    JbigState& jbig = pdev->Jbig;
    for (DWORD plane = 0; plane < static_cast<DWORD>(kPlaneCount); ++plane) {
      if (!jbig.Encoders[plane]) continue;
      // EndEncode can still deliver data through JbigOutputCallback, which takes the plane number
      // from CurrentPlane.
      jbig.CurrentPlane = plane;
      if (jbig.EndEncode) jbig.EndEncode(jbig.Encoders[plane], 1);
      jbig.Encoders[plane] = nullptr;
    }
    FlushSpool(pdev);
  }

  const PrivateDevMode& pd = pdev->DevMode.Private;
  // Read only after the encoders are closed, since their last deliveries can still clear
  // PageEmpty. A blank page is skipped only in one-sided, non-booklet jobs with BlankPaperSkip
  // set.
  bool skip = pd.LayoutMode != LAYOUT_MODE_BOOKLET && pdev->DevMode.Public.dmDuplex == 1 && pd.DuplexActive == 0 &&
              pd.BlankPaperSkip && pdev->PageEmpty;
  WriteEndOfPage(pdev, skip ? kEndOfPageSkip : kEndOfPageNormal);

  ColorModuleBlock& modules = pdev->ColorModules;
  // Happens once per job, after the first page: the old transforms are released before new ones
  // are made from the blobs.
  if (pdev->PageCounter == 0 && modules.ColorDataMode != 0) {
    if (modules.FreeColorTransform) {
      if (modules.TransformA) modules.TransformA = modules.FreeColorTransform(modules.TransformA);
      if (modules.TransformB) modules.TransformB = modules.FreeColorTransform(modules.TransformB);
    }
    // New transforms need both blobs to fit as well as the module and its copy function; the
    // screen sets are rebuilt in either case.
    if (ColorTransformBlobFits(modules.ColorBlobs[0], modules.ColorBlobSizes[0]) &&
        ColorTransformBlobFits(modules.ColorBlobs[1], modules.ColorBlobSizes[1]) && modules.ColorModule &&
        modules.CopyColorTransformMToH) {
      modules.TransformA = modules.CopyColorTransformMToH(modules.ColorBlobs[0]);
      modules.TransformB = modules.CopyColorTransformMToH(modules.ColorBlobs[1]);
    }
    for (HalftoneScreenSet& set : pdev->HalftoneScreenSet) FreeScreenSet(&set);
    // Rotation adds 1 and turning adds 2, so a page that is both gives 3.
    DWORD turn = pdev->PageRotated ? (IsPageTurned(pdev) ? 3 : 1) : (IsPageTurned(pdev) ? 2 : 0);
    BuildScreenSets(pdev, modules.DensityCurve, turn);
    // The rest of the job draws with the first colour set: no brush colour
    // of the first page may be reused.
    DiscardBrushColors(pdev);
  }
  return ResultOf(pdev);
}

BOOL WriteAbortRecord(RenderPdev* pdev) {
  if (!pdev) return TRUE;
  // Writes only the record; open encoders are left as they are. With JBIG the record is flushed at
  // once, otherwise it waits in the SpoolBuffer for the next flush.
  WriteEndOfPage(pdev, kEndOfPageSkip);
  if (pdev->DrvComp) FlushSpool(pdev);
  return TRUE;
}
