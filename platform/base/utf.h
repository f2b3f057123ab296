// UTF-16 <-> UTF-8 helpers for the layer's own use (file names, tools,
// tests). The platform's code-page conversions are in text.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace platform {

// Unpaired surrogates become U+FFFD.
__attribute__((visibility("default"))) std::string ToUtf8(std::u16string_view text);
// The same, at the end of `out`.
__attribute__((visibility("default"))) void AppendUtf8(std::string& out, std::u16string_view text);
__attribute__((visibility("default"))) std::u16string FromUtf8(std::string_view text);
__attribute__((visibility("default"))) void AppendFromUtf8(std::u16string& out, std::string_view text);
// Length of a zero-terminated UTF-16 text (0 for NULL).
__attribute__((visibility("default"))) size_t Utf16Length(const WCHAR* text);
inline std::string ToUtf8(const WCHAR* text) {
  return text ? ToUtf8(std::u16string_view(text, Utf16Length(text))) : std::string();
}

}  // namespace platform
