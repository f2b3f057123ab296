// Printer change notifications, on the identity of the spooler's state file.
#include "platform/spooler/notify.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/base/errors.h"
#include "platform/system/machine.h"
#include "platform/system/sync_internal.h"

namespace platform {

namespace {

// Detects spooler changes by comparing the state file's current identity with a remembered one, so
// nothing has to announce a change. Opening a notification takes the first snapshot, and each wait
// check compares against it and latches a difference. Fetching the change reports the stored
// filter, then takes a new snapshot that rearms the handle.
struct StateId {
  bool exists = false;
  unsigned long long ino = 0, size = 0;
  long long mtimeNs = 0;
  bool operator==(const StateId&) const = default;
};

// A failed stat leaves the default identity, so the file's creation or removal also compares as a
// change.
StateId Identify(const std::string& path) {
  StateId id;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.ino = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
    // Whole nanoseconds in one integer: 5 s and 7 ns give 5000000007.
    id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return id;
}

class ChangeNotification : public Waitable {
 public:
  std::string path;
  DWORD filter = 0;
  std::mutex mutex;
  StateId seen;
  bool signalled = false;

  // Stays signalled until FindNextPrinterChangeNotification resets it.
  int Acquire() override {
    std::lock_guard<std::mutex> lock(mutex);
    // Once latched, the file is not examined again, so a later return to the old identity cannot
    // clear the signal.
    if (!signalled && !(Identify(path) == seen)) signalled = true;
    return signalled ? 1 : 0;
  }
  bool CrossProcess() const override { return true; }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    seen = Identify(path);
    signalled = false;
  }
};

}  // namespace

}  // namespace platform

using namespace platform;

PLATFORM_API HANDLE WINAPI FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD,
                                                              LPVOID pPrinterNotifyOptions) {
  if (!hPrinter || hPrinter == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  if (fdwFilter == 0 || pPrinterNotifyOptions) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string area = MachineArea("spooler");
  if (area.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto* n = new ChangeNotification;
  n->path = area + "/state";
  n->filter = fdwFilter;
  // Without this baseline, an already existing state file would signal the new handle at once.
  n->seen = Identify(n->path);
  return RegisterHandle(n);
}

PLATFORM_API BOOL WINAPI FindNextPrinterChangeNotification(HANDLE hChange, LPDWORD pdwChange, LPVOID,
                                                           LPVOID* ppPrinterNotifyInfo) {
  auto n = LookupHandleOf<ChangeNotification>(hChange);
  if (!n) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (ppPrinterNotifyInfo) *ppPrinterNotifyInfo = nullptr;
  // Must precede Reset, which overwrites the snapshot compared here. It also finds changes when
  // the caller never waited.
  bool changed = n->Acquire() == 1;
  if (pdwChange) *pdwChange = changed ? n->filter : 0;
  n->Reset();
  return TRUE;
}

PLATFORM_API BOOL WINAPI FindClosePrinterChangeNotification(HANDLE hChange) {
  // The typed lookup keeps handles of other kinds from being closed here.
  if (!LookupHandleOf<ChangeNotification>(hChange)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(hChange);
}
