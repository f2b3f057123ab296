/*
 * Answers the spooler's capability and job attribute queries from a working DEVMODE built afresh
 * on each call. BuildWorking refreshes the model database, builds the printer's default DEVMODE
 * and merges the caller's or the stored one into it; both exports start there and keep their state
 * in a zero-filled Query block. The capability export then adds the installed options, the string
 * library and its own copy of the model's caps before Answer picks the reply. List answers run the
 * same code with and without an output buffer, so that counting and writing apply the same
 * filters.
 */
#include "settings/spooler_queries.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/installed_options.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"

namespace {

constexpr DWORD kNotSupported = static_cast<DWORD>(-1);
constexpr int kDriverNameBufferChars = 260;

// The paper the capability lists leave out (counted, never written).
constexpr INT kHiddenPaper = 264;

bool IsVariableSizePaper(INT code) { return code == 256 || code == 263 || code == 264; }

DWORD TotalSize(const DEVMODEW* dm) { return static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra; }

// The working DEVMODE of a capability query and what goes with it.
struct Query {
  // The exports take this block from LocalAlloc with LPTR, so no constructor runs: the zero fill,
  // not the initializers below, gives the members their starting values. A member that must start
  // at anything but zero has to be set by hand.
  DriverDevMode working;
  WCHAR driverName[kDriverNameBufferChars];
  // Points at the shared caps first and later at localCaps in this same block, so a Query must not
  // be copied: the copy would still point into the original.
  ModelCaps* caps = nullptr;
  ModelCaps localCaps;  // the model's caps with this printer's finisher
  HMODULE strings = nullptr;
  BOOL at395 = FALSE;
  DWORD platformMajor = 0;
};

// Steps shared by both exports: the printer's information, the refresh,
// the default DEVMODE and the merge. storedToo: merge the printer's stored
// DEVMODE when the caller gives none and its data versions are current.
bool BuildWorking(HANDLE printer, LPCWSTR deviceName, const DEVMODEW* callers, bool storedToo, Query* q) {
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (!info) return false;
  // A name that does not fit with its terminator is refused rather than cut, since the name
  // selects the model: 259 characters pass, 260 do not.
  if (!info->pDriverName || lstrlenW(info->pDriverName) >= kDriverNameBufferChars) {
    GlobalFree(info);
    return false;
  }
  lstrcpynW(q->driverName, info->pDriverName, kDriverNameBufferChars);
  const DEVMODEW* stored = info->pDevMode;
  // Only an exact size match lets the stored DEVMODE be used, because the merge below passes the
  // fixed kDriverDevModeSize for it.
  bool storedFull = stored && TotalSize(stored) == kDriverDevModeSize;
  DataVersions versions;
  std::memset(&versions, 0, sizeof versions);
  if (storedFull) GetDevModeDataVersions(stored, &versions);
  // The refresh gets a pointer to versions and may change them, so the stored values are kept
  // aside for the comparison that follows it.
  const DataVersions storedVersions = versions;
  RefreshModelDatabase(q->driverName, &versions, FALSE);
  // Without a name from the caller, as in the job query, the spooler's own printer name is used.
  if (!BuildDefaultDevMode(&q->working, deviceName ? deviceName : info->pPrinterName, printer)) {
    GlobalFree(info);
    return false;
  }
  StampDataVersions(&q->working.Private, versions);
  // A caller's DEVMODE shuts out the stored one altogether; the two are never merged together.
  if (callers) {
    MergeDevMode(&q->working, callers, TotalSize(callers));
  } else if (storedToo && storedFull && SameDataVersions(storedVersions, versions)) {
    MergeDevMode(&q->working, stored, kDriverDevModeSize);
  }
  // The stored DEVMODE and the printer name lie inside this block, so it is freed only after the
  // merge.
  GlobalFree(info);
  return true;
}

// A step that fails leaves strings NULL, and the capability query goes on without loading names.
void OpenStringLibrary(Query* q) {
  WCHAR folder[MAX_PATH], name[MAX_PATH], path[2 * MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr)) return;
  if (!ReadGeneralSettingOrDefault(GENERAL_STRING_RES_DLL, q->driverName, name, MAX_PATH)) return;
  if (!JoinFolderAndFile(folder, name, path, 2 * MAX_PATH)) return;
  q->strings = OpenResourceLibrary(path);
}

// ---- The paper list.

// Positions of the active paper list that the lists show, in order.
bool PaperShown(const Query& q, INT position, INT code) {
  // Code 0 is an empty row of the paper table (one taken from the cache
  // keeps all 64 rows): no paper.
  if (code == 0 || code == kHiddenPaper) return false;
  // With a finisher, a paper is listed only when its source mask has at least one of these three
  // bits: 0x60000 passes, 0x10000 does not.
  if (q.working.Private.DeviceOption & DEVICE_OPTION_FINISHER) {
    SourceMask mask = GetPaperSourceMask(q.caps, position);
    if (!(mask & (0x20000u | 0x40000u | 0x80000u))) return false;
  }
  return true;
}

// Writes one entry of a paper list at index n of the output.
void WritePaper(const Query& q, WORD cap, LPVOID out, INT n, INT position, INT code) {
  // n counts the entries written so far, position is the row in the active list; they drift apart
  // as soon as one paper is left out.
  const PrivateDevMode& priv = q.working.Private;
  if (cap == DC_PAPERS) {
    static_cast<int16_t*>(out)[n] = static_cast<int16_t>(code);
  } else if (cap == DC_PAPERSIZE) {
    INT width = 0, length = 0;
    // Codes 256 and 263 take the user's size from the DEVMODE. Code 264 does not get here, because
    // PaperShown drops it.
    if (IsVariableSizePaper(code)) {
      width = priv.UserPaperWidth;
      length = priv.UserPaperLength;
    } else {
      GetPaperSize(q.caps, position, &width, &length);
    }
    // Sizes are width and length pairs, so entry 2 fills elements 4 and 5.
    static_cast<int32_t*>(out)[2 * n] = width;
    static_cast<int32_t*>(out)[2 * n + 1] = length;
  } else {
    WCHAR* name = static_cast<WCHAR*>(out) + static_cast<size_t>(n) * kDcPaperNameChars;
    GetPaperName(q.caps, position, name, kDcPaperNameChars, priv.UserPaperWidth, priv.UserPaperLength,
                 priv.CustomSizeUnit ? TRUE : FALSE);
  }
}

DWORD AnswerPapers(const Query& q, WORD cap, LPVOID out) {
  INT n = 0;
  for (INT i = 0; i < q.caps->activePapers.count && i < kPaperListCapacity; ++i) {
    INT code = GetPaperCode(q.caps, i);
    if (!PaperShown(q, i, code)) continue;
    if (out) WritePaper(q, cap, out, n, i, code);
    ++n;
  }
  // The user papers inside the model's range: counted and written under one
  // hold of the lock, so that the count is what is written.
  RefreshUserPaperTable();
  EnterProcessLock();
  SHORT users = 0;
  // This mode puts the number of papers inside the model's range in users and returns the first
  // one's id, or 0 for none; -1 means that no table could be read.
  SHORT first = QueryUserPapers(q.caps, UPQ_COUNT_FILTERED, &users, 0);
  if (first == -1) users = 0;
  if (users > 0 && out) {
    // User papers follow the n papers already written: with n = 3 they start at byte 6 for codes,
    // 24 for sizes and 384 for names. The modes carry no range flag, so the filter is the one the
    // count used.
    BYTE* at = static_cast<BYTE*>(out);
    INT mode = UPQ_IDS;
    if (cap == DC_PAPERS) {
      at += static_cast<size_t>(n) * sizeof(int16_t);
    } else if (cap == DC_PAPERSIZE) {
      at += static_cast<size_t>(n) * 2 * sizeof(int32_t);
      mode = UPQ_SIZES32;
    } else {
      // UPQ_LABELS moves on by kUserPaperLabelChars for each paper, which has to equal
      // kDcPaperNameChars for the names to stay in their slots.
      at += static_cast<size_t>(n) * kDcPaperNameChars * sizeof(WCHAR);
      mode = UPQ_LABELS;
    }
    QueryUserPapers(q.caps, mode, at, 0);
  }
  LeaveProcessLock();
  return static_cast<DWORD>(n + (users > 0 ? users : 0));
}

// ---- The bins.

bool BinShown(INT code, WORD sourceOption) {
  // Bit 0x100 stands for code 258, and the low byte says how many of 259 to 262 are shown: option
  // 0x102 shows 258, 259 and 260 but not 261 or 262.
  if (code == 258) return (sourceOption & 0x100) != 0;
  if (code >= 259 && code <= 262) return (sourceOption & 0xFF) >= code - 258;
  return true;
}

DWORD AnswerBins(const Query& q, WORD cap, LPVOID out) {
  WORD sourceOption = q.working.Private.SourceOption;
  INT n = 0;
  // Counts the entry even without a buffer. Codes and names go through the same sequence, so entry
  // n of one list belongs to entry n of the other.
  auto put = [&](INT code, const WCHAR* name) {
    if (out) {
      if (cap == DC_BINS) {
        static_cast<int16_t*>(out)[n] = static_cast<int16_t>(code);
      } else {
        WCHAR* to = static_cast<WCHAR*>(out) + static_cast<size_t>(n) * kDcBinNameChars;
        std::memset(to, 0, kDcBinNameChars * sizeof(WCHAR));
        // At most 23 characters go into the zeroed 24, so the name keeps its terminator; a NULL
        // name leaves the slot empty.
        for (int i = 0; i < kDcBinNameChars - 1 && name && name[i]; ++i) to[i] = name[i];
      }
    }
    ++n;
  };
  const SourceList& bins = q.caps->bins;
  WCHAR name[kDcBinNameChars];
  // The first pass takes code 7 alone and the second the others that BinShown allows, so rows 3,
  // 7, 258 with option 0 come out as 7, 3.
  for (int pass = 0; pass < 2; ++pass) {
    for (INT i = 0; i < bins.count && i < kSourceListCapacity; ++i) {
      INT code = GetSourceCode(q.caps, i);
      if (code == 0) continue;
      if (pass == 0 ? code != 7 : (code == 7 || !BinShown(code, sourceOption))) continue;
      GetBinName(q.caps, i, name, kDcBinNameChars);
      put(code, name);
    }
  }
  // These entries are row numbers into a shared table; one outside it is skipped. BinShown is not
  // asked about them.
  const SourceList& types = q.caps->paperTypeSources;
  for (INT i = 0; i < types.count && i < kSourceListCapacity; ++i) {
    int32_t row = types.entries[i];
    if (row < 0 || row >= kPaperTypeSourceRows) continue;
    put(g_paperTypeSourceTable[row].code, g_paperTypeSourceTable[row].name);
  }
  return static_cast<DWORD>(n);
}

void WriteText(LPVOID out, const WCHAR* text) {
  if (!out) return;
  WCHAR* to = static_cast<WCHAR*>(out);
  int i = 0;
  for (; text[i]; ++i) to[i] = text[i];
  to[i] = 0;
}

DWORD Extent(const ModelCaps* caps, bool maximum) {
  int16_t range[kUserSizeItems] = {};
  GetUserSizeRange(caps, range);
  // Going through uint16_t keeps a value with its top bit set from sign-extending into the half
  // that holds the length.
  uint16_t width = static_cast<uint16_t>(range[maximum ? kUserSizeMaxWidthMm10 : kUserSizeMinWidthMm10]);
  uint16_t length = static_cast<uint16_t>(range[maximum ? kUserSizeMaxLengthMm10 : kUserSizeMinLengthMm10]);
  // Length is the high word, width the low one: 2100 by 2970 tenths of a millimetre gives
  // 0x0B9A0834.
  return (static_cast<DWORD>(length) << 16) | width;
}

DWORD Answer(const Query& q, WORD cap, LPVOID out) {
  const DEVMODEW& pub = q.working.Public;
  const PrivateDevMode& priv = q.working.Private;
  switch (cap) {
    case DC_FIELDS: return pub.dmFields;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: return AnswerPapers(q, cap, out);
    case DC_MINEXTENT: return Extent(q.caps, false);
    case DC_MAXEXTENT: return Extent(q.caps, true);
    case DC_BINS:
    case DC_BINNAMES: return AnswerBins(q, cap, out);
    case DC_DUPLEX: return (priv.DeviceOption & DEVICE_OPTION_DUPLEX) ? 1 : 0;
    case DC_SIZE: return pub.dmSize;
    case DC_EXTRA: return pub.dmDriverExtra;
    case DC_VERSION: return pub.dmSpecVersion;
    case DC_DRIVER: return pub.dmDriverVersion;
    case DC_ENUMRESOLUTIONS: {
      if (GetDefaultQuality(q.caps) <= 0) return kNotSupported;
      if (out) {
        auto* to = static_cast<int32_t*>(out);
        // The answer of 2 counts pairs, so the buffer must hold four int32_t values.
        to[0] = to[1] = GetQualityResolution(q.caps, -2);
        to[2] = to[3] = GetQualityResolution(q.caps, -1);
      }
      return 2;
    }
    case DC_FILEDEPENDENCIES:
      WriteText(out, u"");
      return 0;
    case DC_TRUETYPE:
      return (q.caps->modelFeatures & MODEL_FEATURE_RESIDENT_FONT)
                 ? (DCTT_BITMAP | DCTT_DOWNLOAD | DCTT_SUBDEV | DCTT_DOWNLOAD_OUTLINE)
                 : DCTT_BITMAP;
    case DC_ORIENTATION: return priv.LandscapeRotate ? 90 : 270;
    case DC_COPIES: return 999;
    case DC_EMF_COMPLIANT: return q.at395 ? 1 : kNotSupported;
    case DC_COLLATE: return q.platformMajor == 4 ? kNotSupported : 1;
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: return static_cast<DWORD>(static_cast<INT>(q.caps->pagesPerMinute));
    case DC_PRINTRATEUNIT: return PRINTRATEUNIT_PPM;
    case DC_MEDIAREADY:
      // The name follows the user's country and is not read from the printer.
      WriteText(out, IsInchCountry() ? u"Letter" : u"A4");
      return 1;
    case DC_STAPLE: return (priv.DeviceOption & DEVICE_OPTION_FINISHER) ? 1 : 0;
    case DC_COLORDEVICE: return 1;
    case DC_NUP: return 0;
    default: return kNotSupported;
  }
}

}  // namespace

DRIVER_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap,
                                                 LPVOID pOutput, PDEVMODEW pDevMode) {
  Query* q = static_cast<Query*>(LocalAlloc(LPTR, sizeof(Query)));
  if (!q) return 0;
  q->at395 = IsPlatformVersionAtLeast395(GetPlatformVersion());
  DWORD minor = 0, build = 0;
  GetPlatformVersion(&q->platformMajor, &minor, &build);
  DWORD answer = 0;
  if (BuildWorking(hPrinter, pDeviceName, pDevMode, true, q)) {
    // Runs after the merge and before the option bits of the working DEVMODE are read, so that
    // what it loads there is what the answers see.
    LoadInstalledOptions(hPrinter, &q->working);
    OpenStringLibrary(q);
    // The lookup relies on BuildWorking having refreshed the database for this same driver name.
    q->caps = GetModelCaps(q->driverName);
    if (q->caps) {
      if (q->strings) {
        LoadPaperNames(q->strings);
        LoadBinNames(q->strings);
        LoadPaperTypeNames(q->strings);
      }
      // The answers follow this printer's finisher, in the query's own copy
      // of the caps: the shared caps that other devices and DEVMODEs of the
      // process read are not changed.
      q->localCaps = *q->caps;
      q->caps = &q->localCaps;
      // Both branches are needed, because the copied bit may differ from this printer's option in
      // either direction.
      if (q->working.Private.DeviceOption & DEVICE_OPTION_FINISHER)
        q->caps->finisherType = static_cast<uint16_t>(q->caps->finisherType | FINISHER_INSTALLED_BIT);
      else
        q->caps->finisherType = static_cast<uint16_t>(q->caps->finisherType & ~FINISHER_INSTALLED_BIT);
      answer = Answer(*q, iDevCap, pOutput);
    }
    if (q->strings) FreeResourceLibrary(q->strings);
  }
  LocalFree(q);
  return answer;
}

DRIVER_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel,
                                                LPBYTE lpAttributeInfo) {
  if (!hPrinter || !pDevMode || !lpAttributeInfo) return FALSE;
  if (dwLevel < 1 || dwLevel > 3) return FALSE;
  Query* q = static_cast<Query*>(LocalAlloc(LPTR, sizeof(Query)));
  if (!q) return FALSE;
  // Installed options and model caps are not loaded here: the attributes come from the merged
  // DEVMODE and constants alone.
  BOOL ok = BuildWorking(hPrinter, nullptr, pDevMode, false, q) ? TRUE : FALSE;
  if (ok) {
    const DEVMODEW& pub = q->working.Public;
    DWORD pages = static_cast<DWORD>(q->working.Private.PagesPerSheet);
    ATTRIBUTE_INFO_3 info;
    // The border, page order and color optimization fields are not set below and go out as 0.
    std::memset(&info, 0, sizeof info);
    info.dwJobNumberOfPagesPerSide = pages;
    info.dwDrvNumberOfPagesPerSide = pages;
    info.dwJobNumberOfCopies = static_cast<DWORD>(static_cast<INT>(pub.dmCopies));
    info.dwDrvNumberOfCopies = 999;
    info.dmPrintQuality = pub.dmPrintQuality;
    info.dmYResolution = pub.dmYResolution;
    // Levels 1 and 2 are leading parts of level 3, so one filled structure serves all: 28, 32 or
    // 36 bytes are copied, and level 2 ends just before dmPrintQuality.
    size_t bytes = dwLevel == 1 ? sizeof(ATTRIBUTE_INFO_1) : dwLevel == 2 ? sizeof(ATTRIBUTE_INFO_2)
                                                                          : sizeof(ATTRIBUTE_INFO_3);
    std::memcpy(lpAttributeInfo, &info, bytes);
  }
  LocalFree(q);
  return ok;
}
