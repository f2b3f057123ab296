// The job inspector reads back what the writer wrote: the records of a raw
// colour page, and a JBIG page encoded by the JBIG stand-in, whose plane the
// inspector's picture and jbigkit's own jbgtopbm both decode to the bits
// that went in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "render/pjl.h"
#include "render/spool_records.h"
#include "tests/render/spool_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pbm.h"
#include "tests/support/png.h"
#include "tests/support/run_command.h"
#include "tools/zdjob/job_reader.h"

namespace {

namespace fs = std::filesystem;

// Drives the writer the way a page would: AddLines appends pattern lines to the plane buffers,
// SendBlock hands them over, and WritePage puts both between the page start and the page end.
// PlaneBits works out the expected bytes from Pattern alone, so the comparison does not depend on
// the writer.
class JobReadbackTest : public zdtest::SpoolMachine {
 protected:
  void SetUp() override {
    SpoolMachine::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the lines below would use a pdev_ that may not be ready.
    if (HasFatalFailure()) return;
    pdev_->Resolution = 600;
    // 64 pixels are 8 bytes a line, the 8 used throughout the helpers; 300 lines round up to 512,
    // two blocks of 256.
    pdev_->RasterWidth = 64;
    pdev_->PageLines = 300;
    pdev_->PageLinesRounded = 512;
    pdev_->DevMode.Public.dmPaperSize = 9;
    pdev_->DevMode.Public.dmDefaultSource = 7;
    pdev_->DevMode.Public.dmDuplex = 1;
    pdev_->CopyCount = 1;
    AllocateBlocks(8);
  }
  // A line of the plane: a pattern that differs by plane and line.
  static BYTE Pattern(int plane, DWORD line, DWORD x) {
    return static_cast<BYTE>(((line * 7 + x * 3 + plane * 5) % 11 == 0) ? 0xA5 : 0);
  }
  void AddLines(int first, DWORD from, DWORD count) {
    for (DWORD line = from; line < from + count; ++line) {
      for (int plane = first; plane < kPlaneCount; ++plane) {
        PlaneBlockBuffer& block = pdev_->PlaneBlockBuffer[plane];
        for (DWORD x = 0; x < 8; ++x) block.WritePointer[x] = Pattern(plane, line, x);
        block.WritePointer += 8;
        block.ByteCount += 8;
      }
    }
    // Counted once per line, not once per plane: the planes advance together and share this fill
    // count.
    pdev_->BlockFill += count;
  }
  // The plane number travels in the top byte of the second argument, so plane 3 is sent as
  // 0x03000000. The shared fill count is cleared after the last plane has gone out.
  void SendBlock(int first) {
    for (int plane = first; plane < kPlaneCount; ++plane)
      ASSERT_TRUE(WriteRasterBlock(pdev_.get(), DWORD(plane) << 24, &pdev_->PlaneBlockBuffer[plane], nullptr, 0));
    pdev_->BlockFill = 0;
  }
  // One page of 300 lines: a full block, then 44 lines that the page end pads.
  void WritePage(int first) {
    ASSERT_TRUE(StartPageOutput(pdev_.get(), pdev_->PageCounter == 0));
    AddLines(first, 0, 256);
    SendBlock(first);
    AddLines(first, 256, 44);
    ASSERT_TRUE(EndPageOutput(pdev_.get()));
  }
  // The plane's bits as sent: 300 pattern lines, then white up to 512.
  static std::string PlaneBits(int plane) {
    // Zero bytes are white, so just bytes 0 to 2399 (300 x 8) are filled in and the remaining 1696
    // stay as the expected padding.
    std::string bits(512 * 8, '\0');
    for (DWORD line = 0; line < 300; ++line)
      for (DWORD x = 0; x < 8; ++x) bits[line * 8 + x] = static_cast<char>(Pattern(plane, line, x));
    return bits;
  }
};

TEST_F(JobReadbackTest, ARawColourJobReadsBackRecordForRecord) {
  pdev_->DevMode.Private.ColorOn = 1;
  pdev_->DevMode.Private.MediaType = 7;
  pdev_->InkFlags = 0x2;
  ASSERT_TRUE(WritePjlJobHeader(pdev_.get()));
  WritePage(kPlaneCyan);
  ASSERT_TRUE(WritePjlJobTrailer(pdev_.get()));
  std::string bytes = Spooled();

  zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (const zdjob::Problem& p : job.problems) ADD_FAILURE() << p.offset << ": " << p.text;
  ASSERT_EQ(job.pages.size(), 1u);
  const zdjob::Page& page = job.pages[0];
  EXPECT_EQ(page.mediaName, "Transparency");
  EXPECT_EQ(page.end, zdjob::PageEnd::Print);
  ASSERT_EQ(page.planes.size(), 4u);
  for (int plane = 0; plane < 4; ++plane) {
    const zdjob::PlaneInfo* info = page.Plane(plane);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->jbig);
    EXPECT_EQ(info->width, 64u);
    EXPECT_EQ(info->yd, 512u);
    ASSERT_EQ(info->blocks.size(), 2u);
    std::string data;
    // A block is located by offset and length in the spooled bytes. Raw blocks can be joined as
    // they are: 2 x 256 lines x 8 bytes make the 4096 of PlaneBits.
    for (const zdjob::RasterBlock& block : info->blocks) data += bytes.substr(block.dataOffset, block.length);
    EXPECT_EQ(data, PlaneBits(plane)) << "plane " << plane;
  }
  EXPECT_EQ(job.pjl.back().text, "@PJL EOJ NAME = \"End \"");
}

TEST_F(JobReadbackTest, AJbigPlaneDecodesToItsBitsInTheInspectorAndInJbgtopbm) {
  void* library = dlopen((std::string(ZD_BIN_DIR) + "/ZDHKSQMU.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  pdev_->Jbig.InitEncode = reinterpret_cast<PFN_JBIGlibInitEncode>(dlsym(library, "JBIGlibInitEncode"));
  pdev_->Jbig.DoEncode = reinterpret_cast<PFN_JBIGlibDoEncode>(dlsym(library, "JBIGlibDoEncode"));
  pdev_->Jbig.EndEncode = reinterpret_cast<PFN_JBIGlibEndEncode>(dlsym(library, "JBIGlibEndEncode"));
  ASSERT_TRUE(pdev_->Jbig.InitEncode && pdev_->Jbig.DoEncode && pdev_->Jbig.EndEncode);
  pdev_->DrvComp = 1;
  pdev_->DevMode.Private.ColorOn = 0;
  ASSERT_TRUE(WritePjlJobHeader(pdev_.get()));
  WritePage(kPlaneBlack);
  ASSERT_TRUE(WritePjlJobTrailer(pdev_.get()));
  std::string bytes = Spooled();
  // The encoder pointers lead into the library, so it must stay loaded until the trailer is
  // written; from here on they must not be called.
  dlclose(library);

  zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (const zdjob::Problem& p : job.problems) ADD_FAILURE() << p.offset << ": " << p.text;
  ASSERT_EQ(job.pages.size(), 1u);
  const zdjob::PlaneInfo* black = job.pages[0].Plane(3);
  ASSERT_NE(black, nullptr);
  EXPECT_TRUE(black->jbig);
  EXPECT_EQ(black->planeCount, 1u);

  // mkdtemp overwrites the X characters in place, which is why the template is a writable array
  // and not a string literal.
  char tmpl[] = "/tmp/zdreadback.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  zdtest::WriteWholeFile(dir + "/job.prn", bytes);
  std::string out;
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --png " + dir + " " + dir + "/job.prn", &out), 0)
      << out;
  zdtest::Picture picture;
  ASSERT_TRUE(zdtest::ReadPng(dir + "/page1-black.png", picture)) << out;
  std::string bits;
  for (const std::string& row : picture.rows) bits += row;
  EXPECT_EQ(bits, PlaneBits(kPlaneBlack)) << "the inspector's picture";

  // jbigkit's own decoder, given the plane header's image header and the blocks.
  std::string bie = bytes.substr(black->offset + 32, 20);
  // jbgtopbm needs one continuous stream, so the blocks follow the 20-byte image header, taken
  // from 32 bytes into the plane record, in the order the reader lists them.
  for (const zdjob::RasterBlock& block : black->blocks) bie += bytes.substr(block.dataOffset, block.length);
  zdtest::WriteWholeFile(dir + "/plane.jbg", bie);
  ASSERT_EQ(zdtest::RunCommand("jbgtopbm " + dir + "/plane.jbg " + dir + "/plane.pbm", &out), 0) << out;
  uint32_t width = 0, height = 0;
  std::string pbm;
  ASSERT_TRUE(zdtest::ReadPbm(dir + "/plane.pbm", width, height, pbm));
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 512u);
  EXPECT_EQ(pbm, PlaneBits(kPlaneBlack)) << "jbgtopbm's bits";
  fs::remove_all(dir);
}

}  // namespace
