#include "settings/cache_file.h"

#include "platform/base/errors.h"
#include "platform/base/memory.h"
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
  while (total < size) {
    DWORD got = 0;
    if (!ReadFile(file, data + total, size - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  DWORD first = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
                static_cast<DWORD>(data[3]) << 24;
  if (total != size || first != size) {
    GlobalFree(data);
    CloseHandle(file);
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_HANDLE_VALUE;
  }
  *block = data;
  return file;
}

void ReleaseCacheBuffer(HANDLE file, LPVOID block) {
  if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (block) GlobalFree(block);
}
