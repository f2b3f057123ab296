// A sample machine whose model caches the user-interface plug-in's full
// refresh wrote (through the render_cachewriter program), with the
// rendering plug-in's code linked into the test and its process state set
// up as its DllMain would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "render/ddi_entries.h"
#include "render/process_state.h"
#include "render/render_pdev.h"
#include "settings/model_database.h"
#include "tests/support/sample_machine.h"

namespace zdtest {

// The same strings serve as printer name, as model name for lookups such as FindModelRecord, and
// as arguments of the cache writer, so a change here must be made in SetUp's command too.
inline constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
inline constexpr const char16_t* kCl6500 = u"VEK CL6500 QC";
inline constexpr const char16_t* kMl3200 = u"VEK ML3200 QC";
inline constexpr const char16_t* kCl4100J = u"VEK CL4100J QC";

// What DrvEnablePDEV gave the engine.
struct EnabledDevice {
  // Null when DrvEnablePDEV failed. TearDown does not release it: the test calls DrvDisablePDEV,
  // or Disable when a surface was enabled.
  RenderPdev* pdev = nullptr;
  GDIINFO gdi{};
  DEVINFO dev{};
};

// SetUp goes through the steps in the order a loaded driver meets them: caches, module path,
// process attach, DrvEnableDriver, engine device. TearDown undoes them in reverse.
class RenderMachine : public SampleMachine {
 protected:
  // writeCaches false: the machine has no model caches at all.
  explicit RenderMachine(bool writeCaches = true) : writeCaches_(writeCaches) {}

  void SetUp() override {
    SampleMachine::SetUp();
    // A fatal assertion in the base's SetUp returns from that function alone, so it has to be
    // asked about here.
    if (HasFatalFailure()) return;
    if (writeCaches_) {
      // The quotes keep each model name, which has spaces, one argument.
      std::string command = "ZD_MACHINE='" + root_ + "' '" + std::string(ZD_BIN_DIR) +
                            "/render_cachewriter' 'VEK CL4100 QC' 'VEK CL6500 QC' 'VEK ML3200 QC' 'VEK CL4100J QC'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::u16string plugin = std::u16string(platform::kDriverDir) + u"\\ZDHK_UM.DLL";
    ASSERT_TRUE(PlatformSetProcessModulePath(plugin.c_str()));
    ASSERT_TRUE(AttachRenderProcess(GetModuleHandleW(nullptr)));
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof ded_, &ded_));
    // Needs ded_ already filled by DrvEnableDriver.
    hdev_ = platform::CreateEngineDevice(&ded_);
    ASSERT_NE(hdev_, nullptr);
  }

  void TearDown() override {
    for (HANDLE printer : printers_) ClosePrinter(printer);
    // GoogleTest runs TearDown even when SetUp stopped early, so hdev_ may still be null.
    if (hdev_) platform::DeleteEngineDevice(hdev_);
    // May be the second call in a test: the leak tests have made one themselves before counting
    // blocks.
    DrvDisableDriver();
    DetachRenderProcess();
    PlatformSetProcessModulePath(nullptr);
    SampleMachine::TearDown();
  }

  // Opens a new handle at each call and keeps it until TearDown, so tests must not close it. Full
  // access is asked for because setting printer data needs administrator rights on the printer.
  HANDLE Printer(const char16_t* name) {
    std::u16string text(name);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    EXPECT_TRUE(OpenPrinterW(text.data(), &printer, &defaults));
    if (printer) printers_.push_back(printer);
    return printer;
  }

  // DrvEnablePDEV and DrvCompletePDEV for the printer, with the DEVMODE (or
  // none).
  EnabledDevice Enable(const char16_t* printerName, const DriverDevMode* devmode = nullptr) {
    EnabledDevice out;
    HANDLE printer = Printer(printerName);
    std::u16string device(printerName);
    // The driver gets a copy, so one DEVMODE can enable several devices unchanged.
    DriverDevMode copy{};
    if (devmode) copy = *devmode;
    DHPDEV dhpdev = DrvEnablePDEV(devmode ? &copy.Public : nullptr, nullptr, 0, nullptr, sizeof out.gdi,
                                  reinterpret_cast<ULONG*>(&out.gdi), sizeof out.dev, &out.dev, hdev_,
                                  device.data(), printer);
    if (dhpdev) DrvCompletePDEV(dhpdev, hdev_);
    out.pdev = reinterpret_cast<RenderPdev*>(dhpdev);
    return out;
  }

  // The DEVMODE of a device enabled with the printer's defaults, changed by
  // `edit`.
  template <typename Edit>
  DriverDevMode DevModeOf(const char16_t* printerName, Edit edit) {
    // The settings come from a device that is released again before `edit` runs, so the changes
    // reach the driver's adjustments at the next Enable.
    EnabledDevice device = Enable(printerName);
    DriverDevMode devmode{};
    EXPECT_NE(device.pdev, nullptr);
    if (device.pdev) {
      devmode = device.pdev->DevMode;
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
    }
    edit(devmode.Public, devmode.Private);
    return devmode;
  }

  // The surface goes first, while its device still exists.
  static void Disable(RenderPdev* pdev) {
    DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
  }

  // Write the value before Enable, which is when the tests see it take effect.
  void SetPrinterDword(const char16_t* printerName, const char16_t* value, DWORD data) {
    HANDLE printer = Printer(printerName);
    std::u16string name(value);
    ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&data), sizeof data),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  void SetPrinterText(const char16_t* printerName, const char16_t* value, const std::u16string& text) {
    HANDLE printer = Printer(printerName);
    std::u16string name(value);
    // The size is in bytes and counts the closing zero: "Courier New" has 11 characters and is
    // stored as 24 bytes.
    ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_SZ,
                              reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str())),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  DRVENABLEDATA ded_{};
  HDEV hdev_ = nullptr;

 private:
  bool writeCaches_;
  std::vector<HANDLE> printers_;
};

}  // namespace zdtest
