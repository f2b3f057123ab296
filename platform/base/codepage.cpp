// Conversions between UTF-16 and the code pages.
//
// Each code page is turned into tables once per process, at its first use:
// the byte-to-UTF-16 table of every single byte and every double-byte pair,
// and the UTF-16-to-bytes table of the whole Basic Multilingual Plane. glibc
// iconv fills them (its descriptors live only while a table is built, so no
// descriptor is ever shared between threads); the few places where iconv and
// the platform differ are patched afterwards. After that a conversion is
// table look-ups only, safe from any number of threads. UTF-8 is converted
// by hand so that invalid input is replaced exactly as the platform does.
#include <iconv.h>

#include <array>
#include <atomic>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

constexpr char16_t kNoChar = 0;        // in `pairs`: no mapping (U+0000 is never a pair)
constexpr uint16_t kNoCode = 0xFFFF;   // in `reverse`: no mapping (never a valid code)
constexpr char16_t kReplacement = 0xFFFD;

struct PageInfo {
  UINT codePage;
  const char* iconvName;
  bool dbcs;
  WCHAR unicodeDefault;  // what invalid bytes become
  // Lead-byte ranges (pairs, at most three) and trail-byte ranges.
  BYTE lead[6];
  BYTE trail[6];
};

constexpr PageInfo kPages[] = {
    {1252, "CP1252", false, u'?', {}, {}},
    {437, "CP437", false, u'?', {}, {}},
    {850, "CP850", false, u'?', {}, {}},
    {932, "CP932", true, 0x30FB, {0x81, 0x9F, 0xE0, 0xFC}, {0x40, 0x7E, 0x80, 0xFC}},
    {936, "CP936", true, u'?', {0x81, 0xFE}, {0x40, 0x7E, 0x80, 0xFE}},
    {949, "CP949", true, u'?', {0x81, 0xFE}, {0x41, 0x5A, 0x61, 0x7A, 0x81, 0xFE}},
    {950, "CP950", true, u'?', {0x81, 0xFE}, {0x40, 0x7E, 0xA1, 0xFE}},
};
constexpr size_t kPageCount = std::size(kPages);

bool InByteRanges(const BYTE (&ranges)[6], BYTE b) {
  for (int i = 0; i < 6; i += 2)
    if (ranges[i] && b >= ranges[i] && b <= ranges[i + 1]) return true;
  return false;
}

struct Page {
  const PageInfo* info = nullptr;
  std::array<bool, 256> isLead{};
  std::array<bool, 256> isTrail{};
  std::array<int32_t, 256> single{};   // -1: not a character by itself
  std::vector<char16_t> pairs;         // lead * 256 + trail
  std::vector<uint16_t> reverse;       // UTF-16 unit -> byte or lead * 256 + trail
  std::vector<bool> exact;             // the reverse mapping converts back to the same unit

  // The UTF-16 unit of a code from `reverse`; kNoChar when none.
  char16_t Decode(uint16_t code) const {
    if (code <= 0xFF) return single[code] < 0 ? kNoChar : static_cast<char16_t>(single[code]);
    return isLead[code >> 8] && isTrail[code & 0xFF] ? pairs[code] : kNoChar;
  }
};

// One conversion through an iconv descriptor: UTF-16 units or bytes out,
// -1 when iconv refuses the input.
int IconvOne(iconv_t cd, const void* in, size_t inLen, void* out, size_t outCap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = static_cast<char*>(const_cast<void*>(in));
  char* op = static_cast<char*>(out);
  size_t il = inLen, ol = outCap;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
  return static_cast<int>(outCap - ol);
}

void BuildPage(Page& page, const PageInfo& info) {
  page.info = &info;
  for (int b = 0; b < 256; ++b) {
    page.isLead[b] = info.dbcs && InByteRanges(info.lead, static_cast<BYTE>(b));
    page.isTrail[b] = info.dbcs && InByteRanges(info.trail, static_cast<BYTE>(b));
    page.single[b] = -1;
  }
  page.reverse.assign(0x10000, kNoCode);
  page.exact.assign(0x10000, false);
  if (info.dbcs) page.pairs.assign(0x10000, kNoChar);

  iconv_t toUnicode = iconv_open("UTF-16LE", info.iconvName);
  // A single-byte page is one-to-one in iconv: its reverse table is the
  // forward one turned round, without asking iconv for every unit.
  iconv_t fromUnicode = info.dbcs ? iconv_open(info.iconvName, "UTF-16LE") : reinterpret_cast<iconv_t>(-1);
  if (toUnicode != reinterpret_cast<iconv_t>(-1)) {
    for (int b = 0; b < 256; ++b) {
      if (page.isLead[b]) continue;
      unsigned char in = static_cast<unsigned char>(b);
      char16_t out[4];
      if (IconvOne(toUnicode, &in, 1, out, sizeof out) == 2) page.single[b] = out[0];
    }
    for (int lead = 0; lead < 256 && info.dbcs; ++lead) {
      if (!page.isLead[lead]) continue;
      for (int trail = 0; trail < 256; ++trail) {
        if (!page.isTrail[trail]) continue;
        unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        char16_t out[4];
        if (IconvOne(toUnicode, in, 2, out, sizeof out) == 2 && out[0] != 0) page.pairs[lead * 256 + trail] = out[0];
      }
    }
    iconv_close(toUnicode);
  }

  if (!info.dbcs) {
    for (int b = 0; b < 256; ++b) {
      if (page.single[b] < 0) continue;
      const char16_t u = static_cast<char16_t>(page.single[b]);
      if (page.reverse[u] != kNoCode) continue;
      page.reverse[u] = static_cast<uint16_t>(b);
      page.exact[u] = true;
    }
  }

  // Where the platform has characters iconv refuses.
  if (info.codePage == 1252) {
    // The five unassigned bytes stand for the C1 controls of the same value.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) page.single[b] = b;
  } else if (info.codePage == 932) {
    // Single bytes outside the JIS set: a control and private-use characters.
    const std::pair<int, char16_t> extra[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
    for (const auto& [b, u] : extra)
      if (page.single[b] < 0) page.single[b] = u;
  }

  // The reverse table: iconv's choice for every unit (it decides between
  // codes that decode to the same character, and it knows the best fits),
  // kept only when the code is a valid one here.
  if (fromUnicode != reinterpret_cast<iconv_t>(-1)) {
    for (uint32_t u = 0; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      char16_t in = static_cast<char16_t>(u);
      unsigned char out[8];
      int n = IconvOne(fromUnicode, &in, 2, out, sizeof out);
      uint16_t code;
      if (n == 1)
        code = out[0];
      else if (n == 2 && info.dbcs)
        code = static_cast<uint16_t>(out[0] << 8 | out[1]);
      else
        continue;
      char16_t back = page.Decode(code);
      if (back == kNoChar && !(code == 0 && u == 0)) continue;
      page.reverse[u] = code;
      page.exact[u] = (back == u) || (code == 0 && u == 0);
    }
    iconv_close(fromUnicode);
  }
  // Forward mappings iconv has no reverse for (the patched ones above).
  auto addReverse = [&page](char16_t u, uint16_t code) {
    if (page.reverse[u] == kNoCode) {
      page.reverse[u] = code;
      page.exact[u] = true;
    }
  };
  for (int b = 0; b < 256; ++b)
    if (page.single[b] >= 0) addReverse(static_cast<char16_t>(page.single[b]), static_cast<uint16_t>(b));
  for (uint32_t code = 0; code < page.pairs.size(); ++code)
    if (page.pairs[code] != kNoChar) addReverse(page.pairs[code], static_cast<uint16_t>(code));
}

struct PageSlot {
  std::once_flag once;
  std::unique_ptr<Page> page;
};
PageSlot g_slots[kPageCount];

// ---------------------------------------------------------------------------
// The process's ANSI and OEM code pages.

std::atomic<UINT> g_acp{0};
std::atomic<UINT> g_oemcp{0};
std::once_flag g_codePagesOnce;

bool IsConcretePage(UINT cp) {
  if (cp == CP_UTF8) return true;
  for (const PageInfo& info : kPages)
    if (info.codePage == cp) return true;
  return false;
}

UINT PageFromEnv(const char* name, UINT fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  unsigned long cp = std::strtoul(v, &end, 10);
  if (*end || cp > 0xFFFF || !IsConcretePage(static_cast<UINT>(cp))) return fallback;
  return static_cast<UINT>(cp);
}

void InitCodePages() {
  std::call_once(g_codePagesOnce, [] {
    UINT expected = 0;
    g_acp.compare_exchange_strong(expected, PageFromEnv("ZD_ACP", 1252));
    expected = 0;
    g_oemcp.compare_exchange_strong(expected, PageFromEnv("ZD_OEMCP", 437));
  });
}

UINT CurrentAcp() {
  InitCodePages();
  return g_acp.load();
}

UINT CurrentOemcp() {
  InitCodePages();
  return g_oemcp.load();
}

// The concrete code page a caller names; 0 when not supported.
UINT ResolvePage(UINT cp) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP) return CurrentAcp();
  if (cp == CP_OEMCP) return CurrentOemcp();
  return IsConcretePage(cp) ? cp : 0;
}

// The tables of a concrete code page other than UTF-8.
const Page* GetPage(UINT cp) {
  for (size_t i = 0; i < kPageCount; ++i) {
    if (kPages[i].codePage != cp) continue;
    PageSlot& slot = g_slots[i];
    std::call_once(slot.once, [&slot, i] {
      auto page = std::make_unique<Page>();
      BuildPage(*page, kPages[i]);
      slot.page = std::move(page);
    });
    return slot.page.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Output: into a caller's buffer (counting only when it has no room given),
// or into a string.

enum class Status { Ok, Overflow, Invalid };

template <typename T>
struct BufferOut {
  T* buf;
  size_t cap;
  bool countOnly;
  size_t n = 0;
  bool Put(const T* units, size_t k) {
    if (!countOnly) {
      if (k > cap - n) return false;
      std::memcpy(buf + n, units, k * sizeof(T));
    }
    n += k;
    return true;
  }
};

template <typename T>
struct StringOut {
  std::basic_string<T>& s;
  bool Put(const T* units, size_t k) {
    s.append(units, k);
    return true;
  }
};

// Bytes to UTF-16. `page` is NULL for UTF-8.
template <typename Out>
Status DecodeBytes(const Page* page, bool strict, const unsigned char* s, size_t n, Out& out) {
  size_t i = 0;
  while (i < n) {
    char16_t units[2];
    size_t count = 1;
    bool invalid = false;
    unsigned char b0 = s[i];
    if (!page) {
      if (b0 < 0x80) {
        units[0] = b0;
        ++i;
      } else {
        // The sequence's length and the range of its second byte; a broken
        // sequence is replaced by one U+FFFD for its longest valid start.
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
          len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
          len = 3;
          if (b0 == 0xE0) lo = 0xA0;
          if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
          len = 4;
          if (b0 == 0xF0) lo = 0x90;
          if (b0 == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
          invalid = true;
          ++i;
        } else {
          char32_t c = b0 & (0x7F >> len);
          size_t k = 1;
          for (; k < len && i + k < n; ++k) {
            unsigned char b = s[i + k];
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
            c = (c << 6) | (b & 0x3F);
          }
          i += k;
          if (k < len) {
            invalid = true;
          } else if (c >= 0x10000) {
            c -= 0x10000;
            units[0] = static_cast<char16_t>(0xD800 + (c >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            count = 2;
          } else {
            units[0] = static_cast<char16_t>(c);
          }
        }
      }
      if (invalid) units[0] = kReplacement;
    } else {
      if (page->isLead[b0]) {
        if (i + 1 < n && page->isTrail[s[i + 1]]) {
          units[0] = page->pairs[b0 * 256 + s[i + 1]];
          invalid = units[0] == kNoChar;
          i += 2;
        } else {
          invalid = true;
          ++i;
        }
      } else {
        invalid = page->single[b0] < 0;
        units[0] = static_cast<char16_t>(page->single[b0]);
        ++i;
      }
      if (invalid) units[0] = page->info->unicodeDefault;
    }
    if (invalid && strict) return Status::Invalid;
    if (!out.Put(units, count)) return Status::Overflow;
  }
  return Status::Ok;
}

// UTF-16 to bytes. `page` is NULL for UTF-8; `defaultChar` holds one or two
// bytes for the characters the page lacks.
template <typename Out>
Status EncodeUnits(const Page* page, bool strict, bool noBestFit, const char16_t* s, size_t n,
                   const unsigned char* defaultChar, size_t defaultLen, bool& usedDefault, Out& out) {
  size_t i = 0;
  while (i < n) {
    char16_t u = s[i];
    bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    bool lone = !pair && u >= 0xD800 && u <= 0xDFFF;
    unsigned char bytes[4];
    size_t k = 0;
    const unsigned char* write = bytes;
    if (!page) {
      if (lone && strict) return Status::Invalid;
      char32_t c = lone ? kReplacement : u;
      if (pair) c = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      if (c < 0x80) {
        bytes[k++] = static_cast<unsigned char>(c);
      } else if (c < 0x800) {
        bytes[k++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[k++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        bytes[k++] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[k++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[k++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else {
        bytes[k++] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[k++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[k++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[k++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      }
    } else {
      uint16_t code = (pair || lone) ? kNoCode : page->reverse[u];
      if (code != kNoCode && noBestFit && !page->exact[u]) code = kNoCode;
      if (code == kNoCode) {
        write = defaultChar;
        k = defaultLen;
        usedDefault = true;
      } else if (code > 0xFF) {
        bytes[k++] = static_cast<unsigned char>(code >> 8);
        bytes[k++] = static_cast<unsigned char>(code & 0xFF);
      } else {
        bytes[k++] = static_cast<unsigned char>(code);
      }
    }
    if (!out.Put(reinterpret_cast<const char*>(write), k)) return Status::Overflow;
    i += pair ? 2 : 1;
  }
  return Status::Ok;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

PLATFORM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                            LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  UINT cp = ResolvePage(CodePage);
  if (!cp) return Fail(ERROR_INVALID_PARAMETER);
  if (cp == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
  } else {
    const DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((dwFlags & ~known) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE)))
      return Fail(ERROR_INVALID_FLAGS);
  }
  const Page* page = cp == CP_UTF8 ? nullptr : GetPage(cp);
  size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  BufferOut<char16_t> out{lpWideCharStr, static_cast<size_t>(cchWideChar), cchWideChar == 0};
  Status st = DecodeBytes(page, (dwFlags & MB_ERR_INVALID_CHARS) != 0,
                          reinterpret_cast<const unsigned char*>(lpMultiByteStr), n, out);
  if (st == Status::Invalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (st == Status::Overflow) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (out.n > 0x7FFFFFFF) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(out.n);
}

PLATFORM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                            LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                            LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (cbMultiByte > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  UINT cp = ResolvePage(CodePage);
  if (!cp) return Fail(ERROR_INVALID_PARAMETER);
  const Page* page = nullptr;
  unsigned char defaultChar[2] = {'?', 0};
  size_t defaultLen = 1;
  if (cp == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    if (lpDefaultChar || lpUsedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
  } else {
    const DWORD known = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if (dwFlags & ~known) return Fail(ERROR_INVALID_FLAGS);
    page = GetPage(cp);
    if (lpDefaultChar) {
      defaultChar[0] = static_cast<unsigned char>(lpDefaultChar[0]);
      if (page->isLead[defaultChar[0]] && lpDefaultChar[1]) {
        defaultChar[1] = static_cast<unsigned char>(lpDefaultChar[1]);
        defaultLen = 2;
      }
    }
  }
  size_t n = cchWideChar == -1 ? platform::Utf16Length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  BufferOut<char> out{lpMultiByteStr, static_cast<size_t>(cbMultiByte), cbMultiByte == 0};
  bool used = false;
  Status st = EncodeUnits(page, (dwFlags & WC_ERR_INVALID_CHARS) != 0, (dwFlags & WC_NO_BEST_FIT_CHARS) != 0,
                          lpWideCharStr, n, defaultChar, defaultLen, used, out);
  if (st == Status::Invalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (st == Status::Overflow) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (out.n > 0x7FFFFFFF) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  return static_cast<int>(out.n);
}

PLATFORM_API UINT WINAPI GetACP(void) { return CurrentAcp(); }
PLATFORM_API UINT WINAPI GetOEMCP(void) { return CurrentOemcp(); }

PLATFORM_API BOOL PlatformSetCodePages(UINT acp, UINT oemcp) {
  InitCodePages();
  if ((acp && !IsConcretePage(acp)) || (oemcp && !IsConcretePage(oemcp))) return FALSE;
  if (acp) g_acp.store(acp);
  if (oemcp) g_oemcp.store(oemcp);
  return TRUE;
}

PLATFORM_API BOOL WINAPI IsValidCodePage(UINT CodePage) { return IsConcretePage(CodePage) ? TRUE : FALSE; }

PLATFORM_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  UINT cp = ResolvePage(CodePage);
  if (!cp || !lpCPInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(lpCPInfo, 0, sizeof *lpCPInfo);
  lpCPInfo->DefaultChar[0] = '?';
  if (cp == CP_UTF8) {
    lpCPInfo->MaxCharSize = 4;
    return TRUE;
  }
  for (const PageInfo& info : kPages) {
    if (info.codePage != cp) continue;
    lpCPInfo->MaxCharSize = info.dbcs ? 2 : 1;
    for (int i = 0; i < 6 && info.lead[i]; ++i) lpCPInfo->LeadByte[i] = info.lead[i];
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  UINT cp = ResolvePage(CodePage);
  if (!cp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const PageInfo& info : kPages)
    if (info.codePage == cp) return info.dbcs && InByteRanges(info.lead, TestChar) ? TRUE : FALSE;
  return FALSE;
}

PLATFORM_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

namespace platform {

std::u16string MultiByteToUtf16(UINT codePage, std::string_view text) {
  std::u16string result;
  UINT cp = ResolvePage(codePage);
  if (!cp) return result;
  StringOut<char16_t> out{result};
  DecodeBytes(cp == CP_UTF8 ? nullptr : GetPage(cp), false, reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), out);
  return result;
}

std::string Utf16ToMultiByte(UINT codePage, std::u16string_view text) {
  std::string result;
  UINT cp = ResolvePage(codePage);
  if (!cp) return result;
  StringOut<char> out{result};
  const unsigned char defaultChar[1] = {'?'};
  bool used = false;
  EncodeUnits(cp == CP_UTF8 ? nullptr : GetPage(cp), false, false, text.data(), text.size(), defaultChar, 1, used,
              out);
  return result;
}

}  // namespace platform
