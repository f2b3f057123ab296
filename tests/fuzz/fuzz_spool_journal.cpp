// Fuzz target of the journal a printer DC spools for the print processor:
// arbitrary bytes are read as a journal; one that reads must read back the
// same when its records are written again, and no read may pass the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gdi/dc_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Journal journal;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!platform::ParseJournal(bytes, journal)) return 0;
  std::string again = platform::JournalStart(journal.document);
  size_t devmode = 0;
  again += platform::JournalDevModeRecord(journal.devmodes[0].bytes, journal.devmodes[0].width,
                                          journal.devmodes[0].height);
  for (const platform::JournalItem& e : journal.prologue)
    again += platform::JournalEscapeRecord(e.code, e.input.data(), e.input.size(), e.outputSize);
  for (const platform::JournalPage& page : journal.pages) {
    for (const platform::JournalItem& e : page.before)
      again += platform::JournalEscapeRecord(e.code, e.input.data(), e.input.size(), e.outputSize);
    if (page.devmode != devmode) {
      devmode = page.devmode;
      const platform::JournalDevMode& dm = journal.devmodes[devmode];
      again += platform::JournalDevModeRecord(dm.bytes, dm.width, dm.height);
    }
    again += platform::JournalPageRecord(page.items);
  }
  for (const platform::JournalItem& e : journal.epilogue)
    again += platform::JournalEscapeRecord(e.code, e.input.data(), e.input.size(), e.outputSize);
  again += platform::JournalEnd();
  platform::Journal reread;
  if (!platform::ParseJournal(again, reread) || reread.pages.size() != journal.pages.size() ||
      reread.document != journal.document)
    std::abort();
  for (size_t i = 0; i < journal.pages.size(); ++i)
    if (reread.pages[i].items.size() != journal.pages[i].items.size()) std::abort();
  return 0;
}
