// The process's handle table: CloseHandle serves every kind of handle of
// the layer. An area that hands out handles derives its object from
// platform::HandleObject and registers it with platform::RegisterHandle.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/base/types.h"

PLATFORM_API BOOL WINAPI CloseHandle(HANDLE hObject);

namespace platform {

// An object behind a handle of the layer. CloseHandle takes the handle out
// of the table and calls Close(); the object itself is deleted when the last
// call still using it (through LookupHandle) has finished.
class ZD_EXPORT HandleObject {
 public:
  virtual ~HandleObject();
  // Releases what the handle stands for. FALSE (with the thread's last
  // error set) is what CloseHandle then returns; the handle is gone either way.
  virtual BOOL Close();
};

// Enters an object into the table (the table owns it from now on) and
// returns its new handle: never NULL or INVALID_HANDLE_VALUE, and never
// handed out again after it is closed. NULL for a NULL object.
ZD_EXPORT HANDLE RegisterHandle(HandleObject* object);
// The object behind a live handle; empty for an unknown or closed one.
ZD_EXPORT std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleOf(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Number of live handles of the process (all kinds), for leak checks.
ZD_EXPORT size_t LiveHandleCount();

}  // namespace platform
