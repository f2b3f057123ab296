/*
 * Reads files whose first four bytes hold the size the caller expects, and keeps the bytes of
 * recent reads in memory so that an unchanged file need not be opened again. ReadKeptSizedFile
 * stamps the file with its length and times, asks the shared KeptFiles for bytes under the same
 * path, size and stamp, and otherwise goes through ReadSizedFile and stores what it got. Either
 * way the caller owns a fresh GlobalAlloc block.
 */
#include "settings/cache_file.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/system/files.h"

HANDLE ReadSizedFile(LPCWSTR path, DWORD size, LPVOID* block) {
  if (block) *block = nullptr;
  if (!path || !block || size < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  BYTE* data = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
  if (!data) {
    CloseHandle(file);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  DWORD total = 0;
  // ReadFile may deliver less than asked, so the loop goes on until the block is full; a file that
  // ends early leaves total short and is refused below.
  while (total < size) {
    DWORD got = 0;
    if (!ReadFile(file, data + total, size - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  // Little-endian: the bytes 10 02 00 00 give 0x210, so only a request for 528 bytes passes.
  DWORD first = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
                static_cast<DWORD>(data[3]) << 24;
  if (total != size || first != size) {
    GlobalFree(data);
    CloseHandle(file);
    // Set after the cleanup calls, which could otherwise overwrite the error code.
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_HANDLE_VALUE;
  }
  *block = data;
  // The handle is still open and shares reading only, which keeps writers out until
  // ReleaseCacheBuffer closes it.
  return file;
}

void ReleaseCacheBuffer(HANDLE file, LPVOID block) {
  if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (block) GlobalFree(block);
}

namespace {

uint64_t Ticks(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The files last read through ReadKeptSizedFile, by path and size asked.
class KeptFiles {
 public:
  struct Stamp {
    uint64_t bytes = 0, written = 0, created = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& a) {
    return Stamp{static_cast<uint64_t>(a.nFileSizeHigh) << 32 | a.nFileSizeLow, Ticks(a.ftLastWriteTime),
                 Ticks(a.ftCreationTime)};
  }
  // A write after `readStart` must give the file a later time than `s`
  // shows: the kernel stamps files from a clock that advances in ticks of
  // 10 ms at most.
  static bool Settled(const Stamp& s, uint64_t readStart) {
    constexpr uint64_t kMargin = 50 * 10000;  // 50 ms in 100 ns units
    constexpr uint64_t kMillisecond = 10000;
    // A time on a whole millisecond may come from a coarser clock, such as FAT's two-second write
    // times, where a 50 ms margin proves nothing.
    if (s.written % kMillisecond == 0 || s.created % kMillisecond == 0) return false;
    return s.written + kMargin < readStart && s.created + kMargin < readStart;
  }
  // Copies the kept bytes into block when path was read with this stamp.
  bool Take(const std::u16string& path, DWORD size, const Stamp& stamp, BYTE* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_)
      if (e.trusted && e.size == size && e.stamp == stamp && e.path == path) {
        // Copied under the lock, since Keep may reassign these bytes from another thread.
        std::memcpy(block, e.bytes.data(), size);
        return true;
      }
    return false;
  }
  void Keep(const std::u16string& path, DWORD size, const Stamp& stamp, bool trusted, const BYTE* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* slot = nullptr;
    for (Entry& e : entries_)
      if (e.size == size && e.path == path) slot = &e;
    if (!slot) {
      if (entries_.size() < kEntries) {
        entries_.emplace_back();
        slot = &entries_.back();
      } else {
        // With all eight slots taken, new files replace them in turn: the ninth goes to slot 0,
        // the tenth to slot 1.
        slot = &entries_[next_++ % kEntries];
      }
    }
    slot->path = path;
    slot->size = size;
    slot->stamp = stamp;
    // An unsettled read is stored too: it displaces the older bytes, but Take skips it.
    slot->trusted = trusted;
    slot->bytes.assign(block, block + size);
  }

 private:
  static constexpr size_t kEntries = 8;
  struct Entry {
    std::u16string path;
    DWORD size = 0;
    Stamp stamp;
    bool trusted = false;
    std::vector<BYTE> bytes;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

KeptFiles& Kept() {
  static KeptFiles kept;
  return kept;
}

}  // namespace

LPVOID ReadKeptSizedFile(LPCWSTR path, DWORD size) {
  if (!path || size < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FILETIME now{};
  // Taken before the stamp and the read, so that a write during either counts as later than `now`.
  GetSystemTimeAsFileTime(&now);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  const bool known = GetFileAttributesExW(path, GetFileExInfoStandard, &attributes) &&
                     !(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  const KeptFiles::Stamp stamp = KeptFiles::StampOf(attributes);
  const std::u16string name(path);
  if (known) {
    // A failed allocation here only skips the lookup; the plain read below still runs.
    if (BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, size))) {
      if (Kept().Take(name, size, stamp, block)) return block;
      GlobalFree(block);
    }
  }
  LPVOID block = nullptr;
  HANDLE file = ReadSizedFile(path, size, &block);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  CloseHandle(file);
  // The stamp was taken before the read: a write in between shows as
  // another stamp at the next read.
  if (known) Kept().Keep(name, size, stamp, KeptFiles::Settled(stamp, Ticks(now)), static_cast<const BYTE*>(block));
  return block;
}
