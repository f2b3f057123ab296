// The colour part of the first-page set-up: the parameter records of the
// colour-transform library built from the job's DEVMODE and the device's
// resolution, two or four transforms and one or two gamma tables, each sent
// by its escape.
#include "tools/zdprint/color_setup.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/dc.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "settings/private_devmode.h"

namespace zdprint {

namespace {

constexpr int kEscapeColorTransform0 = 11040;
constexpr int kEscapeGammaTable0 = 11044;
constexpr int kEscapeColorDataMode = 11046;
constexpr DWORD kGammaTableSize = 1024;
constexpr WORD kMediaHeavy = 7;

#pragma pack(push, 1)
struct ColorTransformParams {
  DWORD colorMatching;
  DWORD mediaFlag;
  DWORD resolutionX;
  DWORD resolutionY;
  DWORD one;
  DWORD kind;
  BYTE commandData[228];
  DWORD three;
  DWORD blackHandling;
  DWORD zero;
  DWORD matteFlag;
  DWORD modeFlag;
};
struct ColorAdjustParams {
  LONG brightness;
  LONG contrast;
  LONG zero[2];
};
struct GammaParams {
  WORD resolutionX;
  WORD resolutionY;
  BYTE mediaFlag;
  BYTE pad[3];
  DWORD one;
  DWORD zero;
  DWORD one2;
  BYTE spare[48];
  DWORD modeFlag;
};
#pragma pack(pop)
static_assert(sizeof(ColorTransformParams) == 272);
static_assert(offsetof(ColorTransformParams, commandData) == 24 && offsetof(ColorTransformParams, three) == 252);
static_assert(offsetof(ColorTransformParams, blackHandling) == 256 && offsetof(ColorTransformParams, modeFlag) == 268);
static_assert(sizeof(ColorAdjustParams) == 16);
static_assert(sizeof(GammaParams) == 72 && offsetof(GammaParams, mediaFlag) == 4);
static_assert(offsetof(GammaParams, one) == 8 && offsetof(GammaParams, modeFlag) == 68);

typedef HANDLE(WINAPI* PFN_CreateColorTransformCCMCache)(const void*, const void*, DWORD, DWORD, const char*);
typedef DWORD(WINAPI* PFN_CopyColorTransformHToM)(HANDLE, void*, DWORD*);
typedef BOOL(WINAPI* PFN_DeleteColorTransform)(HANDLE);
typedef BOOL(WINAPI* PFN_DCS_GetGammaResource2)(const void*, const BYTE*, BYTE*);

// The settings the records are built from: the driver's private DEVMODE
// when the DEVMODE carries it, else those of a plain colour or monochrome
// job.
struct JobColor {
  bool colorOn = true;
  bool manualColor = false;
  SHORT matchMode = 0;
  WORD renderFlags = 0;
  WORD media = 0;       // low 4 bits: the job's media type
  WORD coverMedia = 0;  // low 4 bits: the cover's
  bool coverPrint = false;
  LONG brightness = 0, contrast = 0;
};

JobColor ColorOf(const std::vector<BYTE>& devmode) {
  JobColor c;
  if (devmode.size() < sizeof(DEVMODEW)) return c;
  const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode.data());
  if ((dm->dmFields & DM_COLOR) && dm->dmColor == DMCOLOR_MONOCHROME) c.colorOn = false;
  if (devmode.size() < kDriverDevModeSize || dm->dmDriverExtra != kPrivateDevModeSize) return c;
  const auto* full = reinterpret_cast<const DriverDevMode*>(devmode.data());
  const PrivateDevMode& p = full->Private;
  // The DC's DEVMODE asks for monochrome through the public field; the
  // private one follows it in the driver's merge.
  c.colorOn = c.colorOn && p.ColorOn == 1;
  c.manualColor = p.ColorAdjustOn == 1;
  c.matchMode = p.ColorAdjustMode;
  c.renderFlags = p.RenderFlags;
  c.media = p.MediaType & 0xF;
  c.coverMedia = static_cast<WORD>(p.CoverPrintThick) & 0xF;
  c.coverPrint = p.CoverPrint != 0;
  if (!c.colorOn) {
    c.brightness = p.MonoBrightness - 128;
    c.contrast = p.MonoContrast - 128;
  } else if (c.manualColor) {
    c.brightness = p.ColorBrightness;
    c.contrast = p.ColorContrast;
  }
  if (p.TonerSave) {
    c.brightness += 25;
    if (c.brightness > 50) c.brightness = 50;
  }
  return c;
}

// The printer driver's own folder and its model name: the folder of the
// user-interface plug-in (DRIVER_INFO_2's configuration file), where the
// driver's outside libraries are installed beside it.
bool DriverFolderOf(const std::u16string& printerName, std::u16string& folder, std::u16string& model,
                    std::string& error) {
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    error = "cannot open the printer for its driver (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  const bool read = needed && GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed);
  const DWORD readError = read ? 0 : GetLastError();
  ClosePrinter(printer);
  if (!read) {
    error = "cannot read the printer's driver information (error " + std::to_string(readError) + ")";
    return false;
  }
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  std::u16string config = di->pConfigFile ? di->pConfigFile : u"";
  const size_t cut = config.find_last_of(u'\\');
  if (cut == std::u16string::npos) {
    error = "the printer's driver names no folder for its plug-ins";
    return false;
  }
  folder = config.substr(0, cut + 1);
  model = di->pName ? di->pName : u"";
  return true;
}

// The colour-transform library's file name as the driver's data file names
// it: the model's section first, then [General], else the built-in name.
std::u16string ColorLibraryName(const std::u16string& folder, const std::u16string& model) {
  const std::u16string dat = folder + u"ZDHK.DAT";
  char16_t value[MAX_PATH] = {};
  if (!model.empty())
    GetPrivateProfileStringW(model.c_str(), u"ColorModuleCommonFile", u"", value, MAX_PATH, dat.c_str());
  if (!value[0])
    GetPrivateProfileStringW(u"General", u"ColorModuleCommonFile", u"", value, MAX_PATH, dat.c_str());
  return value[0] ? std::u16string(value) : std::u16string(u"ZDHGCMSC.DLL");
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

void Escape(HDC hdc, int code, const void* input, DWORD size) {
  char output[4] = {};
  ExtEscape(hdc, code, static_cast<int>(size), static_cast<LPCSTR>(input), sizeof output, output);
}

}  // namespace

ColorSetupResult SendColorSetup(HDC hdc, const std::u16string& printerName, const std::vector<BYTE>& devmode) {
  ColorSetupResult result;
  std::u16string folder, model;
  if (!DriverFolderOf(printerName, folder, model, result.error)) return result;
  // The set-up is this driver's: a printer of another driver (without the
  // driver's data file beside its plug-ins) gets none, as its own document
  // events would decide.
  if (GetFileAttributesW((folder + u"ZDHK.DAT").c_str()) == INVALID_FILE_ATTRIBUTES) {
    result.notThisDriver = true;
    return result;
  }
  const std::u16string path = folder + ColorLibraryName(folder, model);
  HMODULE library = LoadLibraryW(path.c_str());
  if (!library) {
    result.error = "cannot load the colour-transform library " + Narrow(path) + " (error " +
                   std::to_string(GetLastError()) + ")";
    return result;
  }
  auto create = reinterpret_cast<PFN_CreateColorTransformCCMCache>(
      GetProcAddress(library, "CreateColorTransformCCMCache"));
  auto remove = reinterpret_cast<PFN_DeleteColorTransform>(GetProcAddress(library, "DeleteColorTransform"));
  auto copy = reinterpret_cast<PFN_CopyColorTransformHToM>(GetProcAddress(library, "CopyColorTransformHToM"));
  auto gamma = reinterpret_cast<PFN_DCS_GetGammaResource2>(GetProcAddress(library, "DCS_GetGammaResource2"));
  if (!create || !remove || !copy || !gamma) {
    FreeLibrary(library);
    result.error = "the colour-transform library " + Narrow(path) + " lacks one of its entry points";
    return result;
  }
  result.libraryFound = true;

  const JobColor c = ColorOf(devmode);
  // One set of tables, or two when the cover's media differs from the job's.
  const DWORD mode = (c.coverPrint && c.media != c.coverMedia) ? 1 : 0;
  const int sets = mode ? 2 : 1;
  Escape(hdc, kEscapeColorDataMode, &mode, sizeof mode);

  // The device's resolution decides the tables'.
  const int dpiX = GetDeviceCaps(hdc, LOGPIXELSX), dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
  DWORD transformX = 600, transformY = 600;
  WORD gammaY = 600;
  if (dpiX == 300) {
    transformX = transformY = 300;
  } else if (dpiY >= 1200) {
    transformY = 1200;
    gammaY = 1200;
  }

  ColorTransformParams params{};
  params.colorMatching = (c.matchMode == 2 && c.manualColor) ? 0 : 1;
  params.resolutionX = transformX;
  params.resolutionY = transformY;
  params.one = 1;
  params.three = 3;
  params.matteFlag = (c.renderFlags & 0x20) ? 1 : 0;
  ColorAdjustParams adjust{};
  adjust.brightness = c.brightness;
  adjust.contrast = c.contrast;

  for (int j = 0; j < 2 * sets; ++j) {
    const DWORD kind = static_cast<DWORD>(j & 1);
    params.kind = kind;
    params.mediaFlag = ((j < 2 ? c.media : c.coverMedia) == kMediaHeavy) ? 1 : 0;
    if (!c.colorOn)
      params.blackHandling = 1;
    else if (kind == 0)
      params.blackHandling = c.manualColor ? ((c.renderFlags & 0x4) ? 1 : 0) : 0;
    else
      params.blackHandling = c.manualColor ? ((c.renderFlags & 0x2) ? 0 : 1) : 1;
    std::string cacheFile = "ZDHGCMS" + std::to_string(j) + ".BIN";
    HANDLE transform = create(&params, &adjust, 3, 1, cacheFile.c_str());
    if (!transform) continue;
    DWORD size = 0;
    copy(transform, nullptr, &size);
    if (size) {
      std::vector<BYTE> blob(size);
      if (copy(transform, blob.data(), &size) == size) {
        Escape(hdc, kEscapeColorTransform0 + j, blob.data(), size);
        ++result.transforms;
      }
    }
    remove(transform);
  }

  for (int k = 0; k < sets; ++k) {
    GammaParams g{};
    g.resolutionX = 600;
    g.resolutionY = gammaY;
    g.mediaFlag = ((k == 0 ? c.media : c.coverMedia) == kMediaHeavy) ? 1 : 0;
    g.one = 1;
    g.one2 = 1;
    BYTE table[kGammaTableSize] = {};
    if (gamma(&g, nullptr, table)) {
      Escape(hdc, kEscapeGammaTable0 + k, table, kGammaTableSize);
      ++result.gammaTables;
    }
  }
  FreeLibrary(library);
  return result;
}

}  // namespace zdprint
