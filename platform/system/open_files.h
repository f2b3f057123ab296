// The machine's open-file table: every handle with data access (read,
// write or delete) that any process of the machine holds, with its share
// mode. Kept in <root>/locks/openfiles, one line per handle, and changed only
// under platform::MachineLock("openfiles.lock"). Lines of processes that have
// ended are dropped when the table is next loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/machine.h"

namespace platform {

// Data access classes of a handle; the same bits as the FILE_SHARE_* that
// allow them to others.
inline constexpr uint32_t kAccessRead = 1;
inline constexpr uint32_t kAccessWrite = 2;
inline constexpr uint32_t kAccessDelete = 4;

// Entry flags.
inline constexpr uint32_t kEntryDeleteOnClose = 1;  // opened with FILE_FLAG_DELETE_ON_CLOSE
inline constexpr uint32_t kEntryDeletePending = 2;  // a delete-on-close handle of the file was closed

struct OpenFileEntry {
  uint32_t pid = 0;
  uint64_t startTime = 0;  // of the process, so that a reused pid is not taken for it
  uint64_t handle = 0;
  uint32_t access = 0;  // kAccess* bits
  uint32_t share = 0;   // FILE_SHARE_* bits
  uint32_t flags = 0;   // kEntry* bits
  uint64_t device = 0;  // identity of the file while it is open
  uint64_t inode = 0;
  std::string path;  // Linux path when opened (kept up to date by renames)
};

// Reads the table's text. Damaged lines are skipped; false when there was any.
ZD_EXPORT bool ParseOpenFileTable(std::string_view text, std::vector<OpenFileEntry>& out);
ZD_EXPORT std::string FormatOpenFileTable(const std::vector<OpenFileEntry>& entries);

// True when a handle with (access, share) and another with (otherAccess,
// otherShare) on the same file cannot both be open.
ZD_EXPORT bool SharesConflict(uint32_t access, uint32_t share, uint32_t otherAccess, uint32_t otherShare);

// Start time of a live process (clock ticks since boot); 0 when it has ended
// (a zombie counts as ended: its handles are closed).
ZD_EXPORT uint64_t ProcessStartTime(uint32_t pid);

// The table loaded under its lock for one operation; written back when
// changed as the object goes away.
class OpenFileTable {
 public:
  OpenFileTable();
  ~OpenFileTable();
  OpenFileTable(const OpenFileTable&) = delete;
  OpenFileTable& operator=(const OpenFileTable&) = delete;

  // False without a machine (nothing can be opened then).
  bool ok() const { return lock_.held(); }

  // Would a new handle with (access, share) on the file be refused?
  bool Conflicts(uint64_t device, uint64_t inode, uint32_t access, uint32_t share) const;
  bool AnyOpen(uint64_t device, uint64_t inode) const;
  bool DeletePending(uint64_t device, uint64_t inode) const;
  // Is a file below the Linux folder open?
  bool AnyOpenBelow(const std::string& folder) const;

  void Add(const OpenFileEntry& entry);
  // Removes this process's entry of the handle; false when there was none.
  bool Remove(uint64_t handle, OpenFileEntry& removed);
  void MarkDeletePending(uint64_t device, uint64_t inode);
  void Renamed(uint64_t device, uint64_t inode, const std::string& newPath);
  // After a delete-on-close (or delete-pending) handle went away: deletes
  // the file when no handle of it is left, else marks the rest pending.
  void FinishDelete(const OpenFileEntry& entry);

  static uint32_t SelfPid();
  static uint64_t SelfStartTime();

 private:
  MachineLock lock_;
  std::string path_;
  std::vector<OpenFileEntry> entries_;
  bool changed_ = false;
};

}  // namespace platform
