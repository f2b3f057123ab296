// Parses arbitrary bytes as an INI file, once as they are (8-bit unless a
// byte-order mark says otherwise) and once as UTF-16, and runs the reads and
// a few writes on the result. Buffers are allocated at their exact size so
// that any write past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/ini_file.h"

namespace {

using platform::IniFile;

// A failed check names its line, so that a crash report says which rule broke.
void CheckAt(bool ok, int line) {
  if (ok) return;
  fprintf(stderr, "fuzz_ini_file.cpp:%d: check failed\n", line);
  abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// The platform's counting rules, at a few sizes around the needed one.
void CopyText(const std::u16string& text) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, text.size(), text.size() + 1}) {
    std::vector<WCHAR> buf(size ? size : 1, 0xBEEF);
    DWORD n = platform::CopyProfileText(text, buf.data(), static_cast<DWORD>(size));
    if (size == 0) {
      Check(n == 0 && buf[0] == 0xBEEF);
      continue;
    }
    Check(n < size && buf[n] == 0);
    Check(std::u16string(buf.data(), n) == text.substr(0, n));
  }
}

void CopyList(const std::vector<std::u16string>& items) {
  size_t need = 1;
  for (const auto& item : items) need += item.size() + 1;
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, need - 1, need}) {
    if (size == 0) continue;
    std::vector<WCHAR> buf(size, 0xBEEF);
    DWORD n = platform::CopyProfileList(items, buf.data(), static_cast<DWORD>(size));
    Check(n < size && buf[n] == 0);
    if (size == need) Check(n == need - 1);
    if (size < need && size >= 2) Check(n == size - 2 && buf[size - 1] == 0);
  }
}

void RunReads(const IniFile& file) {
  std::vector<std::u16string> sections = file.SectionNames();
  CopyList(sections);
  size_t count = 0;
  for (const auto& section : sections) {
    if (++count > 8) break;
    Check(file.HasSection(section));
    std::vector<std::u16string> keys = file.KeyNames(section);
    CopyList(keys);
    CopyList(file.SectionLines(section));
    size_t k = 0;
    for (const auto& key : keys) {
      if (++k > 8) break;
      std::u16string value;
      Check(file.FindValue(section, key, value));
      CopyText(value);
      platform::ParseProfileInt(value);
    }
  }
}

void RunOne(const IniFile& parsed) {
  RunReads(parsed);
  // Once written, a file read and written again stays byte for byte the same.
  std::string bytes = parsed.ToBytes();
  IniFile again = IniFile::FromBytes(bytes);
  Check(again.encoding() == parsed.encoding());
  Check(again.ToBytes() == bytes);

  // A value set reads back; deleted keys and sections are gone.
  IniFile changed = parsed;
  std::vector<std::u16string> sections = changed.SectionNames();
  std::u16string section = sections.empty() ? std::u16string(u"Fuzz") : sections.front();
  changed.SetValue(section, u"FuzzKey", u" 12 ");
  std::u16string value;
  Check(changed.FindValue(section, u"fuzzkey", value) && value == u"12");
  Check(platform::ParseProfileInt(value) == 12);
  std::vector<std::u16string> keys = changed.KeyNames(section);
  if (!keys.empty()) {
    changed.DeleteKey(section, keys.front());
    Check(!changed.FindValue(section, keys.front(), value));
  }
  changed.ReplaceSection(section, {u"a=1", u"b"});
  Check(changed.FindValue(section, u"A", value) && value == u"1");
  RunReads(IniFile::FromBytes(changed.ToBytes()));
  changed.DeleteSection(section);
  Check(!changed.HasSection(section));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  RunOne(IniFile::FromBytes(bytes));
  RunOne(IniFile::FromBytes("\xFF\xFE" + bytes));
  return 0;
}
