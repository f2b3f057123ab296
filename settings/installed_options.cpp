/*
 * Moves a printer's option values between a DEVMODE and two stores: printer data and, from
 * platform major version 6, a section of the driver settings INI. Loading builds the section name
 * once and reads the values in a fixed order. At the first value it cannot read, it passes the
 * DEVMODE and that section to the save path and stops, so the stores receive what the DEVMODE
 * holds by then. Saving writes printer data before the INI, because several conditions end it
 * before the INI part.
 */
#include "settings/installed_options.h"

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"
#include "settings/process_state.h"
#include "settings/spooler_info.h"

namespace {

// Longest section name: a printer name the spooler allows and the suffix.
constexpr DWORD kSectionChars = MAX_PATH + 32;

bool SharedIniPlatform() {
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  return major >= 6;
}

// The printer's INI section; false when its name cannot be had.
bool PrinterSection(HANDLE printer, LPWSTR out) {
  out[0] = 0;
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (!info) return false;
  // The name must be used before GlobalFree: the strings of a PRINTER_INFO_2 lie in the same block
  // as the structure.
  bool ok = info->pPrinterName && BuildDeviceOptionSection(info->pPrinterName, out, kSectionChars);
  GlobalFree(info);
  return ok;
}

// A 4-byte printer data value; false when it cannot be read.
bool ReadPrinterDword(HANDLE printer, const WCHAR* name, DWORD* value) {
  DWORD type = 0, needed = 0, data = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&data),
                             sizeof data, &needed);
  if (rc != ERROR_SUCCESS || needed != sizeof data) return false;
  *value = data;
  return true;
}

void WritePrinterDword(HANDLE printer, const WCHAR* name, WORD field) {
  // Widening through SHORT keeps the sign: 0xFFFF is stored as 0xFFFFFFFF, 0x002B as 0x0000002B.
  // Loading narrows to 16 bits again, so the field survives the round trip.
  DWORD data = static_cast<DWORD>(static_cast<LONG>(static_cast<SHORT>(field)));
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&data), sizeof data);
}

// Writes the number unless the key holds its text already (a rewrite of
// the file would change nothing in it).
void WriteIniNumber(LPCWSTR section, const WCHAR* key, WORD field) {
  WCHAR text[16];
  wsprintfW(text, u"%d", static_cast<int>(static_cast<SHORT>(field)));
  WCHAR now[16];
  DWORD n = GetPrivateProfileStringW(section, key, u"", now, 16, GetDriverSettingsIni());
  // A length of 15 means the buffer was filled and the text may be cut short, and 0 means a
  // missing or empty value; both lead to the write.
  if (n > 0 && n < 15 && lstrcmpW(now, text) == 0) return;
  WritePrivateProfileStringW(section, key, text, GetDriverSettingsIni());
}

// SaveInstalledOptions with the printer's INI section when the caller has
// it (NULL: it is read here).
void SaveOptions(HANDLE printer, const DriverDevMode* devmode, LPCWSTR knownSection) {
  const PrivateDevMode& priv = devmode->Private;
  WritePrinterDword(printer, u"DeviceOption", priv.DeviceOption);
  WritePrinterDword(printer, u"SourceOption", priv.SourceOption);
  WritePrinterDword(printer, u"EnvDocContents", static_cast<WORD>(priv.EnvDocContents));
  WritePrinterDword(printer, u"EnvWarningDisplay", static_cast<WORD>(priv.EnvWarningDisplay));
  if (!SharedIniPlatform()) return;
  WCHAR section[kSectionChars];
  // An empty section counts as unknown, so a load that could not build the name has it asked for
  // again here.
  if (knownSection && knownSection[0])
    lstrcpynW(section, knownSection, static_cast<int>(kSectionChars));
  else if (!PrinterSection(printer, section))
    return;
  if (!GetDriverSettingsIni()[0]) return;
  WriteIniNumber(section, u"SourceOption", priv.SourceOption);
  WriteIniNumber(section, u"DeviceOption", priv.DeviceOption);
}

// One option: the INI key first (when there is a section), then printer
// data. False when neither gives a value.
bool ReadOption(HANDLE printer, LPCWSTR section, const WCHAR* key, DWORD* value) {
  if (section && section[0] && GetDriverSettingsIni()[0]) {
    INT fromIni = static_cast<INT>(GetPrivateProfileIntW(section, key, -1, GetDriverSettingsIni()));
    // -1 is the default passed to the INI read, so it marks a missing key and sends the search on
    // to printer data; 0 is a real value and ends it.
    if (fromIni != -1) {
      *value = static_cast<DWORD>(fromIni);
      return true;
    }
  }
  return ReadPrinterDword(printer, key, value);
}

}  // namespace

BOOL BuildDeviceOptionSection(LPCWSTR printerName, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return FALSE;
  out[0] = 0;
  if (!printerName) return FALSE;
  // A 10-character name needs 10 + 15 + 1 = 26 characters. A longer result is refused rather than
  // cut, since a shortened name would address a different section; the check also gives lstrcatW
  // its room.
  DWORD need = static_cast<DWORD>(lstrlenW(printerName)) + static_cast<DWORD>(lstrlenW(kDeviceOptionSectionSuffix)) + 1;
  if (need > outChars) return FALSE;
  lstrcpynW(out, printerName, static_cast<int>(outChars));
  lstrcatW(out, kDeviceOptionSectionSuffix);
  return TRUE;
}

void LoadInstalledOptions(HANDLE printer, DriverDevMode* devmode) { LoadInstalledOptions(printer, devmode, nullptr); }

void LoadInstalledOptions(HANDLE printer, DriverDevMode* devmode, LPCWSTR printerName) {
  if (!devmode) return;
  PrivateDevMode& priv = devmode->Private;
  WCHAR section[kSectionChars];
  // Stays empty below version 6, which makes ReadOption go straight to printer data.
  section[0] = 0;
  if (SharedIniPlatform()) {
    if (printerName)
      BuildDeviceOptionSection(printerName, section, kSectionChars);
    else
      PrinterSection(printer, section);
  }

  DWORD value = 0;
  if (!ReadOption(printer, section, u"DeviceOption", &value)) {
    SaveOptions(printer, devmode, section);
    return;
  }
  // Bits outside the mask are dropped: a stored 0x55 gives 0x01.
  priv.DeviceOption = static_cast<WORD>(value & DEVICE_OPTION_VALID_BITS);
  if (value & DEVICE_OPTION_DUPLEX)
    devmode->Public.dmFields |= DM_DUPLEX;
  else
    devmode->Public.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);

  if (!ReadOption(printer, section, u"SourceOption", &value)) {
    // DeviceOption is already the loaded, masked value here, so it is written back along with the
    // DEVMODE's own other three fields.
    SaveOptions(printer, devmode, section);
    return;
  }
  priv.SourceOption = static_cast<WORD>(value);

  // The two Env values have no INI copy, so a missing one triggers the save even when both options
  // came from the INI.
  if (!ReadPrinterDword(printer, u"EnvDocContents", &value)) {
    SaveOptions(printer, devmode, section);
    return;
  }
  priv.EnvDocContents = static_cast<SHORT>(value);
  if (!ReadPrinterDword(printer, u"EnvWarningDisplay", &value)) {
    SaveOptions(printer, devmode, section);
    return;
  }
  priv.EnvWarningDisplay = static_cast<SHORT>(value);
}

void SaveInstalledOptions(HANDLE printer, const DriverDevMode* devmode) {
  if (!devmode) return;
  SaveOptions(printer, devmode, nullptr);
}
