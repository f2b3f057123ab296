// zdui --conflict (see conflict_check.h): each item is the control a user
// changes it with, on its page of the document sheet or in the dialog a
// button of the page opens. The control's own handler in the plug-in puts
// the change through the conflict check, its dialog comes up on a conflict,
// and the DEVMODE the sheet returns at OK holds what the user ends with.
#include "tools/zdui/conflict_check.h"

#include "resources/dialog_ids.h"

namespace {

// The document sheet's pages, in their order on the sheet.
constexpr int kSetupPage = 1;
constexpr int kJobOptionsPage = 2;
constexpr int kColorPage = 3;

enum class Kind { kList, kCheckBox };

struct Item {
  const char* name;
  int page;
  int opener;  // the page's button that opens the item's dialog, 0 for none
  int control;
  Kind kind;
};
constexpr Item kItems[] = {
    {"paper", kSetupPage, 0, IDC_SETUP_PAPER_SIZE_LIST, Kind::kList},
    {"source", kSetupPage, 0, IDC_SETUP_SOURCE_LIST, Kind::kList},
    {"media", kSetupPage, 0, IDC_SETUP_MEDIA_LIST, Kind::kList},
    {"duplex", kSetupPage, 0, IDC_TWO_SIDED_LIST, Kind::kList},
    {"layout", kSetupPage, 0, IDC_LAYOUT_MODE_LIST, Kind::kList},
    {"output", kJobOptionsPage, 0, IDC_JOB_OUTPUT_BIN_LIST, Kind::kList},
    {"finishing", kJobOptionsPage, 0, IDC_JOB_FINISHING_LIST, Kind::kList},
    {"supercolor", kJobOptionsPage, 0, IDC_JOB_SUPER_COLOR, Kind::kCheckBox},
    {"density", kColorPage, 0, IDC_COLOR_DENSITY_OPTION, Kind::kCheckBox},
    {"feed", kSetupPage, IDC_SETUP_PAPER_FEED_BUTTON, IDC_FEED_LONG_EDGE, Kind::kCheckBox},
    {"first-other", kSetupPage, IDC_SETUP_PAPER_FEED_BUTTON, IDC_FEED_FIRST_PAGE, Kind::kCheckBox},
    {"first-source", kSetupPage, IDC_SETUP_PAPER_FEED_BUTTON, IDC_FEED_FIRST_SOURCE, Kind::kList},
    {"first-media", kSetupPage, IDC_SETUP_PAPER_FEED_BUTTON, IDC_FEED_FIRST_MEDIA, Kind::kList},
};

}  // namespace

bool ConflictProposalSteps(const std::string& text, std::vector<std::string>& steps, std::string& error) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 >= text.size()) {
    error = "--conflict needs ITEM=VALUE";
    return false;
  }
  const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  for (const Item& item : kItems) {
    if (name != item.name) continue;
    if (item.kind == Kind::kCheckBox && value != "on" && value != "off") {
      error = "--conflict: " + name + " is a check box: its value is on or off, not " + value;
      return false;
    }
    steps.push_back("page " + std::to_string(item.page));
    if (item.opener) steps.push_back("click " + std::to_string(item.opener));
    steps.push_back((item.kind == Kind::kList ? "choose " : "tick ") + std::to_string(item.control) + " " + value);
    return true;
  }
  error = "--conflict: no item " + name + " (zdui --help lists the items)";
  return false;
}
