// A RenderPdev of its own whose SpoolBuffer writes into a spooler job of a
// sample printer, so that tests can read back the bytes of the job stream.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/memory.h"
#include "platform/spooler/spooler.h"
#include "render/render_pdev.h"
#include "render/spool_buffer.h"
#include "tests/support/sample_machine.h"

namespace zdtest {

class SpoolMachine : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    if (HasFatalFailure()) return;
    std::u16string name(u"VEK CL4100 QC");
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
    std::u16string doc(u"spool test");
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job_, 0u);
    pdev_ = std::make_unique<RenderPdev>();
    pdev_->PrinterHandle = printer_;
    pdev_->BlockLines = kBlockLines;
    ASSERT_TRUE(AllocateSpoolBuffer(pdev_.get()));
  }

  void TearDown() override {
    PlatformFailWritePrinter(0);
    if (pdev_) {
      FreeSpoolBuffer(pdev_.get());
      FreePlaneBlockBuffers(pdev_.get());
    }
    if (printer_) {
      EndDocPrinter(printer_);
      ClosePrinter(printer_);
    }
    SampleMachine::TearDown();
  }

  // Block buffers of (BlockLines + 1) x bytesPerLine for every plane.
  void AllocateBlocks(DWORD bytesPerLine) {
    pdev_->BytesPerLine = bytesPerLine;
    ASSERT_TRUE(AllocatePlaneBlockBuffers(pdev_.get(), TRUE, 0));
    ASSERT_EQ(pdev_->PlaneBlockBuffer[kPlaneCyan].Size, (pdev_->BlockLines + 1) * bytesPerLine);
  }

  // Everything written so far, the SpoolBuffer's fill included.
  std::string Written() {
    EXPECT_TRUE(FlushSpool(pdev_.get()));
    std::string bytes;
    EXPECT_TRUE(platform::ReadJobBytes(job_, bytes));
    return bytes;
  }
  // Bytes that reached the spooler only (the SpoolBuffer left alone).
  std::string Spooled() const {
    std::string bytes;
    EXPECT_TRUE(platform::ReadJobBytes(job_, bytes));
    return bytes;
  }

  HANDLE printer_ = nullptr;
  DWORD job_ = 0;
  std::unique_ptr<RenderPdev> pdev_;
};

// Big-endian word of a byte string.
inline std::string Be32(uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}
inline uint32_t ReadBe32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) | static_cast<uint8_t>(s[at + 3]);
}

}  // namespace zdtest
