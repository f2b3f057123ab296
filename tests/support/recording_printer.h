// A fresh machine with one printer whose driver is the recording test
// driver (tests/support/recording_driver): a rendering plug-in and a
// user-interface plug-in that log every call they get, one line each, to
// <machine>/recording/log. The test writes their settings with Configure
// before it creates a DC (see recording_driver.cpp for the settings).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/dc_device_ops.h"
#include "tests/support/fresh_machine.h"

namespace zdtest {

// The built recording rendering plug-in (a Linux file), for tests that put
// it in place of another driver's rendering plug-in.
std::string RecordingDriverModuleFile();

class RecordingPrinter : public FreshMachine {
 protected:
  static constexpr const char16_t* kPrinter = u"Recorder";
  static constexpr const char16_t* kPlainPrinter = u"Recorder without UI";

  void SetUp() override;
  // Replaces the drivers' settings (lines such as "mode banding").
  void Configure(const std::string& settings);
  // The log's lines so far, and a fresh start of it.
  std::vector<std::string> Log() const;
  void ClearLog();
  // The first word of each line (the entry point or "DocumentEvent NAME"),
  // keeping only lines whose first word is one of `only` when given.
  std::vector<std::string> Calls(const std::vector<std::string>& only = {}) const;
  // The lines that start with `prefix`.
  std::vector<std::string> LinesOf(const std::string& prefix) const;
};

// Drawing operations as the drawing functions hand them to the DC.
platform::DcPath RectPath(LONG left, LONG top, LONG right, LONG bottom);
platform::DcPath PolygonPath(const std::vector<POINTL>& points);
platform::DcBrush SolidBrush(COLORREF color);
platform::DcRegion ClipRects(const std::vector<RECTL>& rects);
platform::DcBitmap Bitmap24(LONG width, LONG height, COLORREF color = 0);
platform::DeviceOp PaintOp(const RECTL& area, COLORREF color);
platform::DeviceOp FillOp(const platform::DcPath& path, COLORREF color);
platform::DeviceOp CopyOp(const RECTL& dest, const platform::DcBitmap& source);

}  // namespace zdtest
