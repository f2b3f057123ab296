// The process's handle table, shared by every kind of handle that
// CloseHandle closes.
#include <mutex>
#include <unordered_map>

#include "platform/base/handles.h"

#include "platform/base/errors.h"

namespace platform {

HandleObject::~HandleObject() = default;

BOOL HandleObject::Close() { return TRUE; }

namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::shared_ptr<HandleObject>> objects;
  // Values go up by four from here and are never reused, so a stale handle
  // cannot reach a newer object.
  uint64_t next = 0x1000;
};

// Never destroyed: handles may still be closed while the process exits.
HandleTable& Table() {
  static auto* table = new HandleTable();
  return *table;
}

}  // namespace

HANDLE RegisterHandle(HandleObject* object) {
  if (!object) return nullptr;
  std::shared_ptr<HandleObject> owned(object);
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  uint64_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(owned));
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
  if (it == table.objects.end()) return nullptr;
  return it->second;
}

size_t LiveHandleCount() {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.objects.size();
}

}  // namespace platform

PLATFORM_API BOOL WINAPI CloseHandle(HANDLE hObject) {
  using namespace platform;
  std::shared_ptr<HandleObject> object;
  {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hObject)));
    if (it != table.objects.end()) {
      object = std::move(it->second);
      table.objects.erase(it);
    }
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Close();
}
