// The machine's list of top-level windows, shared by its processes: every
// process publishes its own top-level windows (class and title) in
// <root>/desktop/, so that FindWindow sees the windows of other processes
// too, as a program that keeps one instance by its window expects.
// Internal to the window area.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace platform::desktop {

// Publishes (or updates) a top-level window of this process.
void Publish(HWND window, std::u16string_view className, std::u16string_view title);
// Takes a window of this process off the list.
void Withdraw(HWND window);
// Whether another live process has a top-level window of this class (NULL:
// any; compared without regard to case) and title (NULL: any). Entries of
// processes that are gone (killed, or ended without destroying their
// windows) are removed on the way.
bool FoundElsewhere(const WCHAR* className, const WCHAR* title);
// The handle FindWindow gives for another process's window: it names the
// window as found; messages cannot be sent to it from here.
inline HWND const kOtherProcessWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0000));

}  // namespace platform::desktop
