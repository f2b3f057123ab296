// Installed-option detection through the option libraries. See
// option_detection.h.
#include "ui/controls/option_detection.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "settings/dat_file.h"
#include "settings/installed_options.h"
#include "interfaces/private_devmode.h"
#include "settings/process_state.h"
#include "settings/spooler_info.h"

namespace {

// Asks a printer's option library for its data, turns the installed-option bits into SourceOption
// and DeviceOption, and stores both. DetectInstalledOptions drives the path: the port name selects
// the USB or the network step, each of which yields just the path of a data file, then
// ReadInstalledValue gets the bits and DetectedOptionsFromData merges them into the stored values.
// Those are read before the merge because the bits the detection does not cover must survive it.
// ReadOptionsFromData is the separate rule for the device page's read button.
constexpr DWORD kSectionChars = MAX_PATH + 32;
constexpr DWORD kAnsiNameBytes = 512;

bool IsLoaded(HMODULE h) { return h != nullptr; }

template <typename T>
T Entry(HMODULE library, const char* name) {
  // Gives null for a missing export, so callers test the pointer before they call through it.
  return reinterpret_cast<T>(GetProcAddress(library, name));
}

// The current value of an option: the INI section first, then printer data,
// else 0.
DWORD CurrentOption(HANDLE printer, LPCWSTR section, const WCHAR* key) {
  // An empty section name means it could not be built; the INI is then passed over and printer
  // data decides.
  if (section[0] && GetDriverSettingsIni()[0]) {
    // The default of -1 tells a missing key from a stored 0, which is a valid value and must not
    // fall through to printer data.
    INT v = static_cast<INT>(GetPrivateProfileIntW(section, key, -1, GetDriverSettingsIni()));
    if (v != -1) return static_cast<DWORD>(v);
  }
  DWORD type = 0, needed = 0, data = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(key), &type, reinterpret_cast<LPBYTE>(&data), sizeof data,
                      &needed) == ERROR_SUCCESS &&
      needed == sizeof data)
    return data;
  return 0;
}

// A stored SourceOption within what it can hold: at most four trays and the
// feeder bit.
WORD CheckedSourceOption(DWORD value) {
  WORD trays = static_cast<WORD>(value & SOURCE_OPTION_TRAY_MASK);
  // A count above four is dropped to 0, not cut to four: a stored count of 7 gives no trays, while
  // the feeder bit is still kept.
  if (trays > kMaxOptionTrays) trays = 0;
  return static_cast<WORD>(trays | (value & SOURCE_OPTION_FEEDER));
}

// Writes both places CurrentOption reads. As the INI wins there, updating printer data alone would
// leave the old INI value in force.
void WriteOption(HANDLE printer, LPCWSTR section, const WCHAR* key, WORD value) {
  DWORD data = value;
  SetPrinterDataW(printer, const_cast<LPWSTR>(key), REG_DWORD, reinterpret_cast<LPBYTE>(&data), sizeof data);
  if (!section[0] || !GetDriverSettingsIni()[0]) return;
  WCHAR text[16];
  wsprintfW(text, u"%d", static_cast<int>(value));
  WritePrivateProfileStringW(section, key, text, GetDriverSettingsIni());
}

bool BeginsWithUsb(LPCWSTR port) {
  if (!port) return false;
  static const WCHAR kUsb[] = u"USB";
  // The loop stops at the first character that differs, so a port name shorter than three
  // characters ends at its terminator and is not read beyond it. "usb001" matches, "US" does not.
  for (int i = 0; i < 3; ++i) {
    WCHAR c = port[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
    if (c != kUsb[i]) return false;
  }
  return true;
}

// Step 2: the network library's data file for the printer. FALSE when the
// library, an entry or the read fails.
bool NetworkDataFile(LPCSTR ansiName, LPWSTR dataFile, DWORD chars) {
  WCHAR path[MAX_PATH];
  WCHAR folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // Leaves room for the backslash and the terminator added next. It also catches a folder that did
  // not fit, since the call then returns the size it needs.
  if (n == 0 || n + 2 >= MAX_PATH) return false;
  lstrcatW(folder, u"\\");
  if (!JoinFolderAndFile(folder, kNetworkOptionLibrary, path, MAX_PATH)) return false;
  HMODULE library = LoadLibraryW(path);
  if (!IsLoaded(library)) return false;
  auto valid = Entry<IsValidPortProc>(library, "IsValidPort");
  auto capability = Entry<GetNetextCapabilityProc>(library, "GetNetextCapability");
  auto read = Entry<ReadPrinterOptionFlag32Proc>(library, "ReadPrinterOptionFlag32");
  auto fileName = Entry<GetDataFileNameProc>(library, "GetDataFileName");
  bool ok = false;
  // The order matters: the port is checked and the capability asked before the read, and the file
  // name is requested just after a read that returned 1.
  if (valid && capability && read && fileName && valid(ansiName) && capability(ansiName) &&
      read(ansiName, nullptr, nullptr, nullptr, kReadOptionFlags) == 1) {
    // The library's path: always terminated within its buffer.
    char ansiPath[kOptionDataPathBytes + 1] = {};
    if (fileName(ansiName, ansiPath, kOptionDataPathBytes)) {
      ansiPath[kOptionDataPathBytes] = 0;
      // The length of -1 converts the terminator too, and a path that does not fit into chars
      // gives 0, so it counts as a failure.
      ok = ansiPath[0] && MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, dataFile, static_cast<int>(chars)) > 0;
    }
  }
  // The path is already in the caller's buffer here; the entry pointers must not be used after
  // this.
  FreeLibrary(library);
  return ok;
}

// Step 3: the USB library's read and the user's USB option data file.
bool UsbDataFile(LPCSTR ansiName, LPWSTR dataFile, DWORD chars) {
  WCHAR folder[MAX_PATH], path[MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr)) return false;
  if (!JoinFolderAndFile(folder, kUsbOptionLibrary, path, MAX_PATH)) return false;
  HMODULE library = LoadLibraryW(path);
  if (!IsLoaded(library)) return false;
  auto read = Entry<ReadPrinterOptionUsbProc>(library, "ReadPrinterOptionUSB");
  bool ok = false;
  // Unlike the network read, which must return 1, here each nonzero result is a success.
  if (read && read(ansiName) != 0) {
    WCHAR appData[MAX_PATH] = {};
    // The file's path is put together here, not asked of the library. The sum must stay below
    // chars to leave room for the terminator: with 260 characters and the 13 of the file name, the
    // folder may have up to 246.
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) == S_OK &&
        static_cast<DWORD>(lstrlenW(appData) + lstrlenW(kUsbOptionDataFile)) < chars) {
      lstrcpynW(dataFile, appData, static_cast<int>(chars));
      lstrcatW(dataFile, kUsbOptionDataFile);
      ok = true;
    }
  }
  FreeLibrary(library);
  return ok;
}

}  // namespace

// Counts up to the first gap: 0x3 gives 2, 0xB (trays 1, 2 and 4) also gives 2, and 0xE gives 0
// because tray 1 is absent.
WORD CountOptionTrays(UINT installed) {
  WORD count = 0;
  while (count < kMaxOptionTrays && (installed & (1u << count))) ++count;
  return count;
}

// Example: 0x63 sets the tray count to 2, sets the duplex unit and finisher bits and clears the
// hard disk bit. The model's features play no part here, unlike in ReadOptionsFromData.
void DetectedOptionsFromData(UINT installed, WORD* sourceOption, WORD* deviceOption) {
  *sourceOption = static_cast<WORD>((*sourceOption & ~SOURCE_OPTION_TRAY_MASK) | CountOptionTrays(installed));
  WORD device = static_cast<WORD>(*deviceOption & ~(DEVICE_OPTION_FINISHER | DEVICE_OPTION_HDD | DEVICE_OPTION_DUPLEX));
  if (installed & OPTION_DATA_DUPLEX) device |= DEVICE_OPTION_DUPLEX;
  if (installed & OPTION_DATA_FINISHER) device |= DEVICE_OPTION_FINISHER;
  if (installed & OPTION_DATA_HARD_DISK) device |= DEVICE_OPTION_HDD;
  *deviceOption = device;
}

void ReadOptionsFromData(UINT installed, DWORD modelFeatures, WORD* sourceOption, WORD* deviceOption) {
  WORD source = *sourceOption;
  if (modelFeatures & MODEL_FEATURE_OPTION_TRAY)
    source = static_cast<WORD>((source & ~SOURCE_OPTION_TRAY_MASK) | CountOptionTrays(installed));
  if (installed & OPTION_DATA_FEEDER) source |= SOURCE_OPTION_FEEDER;
  else source &= static_cast<WORD>(~SOURCE_OPTION_FEEDER);
  *sourceOption = source;
  // Changes one bit in place, so a bit that is not passed to it, such as the duplex unit on a
  // model without that feature, keeps its earlier value.
  auto follow = [&](WORD bit, bool on) {
    if (on) *deviceOption |= bit;
    else *deviceOption &= static_cast<WORD>(~bit);
  };
  if (modelFeatures & MODEL_FEATURE_DUPLEX) follow(DEVICE_OPTION_DUPLEX, (installed & OPTION_DATA_DUPLEX) != 0);
  follow(DEVICE_OPTION_FINISHER, (installed & OPTION_DATA_FINISHER) != 0);
  follow(DEVICE_OPTION_HDD, (installed & OPTION_DATA_HARD_DISK) != 0);
}

UINT ReadInstalledValue(LPCWSTR dataFile, LPCWSTR section) {
  if (!dataFile || !dataFile[0] || !section) return 0;
  // A missing key reads the same as a printer with no options, so the callers' rules then clear
  // the bits they cover. A number such as 0x103 counts as 0x03.
  return GetPrivateProfileIntW(section, kInstalledKey, 0, dataFile) & 0xFFu;
}

BOOL DetectInstalledOptions(HANDLE printer, LPCWSTR, INT) {
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (!info) return FALSE;
  BOOL result = FALSE;
  char ansiName[kAnsiNameBytes] = {};
  WCHAR dataFile[MAX_PATH] = {};
  WCHAR section[kSectionChars] = {};
  // A name that does not fit the ANSI buffer makes the conversion return 0, and the detection ends
  // with nothing written.
  if (info->pPrinterName && info->pPrinterName[0] &&
      WideCharToMultiByte(CP_ACP, 0, info->pPrinterName, -1, ansiName, sizeof ansiName, nullptr, nullptr) > 0) {
    ansiName[sizeof ansiName - 1] = 0;
    bool usb = info->pPortName && info->pPortName[0] && BeginsWithUsb(info->pPortName);
    bool read = usb ? UsbDataFile(ansiName, dataFile, MAX_PATH) : NetworkDataFile(ansiName, dataFile, MAX_PATH);
    if (read) {
      // The data file's section is the bare printer name; the driver settings INI uses the
      // separate name built below.
      UINT installed = ReadInstalledValue(dataFile, info->pPrinterName);
      if (!BuildDeviceOptionSection(info->pPrinterName, section, kSectionChars)) section[0] = 0;
      WORD source = CheckedSourceOption(CurrentOption(printer, section, u"SourceOption"));
      // Masks off undefined bits before the merge, so they are not written back.
      WORD device = static_cast<WORD>(CurrentOption(printer, section, u"DeviceOption") & DEVICE_OPTION_VALID_BITS);
      DetectedOptionsFromData(installed, &source, &device);
      WriteOption(printer, section, u"SourceOption", source);
      WriteOption(printer, section, u"DeviceOption", device);
      result = TRUE;
    }
  }
  // The printer and port names point into this block, so it is freed after their last use.
  GlobalFree(info);
  return result;
}

// Falls back to the built-in name when the model's name is absent, cannot be joined or does not
// load. The caller owns the returned module and has to free it.
HMODULE LoadNetworkOptionLibrary(LPCWSTR modelName) {
  WCHAR folder[MAX_PATH], path[MAX_PATH], name[41] = {};
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n + 2 >= MAX_PATH) return nullptr;
  lstrcatW(folder, u"\\");
  HMODULE library = nullptr;
  if (ReadGeneralSetting(GENERAL_NETWORK_EXTENSION_FILE, modelName, name, 41) &&
      JoinFolderAndFile(folder, name, path, MAX_PATH))
    library = LoadLibraryW(path);
  if (!library && JoinFolderAndFile(folder, kNetworkOptionLibrary, path, MAX_PATH)) library = LoadLibraryW(path);
  return library;
}
