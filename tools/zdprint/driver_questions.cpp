// The driver's questions during a job (see driver_questions.h).
#include "tools/zdprint/driver_questions.h"

#include <cstdlib>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

namespace zdprint {

namespace {

// Read in both directions: AnswerButton turns a word into a button, ButtonName a button into its
// word. A new button needs only a row here.
const struct {
  const char* word;
  int button;
} kButtons[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                {"ignore", IDIGNORE}, {"yes", IDYES},     {"no", IDNO},       {"try-again", IDTRYAGAIN},
                {"continue", IDCONTINUE}};

std::string ButtonName(int button) {
  for (const auto& b : kButtons)
    if (b.button == button) return b.word;
  return "button " + std::to_string(button);
}

// The buttons a message box style offers.
std::string ButtonsOf(unsigned style) {
  // Only the low four bits choose the buttons; icon and default-button flags lie above them. Style
  // 0x34, for example, gives 4, which is Yes/No.
  switch (style & 0xF) {
    case MB_OKCANCEL: return "OK/Cancel";
    case MB_ABORTRETRYIGNORE: return "Abort/Retry/Ignore";
    case MB_YESNOCANCEL: return "Yes/No/Cancel";
    case MB_YESNO: return "Yes/No";
    case MB_RETRYCANCEL: return "Retry/Cancel";
    default: return "OK";
  }
}

// One record "caption|text|0xSTYLE -> ANSWER" (the text may hold line
// breaks): false when it is not of that form.
bool ParseRecord(const std::string& record, DriverQuestion* q) {
  // The arrow and style are searched from the right because the text may contain the same marks,
  // while the caption ends at the first bar. "Title|Again?|0x35 -> 4" gives caption Title, text
  // Again?, style 0x35 and answer 4, the retry button.
  const size_t arrow = record.rfind(" -> ");
  if (arrow == std::string::npos) return false;
  const size_t styleAt = record.rfind("|0x", arrow);
  const size_t captionEnd = record.find('|');
  if (styleAt == std::string::npos || captionEnd == std::string::npos || captionEnd > styleAt) return false;
  q->caption = record.substr(0, captionEnd);
  // With a single bar there is no text field, and the length computed for substr would wrap below
  // zero.
  q->text = captionEnd == styleAt ? "" : record.substr(captionEnd + 1, styleAt - captionEnd - 1);
  q->style = static_cast<unsigned>(strtoul(record.c_str() + styleAt + 3, nullptr, 16));
  q->answer = atoi(record.c_str() + arrow + 4);
  return true;
}

}  // namespace

int AnswerButton(const std::string& word) {
  for (const auto& b : kButtons)
    if (word == b.word) return b.button;
  // No button in the table has the value 0, so it can stand for an unknown word.
  return 0;
}

void QueueAnswers(const std::vector<int>& buttons) {
  for (int b : buttons) PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, b, nullptr);
}

std::vector<DriverQuestion> AskedQuestions() {
  std::vector<DriverQuestion> questions;
  // The size counts the terminating zero, which the resize below drops again; a size of 0 gives an
  // empty record.
  const DWORD need = PlatformGetRecordedCalls(nullptr, 0);
  std::u16string wide(need, u'\0');
  PlatformGetRecordedCalls(wide.data(), need);
  wide.resize(need ? need - 1 : 0);
  const std::string calls = platform::ToUtf8(wide);
  // A question's record starts a line with its call's name and ends with
  // "|0xSTYLE -> ANSWER" at the end of a line (its text may hold line
  // breaks of its own).
  for (size_t at = 0; at < calls.size();) {
    const bool box = calls.compare(at, 12, "MessageBoxW ") == 0;
    const bool session = calls.compare(at, 16, "WTSSendMessageW ") == 0;
    size_t end = calls.find('\n', at);
    if (box || session) {
      // Takes in further lines until one holds a style followed by an arrow. A text line with only
      // an arrow does not end the record, and without any closing line it runs to the end of the
      // log.
      for (size_t from = at;; from = end + 1) {
        end = calls.find('\n', from);
        const std::string line = calls.substr(from, end == std::string::npos ? std::string::npos : end - from);
        const size_t arrow = line.rfind(" -> ");
        const size_t style = line.rfind("|0x");
        if ((arrow != std::string::npos && style != std::string::npos && style < arrow) || end == std::string::npos)
          break;
      }
      std::string record = calls.substr(at, end == std::string::npos ? std::string::npos : end - at);
      record.erase(0, box ? 12 : 16);
      if (session) {
        const size_t space = record.find(' ');  // the session's number
        record.erase(0, space == std::string::npos ? record.size() : space + 1);
      }
      DriverQuestion q;
      if (ParseRecord(record, &q)) questions.push_back(q);
    }
    // Continues after the whole record, so a line inside a question's text is not mistaken for a
    // new call.
    at = end == std::string::npos ? calls.size() : end + 1;
  }
  return questions;
}

std::string DescribeQuestions(const std::vector<DriverQuestion>& questions, size_t answersGiven) {
  std::string out;
  for (size_t i = 0; i < questions.size(); ++i) {
    const DriverQuestion& q = questions[i];
    std::string text = q.text;
    // Line breaks become spaces, so each question stays on one line of the report.
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    out += "zdprint: the driver asked \"" + text + "\" (" + q.caption + ", " + ButtonsOf(q.style) + ") and got " +
           ButtonName(q.answer);
    // Answers are matched by position: with two given, the questions at index 0 and 1 are credited
    // to --answer and the third is not.
    out += i < answersGiven ? " (from --answer)\n"
                            : " (no --answer was left for it: --answer WORD answers the driver's questions in order)\n";
  }
  return out;
}

}  // namespace zdprint
