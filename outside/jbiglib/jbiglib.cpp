// JBIG compression library: a streaming T.85 encoder (t85_encoder.h) fed
// block by block. The caller writes the image header itself, so the encoder's
// own header is dropped and only the stripe data is delivered, as a chunk
// list through the caller's output function, before each call returns.
//
// The encoder is started with an open-ended height: the caller hands over
// more lines than its header's YD when it pads the last block with white
// lines, and every line handed over must be in the image. At the end the
// image is padded with white lines to whole stripes (at least up to YD), so
// that the data holds complete stripes for a decoder that reads the
// caller's rounded-up height. The adaptive template pixel moves as the
// encoder's statistics choose, up to the MX the header allows (an ATMOVE
// in front of the stripe it takes effect in).
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "outside/jbiglib/t85_encoder.h"
#include "platform/system/module.h"
#include "interfaces/jbig_abi.h"

namespace {

constexpr ULONG kMaxSize = 0x100000;

struct Encoder {
  zdjbig::T85Encoder* t85 = nullptr;
  PFN_JbigOutput output = nullptr;
  void* context = nullptr;
  unsigned long width = 0;
  unsigned long headerHeight = 0;
  unsigned long stripeLines = 0;
  size_t lineBytes = 0;
  unsigned long lines = 0;      // lines encoded so far
  std::vector<unsigned char> white;
  // Output gathered since the last delivery.
  JBIG_CHUNK* head = nullptr;
  JBIG_CHUNK* tail = nullptr;
  JBIG_CHUNK* spare = nullptr;  // emptied chunks, reused
  ULONG total = 0;
  bool failed = false;
};

ULONG ReadBig32(const BYTE* p) { return (ULONG(p[0]) << 24) | (ULONG(p[1]) << 16) | (ULONG(p[2]) << 8) | p[3]; }

JBIG_CHUNK* NewChunk(Encoder* e) {
  JBIG_CHUNK* c = e->spare;
  if (c) {
    e->spare = c->next;
  } else {
    c = static_cast<JBIG_CHUNK*>(malloc(sizeof(JBIG_CHUNK)));
    if (!c) return nullptr;
  }
  c->count = 0;
  c->reserved = 0;
  c->next = nullptr;
  return c;
}

// Moves the encoder's bytes into the chunk list.
void Gather(Encoder* e) {
  std::vector<uint8_t>& out = e->t85->output();
  const unsigned char* start = out.data();
  size_t len = out.size();
  while (len && !e->failed) {
    if (!e->tail || e->tail->count == JBIG_CHUNK_DATA_SIZE) {
      JBIG_CHUNK* c = NewChunk(e);
      if (!c) {
        e->failed = true;
        return;
      }
      if (e->tail) e->tail->next = c; else e->head = c;
      e->tail = c;
    }
    size_t room = JBIG_CHUNK_DATA_SIZE - e->tail->count;
    size_t n = len < room ? len : room;
    memcpy(e->tail->data + e->tail->count, start, n);
    e->tail->count += ULONG(n);
    e->total += ULONG(n);
    start += n;
    len -= n;
  }
  out.clear();
}

// Hands what was gathered to the caller and keeps the chunks for reuse.
// A stripe without ink encodes to no data bytes, only its end marker; it is
// delivered with one zero data byte in front (a decoder reads missing data
// bytes as zero, so the image is the same), which makes every white stripe
// a delivery of exactly 3 bytes: the caller counts a page whose deliveries
// are all of 3 bytes as empty. Any other output of 3 bytes (a stripe with a
// dot or two may code to a single data byte) goes out as 2 bytes and 1, so
// that no page with ink looks empty; the bytes and their order stay the same.
void Deliver(Encoder* e) {
  Gather(e);
  if (e->total == 2 && e->head->data[0] == 0xFF && e->head->data[1] == 0x02) {
    e->head->data[0] = 0x00;
    e->head->data[1] = 0xFF;
    e->head->data[2] = 0x02;
    e->head->count = 3;
    e->total = 3;
  } else if (e->total == 3 && e->output) {
    BYTE last = e->head->data[2];
    e->head->count = 2;
    e->output(e->head, 2, e->context);
    e->head->data[0] = last;
    e->head->count = 1;
    e->total = 1;
  }
  if (e->total && e->output) e->output(e->head, e->total, e->context);
  if (e->tail) {
    e->tail->next = e->spare;
    e->spare = e->head;
  }
  e->head = e->tail = nullptr;
  e->total = 0;
}

void FreeChunks(JBIG_CHUNK* c) {
  while (c) {
    JBIG_CHUNK* next = c->next;
    free(c);
    c = next;
  }
}

// One line into the encoder; a completed stripe is delivered at once, so
// that each delivery is one stripe's data.
void EncodeLine(Encoder* e, const unsigned char* line) {
  e->t85->EncodeLine(line);
  ++e->lines;
  if (e->lines % e->stripeLines == 0) Deliver(e);
}

}  // namespace

DRIVER_EXPORT HANDLE WINAPI JBIGlibInitEncode(const BYTE* header, BYTE planeCode, PFN_JbigOutput output,
                                              void* context, DWORD flags) {
  (void)planeCode;
  (void)flags;
  if (!header || !output) return nullptr;
  // DL 0, D 0 (no resolution layers), one plane, MY 0.
  if (header[0] != 0 || header[1] != 0 || header[2] != 1 || header[17] != 0) return nullptr;
  ULONG width = ReadBig32(header + 4);
  ULONG height = ReadBig32(header + 8);
  ULONG l0 = ReadBig32(header + 12);
  int mx = header[16];
  unsigned options = header[19] & (zdjbig::kOptionTwoLine | zdjbig::kOptionTypical);
  // Sizes far beyond any page are refused: the end pads up to them.
  if (width == 0 || width > kMaxSize || height > kMaxSize || l0 == 0 || l0 > kMaxSize || mx > 127) return nullptr;
  Encoder* e = new (std::nothrow) Encoder;
  if (!e) return nullptr;
  try {
    e->lineBytes = (width + 7) / 8;
    e->white.assign(e->lineBytes, 0);
    e->t85 = new zdjbig::T85Encoder(width, l0, options, unsigned(mx));
  } catch (...) {
    delete e;
    return nullptr;
  }
  e->output = output;
  e->context = context;
  e->width = width;
  e->headerHeight = height;
  e->stripeLines = l0;
  return e;
}

DRIVER_EXPORT BOOL WINAPI JBIGlibDoEncode(HANDLE encoder, const BYTE* lines, DWORD bytesPerLine, DWORD lineCount,
                                          DWORD flags) {
  (void)flags;
  Encoder* e = static_cast<Encoder*>(encoder);
  if (!e || (!lines && lineCount) || bytesPerLine < e->lineBytes) return FALSE;
  // Stripe by stripe: only a delivery can fail, at the end of a stripe.
  for (DWORD i = 0; i < lineCount && !e->failed;) {
    const unsigned long toStripeEnd = e->stripeLines - e->lines % e->stripeLines;
    const DWORD n = lineCount - i < toStripeEnd ? lineCount - i : DWORD(toStripeEnd);
    const BYTE* line = lines + size_t(i) * bytesPerLine;
    for (DWORD k = 0; k < n; ++k, line += bytesPerLine) e->t85->EncodeLine(line);
    e->lines += n;
    i += n;
    if (e->lines % e->stripeLines == 0) Deliver(e);
  }
  Deliver(e);
  return e->failed ? FALSE : TRUE;
}

DRIVER_EXPORT BOOL WINAPI JBIGlibEndEncode(HANDLE encoder, DWORD flags) {
  (void)flags;
  Encoder* e = static_cast<Encoder*>(encoder);
  if (!e) return FALSE;
  unsigned long want = e->lines > e->headerHeight ? e->lines : e->headerHeight;
  want = (want + e->stripeLines - 1) / e->stripeLines * e->stripeLines;
  while (e->lines < want && !e->failed) EncodeLine(e, e->white.data());
  Deliver(e);
  bool ok = !e->failed;
  FreeChunks(e->head);
  FreeChunks(e->spare);
  delete e->t85;
  delete e;
  return ok ? TRUE : FALSE;
}

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
