/*
 * Loads a printer's user-interface plug-in, calls its exported driver functions directly and
 * writes their answers as indented text. One Plugin object holds the open printer and the loaded
 * module for the whole run. The default DEVMODE is fetched first because the job attributes query
 * takes it as input; the capability queries follow and pass no DEVMODE. Capabilities that return
 * lists go through one checked call that compares counts and looks for writes past the end. Text
 * is added to the caller's string part by part, so after a failure the earlier parts remain and
 * the error string gives the reason.
 */
#include "tools/zdmachine/settings_queries.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "settings/devmode_convert.h"
#include "settings/driver_data_check.h"
#include "interfaces/private_devmode.h"
#include "settings/spooler_queries.h"
#include "tools/zdmachine/devmode_fields.h"

namespace zdmachine {
namespace {

using DeviceCapabilitiesProc = DWORD(WINAPI*)(HANDLE, LPWSTR, WORD, LPVOID, PDEVMODEW);
using QueryJobAttributesProc = BOOL(WINAPI*)(HANDLE, PDEVMODEW, DWORD, LPBYTE);
using ConvertDevModeProc = BOOL(WINAPI*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);

// DeviceCapabilities answers -1 for a capability it does not support; kept as a DWORD this is
// 0xFFFFFFFF, so it must be tested before the value is used as a count.
constexpr DWORD kNotSupported = static_cast<DWORD>(-1);

std::string ErrorText(const std::string& what, DWORD code) {
  return what + " failed with error " + std::to_string(code);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut off. Names and paths of unknown length are therefore appended
// to the result as strings and not passed through here.
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A name field of a capability list: at most `chars` characters, ended by
// the first zero.
std::string Name(const WCHAR* field, size_t chars) {
  size_t n = 0;
  while (n < chars && field[n]) ++n;
  // The length is passed along because a name that fills its field has no closing zero.
  return platform::ToUtf8(std::u16string_view(field, n));
}

// The printer opened and its user-interface plug-in loaded from the path
// its driver gives.
class Plugin {
 public:
  Plugin() = default;
  // A copy would free the same module and close the same printer twice.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  // Both handles may still be null when Open stopped half-way, so Open can return on any error
  // without cleaning up. The module goes first, while the printer it was called with is still
  // open.
  ~Plugin() {
    if (module_) FreeLibrary(module_);
    if (printer_) ClosePrinter(printer_);
  }

  // Meant to be called once per object: a second call would overwrite handles that are still held.
  // The calls below may be used only after this has returned true.
  bool Open(const std::u16string& name, std::string& error) {
    name_ = name;
    std::string printable = platform::ToUtf8(name);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name_.data(), &printer_, &all)) {
      // Makes sure the destructor does not close a handle after a failed open.
      printer_ = nullptr;
      error = ErrorText("OpenPrinterW for " + printable, GetLastError());
      return false;
    }
    DWORD needed = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    // The first call only gave the size. When that is 0 there is nothing to fetch, and the test
    // stops before the second call.
    if (!needed || !GetPrinterDriverW(printer_, nullptr, 2, info.data(), needed, &needed)) {
      error = ErrorText("GetPrinterDriverW for " + printable, GetLastError());
      return false;
    }
    // The strings of DRIVER_INFO_2W lie in the info buffer too, so the plug-in's path is good only
    // until this method returns; plugin_ keeps a copy of it.
    const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    if (!driver->pConfigFile || !*driver->pConfigFile) {
      error = "the driver of " + printable + " names no user-interface plug-in";
      return false;
    }
    module_ = LoadLibraryW(driver->pConfigFile);
    if (!module_) {
      error = ErrorText("LoadLibraryW of " + platform::ToUtf8(driver->pConfigFile), GetLastError());
      return false;
    }
    plugin_ = platform::ToUtf8(driver->pConfigFile);
    capabilities_ = reinterpret_cast<DeviceCapabilitiesProc>(GetProcAddress(module_, "DrvDeviceCapabilities"));
    jobAttributes_ = reinterpret_cast<QueryJobAttributesProc>(GetProcAddress(module_, "DrvQueryJobAttributes"));
    convert_ = reinterpret_cast<ConvertDevModeProc>(GetProcAddress(module_, "DrvConvertDevMode"));
    // All three functions are required here, so the wrappers below can call them without a null
    // check.
    if (!capabilities_ || !jobAttributes_ || !convert_) {
      error = plugin_ + " lacks one of DrvDeviceCapabilities, DrvQueryJobAttributes, DrvConvertDevMode";
      return false;
    }
    return true;
  }

  DWORD Capability(WORD code, void* output, PDEVMODEW devmode = nullptr) {
    return capabilities_(printer_, name_.data(), code, output, devmode);
  }
  BOOL JobAttributes(PDEVMODEW devmode, DWORD level, LPBYTE info) {
    return jobAttributes_(printer_, devmode, level, info);
  }
  // Unlike the other two calls, this one identifies the printer by its name and not by the handle.
  BOOL Convert(PDEVMODEW in, PDEVMODEW out, PLONG needed, DWORD mode) {
    return convert_(name_.data(), in, out, needed, mode);
  }
  const std::string& PluginPath() const { return plugin_; }

 private:
  std::u16string name_;
  std::string plugin_;
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  DeviceCapabilitiesProc capabilities_ = nullptr;
  QueryJobAttributesProc jobAttributes_ = nullptr;
  ConvertDevModeProc convert_ = nullptr;
};

// A list answer: the count first (no buffer), then the entries into a
// buffer of exactly that many entries and a guard after them, which must
// come back untouched.
template <typename T>
bool ListAnswer(Plugin& p, WORD code, size_t perEntry, DWORD* count, std::vector<T>* entries, std::string& error) {
  *count = p.Capability(code, nullptr);
  entries->clear();
  // Not supported and empty are both valid answers with no entries; the caller prints the count to
  // tell them apart. Without this return, -1 would be taken as a huge number of entries.
  if (*count == kNotSupported || *count == 0) return true;
  // Cut to the size of the entry type: 0x5A5A for 16-bit entries, all four bytes for 32-bit ones.
  constexpr T kGuard = static_cast<T>(0x5A5A5A5A);
  // perEntry is the number of T values in one entry. For DC_PAPERSIZE with 3 papers and 2 values
  // each, used is 6 and the buffer holds 8, with the guard at indexes 6 and 7.
  size_t used = static_cast<size_t>(*count) * perEntry;
  entries->assign(used + perEntry, kGuard);
  DWORD again = p.Capability(code, entries->data());
  bool guardKept = true;
  for (size_t i = used; i < entries->size(); ++i) guardKept = guardKept && (*entries)[i] == kGuard;
  // The second call must give the same count as the first, or the buffer was sized for another
  // list.
  if (again != *count || !guardKept) {
    error = Format("capability %u answered %lu entries but wrote otherwise", code, static_cast<unsigned long>(*count));
    return false;
  }
  // Cuts the guard off, so callers can rely on the size being the count times perEntry.
  entries->resize(used);
  return true;
}

std::string Answer(DWORD value) {
  return value == kNotSupported ? std::string("-1 (not supported)") : std::to_string(value);
}

// The low word is the width and the high word the length: 0x0B9A0834 gives 2100 x 2970. An
// unsupported -1 shows as 65535 x 65535, and the hex value beside it makes that plain.
std::string Extent(DWORD value) {
  return Format("%lu x %lu (0x%08lX)", static_cast<unsigned long>(value & 0xFFFF),
                static_cast<unsigned long>(value >> 16), static_cast<unsigned long>(value));
}

bool DescribePapers(Plugin& p, std::string& out, std::string& error) {
  DWORD count = 0, sizesCount = 0, namesCount = 0;
  std::vector<int16_t> codes;
  std::vector<int32_t> sizes;
  std::vector<WCHAR> names;
  if (!ListAnswer(p, DC_PAPERS, 1, &count, &codes, error) ||
      !ListAnswer(p, DC_PAPERSIZE, 2, &sizesCount, &sizes, error) ||
      !ListAnswer(p, DC_PAPERNAMES, kDcPaperNameChars, &namesCount, &names, error))
    return false;
  // The three lists are matched by position. The loop below indexes sizes and names by the
  // position in codes, so a shorter list would be read past its end.
  if (sizesCount != count || namesCount != count) {
    error = "DC_PAPERS, DC_PAPERSIZE and DC_PAPERNAMES answer different counts";
    return false;
  }
  out += "      papers (DC_PAPERS, DC_PAPERSIZE in 0.1 mm, DC_PAPERNAMES): " + Answer(count) + "\n";
  // Runs over the codes and not up to count, which is -1 when the plug-in does not support the
  // lists. Paper i has its size at 2 * i and 2 * i + 1, and its name starts at i *
  // kDcPaperNameChars.
  for (size_t i = 0; i < codes.size(); ++i)
    out += Format("        %5d  %5d x %5d  ", codes[i], sizes[2 * i], sizes[2 * i + 1]) +
           Name(&names[i * kDcPaperNameChars], kDcPaperNameChars) + "\n";
  return true;
}

bool DescribeBins(Plugin& p, std::string& out, std::string& error) {
  DWORD count = 0, namesCount = 0;
  std::vector<int16_t> codes;
  std::vector<WCHAR> names;
  if (!ListAnswer(p, DC_BINS, 1, &count, &codes, error) ||
      !ListAnswer(p, DC_BINNAMES, kDcBinNameChars, &namesCount, &names, error))
    return false;
  // As with the papers, a bin's code and name belong together only by position, so the counts must
  // agree.
  if (namesCount != count) {
    error = "DC_BINS and DC_BINNAMES answer different counts";
    return false;
  }
  out += "      bins (DC_BINS, DC_BINNAMES): " + Answer(count) + "\n";
  for (size_t i = 0; i < codes.size(); ++i)
    out += Format("        %5d  ", codes[i]) + Name(&names[i * kDcBinNameChars], kDcBinNameChars) + "\n";
  return true;
}

bool DescribeLists(Plugin& p, std::string& out, std::string& error) {
  DWORD count = 0;
  std::vector<int32_t> resolutions;
  if (!ListAnswer(p, DC_ENUMRESOLUTIONS, 2, &count, &resolutions, error)) return false;
  out += "      DC_ENUMRESOLUTIONS: " + Answer(count);
  // Resolutions come as pairs of x and y. The first pair follows the count after a colon and the
  // others after commas, as in "2: 203x203, 300x300".
  for (size_t i = 0; i + 1 < resolutions.size(); i += 2)
    out += Format(i ? ", %dx%d" : ": %dx%d", resolutions[i], resolutions[i + 1]);
  out += "\n";
  std::vector<WCHAR> media;
  if (!ListAnswer(p, DC_MEDIAREADY, kDcPaperNameChars, &count, &media, error)) return false;
  out += "      DC_MEDIAREADY: " + Answer(count);
  for (size_t i = 0; i < media.size(); i += kDcPaperNameChars)
    out += (i ? ", " : ": ") + Name(&media[i], kDcPaperNameChars);
  out += "\n";
  WCHAR dependencies[kDcPaperNameChars] = {};
  out += "      DC_FILEDEPENDENCIES: " + Answer(p.Capability(DC_FILEDEPENDENCIES, dependencies)) + "\n";
  return true;
}

void DescribeScalars(Plugin& p, std::string& out) {
  static const struct {
    WORD code;
    const char* name;
  } kScalars[] = {
      {DC_DUPLEX, "DC_DUPLEX"},
      {DC_SIZE, "DC_SIZE"},
      {DC_EXTRA, "DC_EXTRA"},
      {DC_VERSION, "DC_VERSION"},
      {DC_DRIVER, "DC_DRIVER"},
      {DC_TRUETYPE, "DC_TRUETYPE"},
      {DC_ORIENTATION, "DC_ORIENTATION"},
      {DC_COPIES, "DC_COPIES"},
      {DC_EMF_COMPLIANT, "DC_EMF_COMPLIANT"},
      {DC_COLLATE, "DC_COLLATE"},
      {DC_PRINTRATE, "DC_PRINTRATE"},
      {DC_PRINTRATEUNIT, "DC_PRINTRATEUNIT"},
      {DC_PRINTRATEPPM, "DC_PRINTRATEPPM"},
      {DC_STAPLE, "DC_STAPLE"},
      {DC_COLORDEVICE, "DC_COLORDEVICE"},
      {DC_NUP, "DC_NUP"},
  };
  // Shown in hex because it is a set of DEVMODE field bits, not a number.
  out += Format("      DC_FIELDS: 0x%08lX\n", static_cast<unsigned long>(p.Capability(DC_FIELDS, nullptr)));
  out += "      DC_MINEXTENT: " + Extent(p.Capability(DC_MINEXTENT, nullptr)) + "\n";
  out += "      DC_MAXEXTENT: " + Extent(p.Capability(DC_MAXEXTENT, nullptr)) + "\n";
  // Five blanks, as each item brings its own leading blank; together they give the indent of six
  // that the other lines have.
  std::string line = "     ";
  for (const auto& s : kScalars) {
    DWORD value = p.Capability(s.code, nullptr);
    std::string item = std::string(" ") + s.name + " " + (value == kNotSupported ? "-1" : std::to_string(value));
    // Wraps before an item that would take the line past 100 characters. The last line is written
    // after the loop.
    if (line.size() + item.size() > 100) {
      out += line + "\n";
      line = "     ";
    }
    line += item;
  }
  out += line + "\n";
}

}  // namespace

// Returns an empty list both for a machine without printers and when the spooler call fails; a
// caller that must tell these apart has to ask the spooler itself, as the status command does.
std::vector<std::u16string> PrinterNames() {
  std::vector<std::u16string> names;
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned);
  if (!needed) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned)) return names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  // The names point into the buffer, so they are copied out before it goes.
  for (DWORD i = 0; i < returned; ++i)
    if (info[i].pPrinterName) names.emplace_back(info[i].pPrinterName);
  return names;
}

bool DescribeSettingsQueries(const std::u16string& printer, std::string& out, std::string& error) {
  out += "  " + platform::ToUtf8(printer) + ":\n";
  Plugin p;
  if (!p.Open(printer, error)) return false;
  out += "    plug-in " + p.PluginPath() + "\n";

  // The driver's default DEVMODE, asked size first as the spooler does.
  LONG needed = 0;
  // With no output buffer the right answer is a failure with ERROR_INSUFFICIENT_BUFFER and the
  // size in needed. Success, another error or a size too small for a DEVMODEW is refused.
  if (p.Convert(nullptr, nullptr, &needed, CDM_DRIVER_DEFAULT) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed < static_cast<LONG>(sizeof(DEVMODEW))) {
    error = "DrvConvertDevMode CDM_DRIVER_DEFAULT gave no size";
    return false;
  }
  // At least a whole DriverDevMode, because the private part is read below even if the plug-in
  // asks for less; bytes it does not fill stay zero.
  std::vector<BYTE> buffer(static_cast<size_t>(needed) > sizeof(DriverDevMode) ? static_cast<size_t>(needed)
                                                                                 : sizeof(DriverDevMode));
  if (!p.Convert(nullptr, reinterpret_cast<PDEVMODEW>(buffer.data()), &needed, CDM_DRIVER_DEFAULT)) {
    error = ErrorText("DrvConvertDevMode CDM_DRIVER_DEFAULT", GetLastError());
    return false;
  }
  auto* dm = reinterpret_cast<DriverDevMode*>(buffer.data());
  const SHORT* v = dm->Private.DataVersions;
  out += Format("    DrvConvertDevMode CDM_DRIVER_DEFAULT: %ld bytes (public %u, private %u), version 0x%X, "
                "driver 0x%X, data versions %d %d %d %d\n",
                static_cast<long>(needed), dm->Public.dmSize, dm->Public.dmDriverExtra, dm->Public.dmSpecVersion,
                dm->Public.dmDriverVersion, v[0], v[1], v[2], v[3]);
  DescribeDevModeFields(*dm, "      ", out);

  ATTRIBUTE_INFO_3 attributes{};
  // Takes the default DEVMODE fetched above, so the page and copy numbers are those of a job with
  // default settings.
  if (!p.JobAttributes(&dm->Public, 3, reinterpret_cast<LPBYTE>(&attributes))) {
    error = "DrvQueryJobAttributes level 3 failed";
    return false;
  }
  out += Format("    DrvQueryJobAttributes level 3: pages per side %lu (driver %lu), copies %lu (driver %lu), "
                "quality %d, y resolution %d\n",
                static_cast<unsigned long>(attributes.dwJobNumberOfPagesPerSide),
                static_cast<unsigned long>(attributes.dwDrvNumberOfPagesPerSide),
                static_cast<unsigned long>(attributes.dwJobNumberOfCopies),
                static_cast<unsigned long>(attributes.dwDrvNumberOfCopies), attributes.dmPrintQuality,
                attributes.dmYResolution);

  out += "    DrvDeviceCapabilities:\n";
  DescribeScalars(p, out);
  // Stops at the first list that fails, with its reason in error; what was described before it
  // stays in out.
  return DescribeLists(p, out, error) && DescribePapers(p, out, error) && DescribeBins(p, out, error);
}

std::string DamagedDriverData(const std::u16string& printer) {
  ::DriverDataProblem problem;
  // An empty string means the data is sound, and DescribeQueries then goes on to load the plug-in.
  if (FindPrinterDriverDataProblem(printer.c_str(), &problem) == DRIVER_DATA_SOUND) return {};
  WCHAR text[1024];
  FormatDriverDataProblem(&problem, nullptr, FALSE, text, 1024);
  return platform::ToUtf8(text);
}

}  // namespace zdmachine
