// An in-memory dialog template for the zdui test dialogs: the header with
// its title and the 8-point shell font, then one item per call, each
// DWORD-aligned, the header's item count kept up to date.
#pragma once

#include <stddef.h>

#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/window.h"

class DialogTemplate {
 public:
  DialogTemplate(DWORD style, short cx, short cy, const char16_t* title) {
    Put32(style);
    Put32(0);
    countAt_ = bytes_.size();
    Put16(0);
    Put16(0);
    Put16(0);
    Put16(static_cast<WORD>(cx));
    Put16(static_cast<WORD>(cy));
    Put16(0);  // no menu
    Put16(0);  // the dialog class
    Text(title);
    Put16(8);
    Text(u"MS Shell Dlg");
  }
  void Item(const char16_t* cls, WORD id, DWORD style, short x, short y, short cx, short cy, const char16_t* text) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Put32(WS_CHILD | WS_VISIBLE | style);
    Put32(0);
    Put16(static_cast<WORD>(x));
    Put16(static_cast<WORD>(y));
    Put16(static_cast<WORD>(cx));
    Put16(static_cast<WORD>(cy));
    Put16(id);
    Text(cls);
    Text(text);
    Put16(0);
    ++count_;
    bytes_[countAt_] = static_cast<BYTE>(count_);
  }
  LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

 private:
  void Put16(WORD v) {
    bytes_.push_back(static_cast<BYTE>(v));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
  }
  void Put32(DWORD v) {
    Put16(static_cast<WORD>(v));
    Put16(static_cast<WORD>(v >> 16));
  }
  void Text(const char16_t* s) {
    for (; *s; ++s) Put16(*s);
    Put16(0);
  }
  std::vector<BYTE> bytes_;
  size_t countAt_ = 0;
  int count_ = 0;
};
