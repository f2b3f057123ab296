// The journal a printer DC spools in place of the printer's bytes when the
// job is to go through the printer's print processor: the document's pages
// as the drawing calls made them (DeviceOps in the device pixels of the
// page), the driver escapes of the job in their order, and the DEVMODE of
// every ResetDC. The print processor plays it back at despool through the
// GDI playback functions (print_processor.h), in the order and at the
// places it chooses, onto a DC of the same printer: only then does the
// rendering plug-in draw the pages and write the printer's bytes.
//
// This is the layer's own form of the platform's EMF spool file: the job's
// datatype names the EMF spool format ("NT EMF 1.008") as the platform's
// does, but the records are the layer's own, and a page is its DeviceOps,
// not an enhanced metafile. The records, in the order they were made:
//   "ZDJ1"                     magic, once
//   DOCN  document name        (UTF-16)
//   DEVM  width, height, bytes the DEVMODE of the device and its page size
//                              (at StartDoc and at every ResetDC after it)
//   ESCP  code, input, output  a driver escape outside a page (with the size
//                              of the answer it asked for)
//   PAGE  count, items         a page: its ops, drawing escapes and driver
//                              escapes in their order
//   END                        the document's end
// each as a 32-bit tag, a 32-bit length and the payload, little-endian.
// Every count and length is checked while reading; a damaged journal is
// refused as a whole.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/dc_device_ops.h"
#include "platform/spooler/print_processor.h"

namespace platform {

// One step of a page, as the application made it.
struct JournalItem {
  enum Kind : uint32_t { Op = 1, DrawEscape = 2, Escape = 3 } kind = Op;
  DeviceOp op;               // Op
  ULONG code = 0;            // DrawEscape, Escape: the escape's code
  RECTL rect{};              // DrawEscape: the page area it draws on
  std::vector<BYTE> input;   // DrawEscape, Escape: the escape's input
  ULONG outputSize = 0;      // Escape: the size of the answer it asked for
};

// A DEVMODE of the job with the page the device gave for it.
struct JournalDevMode {
  std::vector<BYTE> bytes;     // empty for a DC made without a DEVMODE
  LONG width = 0, height = 0;  // the page in device pixels (HORZRES, VERTRES)
};

struct JournalPage {
  size_t devmode = 0;                // the DEVMODE in effect: an index into Journal::devmodes
  std::vector<JournalItem> before;   // driver escapes between the page before and this one
  std::vector<JournalItem> items;
};

struct Journal {
  std::u16string document;
  std::vector<JournalDevMode> devmodes;  // at least one in a sound journal
  std::vector<JournalItem> prologue;     // driver escapes before the first page
  std::vector<JournalPage> pages;
  std::vector<JournalItem> epilogue;     // driver escapes after the last page
  bool ended = false;                    // the END record was read
};

// The records of a journal, each one whole, to be appended in this order.
ZD_EXPORT std::string JournalStart(const std::u16string& document);
ZD_EXPORT std::string JournalDevModeRecord(const std::vector<BYTE>& devmode, LONG width, LONG height);
ZD_EXPORT std::string JournalEscapeRecord(ULONG code, const void* input, size_t size, ULONG outputSize = 0);
ZD_EXPORT std::string JournalPageRecord(const std::vector<JournalItem>& items);
ZD_EXPORT std::string JournalEnd();

// Reads a whole journal. False, with what is wrong in `problem`, for bytes
// that are not a sound journal (a journal without its END record is one
// whose job was never finished).
ZD_EXPORT bool ParseJournal(const std::string& bytes, Journal& journal, std::string* problem = nullptr);

}  // namespace platform
