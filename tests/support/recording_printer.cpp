/*
 * Sets up printers backed by the recording plug-ins, reads back the log those plug-ins write, and
 * builds small drawing operations to feed to a DC. SetUp registers drivers before the printers
 * that name them, then writes a neutral configuration. From there a test and the plug-ins share
 * only files under the machine's recording folder: Configure writes the settings, and Log reads
 * the calls, which Calls and LinesOf then filter. The drawing helpers are plain value builders
 * that touch none of that state.
 */
#include "tests/support/recording_printer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "platform/system/machine.h"

namespace zdtest {
namespace fs = std::filesystem;

namespace {

// The strings are local, writable copies because the structure holds non-const pointers, and they
// must outlive the AddPrinterDriverW call. A failed assertion returns from this helper only, not
// from SetUp.
void AddDriver(const char16_t* name, bool withUi) {
  std::u16string n = name, env = u"Windows x64", render = u"RECDRV.DLL", data = u"RECDRV.DLL",
                 ui = withUi ? u"RECUI.DLL" : u"RECDRV.DLL";
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = n.data();
  info.pEnvironment = env.data();
  info.pDriverPath = render.data();
  info.pDataFile = data.data();
  info.pConfigFile = ui.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
}

void AddPrinter(const char16_t* name, const char16_t* driver) {
  std::u16string n = name, d = driver, port = u"FILE:", processor = u"winprint", datatype = u"RAW";
  PRINTER_INFO_2W info{};
  info.pPrinterName = n.data();
  info.pPortName = port.data();
  info.pDriverName = d.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  info.Priority = 1;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

}  // namespace

std::string RecordingDriverModuleFile() { return ZD_RECORDING_DRIVER_FILE; }

void RecordingPrinter::SetUp() {
  // The base set-up comes first because the paths below are built on the machine it prepares.
  FreshMachine::SetUp();
  std::string folder = Linux(platform::kDriverDir);
  fs::create_directories(folder);
  fs::copy_file(ZD_RECORDING_DRIVER_FILE, folder + "/RECDRV.DLL", fs::copy_options::overwrite_existing);
  fs::copy_file(ZD_RECORDING_UI_FILE, folder + "/RECUI.DLL", fs::copy_options::overwrite_existing);
  // Neither the stream in Configure nor the plug-in's fopen creates directories, so this folder
  // must exist before either writes.
  fs::create_directories(root_ + "/recording");
  // The plain driver's configuration file is the rendering plug-in itself,
  // which exports no DrvDocumentEvent.
  AddDriver(u"Recording Driver", true);
  AddDriver(u"Recording Driver Plain", false);
  AddPrinter(kPrinter, u"Recording Driver");
  AddPrinter(kPlainPrinter, u"Recording Driver Plain");
  Configure("");
}

// The temporary stream closes at the end of the statement, so the settings are on disk on return.
// An empty string leaves one blank line, which matches no setting.
void RecordingPrinter::Configure(const std::string& settings) {
  std::ofstream(root_ + "/recording/config", std::ios::trunc) << settings << "\n";
}

// A log that does not exist yet reads as no lines.
std::vector<std::string> RecordingPrinter::Log() const {
  std::ifstream in(root_ + "/recording/log");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void RecordingPrinter::ClearLog() { fs::remove(root_ + "/recording/log"); }

std::vector<std::string> RecordingPrinter::Calls(const std::vector<std::string>& only) const {
  std::vector<std::string> out;
  for (const std::string& line : Log()) {
    std::istringstream words(line);
    std::string first, second;
    words >> first;
    // Document events keep their second word, so "DocumentEvent STARTPAGE hdc=set" becomes
    // "DocumentEvent STARTPAGE", and `only` must use that joined form.
    if (first == "DocumentEvent") {
      words >> second;
      first += " " + second;
    }
    if (only.empty() || std::find(only.begin(), only.end(), first) != only.end()) out.push_back(first);
  }
  return out;
}

std::vector<std::string> RecordingPrinter::LinesOf(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : Log())
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

platform::DcPath RectPath(LONG left, LONG top, LONG right, LONG bottom) {
  return PolygonPath({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

platform::DcPath PolygonPath(const std::vector<POINTL>& points) {
  platform::DcPath p;
  for (size_t i = 0; i < points.size(); ++i) {
    // POINTFIX holds 28.4 fixed point, so coordinate 10 is stored as 160.
    p.points.push_back(POINTFIX{points[i].x * 16, points[i].y * 16});
    p.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
  }
  // The flag on the last point draws the edge back to the first; an empty list has no last point
  // and stays an empty path.
  if (!p.types.empty()) p.types.back() |= PT_CLOSEFIGURE;
  return p;
}

platform::DcBrush SolidBrush(COLORREF color) {
  platform::DcBrush b;
  b.kind = platform::DcBrush::Solid;
  b.color = color;
  return b;
}

platform::DcRegion ClipRects(const std::vector<RECTL>& rects) {
  platform::DcRegion r;
  r.whole = false;
  r.rects = rects;
  return r;
}

platform::DcBitmap Bitmap24(LONG width, LONG height, COLORREF color) {
  platform::DcBitmap b;
  b.format = BMF_24BPP;
  b.width = width;
  b.height = height;
  // Rows are padded to 4 bytes: width 5 gives (120 + 31) / 32 = 4 words, or 16 bytes, of which 15
  // hold pixels.
  b.stride = ((width * 24 + 31) / 32) * 4;
  b.topDown = true;
  b.bits.assign(static_cast<size_t>(b.stride) * height, 0);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // Stepping by stride rather than 3 * width skips the padding, which stays zero.
      BYTE* px = b.bits.data() + static_cast<size_t>(y) * b.stride + 3 * x;
      px[0] = static_cast<BYTE>(color >> 16);  // blue
      px[1] = static_cast<BYTE>(color >> 8);
      px[2] = static_cast<BYTE>(color);
    }
  return b;
}

platform::DeviceOp PaintOp(const RECTL& area, COLORREF color) {
  platform::DeviceOp op;
  op.kind = platform::DeviceOp::Paint;
  // Paint has no shape of its own here; the clip carries the area.
  op.clip = ClipRects({area});
  op.brush = SolidBrush(color);
  return op;
}

platform::DeviceOp FillOp(const platform::DcPath& path, COLORREF color) {
  platform::DeviceOp op;
  op.kind = platform::DeviceOp::FillPath;
  op.path = path;
  op.brush = SolidBrush(color);
  op.fillMode = FP_ALTERNATEMODE;
  return op;
}

platform::DeviceOp CopyOp(const RECTL& dest, const platform::DcBitmap& source) {
  platform::DeviceOp op;
  op.kind = platform::DeviceOp::Blit;
  op.dest = dest;
  op.hasSource = true;
  op.source = source;
  // Both bytes are the source-copy ROP3, so the result depends on neither brush nor destination.
  op.rop4 = 0xCCCC;
  return op;
}

}  // namespace zdtest
