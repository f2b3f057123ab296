// The JBIG library: what it encodes decodes with jbigkit's own decoder
// program to the same bits, once the plane header's image header is put in
// front; its output arrives as chunk lists inside the calls; and its bytes
// are those of jbigkit's streaming encoder given the same lines and options.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tests/outside/standin_fixture.h"
#include "tests/support/pbm.h"

extern "C" {
#include <jbig.h>
#include <jbig85.h>
}

namespace outs {
namespace {

// Builds the 20-byte header that both init and the decoder take. Bytes not set here stay 0, among
// them offset 17, which the encoder must refuse when it is not 0. Callers pass a different height
// to each side: the page's own lines to the encoder, the height rounded up to whole stripes to the
// decoder.
std::vector<unsigned char> ImageHeader(unsigned width, unsigned height, unsigned l0 = 256, unsigned mx = 16,
                                       unsigned options = 0x48) {
  std::vector<unsigned char> h(20, 0);
  h[2] = 1;
  // Stores a value most significant byte first, as the header format requires: the default l0 of
  // 256 becomes 00 00 01 00 at offsets 12 to 15, so its only nonzero byte is at offset 14.
  auto put = [&](size_t at, unsigned v) {
    h[at] = v >> 24;
    h[at + 1] = v >> 16;
    h[at + 2] = v >> 8;
    h[at + 3] = v;
  };
  put(4, width);
  put(8, height);
  put(12, l0);
  h[16] = mx;
  h[19] = options;
  return h;
}

// Gathers what one encoder delivers. The bytes of all calls run together in data, and deliveries
// keeps the size of each call, so data can be cut back into single deliveries. A test that looks
// at otherThread must set thread before the encoder can call back.
struct Sink {
  std::vector<unsigned char> data;
  std::vector<size_t> deliveries;
  bool badList = false;
  std::thread::id thread;
  bool otherThread = false;
};

// The encoder's output callback. The bytes are copied out during the call, so nothing here depends
// on the chunks living longer. Violations are only flagged, and the flags are never reset, so a
// test can check them once after the end call.
void WINAPI Collect(const JBIG_CHUNK* chunks, ULONG total, void* context) {
  Sink* s = static_cast<Sink*>(context);
  if (std::this_thread::get_id() != s->thread) s->otherThread = true;
  ULONG sum = 0;
  for (const JBIG_CHUNK* c = chunks; c; c = c->next) {
    // Only the last chunk of a list may be partly filled; one with a successor must hold exactly
    // JBIG_CHUNK_DATA_SIZE bytes.
    if (c->count > JBIG_CHUNK_DATA_SIZE || (c->next && c->count != JBIG_CHUNK_DATA_SIZE)) s->badList = true;
    s->data.insert(s->data.end(), c->data, c->data + c->count);
    sum += c->count;
  }
  // The announced total has to match the sum of the chunk counts, which catches a list that is cut
  // short or runs on too long.
  if (sum != total) s->badList = true;
  s->deliveries.push_back(total);
}

// The library's three encoder entry points (NULL where it lacks one).
struct EncoderEntries {
  // The member order matters: tests unpack the struct by position with structured bindings, and
  // BindEncoder fills it by position too.
  PFN_JBIGlibInitEncode init;
  PFN_JBIGlibDoEncode encode;
  PFN_JBIGlibEndEncode end;
};

EncoderEntries BindEncoder(HMODULE lib) {
  return {reinterpret_cast<PFN_JBIGlibInitEncode>(GetProcAddress(lib, "JBIGlibInitEncode")),
          reinterpret_cast<PFN_JBIGlibDoEncode>(GetProcAddress(lib, "JBIGlibDoEncode")),
          reinterpret_cast<PFN_JBIGlibEndEncode>(GetProcAddress(lib, "JBIGlibEndEncode"))};
}

enum class Pattern { Text, Photo, White };

// Draws a repeatable plane: the seed is fixed, so each run encodes the same bits. White sets no
// pixel at all.
Plane MakePlane(unsigned width, unsigned rows, Pattern pattern) {
  Plane p(width, rows);
  std::mt19937 rng(7);
  for (unsigned y = 0; y < rows; ++y)
    for (unsigned x = 0; x < width; ++x) {
      bool ink = false;
      if (pattern == Pattern::Text) {
        // Lines of glyph-like blocks with gaps between words and lines.
        unsigned line = y % 48, col = x % 37;
        ink = line >= 8 && line < 32 && col < 22 && ((x / 37) % 7 != 6) && ((x * 13 + y * 7) % 11 < 7);
      } else if (pattern == Pattern::Photo) {
        // The chance of ink rises along the diagonal: where x + y is 64, 64 of 256 random values
        // pass, a quarter of the pixels. The ramp starts again every 256 pixels.
        ink = (rng() & 0xFF) < ((x + y) & 0xFF);
      }
      if (ink) p.Set(x, y);
    }
  return p;
}

// Decodes header + data with jbgtopbm and returns the PBM's pixel rows.
bool DecodeWithJbgtopbm(const std::vector<unsigned char>& stream, unsigned& width, unsigned& height,
                        std::vector<unsigned char>& pixels) {
  // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/outs_jbig.XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string in = std::string(dir) + "/plane.jbg", out = std::string(dir) + "/plane.pbm";
  {
    // The enclosing block closes the stream, and so flushes it, before the decoder program opens
    // the file.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
  }
  std::string cmd = "jbgtopbm " + in + " " + out + " 2>" + std::string(dir) + "/err.txt";
  int rc = system(cmd.c_str());
  zdtest::Pbm pbm;
  // The result is read before the directory is removed, and the exit status is judged only
  // afterwards, so a failed decode leaves no files behind either.
  const bool read = zdtest::ReadPbm(out, pbm);
  std::string cleanup = std::string("rm -rf ") + dir;
  if (system(cleanup.c_str()) != 0) return false;
  if (rc != 0 || !read) return false;
  width = pbm.width;
  height = pbm.height;
  pixels.assign(pbm.bits.begin(), pbm.bits.end());
  return true;
}

struct EncodeCase {
  const char* name;
  unsigned width;
  unsigned pageLines;   // YD handed to the encoder
  unsigned blockLines;  // lines per JBIGlibDoEncode; 0: the whole plane at once, unpadded
  Pattern pattern;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class JbigEncode : public StandIns, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(JbigEncode, DecodesToTheSameBitsWithThePlaneHeader) {
  const EncodeCase& c = GetParam();
  HMODULE lib = Load(kJbig);
  ASSERT_NE(lib, nullptr);
  auto [init, encode, end] = BindEncoder(lib);
  ASSERT_TRUE(init && encode && end);

  // Rounds up to whole 256-line stripes: 1000 lines become 1024, 300 become 512, and 512 stay 512.
  const unsigned rounded = (c.pageLines + 255) / 256 * 256;
  // The plug-in pads its last block with white lines: those lines are part
  // of the plane it hands over.
  const unsigned handed = c.blockLines ? (c.pageLines + c.blockLines - 1) / c.blockLines * c.blockLines : c.pageLines;
  // The plane has as many rows as are handed over: 1000 lines in blocks of 256 make 1024, 300 in
  // blocks of 64 make 320, and with blockLines 0 it is the 1000 themselves.
  Plane plane = MakePlane(c.width, handed, c.pattern);
  // MakePlane also draws ink in the padding rows, so they are cleared to make them the white lines
  // a caller would add.
  for (unsigned y = c.pageLines; y < handed; ++y)
    std::fill_n(plane.bits.begin() + std::ptrdiff_t(size_t(y) * plane.rowBytes), plane.rowBytes, 0);

  Sink sink;
  sink.thread = std::this_thread::get_id();
  std::vector<unsigned char> header = ImageHeader(c.width, c.pageLines);
  HANDLE enc = init(header.data(), 13, Collect, &sink, 1);
  ASSERT_NE(enc, nullptr);
  EXPECT_TRUE(sink.data.empty()) << "the caller writes the image header itself";
  if (c.blockLines) {
    for (unsigned y = 0; y < handed; y += c.blockLines) {
      // Taken before each call, so that growth can be put down to this block and not to an earlier
      // one.
      size_t before = sink.data.size();
      ASSERT_TRUE(encode(enc, plane.bits.data() + size_t(y) * plane.rowBytes, plane.rowBytes, c.blockLines, 1));
      // Whole stripes are delivered before the call returns.
      if ((y + c.blockLines) % 256 == 0) {
        EXPECT_GT(sink.data.size(), before);
      }
    }
  } else {
    ASSERT_TRUE(encode(enc, plane.bits.data(), plane.rowBytes, handed, 1));
  }
  // The stream is complete only after this call, so the sink's contents are examined below it.
  ASSERT_TRUE(end(enc, 1));
  EXPECT_FALSE(sink.badList);
  EXPECT_FALSE(sink.otherThread);
  ASSERT_FALSE(sink.data.empty());

  // The plane header's image header carries the rounded height.
  std::vector<unsigned char> stream = ImageHeader(c.width, rounded);
  stream.insert(stream.end(), sink.data.begin(), sink.data.end());
  unsigned w = 0, h = 0;
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(DecodeWithJbgtopbm(stream, w, h, pixels));
  ASSERT_EQ(w, c.width);
  ASSERT_EQ(h, rounded);
  // Rows past those handed over stay blank here. For 300 lines in blocks of 64, 320 rows are
  // copied and the other 192 must decode as white.
  Plane expected(c.width, rounded);
  std::copy(plane.bits.begin(), plane.bits.begin() + std::ptrdiff_t(size_t(std::min(handed, rounded)) * plane.rowBytes),
            expected.bits.begin());
  EXPECT_TRUE(pixels == expected.bits) << "decoded plane differs";
}

// The cases differ in how the lines meet the 256-line stripe: padded to whole stripes, padded only
// to 320 lines, 1000 lines without padding, and heights that need none.
INSTANTIATE_TEST_SUITE_P(Planes, JbigEncode,
                         ::testing::Values(EncodeCase{"TextBandsOf256", 1728, 1000, 256, Pattern::Text},
                                           EncodeCase{"PhotoBandsOf256", 800, 700, 256, Pattern::Photo},
                                           EncodeCase{"TextBandsOf64", 1000, 300, 64, Pattern::Text},
                                           EncodeCase{"WholePlaneUnpadded", 1728, 1000, 0, Pattern::Text},
                                           EncodeCase{"WholeWhitePlane", 4960, 512, 0, Pattern::White},
                                           EncodeCase{"ExactStripes", 640, 512, 256, Pattern::Photo}),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST_F(StandIns, JbigDeliversOneStripePerDeliveryAndLargeStripesInChunks) {
  HMODULE lib = Load(kJbig);
  ASSERT_NE(lib, nullptr);
  auto [init, encode, end] = BindEncoder(lib);
  Plane photo = MakePlane(2048, 512, Pattern::Photo);
  Sink sink;
  sink.thread = std::this_thread::get_id();
  std::vector<unsigned char> header = ImageHeader(2048, 512);
  HANDLE enc = init(header.data(), 20, Collect, &sink, 1);
  ASSERT_NE(enc, nullptr);
  // Both stripes go in with a single call, so the number of deliveries follows the stripes and not
  // the calls.
  ASSERT_TRUE(encode(enc, photo.bits.data(), photo.rowBytes, 512, 1));
  // The 512 lines fill their stripes exactly, so ending must not add a third delivery.
  ASSERT_TRUE(end(enc, 1));
  // Two stripes, each far larger than one chunk, each its own delivery.
  ASSERT_EQ(sink.deliveries.size(), 2u);
  EXPECT_GT(sink.deliveries[0], size_t(JBIG_CHUNK_DATA_SIZE));
  EXPECT_FALSE(sink.badList);
}

TEST_F(StandIns, JbigDeliversEachWhiteStripeAsThreeBytes) {
  // The plug-in keeps a page empty while every delivery is of 3 bytes.
  HMODULE lib = Load(kJbig);
  ASSERT_NE(lib, nullptr);
  auto [init, encode, end] = BindEncoder(lib);
  Plane page(4960, 768);
  page.Set(100, 300);  // one dot in the second stripe
  Sink sink;
  sink.thread = std::this_thread::get_id();
  // The header announces 700 lines while 768 are handed over in three blocks. The 68 lines beyond
  // it must neither be lost as a stripe nor add a delivery.
  std::vector<unsigned char> header = ImageHeader(4960, 700);
  HANDLE enc = init(header.data(), 20, Collect, &sink, 1);
  ASSERT_NE(enc, nullptr);
  for (unsigned y = 0; y < 768; y += 256)
    ASSERT_TRUE(encode(enc, page.bits.data() + y * page.rowBytes, page.rowBytes, 256, 1));
  ASSERT_TRUE(end(enc, 1));
  ASSERT_EQ(sink.deliveries.size(), 3u);
  EXPECT_EQ(sink.deliveries[0], 3u);
  EXPECT_NE(sink.deliveries[1], 3u);
  EXPECT_EQ(sink.deliveries[2], 3u);
}

TEST_F(StandIns, JbigNeverDeliversAStripeWithInkAsThreeBytes) {
  // Narrow planes with a dot or three: some of them code to a single data
  // byte per stripe, which must not read as an empty page.
  HMODULE lib = Load(kJbig);
  ASSERT_NE(lib, nullptr);
  auto [init, encode, end] = BindEncoder(lib);
  // The fixed seed makes a failing trial number reproducible.
  std::mt19937 rng(1);
  bool decodedSplit = false;
  for (int trial = 0; trial < 20000; ++trial) {
    // At most 255 lines are handed over, so the stripe is never full. Width runs from 8 to 207.
    unsigned width = 8 + rng() % 200, lines = 1 + rng() % 255;
    // The plane is 256 rows high although fewer are encoded. The rest stay white, so the plane can
    // be compared directly with a decoded stripe of full height.
    Plane plane(width, 256);
    int dots = 1 + int(rng() % 3);
    for (int i = 0; i < dots; ++i) {
      // The dots fall within the lines handed over. Two may coincide, but at least one remains, so
      // no trial is a white plane.
      unsigned x = rng() % width, y = rng() % lines;
      plane.Set(x, y);
    }
    Sink sink;
    sink.thread = std::this_thread::get_id();
    std::vector<unsigned char> header = ImageHeader(width, 256);
    HANDLE enc = init(header.data(), 20, Collect, &sink, 1);
    ASSERT_NE(enc, nullptr);
    ASSERT_TRUE(encode(enc, plane.bits.data(), plane.rowBytes, lines, 1));
    ASSERT_TRUE(end(enc, 1));
    // all_of is true for an empty list, so an encoder that delivered nothing would fail the check
    // below as well.
    const bool allThree = std::all_of(sink.deliveries.begin(), sink.deliveries.end(), [](size_t n) { return n == 3; });
    ASSERT_FALSE(allThree) << "trial " << trial << ": width " << width << ", " << lines << " lines";
    // The first plane whose output went out split (2 bytes, then 1) still
    // decodes to itself.
    bool hasSplit = false;
    for (size_t i = 1; i < sink.deliveries.size(); ++i)
      hasSplit = hasSplit || (sink.deliveries[i - 1] == 2 && sink.deliveries[i] == 1);
    // Decoding starts an external program, so it is done for one trial only and not for all 20000.
    if (!decodedSplit && hasSplit) {
      std::vector<unsigned char> stream = ImageHeader(width, 256);
      stream.insert(stream.end(), sink.data.begin(), sink.data.end());
      unsigned w = 0, h = 0;
      std::vector<unsigned char> pixels;
      ASSERT_TRUE(DecodeWithJbgtopbm(stream, w, h, pixels));
      EXPECT_TRUE(pixels == plane.bits) << "trial " << trial;
      decodedSplit = true;
    }
  }
  // Without this the test could pass although the single-byte case it is about never arose.
  EXPECT_TRUE(decodedSplit) << "no plane of a single data byte came up";
}

// One byte of an otherwise valid header is replaced: at is its offset and value its new content.
struct BadHeaderCase {
  const char* name;
  size_t at;
  unsigned char value;
};
void PrintTo(const BadHeaderCase& c, std::ostream* os) { *os << c.name; }
class JbigBadHeader : public StandIns, public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(JbigBadHeader, RefusesTheEncoder) {
  HMODULE lib = Load(kJbig);
  ASSERT_NE(lib, nullptr);
  auto init = Bind<PFN_JBIGlibInitEncode>(lib, "JBIGlibInitEncode");
  // The same size and defaults are accepted in the encoding tests, so a refusal here comes from
  // the one changed byte.
  std::vector<unsigned char> header = ImageHeader(1728, 1000);
  header[GetParam().at] = GetParam().value;
  Sink sink;
  EXPECT_EQ(init(header.data(), 13, Collect, &sink, 1), nullptr);
}

// Numbers are stored high byte first, so one byte is enough: 0x10 at offset 8 turns height 1000
// into 268436456, and 0 at offset 14 turns the stripe length 256 into 0.
INSTANTIATE_TEST_SUITE_P(Headers, JbigBadHeader,
                         ::testing::Values(BadHeaderCase{"TwoPlanes", 2, 2}, BadHeaderCase{"ResolutionLayers", 1, 1},
                                           BadHeaderCase{"LowestLayerNotZero", 0, 1},
                                           BadHeaderCase{"StripeOfZero", 14, 0}, BadHeaderCase{"HugeHeight", 8, 0x10},
                                           BadHeaderCase{"HugeStripe", 12, 0x10}, BadHeaderCase{"HugeWidth", 4, 0x10},
                                           BadHeaderCase{"MyNotZero", 17, 1}),
                         [](const ::testing::TestParamInfo<BadHeaderCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(StandIns, JbigRefusesMissingArgumentsAndShortLines) {
  HMODULE lib = Load(kJbig);
  ASSERT_NE(lib, nullptr);
  auto [init, encode, end] = BindEncoder(lib);
  std::vector<unsigned char> header = ImageHeader(1728, 256);
  // Its thread is left unset, so any delivery would raise otherThread. Only return values are
  // checked in this test.
  Sink sink;
  EXPECT_EQ(init(nullptr, 13, Collect, &sink, 1), nullptr);
  EXPECT_EQ(init(header.data(), 13, nullptr, &sink, 1), nullptr);
  EXPECT_EQ(init(ImageHeader(0, 256).data(), 13, Collect, &sink, 1), nullptr) << "width 0";
  EXPECT_FALSE(encode(nullptr, header.data(), 216, 1, 1));
  EXPECT_FALSE(end(nullptr, 1));
  HANDLE enc = init(header.data(), 13, Collect, &sink, 1);
  ASSERT_NE(enc, nullptr);
  // 216 bytes hold exactly 1728 pixels, so 215 is the longest line size that has to be refused.
  std::vector<unsigned char> line(216, 0xF0);
  EXPECT_FALSE(encode(enc, line.data(), 215, 1, 1)) << "a line shorter than the width";
  EXPECT_FALSE(encode(enc, nullptr, 216, 1, 1));
  // The same handle must still work after the two refused calls.
  EXPECT_TRUE(encode(enc, line.data(), 216, 1, 1));
  EXPECT_TRUE(end(enc, 1));
}

// ---- Byte for byte against jbigkit -------------------------------------

void CollectBytes(unsigned char* start, size_t len, void* file) {
  // jbigkit passes back the pointer given to jbg85_enc_init, here the output vector.
  auto* out = static_cast<std::vector<unsigned char>*>(file);
  out->insert(out->end(), start, start + len);
}

// jbigkit's streaming encoder on the plane's lines (all of them: the caller
// pads to whole stripes), its own image header taken off.
std::vector<unsigned char> JbigkitEncode(const Plane& plane, unsigned l0, unsigned mx, unsigned options) {
  std::vector<unsigned char> out;
  jbg85_enc_state s;
  jbg85_enc_init(&s, plane.width, plane.rows, CollectBytes, &out);
  jbg85_enc_options(&s, int(options), l0, int(mx));
  std::vector<unsigned char> bits = plane.bits;  // jbg85 takes non-const lines
  // Each line goes in with the two above it, which are null where the plane has none. No closing
  // call follows: the encoder finishes when it has had the number of lines given at init.
  for (unsigned y = 0; y < plane.rows; ++y)
    jbg85_enc_lineout(&s, bits.data() + size_t(y) * plane.rowBytes,
                      y ? bits.data() + size_t(y - 1) * plane.rowBytes : nullptr,
                      y > 1 ? bits.data() + size_t(y - 2) * plane.rowBytes : nullptr);
  // The min keeps the erase within the vector if fewer bytes than a header came out.
  out.erase(out.begin(), out.begin() + std::min<size_t>(out.size(), JBIG_IMAGE_HEADER_SIZE));
  return out;
}

// The library's output for the plane, handed over in blocks of blockLines,
// with the one byte the library adds to a white stripe's delivery (00 in
// front of its end marker) taken out again.
std::vector<unsigned char> LibraryEncode(const EncoderEntries& lib, const Plane& plane, unsigned l0, unsigned mx,
                                         unsigned options, unsigned blockLines) {
  Sink sink;
  sink.thread = std::this_thread::get_id();
  std::vector<unsigned char> header = ImageHeader(plane.width, plane.rows, l0, mx, options);
  HANDLE enc = lib.init(header.data(), 13, Collect, &sink, 1);
  // An empty result stands for failure here and below, so callers must check for it before
  // comparing.
  if (!enc) return {};
  for (unsigned y = 0; y < plane.rows; y += blockLines) {
    // The last block may be shorter: 512 rows in blocks of 37 leave 31 after thirteen full ones.
    unsigned n = std::min(blockLines, plane.rows - y);
    if (!lib.encode(enc, plane.bits.data() + size_t(y) * plane.rowBytes, plane.rowBytes, n, 1)) return {};
  }
  if (!lib.end(enc, 1)) return {};
  std::vector<unsigned char> out;
  size_t at = 0;
  for (size_t n : sink.deliveries) {
    // Testing n first keeps the reads inside this delivery. The match is made per delivery, so the
    // same three bytes within a longer one are left alone: 00 FF 02 becomes FF 02.
    bool white = n == 3 && sink.data[at] == 0 && sink.data[at + 1] == 0xFF && sink.data[at + 2] == 0x02;
    out.insert(out.end(), sink.data.begin() + std::ptrdiff_t(at + (white ? 1 : 0)),
               sink.data.begin() + std::ptrdiff_t(at + n));
    at += n;
  }
  return out;
}

// ATMOVE markers in stripe data (0xFF 0x06; a data byte 0xFF is always
// followed by a stuffed 0x00).
size_t AtMoves(const std::vector<unsigned char>& data) {
  size_t moves = 0;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty vector.
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF) {
      if (data[i + 1] == 0x06) {
        ++moves;
        // With the loop's own step this skips 8 bytes, the whole marker segment: two marker bytes,
        // a four-byte line number and two shift bytes. Those could otherwise be taken for markers.
        i += 7;
      } else {
        // Passes over the byte paired with 0xFF, so that it is not examined as the start of
        // another pair.
        ++i;
      }
    }
  return moves;
}

// A plane read back from a bi-level image file of the fixtures.
bool ReadJbgFixture(const std::string& path, Plane& plane) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also reads as empty and ends here.
  if (data.empty()) return false;
  jbg_dec_state s;
  jbg_dec_init(&s);
  size_t used = 0;
  // The whole file goes in at once, so any result but JBG_EOK, including a request for more data,
  // counts as failure.
  int rc = jbg_dec_in(&s, data.data(), data.size(), &used);
  bool ok = rc == JBG_EOK && jbg_dec_getplanes(&s) == 1;
  if (ok) {
    plane = Plane(unsigned(jbg_dec_getwidth(&s)), unsigned(jbg_dec_getheight(&s)));
    const unsigned char* bits = jbg_dec_getimage(&s, 0);
    // The image belongs to the decoder state and must be copied before jbg_dec_free. The copy
    // relies on Plane packing its rows as jbigkit does.
    std::copy(bits, bits + plane.bits.size(), plane.bits.begin());
  }
  jbg_dec_free(&s);
  return ok;
}

class JbigFixturePage : public StandIns, public ::testing::WithParamInterface<const char*> {};

// Two stripes of each ink of the fixture pages as the plug-in renders
// them (text, shapes, a photo); the adaptive pixel moves on the halftoned
// black and yellow ones.
TEST_P(JbigFixturePage, EncodesEachPlaneAsJbigkitDoesAndDecodesToIt) {
  HMODULE module = Load(kJbig);
  ASSERT_NE(module, nullptr);
  EncoderEntries lib = BindEncoder(module);
  size_t moves = 0;
  for (const char* ink : {"cyan", "magenta", "yellow", "black"}) {
    SCOPED_TRACE(ink);
    Plane plane(1, 1);
    ASSERT_TRUE(ReadJbgFixture(std::string(ZD_SOURCE_DIR) + "/tests/outside/fixtures/planes/" + GetParam() + "-" +
                                   ink + ".jbg",
                               plane));
    // JbigkitEncode expects whole stripes, so a fixture of another height would break the
    // comparison.
    ASSERT_EQ(plane.rows % 256, 0u);
    std::vector<unsigned char> ours = LibraryEncode(lib, plane, 256, 16, 0x48, 256);
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(ours == JbigkitEncode(plane, 256, 16, 0x48)) << "differs from jbigkit";
    // Summed over the four inks, since the pixel need not move on each of them.
    moves += AtMoves(ours);
    // One ink goes through the external decoder; the others rest on being equal to jbigkit's
    // bytes.
    if (std::string(ink) == "black") {
      std::vector<unsigned char> stream = ImageHeader(plane.width, plane.rows);
      stream.insert(stream.end(), ours.begin(), ours.end());
      unsigned w = 0, h = 0;
      std::vector<unsigned char> pixels;
      ASSERT_TRUE(DecodeWithJbgtopbm(stream, w, h, pixels));
      EXPECT_TRUE(w == plane.width && h == plane.rows && pixels == plane.bits) << "decoded plane differs";
    }
  }
  if (std::string(GetParam()) != "report-text") {
    EXPECT_GT(moves, 0u) << "the adaptive pixel never moved";
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, JbigFixturePage, ::testing::Values("report-text", "shapes-paths", "gradient-image"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // GoogleTest does not allow hyphens in test names, so "report-text"
                           // becomes "reporttext".
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

enum class Generated { Random, White, Black, BlockEdges, Screen, Sparse };

Plane MakeGenerated(unsigned width, unsigned rows, Generated kind) {
  Plane p(width, rows);
  std::mt19937 rng(11);
  for (unsigned y = 0; y < rows; ++y)
    for (unsigned x = 0; x < width; ++x) {
      bool ink = false;
      // In Screen, != works as exclusive or, so noise flips about one pixel in 50. The dot width
      // changes every 40 lines: at y = 50 it is 3 + 1 = 4 of every 8 pixels.
      switch (kind) {
        case Generated::Random: ink = rng() & 1; break;
        case Generated::White: break;
        case Generated::Black: ink = true; break;
        // Bars on the lines at either side of each 256-line block edge and
        // at the plane's left and right ends.
        case Generated::BlockEdges: ink = (y % 256 == 0 || y % 256 == 255) ? (x / 7) % 2 == 0 : (x < 3 || x + 3 >= width); break;
        // A clustered-dot screen of 8 pixels with noise: the adaptive pixel
        // finds the period.
        case Generated::Screen: ink = ((x % 8) < 3 + (y / 40) % 3) != ((rng() % 50) == 0); break;
        case Generated::Sparse: ink = rng() % 997 == 0; break;
      }
      if (ink) p.Set(x, y);
    }
  return p;
}

struct CompareCase {
  const char* name;
  Generated kind;
  // rows must be a multiple of l0, as JbigkitEncode needs whole stripes. blockLines is free,
  // because the output must not depend on how the lines are split over calls.
  unsigned width, rows, l0, mx, options, blockLines;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }
class JbigCompare : public StandIns, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(JbigCompare, BytesAreJbigkits) {
  const CompareCase& c = GetParam();
  HMODULE module = Load(kJbig);
  ASSERT_NE(module, nullptr);
  Plane plane = MakeGenerated(c.width, c.rows, c.kind);
  std::vector<unsigned char> ours = LibraryEncode(BindEncoder(module), plane, c.l0, c.mx, c.options, c.blockLines);
  ASSERT_FALSE(ours.empty());
  std::vector<unsigned char> theirs = JbigkitEncode(plane, c.l0, c.mx, c.options);
  // Serves only the failure message; if one output is a prefix of the other, it equals the shorter
  // length.
  size_t same = 0;
  while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same]) ++same;
  EXPECT_TRUE(ours == theirs) << ours.size() << " bytes against jbigkit's " << theirs.size() << ", first difference at "
                              << same;
  // An mx of 0 forbids any shift, so that case is held only to the byte comparison.
  if (c.kind == Generated::Screen && c.mx) {
    EXPECT_GT(AtMoves(ours), 0u);
    // The decoder needs the case's own stripe length and options, as the defaults would make it
    // read the data differently.
    std::vector<unsigned char> stream = ImageHeader(c.width, c.rows, c.l0, c.mx, c.options);
    stream.insert(stream.end(), ours.begin(), ours.end());
    unsigned w = 0, h = 0;
    std::vector<unsigned char> pixels;
    ASSERT_TRUE(DecodeWithJbgtopbm(stream, w, h, pixels));
    EXPECT_TRUE(pixels == plane.bits) << "decoded plane differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Planes, JbigCompare,
    ::testing::Values(CompareCase{"Random", Generated::Random, 1000, 512, 256, 16, 0x48, 256},
                      CompareCase{"AllWhite", Generated::White, 4904, 512, 256, 16, 0x48, 256},
                      CompareCase{"AllBlack", Generated::Black, 4904, 512, 256, 16, 0x48, 256},
                      CompareCase{"StripesAtTheBlockEdges", Generated::BlockEdges, 2001, 768, 256, 16, 0x48, 256},
                      CompareCase{"ScreenMovesTheAdaptivePixel", Generated::Screen, 1203, 1024, 256, 16, 0x48, 256},
                      CompareCase{"ScreenAdaptivePixelKept", Generated::Screen, 1203, 512, 256, 0, 0x48, 256},
                      CompareCase{"ScreenFarShifts", Generated::Screen, 700, 768, 128, 23, 0x48, 100},
                      CompareCase{"ScreenThreeLines", Generated::Screen, 1203, 1024, 256, 16, 0x08, 256},
                      CompareCase{"RandomThreeLinesNoPrediction", Generated::Random, 333, 256, 64, 16, 0x00, 64},
                      CompareCase{"SparseTwoLinesNoPrediction", Generated::Sparse, 3001, 512, 256, 16, 0x40, 37}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace outs
