// The printer data values the rendering plug-in reads (the division, the
// default font, the compression switch, the names of the colour, SuperColor
// and compression modules, the installed options), damaged, for a printer
// of the installed sample package: each input stores its values over the
// printer's own, then a printer DC is made and, when the plug-in takes it,
// a one-page job printed. The input is a list of values:
//   byte 0       the value (its name, from the table below)
//   byte 1       bits 0-2: the type (REG_SZ, REG_DWORD, REG_BINARY,
//                REG_MULTI_SZ, REG_EXPAND_SZ, REG_NONE, or a module of the
//                package by name, or the value removed); of the first
//                value, bit 3: a monochrome job, bit 4: a page is printed,
//                bit 5: the user-interface plug-in's document events run
//                (without them the job has no colour tables; with them each
//                job computes its colour transforms, which is slow)
//   byte 2       the length n of the data
//   n bytes      the data (a module's: byte 0 picks the file)
// Every value the input does not give keeps the printer's own. A DC the
// plug-in refuses is no fault; a job it starts must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "tests/fuzz/package_machine.h"
#include "tools/common/printer_setup.h"

namespace {

constexpr const char16_t* kPrinter = u"VEK CL4100 QC";

const char16_t* const kNames[] = {u"Division",        u"DefaultFont",  u"DrvComp",        u"ColorModule3",
                                  u"SuperColor3",     u"CompressModule3", u"DeviceOption", u"SourceOption",
                                  u"EnvDocContents", u"EnvWarningDisplay"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
const char16_t* const kModules[] = {u"ZDHGCMSU.DLL", u"ZDHGCSCU.DLL", u"ZDHKSQMU.DLL", u"ZDHGCMSC.DLL",
                                    u"ZDHK_UI.DLL",  u"ZDHK_UM.DLL",  u"ZDHKLD64.DLL", u"ZDHK.DAT",
                                    u"NOSUCH.DLL",   u"..\\ZDHGCMSU.DLL", u"",          u"ZDNETEXT.DLL"};

struct Stored {
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Stored&) const = default;
};
Stored g_own[kNameCount];
// What the printer holds now: every store commits the spooler's state to
// disk, so only a value that differs from it is written. Between inputs it
// holds its own values: each input puts back what it changed, so that it
// leaves the spooler's records with as many blocks as it found them (the
// fuzzer runs an input again, for a leak check, each time it ends with
// more) and runs the same whatever input came before it.
Stored g_now[kNameCount];
HANDLE g_printer = nullptr;
std::vector<BYTE> g_devmode;

void Check(bool ok) {
  if (!ok) abort();
}

void Store(size_t name, const Stored& wanted) {
  if (g_now[name] == wanted) return;
  std::u16string value = kNames[name];
  static BYTE none = 0;  // the data of an empty value: a pointer, no bytes
  if (wanted.present)
    SetPrinterDataW(g_printer, value.data(), wanted.type,
                    wanted.data.empty() ? &none : const_cast<LPBYTE>(wanted.data.data()),
                    static_cast<DWORD>(wanted.data.size()));
  else
    DeletePrinterDataW(g_printer, value.data());
  g_now[name] = wanted;
}

// Reads what the printer holds now under a value's name. The plug-in
// writes some values itself (it saves the installed options again when one
// of them is damaged), so what an input stored is not always what is left.
void ReadNow(size_t name) {
  std::u16string value = kNames[name];
  static BYTE room[4096];
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataW(g_printer, value.data(), &type, room, sizeof room, &needed);
  Stored& now = g_now[name];
  if (status == ERROR_FILE_NOT_FOUND) {
    now.present = false;
    now.type = 0;
    now.data.clear();
    return;
  }
  now.present = true;
  now.type = type;
  if (status == ERROR_SUCCESS) {
    now.data.assign(room, room + needed);
  } else {
    // Longer than the room, or unreadable: it is certainly not the
    // printer's own, and the store below writes that back.
    now.data.assign(1, 0);
    now.type = ~0u;
  }
}

// Puts the printer's own values back where an input or the plug-in changed
// them, so that every input starts from the printer as installed.
void RestoreOwn() {
  for (size_t i = 0; i < kNameCount; ++i) {
    ReadNow(i);
    Store(i, g_own[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakePackageMachine("zdfuzz_render_data", true);
  std::string error;
  if (!zdprint::NameOutsideModules(kPrinter, error)) abort();
  g_devmode = zdprint::DriverDefaultDevMode(kPrinter);
  if (g_devmode.empty()) abort();
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &g_printer, &all)) abort();
  for (size_t i = 0; i < kNameCount; ++i) {
    std::u16string value = kNames[i];
    DWORD type = 0, needed = 0;
    BYTE probe = 0;
    DWORD status = GetPrinterDataW(g_printer, value.data(), &type, &probe, 0, &needed);
    if (status == ERROR_FILE_NOT_FOUND) continue;
    g_own[i].data.resize(needed);
    if (GetPrinterDataW(g_printer, value.data(), &type, g_own[i].data.data(), needed, &needed) != ERROR_SUCCESS)
      abort();
    g_own[i].present = true;
    g_own[i].type = type;
  }
  // Room for the longest value an input gives (255 bytes): a store then
  // copies into the room it has, so an input leaves no more blocks behind
  // than it found (the fuzzer runs an input again, for a leak check, each
  // time it ends with more).
  for (size_t i = 0; i < kNameCount; ++i) {
    g_now[i].data.reserve(256);
    g_now[i] = g_own[i];
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool given[kNameCount] = {};
  Stored wanted[kNameCount];
  uint8_t options = 0;
  for (size_t at = 0; at + 3 <= size;) {
    const size_t name = data[at] % kNameCount;
    const uint8_t kind = data[at + 1];
    if (at == 0) options = kind >> 3;
    size_t n = data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    const uint8_t* bytes = data + at;
    at += n;
    given[name] = true;
    static const DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, REG_EXPAND_SZ, REG_NONE};
    Stored& w = wanted[name];
    switch (kind & 7) {
      case 6: {
        std::u16string module = kModules[(n ? bytes[0] : 0) % (sizeof kModules / sizeof kModules[0])];
        const BYTE* text = reinterpret_cast<const BYTE*>(module.c_str());
        w = Stored{true, REG_SZ, std::vector<BYTE>(text, text + (module.size() + 1) * sizeof(char16_t))};
        break;
      }
      case 7:
        w = Stored{};
        break;
      default:
        w = Stored{true, kTypes[kind & 7], std::vector<BYTE>(bytes, bytes + n)};
    }
  }
  // A value given twice keeps the last; one not given, the printer's own.
  for (size_t i = 0; i < kNameCount; ++i)
    if (given[i]) Store(i, wanted[i]);

  std::vector<BYTE> devmode = g_devmode;
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  // The smallest custom size the model takes, 76.2 x 127 mm, at its lowest
  // resolution, 300 dpi, keeps the page small.
  dm->dmPaperSize = 256;  // a size of the job's own
  dm->dmPaperWidth = 762;
  dm->dmPaperLength = 1270;
  dm->dmPrintQuality = -1;
  dm->dmFields = (dm->dmFields | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY) &
                 ~static_cast<DWORD>(DM_FORMNAME);
  if (options & 1) {
    dm->dmColor = DMCOLOR_MONOCHROME;
    dm->dmFields |= DM_COLOR;
  }
  PlatformHideExport(u"ZDHK_UI.DLL", "DrvDocumentEvent", (options & 4) ? FALSE : TRUE);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, dm);
  if (!dc) {
    PlatformHideExport(u"ZDHK_UI.DLL", "DrvDocumentEvent", FALSE);
    RestoreOwn();
    return 0;
  }
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"fuzz";
  const int job = StartDocW(dc, &di);
  if (job > 0) {
    if (options & 2) {
      // A page with ink in every colour: a coloured rectangle and a black
      // bar. The rectangle lies within the first 256-line stripe (the page's
      // first 128 rows: at 300 dpi each row is sent twice), and is large
      // enough that, with the colour tables of the document events, some
      // planes code that stripe to more than one 2048-byte chunk of the
      // compression library; the bar is a few rows of a wide solid run. Every row more costs the compression of four halftoned
      // planes and reaches nothing new.
      Check(StartPage(dc) > 0);
      HBRUSH brush = CreateSolidBrush(RGB(200, 40, 90));
      HGDIOBJ old = SelectObject(dc, brush);
      Rectangle(dc, 10, 10, 300, 128);
      SelectObject(dc, old);
      DeleteObject(brush);
      PatBlt(dc, 20, 300, 400, 8, BLACKNESS);
      Check(EndPage(dc) > 0);
    }
    Check(EndDoc(dc) > 0);
    std::string bytes;
    Check(platform::TakeJobBytes(static_cast<DWORD>(job), bytes));
  }
  DeleteDC(dc);
  // The document events are shown again, so that the next input finds the
  // plug-in as installed (and this one leaves no hidden entry behind).
  PlatformHideExport(u"ZDHK_UI.DLL", "DrvDocumentEvent", FALSE);
  RestoreOwn();
  return 0;
}
