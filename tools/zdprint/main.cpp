// zdprint: prints enhanced-metafile pages, one page per file and in the
// order given, to a printer of a simulated machine, as an application's
// print job would: the printer's DEVMODE with the settings of the command
// line, a printer DC, StartDoc, every page between StartPage and EndPage,
// EndDoc. The job's bytes, as the driver wrote them to the spooler, are
// then copied to the output file; a job that the spooler keeps for the
// printer's print processor (a booklet or a poster) is played by it first.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_device_ops.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/emf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/spooler.h"
#include "platform/system/machine.h"
#include "interfaces/private_devmode.h"
#include "tools/common/error_meanings.h"
#include "tools/zdprint/driver_files.h"
#include "tools/zdprint/driver_questions.h"
#include "tools/zdprint/page_placement.h"
#include "tools/common/printer_setup.h"

namespace {

const char kUsage[] =
    "usage: zdprint --machine DIR --printer NAME [options] --out JOBFILE PAGE.emf [PAGE.emf ...]\n"
    "\n"
    "Prints each enhanced-metafile file as one page, in order, and writes the job's bytes to JOBFILE.\n"
    "\n"
    "  --machine DIR          the machine folder (as made by zdmachine)\n"
    "  --printer NAME         a printer of that machine\n"
    "  --paper CODE           paper: a DMPAPER number or letter, legal, a3, a4, a5, b4, b5\n"
    "  --orientation O        portrait or landscape (the application's page set-up)\n"
    "  --copies N             copies, 1..999\n"
    "  --collate yes|no       collated copies or not (the application's dmCollate)\n"
    "  --color | --mono       colour or monochrome printing\n"
    "  --nup N                pages per sheet: 1, 2, 4, 6, 8, 9 or 16 (the driver's own setting)\n"
    "  --quality Q            print quality: a dmPrintQuality value (-4..-1 the model's qualities, or dpi)\n"
    "  --banding              draw each page band by band into a 24-bit band (the driver's own setting)\n"
    "  --duplex MODE          none, long (long-edge binding) or short (short-edge binding)\n"
    "  --fit                  scale each page evenly to fit the printable area, centred in it\n"
    "                         (without it a page prints at its own size, its frame's offset kept from the\n"
    "                         printable area's top-left corner; a page larger than the printable area lies\n"
    "                         nearer the paper's corner, a whole page on the paper as laid out)\n"
    "  --out JOBFILE          where the job's bytes go\n"
    "  --send                 then send the job on to the printer's port (as the spooler despools it)\n"
    "  --answer BUTTON        answer the driver's next question (a message box it shows while the job\n"
    "                         prints: the density sensor's, a refused raw job's) with BUTTON: ok, cancel,\n"
    "                         yes, no, retry, abort, ignore, try-again or continue; give it again for\n"
    "                         each later question. A question without an answer gets cancel, as from\n"
    "                         a person who cancels it. Each question asked is told with its answer\n"
    "                         on stderr\n"
    "  --help                 this text\n"
    "\n"
    "Progress goes to the terminal (stderr, when it is one); the exit status is 0 when every page printed.\n";

struct Options {
  std::string machine, printer, out;
  int paper = 0, copies = 0, color = 0, nup = 0, duplex = 0, orientation = 0;
  int collate = -1;  // -1: the printer's own
  bool banding = false;
  int quality = 0;  // 0: the printer's own
  bool fit = false;
  bool send = false;
  std::vector<int> answers;  // the buttons of --answer, in order
  std::vector<std::string> pages;
};

int Usage(const std::string& message) {
  fprintf(stderr, "zdprint: %s\n(zdprint --help for the options)\n", message.c_str());
  return 2;
}

size_t g_answersGiven = 0;

// What the driver asked while the job printed and how it was answered.
void TellQuestions() {
  const std::string told = zdprint::DescribeQuestions(zdprint::AskedQuestions(), g_answersGiven);
  if (!told.empty()) fputs(told.c_str(), stderr);
}

int Fail(const std::string& message) {
  TellQuestions();
  fprintf(stderr, "zdprint: %s\n", message.c_str());
  return 1;
}

std::string ErrorText(DWORD error) {
  static const struct {
    DWORD code;
    const char* text;
  } kKnown[] = {{ERROR_FILE_NOT_FOUND, "file not found"},
                {ERROR_PATH_NOT_FOUND, "path not found"},
                {ERROR_ACCESS_DENIED, "access denied"},
                {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
                {ERROR_INVALID_DATA, "invalid data"},
                {ERROR_FILE_CORRUPT, "a file is damaged"},
                {ERROR_NOT_SUPPORTED, "not supported"},
                {ERROR_INVALID_PARAMETER, "invalid parameter"},
                {ERROR_MOD_NOT_FOUND, "module not found"},
                {ERROR_PROC_NOT_FOUND, "entry point not found"},
                {ERROR_PRINT_CANCELLED, "print cancelled"},
                {ERROR_INVALID_PRINTER_NAME, "invalid printer name"},
                {ERROR_INVALID_DATATYPE, "invalid data type"},
                {ERROR_DISK_FULL, "the disk is full"},
                {ERROR_HANDLE_DISK_FULL, "the disk is full"},
                {ERROR_WRITE_FAULT, "write fault"},
                {ERROR_INSUFFICIENT_BUFFER, "buffer too small"}};
  if (error == ERROR_SUCCESS) return "no error code given";
  char text[80];
  snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
  for (const auto& k : kKnown) {
    if (k.code == error) snprintf(text, sizeof text, "error %lu, %s", static_cast<unsigned long>(error), k.text);
  }
  return text;
}

// A failure of the driver: the damaged or missing driver file behind it
// when one is found (the driver's error code then tells only how the file
// failed to read, and is left out), else the error code the driver gave.
std::string DriverFailure(const std::string& what, DWORD error, const std::u16string& printerName) {
  const std::string file = zdprint::DamagedDriverFile(printerName);
  return file.empty() ? what + " (" + ErrorText(error) + ")" : what + ": " + file;
}

bool ParseInt(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

int PaperCode(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kPapers[] = {{"letter", 1}, {"legal", 5}, {"a3", 8}, {"a4", 9}, {"a5", 11}, {"b4", 12}, {"b5", 13}};
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
  for (const auto& p : kPapers) {
    if (lower == p.name) return p.code;
  }
  int code = 0;
  return ParseInt(name.c_str(), 1, 32767, &code) ? code : 0;
}

// Returns 0 when parsed, else the exit status (-1: --help shown).
int Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return -1;
    } else if (arg == "--machine" || arg == "--printer" || arg == "--out" || arg == "--paper" ||
               arg == "--copies" || arg == "--nup" || arg == "--duplex" || arg == "--quality" ||
               arg == "--collate" || arg == "--answer" || arg == "--orientation") {
      const char* v = value(arg.c_str());
      if (!v) return Usage(arg + " needs a value");
      if (arg == "--machine") o.machine = v;
      if (arg == "--printer") o.printer = v;
      if (arg == "--out") o.out = v;
      if (arg == "--answer") {
        const int button = zdprint::AnswerButton(v);
        if (!button)
          return Usage(std::string("--answer takes ok, cancel, yes, no, retry, abort, ignore, try-again or "
                                   "continue, not ") + v);
        o.answers.push_back(button);
      }
      if (arg == "--paper" && !(o.paper = PaperCode(v))) return Usage(std::string("unknown paper ") + v);
      if (arg == "--copies" && !ParseInt(v, 1, 999, &o.copies)) return Usage("--copies takes 1..999");
      if (arg == "--quality" && (!ParseInt(v, -4, 2400, &o.quality) || o.quality == 0))
        return Usage("--quality takes -4..-1 or a resolution in dpi");
      if (arg == "--nup") {
        if (!ParseInt(v, 1, 16, &o.nup)) return Usage("--nup takes 1, 2, 4, 6, 8, 9 or 16");
        static const int kAllowed[] = {1, 2, 4, 6, 8, 9, 16};
        bool ok = false;
        for (int n : kAllowed) ok = ok || n == o.nup;
        if (!ok) return Usage("--nup takes 1, 2, 4, 6, 8, 9 or 16");
      }
      if (arg == "--collate") {
        const std::string c = v;
        if (c == "yes") o.collate = DMCOLLATE_TRUE;
        else if (c == "no") o.collate = DMCOLLATE_FALSE;
        else return Usage("--collate takes yes or no");
      }
      if (arg == "--orientation") {
        const std::string m = v;
        if (m == "portrait") o.orientation = DMORIENT_PORTRAIT;
        else if (m == "landscape") o.orientation = DMORIENT_LANDSCAPE;
        else return Usage("--orientation takes portrait or landscape");
      }
      if (arg == "--duplex") {
        std::string m = v;
        if (m == "none") o.duplex = DMDUP_SIMPLEX;
        else if (m == "long") o.duplex = DMDUP_VERTICAL;
        else if (m == "short") o.duplex = DMDUP_HORIZONTAL;
        else return Usage("--duplex takes none, long or short");
      }
    } else if (arg == "--color" || arg == "--colour") {
      o.color = DMCOLOR_COLOR;
    } else if (arg == "--banding") {
      o.banding = true;
    } else if (arg == "--fit") {
      o.fit = true;
    } else if (arg == "--send") {
      o.send = true;
    } else if (arg == "--mono") {
      o.color = DMCOLOR_MONOCHROME;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      o.pages.push_back(arg);
    }
  }
  if (o.machine.empty()) return Usage("--machine is needed");
  if (o.printer.empty()) return Usage("--printer is needed");
  if (o.out.empty()) return Usage("--out is needed");
  if (o.pages.empty()) return Usage("no pages to print");
  return 0;
}

// The printer's DEVMODE as the spooler keeps it, or a plain public one.
std::vector<BYTE> PrinterDevMode(HANDLE printer, const std::u16string& name) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (pi->pDevMode && pi->pDevMode->dmSize == sizeof(DEVMODEW)) {
      const BYTE* dm = reinterpret_cast<const BYTE*>(pi->pDevMode);
      return std::vector<BYTE>(dm, dm + pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra);
    }
  }
  std::vector<BYTE> plain(sizeof(DEVMODEW));
  auto* dm = reinterpret_cast<DEVMODEW*>(plain.data());
  for (size_t i = 0; i < name.size() && i + 1 < CCHDEVICENAME; ++i) dm->dmDeviceName[i] = name[i];
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  return plain;
}

// Puts the command line's settings into the DEVMODE; false with a message
// for a setting it cannot carry.
bool ApplySettings(const Options& o, std::vector<BYTE>& devmode, std::string& error) {
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  if (o.paper) {
    dm->dmPaperSize = static_cast<SHORT>(o.paper);
    dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
  }
  if (o.copies) {
    dm->dmCopies = static_cast<SHORT>(o.copies);
    dm->dmFields |= DM_COPIES;
  }
  if (o.collate >= 0) {
    dm->dmCollate = static_cast<SHORT>(o.collate);
    dm->dmFields |= DM_COLLATE;
  }
  if (o.color) {
    dm->dmColor = static_cast<SHORT>(o.color);
    dm->dmFields |= DM_COLOR;
  }
  if (o.quality) {
    dm->dmPrintQuality = static_cast<SHORT>(o.quality);
    dm->dmFields |= DM_PRINTQUALITY;
  }
  if (o.orientation) {
    dm->dmOrientation = static_cast<SHORT>(o.orientation);
    dm->dmFields |= DM_ORIENTATION;
  }
  if (o.duplex) {
    dm->dmDuplex = static_cast<SHORT>(o.duplex);
    dm->dmFields |= DM_DUPLEX;
  }
  if (o.banding) {
    if (dm->dmDriverExtra != kPrivateDevModeSize || devmode.size() != kDriverDevModeSize) {
      error = "--banding needs the driver's own DEVMODE, and this printer has none stored";
      return false;
    }
    reinterpret_cast<DriverDevMode*>(devmode.data())->Private.RenderFlags |= ROP_MULTICOLOR_BIT;
  }
  if (o.nup) {
    if (dm->dmDriverExtra != kPrivateDevModeSize || devmode.size() != kDriverDevModeSize) {
      error = "--nup needs the driver's own DEVMODE, and this printer has none stored";
      return false;
    }
    // The layout the option names: normal (N-up) with that choice. The
    // rendering plug-in's merge derives the grid (pages per sheet, rows,
    // columns, cell placement) from the choice.
    static const int kSheets[] = {1, 2, 4, 6, 8, 9, 16};
    auto* full = reinterpret_cast<DriverDevMode*>(devmode.data());
    for (int i = 0; i < 7; ++i) {
      if (kSheets[i] != o.nup) continue;
      full->Private.LayoutMode = 0;
      full->Private.NupIndex = i;
    }
  }
  // What the layout and two-sided settings decide, as the settings pages
  // derive it when one of them changes: the binding margin of the layout in
  // effect, and two-sided printing in effect (two-sided dmDuplex, or a
  // booklet). The merge only ever turns two-sided printing on, so a booklet
  // default that the options turned off must not leave it on.
  if ((o.nup || o.duplex) && dm->dmDriverExtra == kPrivateDevModeSize && devmode.size() == kDriverDevModeSize) {
    PrivateDevMode& p = reinterpret_cast<DriverDevMode*>(devmode.data())->Private;
    const bool booklet = p.LayoutMode == 1;
    p.BandArea = booklet ? p.BandAreaBooklet : p.BandAreaNup;
    p.BandWidth = booklet ? p.BandWidthBooklet : p.BandWidthNup;
    p.DuplexActive = (booklet || dm->dmDuplex > DMDUP_SIMPLEX) ? 1 : 0;
  }
  return true;
}

// A page's metafile, read and checked. Pages are loaded one at a time as
// they print, so that a job of many pages takes no more memory than one.
bool LoadPage(const std::string& file, HENHMETAFILE& emf, std::string& error) {
  emf = nullptr;
  std::string bytes;
  if (!platform::ReadWholeFile(file, bytes)) {
    error = "cannot read " + file;
    return false;
  }
  platform::EmfPlayReport report;
  if (!platform::ValidateEnhMetaFileBytes(bytes.data(), bytes.size(), &report)) {
    // Where the damage lies, when it lies past the header: a damaged
    // header (or a file too short to hold one) is the damage itself.
    char where[96] = "";
    if (report.damageOffset)
      snprintf(where, sizeof where, " (record type %lu at byte offset %lu)",
               static_cast<unsigned long>(report.damageType), static_cast<unsigned long>(report.damageOffset));
    error = file + " is not a valid metafile: " + report.damage + where;
    return false;
  }
  emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  if (!emf) {
    error = "cannot load " + file + ": " + ErrorText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace

// The name of a metafile record that draws a path, for a refusal.
static std::string PathRecordName(DWORD type) {
  switch (type) {
    case 2: return "PolyBezier";
    case 3: return "Polygon";
    case 4: return "Polyline";
    case 5: return "PolyBezierTo";
    case 6: return "PolylineTo";
    case 7: return "PolyPolyline";
    case 8: return "PolyPolygon";
    case 62: return "FillPath";
    case 63: return "StrokeAndFillPath";
    case 64: return "StrokePath";
    default: return "drawing (type " + std::to_string(type) + ")";
  }
}

int main(int argc, char** argv) {
  Options o;
  if (int status = Parse(argc, argv, o)) return status < 0 ? 0 : status;
  const auto started = std::chrono::steady_clock::now();
  const bool tty = isatty(STDERR_FILENO) == 1;

  // Every page is read and checked before anything is printed; each is
  // read again when it prints.
  for (const std::string& file : o.pages) {
    HENHMETAFILE emf = nullptr;
    std::string error;
    if (!LoadPage(file, emf, error)) return Fail(error);
    DeleteEnhMetaFile(emf);
  }

  // The machine must be there already: choosing a folder would make an
  // empty machine in it.
  {
    std::error_code e;
    if (!std::filesystem::is_directory(o.machine, e))
      return Fail("the machine folder " + o.machine + " does not exist");
    if (!std::filesystem::is_directory(std::filesystem::path(o.machine) / "spooler", e) ||
        !std::filesystem::is_directory(std::filesystem::path(o.machine) / "drive", e))
      return Fail(o.machine + " is not a machine folder (zdmachine create makes one)");
  }
  if (!PlatformSetMachineRoot(o.machine.c_str())) return Fail("cannot use the machine folder " + o.machine);
  // Ports, printer data and the driver's settings live in the registry: with
  // a damaged hive nothing is printed (and the hive is never written over).
  if (std::string hive = platform::DamagedRegistryHive(); !hive.empty())
    return Fail("the registry hive " + hive + " of this machine is damaged; nothing was printed (repair or remove "
                "the file)");
  // A printer's set-up that a killed run left undone is finished first, so
  // that the printer prints as one set up whole.
  platform::FinishPrinterSetups();
  std::u16string printerName = platform::FromUtf8(o.printer);
  HANDLE printer = nullptr;
  SetLastError(ERROR_SUCCESS);
  if (!OpenPrinterW(printerName.data(), &printer, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_DATA)
      return Fail(zdmachine::DamagedSpoolerState("nothing was printed"));
    return Fail("no printer \"" + o.printer + "\" on this machine (" + ErrorText(error) + ")");
  }
  // Checked before the driver is asked for anything: it would rebuild its
  // model cache from the damaged file and print with what that lacks.
  if (const std::string model = zdprint::DamagedModelFile(printerName); !model.empty()) {
    ClosePrinter(printer);
    return Fail("nothing was printed: " + model);
  }
  std::vector<BYTE> devmode = PrinterDevMode(printer, printerName);
  ClosePrinter(printer);
  // The driver's own settings need its DEVMODE: the driver's default when
  // the spooler keeps none.
  if ((o.nup || o.banding) && devmode.size() != kDriverDevModeSize) {
    std::vector<BYTE> own = zdprint::DriverDefaultDevMode(printerName);
    if (own.size() == kDriverDevModeSize) devmode = std::move(own);
    else
      return Fail(std::string(o.banding ? "--banding" : "--nup") + " needs the driver's own DEVMODE: " +
                  zdprint::UiPluginProblem(printerName));
  }
  std::string error;
  if (!ApplySettings(o, devmode, error)) return Fail(error);
  if (!zdprint::NameOutsideModules(printerName, error)) return Fail(error);

  SetLastError(ERROR_SUCCESS);
  HDC hdc = CreateDCW(nullptr, printerName.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!hdc) return Fail(DriverFailure("the printer's driver did not open a device", GetLastError(), printerName));
  struct DcCloser {
    HDC hdc;
    ~DcCloser() { DeleteDC(hdc); }
  } dcCloser{hdc};
  if (o.paper) {
    // The printer's fit to page: in the DEVMODE given, or, for a DEVMODE
    // without the driver's part, in the driver's default the merge takes it
    // from.
    int fitOnto = 0;
    std::vector<BYTE> own = devmode;
    auto driversOwn = [](const std::vector<BYTE>& d) {
      return d.size() == kDriverDevModeSize && reinterpret_cast<const DEVMODEW*>(d.data())->dmDriverExtra ==
                                                   kPrivateDevModeSize;
    };
    if (!driversOwn(own)) own = zdprint::DriverDefaultDevMode(printerName);
    if (driversOwn(own)) {
      const PrivateDevMode& p = reinterpret_cast<const DriverDevMode*>(own.data())->Private;
      if (p.PaperFlags & 1) fitOnto = static_cast<int>(p.FitPaperSize & 0xFFFF);
    }
    const std::string note = zdprint::PaperNote(printerName, o.printer, o.paper, hdc, fitOnto);
    if (!note.empty()) fprintf(stderr, "zdprint: %s\n", note.c_str());
  }

  std::u16string docName = platform::FromUtf8(o.pages.front());
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = docName.c_str();
  zdprint::QueueAnswers(o.answers);
  g_answersGiven = o.answers.size();
  SetLastError(ERROR_SUCCESS);
  const int job = StartDocW(hdc, &di);
  if (job <= 0) return Fail(DriverFailure("StartDoc failed", GetLastError(), printerName));

  // Where each page's picture goes, in device pixels of the printable area.
  const zdprint::PageArea area = zdprint::PageAreaOf(hdc);
  DWORD unknown = 0, failed = 0;
  for (size_t i = 0; i < o.pages.size(); ++i) {
    const std::string& file = o.pages[i];
    if (tty) fprintf(stderr, "\rzdprint: page %zu of %zu: %s ", i + 1, o.pages.size(), file.c_str());
    HENHMETAFILE emf = nullptr;
    std::string loadError;
    if (!LoadPage(file, emf, loadError)) {
      AbortDoc(hdc);
      return Fail(loadError + " (page " + std::to_string(i + 1) + ")");
    }
    struct EmfCloser {
      HENHMETAFILE emf;
      ~EmfCloser() { DeleteEnhMetaFile(emf); }
    } emfCloser{emf};
    SetLastError(ERROR_SUCCESS);
    if (StartPage(hdc) <= 0) {
      // The error is read first: the document events of AbortDoc set their own.
      const DWORD error = GetLastError();
      AbortDoc(hdc);
      return Fail("StartPage failed on page " + std::to_string(i + 1) + " (" + ErrorText(error) + ")");
    }
    const RECT frame = zdprint::PlacePicture(emf, area, o.fit);
    platform::EmfPlayReport report;
    SetLastError(ERROR_SUCCESS);
    if (!platform::PlayEnhMetaFileChecked(hdc, emf, &frame, &report)) {
      const DWORD error = GetLastError();
      AbortDoc(hdc);
      return Fail("cannot play " + file + ": " + (report.damaged ? report.damage : ErrorText(error)));
    }
    if (report.refusedType) {
      // A path too large to print would leave the page without it: the
      // page is not printed at all.
      AbortDoc(hdc);
      return Fail("cannot print " + file + ": the " + PathRecordName(report.refusedType) + " record at byte offset " +
                  std::to_string(report.refusedOffset) + " draws a path of more points than a page can print (at most " +
                  std::to_string(platform::kMaxFlatPathPoints) +
                  " once its curves are cut into lines); the page is not printed. Split the path into smaller "
                  "ones or draw it with fewer points");
    }
    unknown += report.unknownRecords;
    failed += report.failedRecords;
    SetLastError(ERROR_SUCCESS);
    if (EndPage(hdc) <= 0) {
      const DWORD error = GetLastError();
      AbortDoc(hdc);
      return Fail("EndPage failed on page " + std::to_string(i + 1) + " (" + ErrorText(error) + ")");
    }
  }
  if (tty) fputc('\n', stderr);
  SetLastError(ERROR_SUCCESS);
  if (EndDoc(hdc) <= 0) return Fail("EndDoc failed (" + ErrorText(GetLastError()) + ")");

  // A job spooled for the printer's print processor (a booklet, a poster)
  // is played by it first, as the spooler does at despool: the printer's
  // bytes are its rendering.
  std::string processing;
  if (DWORD e = platform::ProcessJob(static_cast<DWORD>(job), processing))
    return Fail("job " + std::to_string(job) + " not printed: " + processing + " (" + ErrorText(e) + ")");
  // The job is copied a chunk at a time: a job of any length takes little
  // memory here.
  unsigned long long jobBytes = 0;
  {
    // The file is made with the first chunk: a job the spooler has no data
    // of leaves a file of that name as it was.
    FILE* out = nullptr;
    int writeError = 0;
    auto openOut = [&]() {
      if (!out && !writeError && !(out = fopen(o.out.c_str(), "wb"))) writeError = errno ? errno : EIO;
      return out != nullptr;
    };
    bool copied = platform::CopyJobBytes(
        static_cast<DWORD>(job),
        [&](const char* data, size_t size) {
          if (!openOut()) return false;
          if (fwrite(data, 1, size, out) == size) return true;
          writeError = errno ? errno : EIO;
          return false;
        },
        &jobBytes);
    if (copied && !openOut()) copied = false;
    if (out) {
      if (copied && fflush(out) != 0) writeError = errno ? errno : EIO;
      if (fclose(out) != 0 && !writeError && copied) writeError = errno ? errno : EIO;
    }
    if (!copied || writeError) {
      if (!writeError && !out) return Fail("the spooler has no data of the job");
      // No truncated job file is left; the job stays in the queue.
      struct stat st{};
      if (stat(o.out.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(o.out.c_str());
      if (!writeError) return Fail("the spooler has no data of the job");
      return Fail("cannot write " + o.out + " (" + (writeError == ENOSPC ? "the disk is full" : strerror(writeError)) +
                  ")");
    }
  }
  // Written out, the job leaves the spooler, unless it is to be sent on.
  if (!o.send) platform::HandOverJob(static_cast<DWORD>(job));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  printf("zdprint: %zu page(s) to \"%s\", job %d, %llu bytes in %s", o.pages.size(), o.printer.c_str(), job,
         jobBytes, o.out.c_str());
  if (unknown || failed) printf(" (%lu record(s) skipped, %lu drawing call(s) refused)", static_cast<unsigned long>(unknown),
                                static_cast<unsigned long>(failed));
  printf("; %.2f s\n", seconds);
  TellQuestions();
  if (o.send) {
    platform::DespoolResult sent = platform::DespoolJob(static_cast<DWORD>(job));
    if (sent.error != ERROR_SUCCESS)
      return Fail("job " + std::to_string(job) + " not sent to the port: " + sent.message + " (error " +
                  std::to_string(sent.error) + ")");
    printf("zdprint: job %d sent to the printer's port%s, %llu bytes\n", job,
           sent.throughLanguageMonitor ? " through its language monitor" : "", sent.bytesSent);
  }
  return 0;
}
