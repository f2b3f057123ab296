// The first-page job set-up escapes: the platform version, the
// job-information command, the colour data mode, the colour transforms, the
// density reading with the gamma tables, and the custom-size unit.
#include "ui/first_page_setup.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/window/dialog.h"
#include "settings/model_record.h"
#include "settings/process_state.h"
#include "settings/capability_file.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"
#include "settings/spooler_info.h"
#include "settings/user_paper_table.h"
#include "ui/document_events.h"

namespace {

// Prepares a job's first page by passing data to the printer driver through ExtEscape calls on the
// job's DC. BuildColorSetupPlan only computes: it turns the DEVMODE and the model's capabilities
// into parameters. SendColorSetup hands these to the colour library, sends the transforms it
// makes, asks for a density reading and sends the gamma tables that depend on it. The helper
// libraries are loaded at run time and freed before return, and when one is absent its step is
// skipped.
typedef HANDLE(WINAPI* CreateColorTransformCCMCacheProc)(const void*, const void*, DWORD, DWORD, const char*);
typedef DWORD(WINAPI* CopyColorTransformHToMProc)(HANDLE, void*, DWORD*);
typedef BOOL(WINAPI* DeleteColorTransformProc)(HANDLE);
typedef BOOL(WINAPI* GetGammaResourceProc)(const void*, const BYTE*, BYTE*);
typedef WORD(WINAPI* GetSensorDensityProc)(LPCWSTR, LPSTR, DWORD);
typedef int(WINAPI* GetJobInfoCmdProc)(DWORD, void*, BYTE*, DWORD*);

constexpr WORD kMediaHeavy = 7;
constexpr DWORD kPaperFitToPage = 0x1;
constexpr SourceMask kSourceMaskNoDpiChange = 0x200;
constexpr WORD kSensorReadingTaken = 0x1;
constexpr WORD kSensorReadingUsable = 0x20;
constexpr int kColorCacheNameChars = 64;
constexpr int kDataFolderChars = 128;

// The four output bytes are discarded; an escape whose reply matters calls ExtEscape directly.
int Escape(HDC hdc, int code, const void* input, DWORD size) {
  char output[4] = {};
  return ExtEscape(hdc, code, static_cast<int>(size), static_cast<LPCSTR>(input), sizeof output, output);
}

// Loads name from the plug-in's folder; NULL when the name is not a plain
// file name, does not fit or does not load. No other folder is tried.
HMODULE LoadFromDriverFolder(LPCWSTR name) {
  WCHAR folder[MAX_PATH], path[MAX_PATH];
  if (!name || !name[0] || !GetDriverFolder(folder, MAX_PATH, nullptr)) return nullptr;
  if (!JoinFolderAndFile(folder, name, path, MAX_PATH)) return nullptr;
  return LoadLibraryW(path);
}

HMODULE LoadGeneralModule(DWORD key, LPCWSTR model) {
  WCHAR name[MAX_PATH];
  if (!ReadGeneralSettingOrDefault(key, model, name, MAX_PATH)) return nullptr;
  return LoadFromDriverFolder(name);
}

// Text that does not fit gives an empty string, not a cut one. outBytes must be at least 1,
// because the last byte is always written.
void ToAnsi(LPCWSTR text, char* out, int outBytes) {
  out[0] = 0;
  if (!text) return;
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, outBytes, nullptr, nullptr);
  if (n <= 0) out[0] = 0;
  out[outBytes - 1] = 0;
}

// The low bit of j picks the kind, and j below 2 picks the main paper, otherwise the cover. So j =
// 3 means kind 1 for the cover's media.
void FillTransform(const PrivateDevMode& p, int j, ColorTransformParams& t) {
  const DWORD kind = static_cast<DWORD>(j & 1);
  t.Kind = kind;
  const WORD media = static_cast<WORD>((j < 2 ? p.MediaType : p.CoverPrintThick) & MEDIA_CODE_MASK);
  t.MediaFlag = media == kMediaHeavy ? 1 : 0;
  const bool manual = p.ColorAdjustOn == 1;
  // Without colour the value is 1. With colour but no manual adjustment it equals the kind, 0 or
  // 1. Manual adjustment lets a render flag decide, and for kind 1 a set flag gives 0, the reverse
  // of kind 0.
  if (p.ColorOn != 1)
    t.BlackHandling = 1;
  else if (kind == 0)
    t.BlackHandling = manual ? ((p.RenderFlags & RENDER_BLACK_FINISH_3) ? 1 : 0) : 0;
  else
    t.BlackHandling = manual ? ((p.RenderFlags & RENDER_BLACK_FINISH_2) ? 0 : 1) : 1;
  memset(t.CommandData, 0, sizeof t.CommandData);
  if (manual && (p.ColorAdjustMode == 1 || p.ColorAdjustMode == 3)) {
    const BYTE* data = kind == 0 ? p.CcmNtData : p.CcmNvData;
    DWORD length = kind == 0 ? p.CcmNtLength : p.CcmNvLength;
    // The length comes from the DEVMODE, so it is capped to keep the copy inside CommandData.
    if (length > kCcmCommandDataMax) length = kCcmCommandDataMax;
    memcpy(t.CommandData, data, length);
  }
}

}  // namespace

// Null caps leave the 600 dpi defaults, and a maxLength of 0 or less turns off the fallback for
// long paper.
void BuildColorSetupPlan(const DriverDevMode* devmode, const ModelCaps* caps, INT maxLength, ColorSetupPlan* plan) {
  memset(plan, 0, sizeof *plan);
  const DEVMODEW& pub = devmode->Public;
  const PrivateDevMode& p = devmode->Private;

  // Resolution and mode flags of the quality, the basic quality for a paper
  // longer than the high-resolution limit.
  INT resolution = 600, flags = 0;
  if (caps) {
    // The two negative results differ: -1 falls back to the first row, -2 to the row of paper size
    // 256.
    INT row = FindPaperIndex(caps, pub.dmPaperSize);
    if (row == -1) row = 0;
    if (row == -2) row = FindPaperIndex(caps, 256);
    resolution = GetQualityResolution(caps, pub.dmPrintQuality);
    flags = GetQualityModeFlags(caps, pub.dmPrintQuality, p.MultiColorOn, p.UiQuality);
    // The comparison is strict: with a maxLength of 4200, a length of 4200 keeps the chosen
    // quality and 4201 drops to the basic one. Fit-to-page or the source's no-change bit also
    // keeps it.
    if (flags != 0 && !(p.PaperFlags & kPaperFitToPage) && !(GetPaperSourceMask(caps, row) & kSourceMaskNoDpiChange) &&
        maxLength > 0 && pub.dmPaperLength > maxLength) {
      const INT basic = GetBasicQuality(caps);
      resolution = GetQualityResolution(caps, basic);
      flags = GetQualityModeFlags(caps, basic, 0, p.UiQuality);
    }
  }

  // A second set is needed only for a cover on other media. It doubles the work: four transforms
  // and two gamma tables instead of two and one.
  const bool twoSets = p.CoverPrint != 0 && (p.MediaType & MEDIA_CODE_MASK) != (p.CoverPrintThick & MEDIA_CODE_MASK);
  plan->Mode = twoSets ? 1 : 0;
  plan->Sets = twoSets ? 2 : 1;

  DWORD tx = 600, ty = 600, modeFlag = 0;
  WORD gx = 600, gy = 600;
  // The order decides: 300 dpi wins over both flags, and 0x2 wins over 0x1. At 300 dpi the
  // transforms change grid but the gamma tables stay at 600.
  if (resolution == 300) {
    tx = ty = 300;
  } else if (flags & 0x2) {
    modeFlag = 2;
  } else if (flags & 0x1) {
    ty = 1200;
    gy = 1200;
  }

  // Brightness and contrast.
  LONG brightness = 0, contrast = 0;
  // The monochrome values are stored around 128, so 128 means no change and 100 means -28. The
  // colour values are used as they are, and only with manual adjustment on.
  if (p.ColorOn != 1) {
    brightness = p.MonoBrightness - 128;
    contrast = p.MonoContrast - 128;
  } else if (p.ColorAdjustOn == 1) {
    brightness = p.ColorBrightness;
    contrast = p.ColorContrast;
  }
  const bool office = caps && (caps->modelFeatures & MODEL_FEATURE_OFFICE_DOCUMENT);
  if (office) {
    const bool x = p.ColorDensity != 0 && p.ColorModeKind == 3;
    LONG raise = 0;
    if (p.TonerSave)
      raise = x ? 45 : 30;
    else if (x)
      raise = 20;
    // The cap applies only when something was added: 10 + 45 gives 50, not 55, while an unraised
    // brightness passes unchanged.
    if (raise) {
      brightness += raise;
      if (brightness > 50) brightness = 50;
    }
  } else if (p.TonerSave) {
    brightness += 25;
    if (brightness > 50) brightness = 50;
  }
  plan->Adjust.Brightness = brightness;
  plan->Adjust.Contrast = contrast;

  for (int j = 0; j < 2 * plan->Sets; ++j) {
    ColorTransformParams& t = plan->Transforms[j];
    // Matching is switched off only by manual adjustment in mode 2.
    t.ColorMatching = (p.ColorAdjustMode == 2 && p.ColorAdjustOn == 1) ? 0 : 1;
    t.ResolutionX = tx;
    t.ResolutionY = ty;
    t.One = 1;
    t.Three = 3;
    t.MatteFlag = (p.RenderFlags & RENDER_MATTE) ? 1 : 0;
    t.ModeFlag = modeFlag;
    // The photo and presentation modes (colour modes 1 and 2) reach the
    // library as the rendering of their colours; without it they would
    // print like the automatic mode.
    if (p.ColorOn == 1 && p.ColorModeKind == 1) t.ColorMode = kColorModePhoto;
    if (p.ColorOn == 1 && p.ColorModeKind == 2) t.ColorMode = kColorModePresentation;
    FillTransform(p, j, t);
  }
  for (int k = 0; k < plan->Sets; ++k) {
    GammaParams& g = plan->Gamma[k];
    g.ResolutionX = gx;
    g.ResolutionY = gy;
    const WORD media = static_cast<WORD>((k == 0 ? p.MediaType : p.CoverPrintThick) & MEDIA_CODE_MASK);
    g.MediaFlag = media == kMediaHeavy ? 1 : 0;
    g.One = 1;
    g.One2 = 1;
    g.ModeFlag = modeFlag;
  }
}

// Paper size 256 carries its unit in the DEVMODE; other sizes are looked up among the user papers,
// and one not found gives 0.
WORD CustomSizeUnitOf(const DriverDevMode* devmode, const ModelCaps* caps) {
  if (devmode->Public.dmPaperSize == 256) return devmode->Private.CustomSizeUnit ? 1 : 0;
  SHORT inch = 0;
  if (QueryUserPapers(caps, UPQ_INCH | UPQ_ALL_PAPERS, &inch, devmode->Public.dmPaperSize) == -1) return 0;
  return inch ? 1 : 0;
}

void SendOsVersionEscape(HDC hdc) {
  OSVERSIONINFOA version;
  memset(&version, 0, sizeof version);
  // The size must be set before the call, since GetVersionExA uses it to recognise the structure.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  Escape(hdc, ESCAPE_OS_VERSION, &version, sizeof version);
}

void SendJobInfoCommand(HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, const DriverDevMode* devmode,
                        DWORD* jobId) {
  DWORD id = 0;
  char output[4] = {};
  // If the driver returns no id, *jobId keeps the caller's value, which the command below then
  // uses.
  if (ExtEscape(hdc, ESCAPE_GET_JOB_ID, 0, nullptr, sizeof output, output) > 0) {
    memcpy(&id, output, sizeof id);
    *jobId = id;
  }
  // The printer's name is the event's; the driver's name and its capability
  // file come from one read of the driver's information.
  if (!info) return;
  WCHAR capFile[MAX_PATH];
  WCHAR library[MAX_PATH];
  // One block holds the structure and the strings it points to, such as pName, so it is freed
  // last.
  LPBYTE driverInfo = GetPrinterDriverInfo(printer, 3);
  const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(driverInfo);
  if (driverInfo && CapabilityFileOf(di, capFile, MAX_PATH)) {
    if (di->pName && CapabilityModulePathFrom(capFile, di->pName, u"JobInfoDll", library, MAX_PATH)) {
      if (HMODULE module = LoadLibraryW(library)) {
        auto getCmd = reinterpret_cast<GetJobInfoCmdProc>(GetProcAddress(module, "GetJobInfoCmd"));
        if (getCmd) {
          char printerName[512], capPath[260];
          ToAnsi(info->pPrinterName, printerName, sizeof printerName);
          ToAnsi(capFile, capPath, sizeof capPath);
          JobInfoArgs args;
          memset(&args, 0, sizeof args);
          args.PrinterName = printerName;
          args.CapabilityFile = capPath;
          args.JobId = *jobId;
          args.PagesPerSheet = static_cast<DWORD>(devmode->Private.PagesPerSheet);
          DWORD length = 0;
          // The first call passes no buffer and must return 1 with the length; the second, which
          // fills the buffer, returns 0 on success. The upper limit keeps the size within the int
          // that ExtEscape takes.
          if (getCmd(0, &args, nullptr, &length) == 1 && length != 0 && length < 0x7FFFFFFF) {
            DWORD size = length;
            BYTE* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(length) + 1));
            if (buffer) {
              // The library may not say it wrote more than the buffer holds.
              if (getCmd(0, &args, buffer, &size) == 0 && size <= length)
                ExtEscape(hdc, ESCAPE_JOB_INFO_COMMAND, static_cast<int>(size), reinterpret_cast<LPCSTR>(buffer), 0,
                          nullptr);
              GlobalFree(buffer);
            }
          }
        }
        FreeLibrary(module);
      }
    }
  }
  if (driverInfo) GlobalFree(driverInfo);
}

// Despite the name, the result is a folder and a file name joined, to which SendColorSetup adds a
// digit and an extension. It stays empty on failure.
void GetColorCacheFolder(char* out, DWORD outBytes, const ModelCaps* caps) {
  if (!out || !outBytes) return;
  out[0] = 0;
  LPCWSTR model = caps ? caps->driverName : nullptr;
  WCHAR name[kColorCacheNameChars + 1];
  if (!ReadGeneralSettingOrDefault(GENERAL_COLOR_MODULE_CACHE_FILE, model, name, kColorCacheNameChars + 1)) return;
  WCHAR folder[MAX_PATH] = {};
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  // Above major version 5 the user data folder is used. Below that, it is a subfolder of the
  // user's profile, or the system folder if the profile or the setting is missing or the joined
  // path is too long.
  if (major > 5) {
    if (!GetUserDataFolder(folder, MAX_PATH)) return;
  } else {
    WCHAR sub[kDataFolderChars + 1];
    if (!ReadGeneralSettingOrDefault(GENERAL_DATA_FOLDER, model, sub, kDataFolderChars + 1)) sub[0] = 0;
    DWORD chars = MAX_PATH;
    if (GetUserProfileDirectoryW(nullptr, folder, &chars) && sub[0] &&
        lstrlenW(folder) + 1 + lstrlenW(sub) < MAX_PATH) {
      lstrcatW(folder, u"\\");
      lstrcatW(folder, sub);
      // The result is ignored, as the call also fails when the folder already exists.
      CreateDirectoryW(folder, nullptr);
    } else if (!GetSystemDirectoryW(folder, MAX_PATH)) {
      return;
    }
  }
  WCHAR path[MAX_PATH];
  if (lstrlenW(folder) + 1 + lstrlenW(name) >= MAX_PATH) return;
  lstrcpyW(path, folder);
  lstrcatW(path, u"\\");
  lstrcatW(path, name);
  ToAnsi(path, out, static_cast<int>(outBytes));
}

// Returns 0 only when the job owner cancels, and 1 otherwise, even when the colour library is
// unusable and nothing is sent.
INT SendColorSetup(HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, const DriverDevMode* devmode,
                   DWORD jobId) {
  ProcessLockHolder lock;
  LPCWSTR model = devmode->Private.DriverName;
  HMODULE library = LoadGeneralModule(GENERAL_COLOR_MODULE_COMMON_FILE, model);
  if (!library) return 1;
  auto create = reinterpret_cast<CreateColorTransformCCMCacheProc>(
      GetProcAddress(library, "CreateColorTransformCCMCache"));
  auto remove = reinterpret_cast<DeleteColorTransformProc>(GetProcAddress(library, "DeleteColorTransform"));
  auto copy = reinterpret_cast<CopyColorTransformHToMProc>(GetProcAddress(library, "CopyColorTransformHToM"));
  auto gamma = reinterpret_cast<GetGammaResourceProc>(GetProcAddress(library, "DCS_GetGammaResource2"));
  // All four exports are checked before the first escape, so the driver does not get half a
  // set-up.
  if (!create || !remove || !copy || !gamma) {
    FreeLibrary(library);
    return 1;
  }
  const ModelCaps* caps = GetModelCaps(model);
  const ModelRecord* record = FindModelRecord(model);
  // Without a model record the limit is 0, which keeps the chosen quality for long paper.
  const INT maxLength =
      record ? record->userSizeLimits.groups[kUserSizeDpiChangePortrait][kUserSizeMaxLengthMm10] : 0;
  ColorSetupPlan* plan = static_cast<ColorSetupPlan*>(GlobalAlloc(GPTR, sizeof(ColorSetupPlan)));
  if (!plan) {
    FreeLibrary(library);
    return 1;
  }
  BuildColorSetupPlan(devmode, caps, maxLength, plan);
  Escape(hdc, ESCAPE_COLOR_DATA_MODE, &plan->Mode, sizeof plan->Mode);

  char prefix[MAX_PATH];
  GetColorCacheFolder(prefix, sizeof prefix, caps);
  // One buffer serves every transform of the job: the transforms are of one
  // grid and so of one size, and each is sent before the next is copied.
  // It grows when a later one is larger.
  BYTE* blob = nullptr;
  DWORD blobSize = 0;
  for (int j = 0; j < 2 * plan->Sets; ++j) {
    // The digit, ".BIN" and the terminator add six bytes to a prefix of at most MAX_PATH - 1
    // characters. A prefix ending in "CC" gives "CC2.BIN" for j = 2, so each transform has its own
    // file.
    char file[MAX_PATH + 8];
    const size_t used = strlen(prefix);
    memcpy(file, prefix, used);
    file[used] = static_cast<char>('0' + j);
    memcpy(file + used + 1, ".BIN", 5);
    HANDLE transform = create(&plan->Transforms[j], &plan->Adjust, 3, 1, file);
    if (!transform) continue;
    DWORD size = 0;
    copy(transform, nullptr, &size);
    if (size && size < 0x7FFFFFFF) {
      // With sizes 1000, 800 and 1200, the first block serves two transforms and the third
      // replaces it.
      if (size > blobSize) {
        if (blob) GlobalFree(blob);
        // Zeroed: a large block then comes fresh from the system, not
        // filled first with bytes the copy below writes over at once.
        blob = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
        // After a failed allocation the size returns to 0, so the next transform tries again.
        blobSize = blob ? size : 0;
      }
      if (blob) {
        DWORD got = size;
        // A copy that fails writes nothing: what is sent then is the zeros
        // a fresh block holds, not the transform sent before.
        if (copy(transform, blob, &got) == 0) memset(blob, 0, size);
        // got is set by the library, so it is checked against the buffer before it is used as a
        // length. Adding j gives each transform its own escape code.
        if (got <= size) Escape(hdc, ESCAPE_COLOR_TRANSFORM_0 + j, blob, got);
      }
    }
    remove(transform);
  }
  if (blob) GlobalFree(blob);

  // The density sensor's reading, asked again while the job owner says so.
  INT result = 1;
  WORD sensorFlags = 0;
  BYTE* reading = static_cast<BYTE*>(GlobalAlloc(GPTR, kSensorReadingBytes + 1));
  if (devmode->Private.IgnoreDcs == 0 && reading) {
    if (HMODULE sensor = LoadGeneralModule(GENERAL_DCS_LOAD_FILE, model)) {
      auto read = reinterpret_cast<GetSensorDensityProc>(GetProcAddress(sensor, "DCS_GetSensorDensityW"));
      // Retry and try again repeat the reading. Cancel and abort end it with result 0, and other
      // answers go on with what was read. The gamma tables below are sent in every case.
      while (read && info && info->pPrinterName) {
        sensorFlags = read(info->pPrinterName, reinterpret_cast<LPSTR>(reading), jobId);
        if (sensorFlags & kSensorReadingTaken) break;
        const int answer = AskJobOwner(printer, model, jobId, sensorFlags);
        if (answer == IDCANCEL || answer == IDABORT) {
          result = 0;
          break;
        }
        if (answer != IDRETRY && answer != IDTRYAGAIN) break;
      }
      FreeLibrary(sensor);
    }
  }
  // Either bit makes the reading count. With 0x20 alone the owner is still asked, but the reading
  // is used if the loop then ends.
  const bool usable = reading && (sensorFlags & (kSensorReadingTaken | kSensorReadingUsable));
  for (int k = 0; k < plan->Sets; ++k) {
    // The table is cleared for each set, so if the library writes nothing, zeros are sent and not
    // the previous set's values.
    BYTE table[kGammaTableBytes] = {};
    {
      // The lock is already held since the start of SendColorSetup, so this relies on one thread
      // being able to take it twice.
      ProcessLockHolder nested;
      gamma(&plan->Gamma[k], usable ? reading : nullptr, table);
    }
    Escape(hdc, ESCAPE_GAMMA_TABLE_0 + k, table, kGammaTableBytes);
  }
  if (reading) GlobalFree(reading);
  GlobalFree(plan);
  FreeLibrary(library);
  return result;
}

void SendCustomSizeUnit(HDC hdc, WORD unit) {
  // The unit travels in the input; its length is the input's real size.
  ExtEscape(hdc, ESCAPE_CUSTOM_SIZE_UNIT, sizeof unit, reinterpret_cast<LPCSTR>(&unit), 0, nullptr);
}
