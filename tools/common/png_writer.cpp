// PNG writing with zlib: the rows go through one deflate stream into IDAT
// chunks as they are made, so that a picture is never held compressed and
// uncompressed at once.
#include "tools/common/png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zdjob {

namespace {

// PNG stores its numbers with the highest byte first, whatever the machine's own order: 23622 is
// written as 00 00 5C 46.
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A chunk is length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data but not the length.
bool Chunk(FILE* f, const char type[4], const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  PutBe32(head, length);
  memcpy(head + 4, type, 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // IEND passes a null pointer, and zlib's crc32 answers null with its starting value, which would
  // lose the sum of the type. Empty data is therefore skipped.
  if (length) crc = crc32(crc, data, length);
  uint8_t tail[4];
  PutBe32(tail, static_cast<uint32_t>(crc));
  return fwrite(head, 1, 8, f) == 8 && (length == 0 || fwrite(data, 1, length, f) == length) &&
         fwrite(tail, 1, 4, f) == 4;
}

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colorType, int bitDepth,
              const uint8_t* palette, int paletteEntries, const std::function<void(uint32_t, uint8_t*)>& row,
              std::string& error, uint32_t dotsPerInch) {
  // PNG allows sides of 1 to 2^31 - 1. The check comes before the file is opened, so a refused
  // size does not touch an existing file.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  int channels = colorType == 2 ? 3 : 1;
  // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, and 10 RGB pixels
  // of 8 bits take 30. The product is made in 64 bits because a wide RGB row has more bits than 32
  // bits can count.
  uint64_t rowBytes = (static_cast<uint64_t>(width) * channels * bitDepth + 7) / 8;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    error = path + ": " + strerror(errno);
    return false;
  }
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bool ok = fwrite(kSignature, 1, 8, f) == 8;
  uint8_t ihdr[13];
  PutBe32(ihdr, width);
  PutBe32(ihdr + 4, height);
  ihdr[8] = static_cast<uint8_t>(bitDepth);
  ihdr[9] = static_cast<uint8_t>(colorType);
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering (all rows filter 0), no interlace
  ok = ok && Chunk(f, "IHDR", ihdr, sizeof ihdr);
  if (ok && dotsPerInch) {
    // Pixels per metre on both axes, the unit being the metre (1).
    uint8_t phys[9];
    // 600 dpi gives 6000000 / 254 + 0.5, cut to 23622 pixels per metre.
    const uint32_t perMetre = static_cast<uint32_t>(dotsPerInch * 10000.0 / 254 + 0.5);
    PutBe32(phys, perMetre);
    PutBe32(phys + 4, perMetre);
    phys[8] = 1;
    ok = Chunk(f, "pHYs", phys, sizeof phys);
  }
  // The palette has to stand before the first IDAT chunk, as does pHYs above.
  if (ok && colorType == 3) ok = Chunk(f, "PLTE", palette, static_cast<uint32_t>(paletteEntries * 3));

  // Zeroed so that zlib takes its default allocators, and so that deflateEnd below does no harm
  // when an earlier failure kept deflateInit from running.
  z_stream z{};
  ok = ok && deflateInit(&z, 6) == Z_OK;
  std::vector<uint8_t> line(rowBytes + 1, 0), out(1 << 16);
  // Runs once more than there are rows: the extra pass brings no input and only finishes the
  // stream.
  for (uint32_t y = 0; ok && y <= height; ++y) {
    bool last = y == height;
    if (!last) {
      line[0] = 0;
      // Cleared for each row, so `row` may set only the pixels it needs and the spare bits of the
      // last byte stay zero.
      memset(line.data() + 1, 0, rowBytes);
      row(y, line.data() + 1);
      z.next_in = line.data();
      z.avail_in = static_cast<uInt>(line.size());
    } else {
      z.next_in = nullptr;
      z.avail_in = 0;
    }
    int rc;
    // A row ends when its input is used up, since output still held back comes out with a later
    // call. The last pass has no later call and must go on until Z_STREAM_END.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      uint32_t produced = static_cast<uint32_t>(out.size() - z.avail_out);
      // zlib often keeps a row to itself and produces nothing; no empty chunk is written then.
      // Chunk borders follow the output buffer, not the rows.
      if (produced) ok = Chunk(f, "IDAT", out.data(), produced);
    } while (ok && (z.avail_in > 0 || (last && rc != Z_STREAM_END)));
  }
  deflateEnd(&z);
  ok = ok && Chunk(f, "IEND", nullptr, 0);
  // Buffered bytes may reach the disk only now, so a full disk can first show here.
  if (fclose(f) != 0) ok = false;
  if (!ok) error = path + ": the picture could not be written";
  return ok;
}

}  // namespace zdjob
