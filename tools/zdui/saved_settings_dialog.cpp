// zdui --saved-settings (see saved_settings_dialog.h): the list is read as
// the user sees it, from the page's combo box.
#include "tools/zdui/saved_settings_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "resources/dialog_ids.h"

namespace {

// Takes the entries and the selection out of a visible combo box into these globals, so that they
// can be printed when the page itself may be gone. Each successful reading replaces the previous
// one whole, while a page without a visible list leaves the last reading standing.
bool g_noted = false;
std::vector<std::string> g_entries;
int g_chosen = -1;

}  // namespace

void NoteSavedSettingsList(HWND page) {
  if (!page) return;
  HWND list = GetDlgItem(page, IDC_SAVED_SETTINGS_LIST);
  if (!list || !IsWindowVisible(list)) return;
  std::vector<std::string> entries;
  const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    // CB_GETLBTEXT is told no buffer size, so the length is asked first: 255 characters and the
    // terminator just fit.
    if (SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 256) continue;
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(platform::ToUtf8(text));
  }
  g_entries = entries;
  g_chosen = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  g_noted = true;
}

void PrintSavedSettingsList() {
  if (!g_noted) {
    printf("saved settings: none shown\n");
    return;
  }
  // With nothing selected CB_GETCURSEL gives CB_ERR (-1), and the chosen name prints as empty
  // quotes.
  printf("saved settings: %zu entries, chosen \"%s\"\n", g_entries.size(),
         g_chosen >= 0 && static_cast<size_t>(g_chosen) < g_entries.size() ? g_entries[g_chosen].c_str() : "");
  for (const std::string& e : g_entries) printf("  %s\n", e.c_str());
}
