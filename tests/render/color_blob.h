// Serialised colour transforms as the user-interface plug-in sends them by
// escape, made by the colour-transform library stand-in of the sample
// machine's driver folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/machine.h"
#include "platform/system/module.h"

namespace zdtest {

// A colour-matching transform of 600 x 600 dpi with the given brightness;
// empty when the library cannot make it.
inline std::vector<BYTE> MakeColorTransformBlob(LONG brightness) {
  using Create = HANDLE(WINAPI*)(const void*, const void*, DWORD, DWORD, const char*);
  using CopyOut = DWORD(WINAPI*)(HANDLE, void*, DWORD*);
  using Delete = BOOL(WINAPI*)(HANDLE);
  std::u16string path = std::u16string(platform::kDriverDir) + u"\\ZDHGCMSC.DLL";
  HMODULE library = LoadLibraryW(path.c_str());
  EXPECT_NE(library, nullptr);
  if (!library) return {};
  auto create = reinterpret_cast<Create>(GetProcAddress(library, "CreateColorTransformCCMCache"));
  auto copyOut = reinterpret_cast<CopyOut>(GetProcAddress(library, "CopyColorTransformHToM"));
  auto destroy = reinterpret_cast<Delete>(GetProcAddress(library, "DeleteColorTransform"));
  std::vector<BYTE> blob;
  if (create && copyOut && destroy) {
    DWORD params[68] = {};  // the 272-byte parameter record
    params[0] = 1;
    params[2] = params[3] = 600;
    params[4] = 1;
    params[5] = 1;
    params[63] = 3;
    LONG adjust[4] = {brightness, 0, 0, 0};
    HANDLE transform = create(params, adjust, 3, 1, "C:\\ZDHGCMS1.BIN");
    if (transform) {
      DWORD size = 0;
      DWORD need = copyOut(transform, nullptr, &size);
      blob.resize(need);
      if (!need || copyOut(transform, blob.data(), &size) != need) blob.clear();
      destroy(transform);
    }
  }
  FreeLibrary(library);
  EXPECT_FALSE(blob.empty());
  return blob;
}

}  // namespace zdtest
