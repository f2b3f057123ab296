// Parsing of the printer's PJL answers. All comparisons are exact and
// case-sensitive; a line ends with LF (its length counts the LF) and a form
// feed met before a line's LF ends the block.
#include "langmon/pjl_answers.h"

#include <cstring>

#include "langmon/monitor_config.h"
#include "langmon/port_io.h"
#include "langmon/shared_block.h"
#include "langmon/status_codes.h"
#include "platform/base/errors.h"
#include "platform/base/memory.h"

namespace {

// Searches printer answers for PJL status blocks, turns each valid one into a StatusReport, and
// passes the codes on to the shared block, the port record and the spooler. ParsePjlStatus finds
// the headers and leaves each body to ParseBlock; ApplyStatusReports reduces the resulting list to
// one current state, and ApplyPrinterAnswer compares that with the codes kept in the port. Reports
// are LocalAlloc'ed, and whoever takes the list releases it with FreeStatusReports. The DINQUIRE
// and memory parsers work separately: they look for the echoed command and read the value behind
// it.
constexpr char kFormFeed = '\x0C';
const char* const kBlockHeaders[] = {"@PJL INFO VEKSTATUS\r\n", "@PJL USTATUS VEKDEVICE\r\n", "@PJL INFO STATUS\r\n",
                                     "@PJL USTATUS DEVICE\r\n", "@PJL USTATUS TIMED\r\n"};
constexpr char kPageHeader[] = "@PJL USTATUS PAGE\r\n";
constexpr char kDinquireEcho[] = "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n";
// Length of the echo with its CR LF but without the NUL; it must change together with the text,
// because the search compares exactly this many bytes.
constexpr DWORD kDinquireEchoSize = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the line at [pos, end) up to and including its LF; 0 when a
// form feed or the end comes first.
DWORD LineLength(const char* pos, const char* end) {
  for (const char* p = pos; p < end; ++p) {
    if (*p == '\n') return static_cast<DWORD>(p - pos + 1);
    if (*p == kFormFeed) return 0;
  }
  return 0;
}

// The length test comes first so that memcmp stays within the line. The block headers include CR
// LF, so for them this matches the whole line.
bool Begins(const char* line, DWORD length, const char* text) {
  size_t n = strlen(text);
  return length >= n && memcmp(line, text, n) == 0;
}

// An optional decimal index with blanks around it, then '='. Gives the
// position after the '='; false without one.
bool ParseIndex(const char*& p, const char* end, DWORD& index) {
  index = 0;
  while (p < end && IsBlank(*p)) ++p;
  bool digits = false;
  while (p < end && IsDigit(*p)) {
    // Tested before the multiplication, so the index can reach 1000009 at most and never
    // overflows.
    if (index > 100000) return false;
    index = index * 10 + static_cast<DWORD>(*p - '0');
    digits = true;
    ++p;
  }
  (void)digits;
  while (p < end && IsBlank(*p)) ++p;
  if (p >= end || *p != '=') return false;
  ++p;
  // A missing or zero index means 1: "CODE=" and "CODE1=" are the same entry.
  if (index == 0) index = 1;
  return true;
}

// Exactly five digits, blanks, tabs or '=' allowed only before the first
// and after the fifth, the value ended by CR within the line.
bool ParseFiveDigits(const char* p, const char* end, DWORD& code) {
  while (p < end && (IsBlank(*p) || *p == '=')) ++p;
  code = 0;
  for (int i = 0; i < 5; ++i) {
    if (p >= end || !IsDigit(*p)) return false;
    code = code * 10 + static_cast<DWORD>(*p - '0');
    ++p;
  }
  while (p < end && (IsBlank(*p) || *p == '=')) ++p;
  // The CR test also refuses a sixth digit: "=10023" before a CR gives 10023, while "=100234"
  // fails.
  return p < end && *p == '\r';
}

// Takes the text between double quotes and cuts it to PJL_DISPLAY_SIZE - 1 bytes. An empty text,
// or a CR before the closing quote, is refused; whatever stands between that quote and the CR is
// ignored.
bool ParseDisplay(const char* p, const char* end, char* out) {
  while (p < end && IsBlank(*p)) ++p;
  if (p >= end || *p != '"') return false;
  ++p;
  const char* start = p;
  while (p < end && *p != '"' && *p != '\r') ++p;
  if (p >= end || *p != '"' || p == start) return false;
  size_t n = static_cast<size_t>(p - start);
  if (n >= PJL_DISPLAY_SIZE) n = PJL_DISPLAY_SIZE - 1;
  memcpy(out, start, n);
  out[n] = '\0';
  // The text ends before the CR.
  ++p;
  while (p < end && *p != '\r') ++p;
  return p < end;
}

// Compares only the start of the value, in upper case; what follows TRUE or FALSE is not checked.
bool ParseOnline(const char* p, const char* end, DWORD& online) {
  while (p < end && *p != '=') ++p;
  if (p >= end) return false;
  ++p;
  while (p < end && IsBlank(*p)) ++p;
  if (end - p >= 4 && memcmp(p, "TRUE", 4) == 0) {
    online = 1;
    return true;
  }
  if (end - p >= 5 && memcmp(p, "FALSE", 5) == 0) {
    online = 0;
    return true;
  }
  return false;
}

// Reads a block's body from `pos`; gives the report (or none) and the
// position of the line without LF that ends the block.
const char* ParseBlock(const char* pos, const char* end, StatusReport** report) {
  *report = nullptr;
  StatusReport* r = nullptr;
  bool discarded = false, onlineSeen = false;
  DWORD furtherIndex = 0, lastIndex = 0, blockOnline = 0;
  StatusCodeEntry* last = nullptr;
  for (;;) {
    DWORD length = LineLength(pos, end);
    if (length == 0) break;
    const char* line = pos;
    const char* lineEnd = pos + length;
    pos = lineEnd;
    // A bad line spoils the whole block, but its remaining lines are still read so that the
    // returned position lies behind them.
    if (discarded) continue;
    if (Begins(line, length, "CODE")) {
      const char* p = line + 4;
      DWORD index = 0, code = 0;
      if (!ParseIndex(p, lineEnd, index) || !ParseFiveDigits(p, lineEnd, code)) {
        discarded = true;
        continue;
      }
      // Index 1 opens the report, so it must come before other codes and may appear only once.
      if (index == 1) {
        if (r) {
          discarded = true;
          continue;
        }
        // The zeroed memory gives an empty further list, empty display texts and a NULL next,
        // which ends the list until another report is appended.
        r = static_cast<StatusReport*>(LocalAlloc(LPTR, sizeof(StatusReport)));
        if (!r) {
          discarded = true;
          continue;
        }
        r->first.index = 1;
        r->first.code = code;
        last = &r->first;
      } else {
        if (!r) {
          discarded = true;
          continue;
        }
        if (r->furtherCount < PJL_MAX_FURTHER_CODES) {
          StatusCodeEntry& e = r->further[r->furtherCount++];
          e.index = index;
          e.code = code;
          last = &e;
        } else {
          // Codes beyond the array are checked but dropped. With no entry to fill, a DISPLAY line
          // for such a code is still validated and then ignored.
          last = nullptr;
        }
      }
      lastIndex = index;
    } else if (Begins(line, length, "DISPLAY")) {
      const char* p = line + 7;
      DWORD index = 0;
      char text[PJL_DISPLAY_SIZE];
      // A display text must carry the index of the code line read last, otherwise the block is
      // discarded.
      if (!ParseIndex(p, lineEnd, index) || !ParseDisplay(p, lineEnd, text) || !r || index != lastIndex) {
        discarded = true;
        continue;
      }
      if (last) memcpy(last->display, text, sizeof text);
    } else if (Begins(line, length, "ONLINE")) {
      DWORD online = 0;
      if (!ParseOnline(line + 6, lineEnd, online)) {
        discarded = true;
        continue;
      }
      onlineSeen = true;
      blockOnline = online;
    } else if (onlineSeen && IsDigit(line[0])) {
      DWORD code = 0;
      if (!r || !ParseFiveDigits(line, lineEnd, code)) {
        discarded = true;
        continue;
      }
      // Bare code lines after ONLINE are numbered from 1 on their own, whatever CODE indexes came
      // before. The first one thus never gets index 2, which ApplyStatusReports takes as the mark
      // of a secondary code.
      ++furtherIndex;
      if (r->furtherCount < PJL_MAX_FURTHER_CODES) {
        StatusCodeEntry& e = r->further[r->furtherCount++];
        e.index = furtherIndex;
        e.code = code;
        last = &e;
      } else {
        last = nullptr;
      }
      lastIndex = furtherIndex;
    }
  }
  if (discarded || !r) {
    if (r) LocalFree(r);
    return pos;
  }
  // Stays 0 when the block had no ONLINE line; with several, the last one counts.
  r->online = blockOnline;
  *report = r;
  return pos;
}

}  // namespace

BOOL ParsePjlStatus(const char* text, DWORD length, StatusReport** reports, DWORD* reportCount, DWORD* pageCount) {
  DWORD pages = 0, count = 0;
  StatusReport* head = nullptr;
  // Appending at the tail keeps the reports in the order of the answer, which ApplyStatusReports
  // relies on to let the latest win.
  StatusReport** tail = &head;
  const char* pos = text;
  const char* end = text ? text + length : text;
  while (text && pos < end) {
    if (*pos != '@') {
      ++pos;
      continue;
    }
    DWORD line = LineLength(pos, end);
    // An '@' with no LF before the next form feed or the end stops the search; reports found so
    // far are kept.
    if (line == 0) break;
    bool header = false;
    for (const char* h : kBlockHeaders)
      if (Begins(pos, line, h)) header = true;
    if (header) {
      StatusReport* report = nullptr;
      pos = ParseBlock(pos + line, end, &report);
      if (report) {
        *tail = report;
        tail = &report->next;
        ++count;
      }
    } else if (Begins(pos, line, kPageHeader)) {
      ++pages;
      pos += line;
    } else {
      // Moves on by one byte, not one line, so a header that starts later in the same line is
      // still found.
      ++pos;
    }
  }
  if (pageCount) *pageCount = pages;
  if (reportCount) *reportCount = count;
  if (reports)
    *reports = head;
  else
    FreeStatusReports(head);
  // Page messages alone give FALSE, although pageCount is filled in.
  return count > 0;
}

// Sets the last error itself only for missing arguments; a text without a status report also
// returns FALSE.
BOOL ParsePjlStatusChecked(const char* text, DWORD length, StatusReport** reports, DWORD* reportCount,
                           DWORD* pageCount) {
  if (!text || !length || !reports) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ParsePjlStatus(text, length, reports, reportCount, pageCount);
}

void FreeStatusReports(StatusReport* reports) {
  while (reports) {
    StatusReport* next = reports->next;
    LocalFree(reports);
    reports = next;
  }
}

BOOL ApplyStatusReports(PortContext* port, const char* text, DWORD* length, DWORD* primary, DWORD* secondary,
                        DWORD* online) {
  StatusReport* reports = nullptr;
  if (!length || !ParsePjlStatus(text, *length, &reports, nullptr, nullptr)) {
    // The length is set to 0 on failure as well as on success, so the caller sees the text as used
    // up. On failure the code and online outputs stay untouched.
    if (length) *length = 0;
    return FALSE;
  }
  DWORD p = 0, s = 0, o = 0;
  const StatusReport* kept = nullptr;  // the last report with further codes
  DWORD keptFrom = 0;
  for (StatusReport* r = reports; r; r = r->next) {
    p = r->first.code;
    // For codes 40010, 40020 and 40030 with indexes 1, 2 and 3, the primary is 40010, the
    // secondary 40020, and 40030 goes to the rest. Without index 2 in first place the secondary is
    // 0 and all further codes belong to the rest.
    bool withSecondary = r->furtherCount > 0 && r->further[0].index == 2;
    s = withSecondary ? r->further[0].code : 0;
    o = r->online;
    if (online) *online = r->online;
    DWORD from = withSecondary ? 1 : 0;
    if (r->furtherCount > from) {
      kept = r;
      keptFrom = from;
    }
  }
  // The code list may come from an earlier report than the current codes, so it is written with
  // that report's own primary and secondary.
  if (kept && port) {
    DWORD rest[PJL_MAX_FURTHER_CODES];
    DWORD n = 0;
    for (DWORD i = keptFrom; i < kept->furtherCount; ++i) rest[n++] = kept->further[i].code;
    DWORD keptSecondary = keptFrom ? kept->further[0].code : 0;
    WriteSharedCodeList(port, kept->first.code, keptSecondary, rest, n);
  }
  FreeStatusReports(reports);
  if (primary) *primary = p;
  if (secondary) *secondary = s;
  if (port) WriteSharedCurrentCodes(port, p, s, o);
  *length = 0;
  return TRUE;
}

BOOL ApplyPrinterAnswer(PortContext* port, const char* text, DWORD length) {
  if (!text || length == 0) return FALSE;
  DWORD primary = 0, secondary = 0, used = length;
  if (!ApplyStatusReports(port, text, &used, &primary, &secondary, &port->online)) return FALSE;
  // The online state is already stored in the port by the call above. Repeated answers with
  // unchanged codes do not reach the spooler.
  if (primary != port->primaryCode || secondary != port->secondaryCode) {
    port->primaryCode = primary;
    port->secondaryCode = secondary;
    if (port->documentMode == 2)
      SetSpoolerPrinterStatus(port, SelectReportedCode(primary, secondary, port->online), port->online);
  }
  return TRUE;
}

// The first echo found decides: if its value is malformed or too long for the buffer, no later
// echo is tried and nothing is stored. The copy in out gets no NUL, so the caller needs outLength;
// for "1,2,3" it is 5.
BOOL ParseDinquireAnswer(PortContext* port, const char* text, DWORD length, char* out, DWORD outSize,
                         DWORD* outLength) {
  if (!text) return FALSE;
  for (DWORD at = 0; at + kDinquireEchoSize <= length; ++at) {
    if (text[at] != '@' || memcmp(text + at, kDinquireEcho, kDinquireEchoSize) != 0) continue;
    DWORD start = at + kDinquireEchoSize, p = start;
    while (p < length && (IsDigit(text[p]) || text[p] == ' ' || text[p] == '.' || text[p] == ',')) ++p;
    // The CR must lie within the text, so a value that has only partly arrived is refused.
    if (p >= length || text[p] != '\r' || p == start) return FALSE;
    DWORD n = p - start;
    if (out) {
      if (n > outSize) return FALSE;
      memcpy(out, text + start, n);
    }
    if (outLength) *outLength = n;
    if (port) StoreDensityAnswer(port, port->portName, text + start, n);
    return TRUE;
  }
  return FALSE;
}

// Returns the number after the key, 0 when a CR follows the key at once, and -1 when there is no
// usable value. echoFound lets the caller tell a missing echo from an echo without a value.
LONGLONG ParseMemoryAnswer(const char* text, DWORD length, const char* echo, const char* key, BOOL* echoFound) {
  if (echoFound) *echoFound = FALSE;
  if (!text) return -1;
  const DWORD echoSize = static_cast<DWORD>(strlen(echo));
  const DWORD keySize = static_cast<DWORD>(strlen(key));
  DWORD at = 0;
  bool found = false;
  for (; at + echoSize <= length; ++at) {
    if (text[at] == '@' && memcmp(text + at, echo, echoSize) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return -1;
  if (echoFound) *echoFound = TRUE;
  // Line by line after the echo until one begins with the key.
  DWORD line = at + echoSize;
  for (;;) {
    if (line >= length) return -1;
    if (length - line >= keySize && memcmp(text + line, key, keySize) == 0) break;
    while (line < length && text[line] != '\n') ++line;
    if (line >= length) return -1;
    ++line;
  }
  DWORD p = line + keySize;
  if (p < length && text[p] == '\r') return 0;
  // Wider than the limit checked below, so one more digit cannot wrap before the test: 4294967295
  // is accepted and 4294967296 gives -1.
  unsigned long long value = 0;
  bool digits = false;
  while (p < length && IsDigit(text[p])) {
    value = value * 10 + static_cast<unsigned>(text[p] - '0');
    // More than fits the 32 bits the spooler is given is refused, not wrapped.
    if (value > 0xFFFFFFFFull) return -1;
    digits = true;
    ++p;
  }
  if (!digits || p >= length || text[p] != '\r') return -1;
  return static_cast<LONGLONG>(value);
}
