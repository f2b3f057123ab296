// The PJL job and page commands.
#include "render/pjl.h"

#include "platform/base/devmode.h"
#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "render/render_pdev.h"
#include "render/spool_records.h"

// Turns a job's DEVMODE and texts into PJL and appends it to the spool: a job header, settings
// before the pages, paper-side switches and a trailer. MapSourceAndMedia and FindPjlPaperRow
// supply values for a page record, WritePjlPageSettings writes them out, and each settings block
// ends by entering the QUELMC language. A UEL leads back to PJL before the next commands. Text
// from outside passes a sanitiser first, except the application's own command. The table is
// searched from the top, so paper codes 8 and 12 find A3 and B4, and their later A4 rows are
// reached by row index alone.
const PjlPaperRow PjlPaperTable[kPjlPaperRows] = {
    {9, "A4", "A4LONGEDGE"},
    {11, "A5", "A5"},
    {70, "A6", "A6"},
    {13, "B5", "B5LONGEDGE"},
    {263, "CUSTOM", "CUSTOM"},
    {1, "LETTER", "LETTERLONGEDGE"},
    {5, "LEGAL", "LEGAL"},
    {14, "LEGAL13", "LEGAL13"},
    {7, "EXECUTIVE", "EXECUTIVE"},
    {43, "JPOST", "JPOST"},
    {82, "JPOSTD", "JPOSTD"},
    {73, "ENVELOPE1", "ENVELOPE1"},
    {74, "ENVELOPE2", "ENVELOPE2"},
    {91, "ENVELOPE3", "ENVELOPE3"},
    {264, "ENVELOPECUSTOM", "ENVELOPECUSTOM"},
    {27, "DL", "DL"},
    {28, "C5", "C5"},
    {20, "COM10", "COM10"},
    {37, "MONARCH", "MONARCH"},
    {256, "CUSTOM", "CUSTOM"},
    {19, "COM9", "COM9"},
    {30, "C4", "C4"},
    {266, "A3NOBI", "A3NOBI"},
    {8, "A3", "A3"},
    {12, "B4", "B4"},
    {267, "A3WIDE", "A3WIDE"},
    {268, "LEGAL135", "LEGAL135"},
    {3, "TABLOID", "TABLOID"},
    {269, "TABLOIDEXTRA", "TABLOIDEXTRA"},
    {271, "ENVELOPE4", "ENVELOPE4"},
    {8, "A4", "A4"},
    {12, "A4", "A4"},
    {272, "CUSTOM", "CUSTOM"},
    {273, "CUSTOM", "CUSTOM"},
    {274, "CUSTOM", "CUSTOM"},
    {69, "JPOSTD", "JPOSTD"},
};

namespace {

constexpr const char* kLf = "\n";
constexpr const char* kCrLf = "\r\n";

// Indexes of the job-information texts.
constexpr int kTextAccountUser = 0;    // 11021
constexpr int kTextAccountId = 1;      // 11020
constexpr int kTextAccountJob = 2;     // 11024
constexpr int kTextAccountUser2 = 3;   // 11025
constexpr int kTextAuxFirst = 4;       // 11030 .. 11034

// The text must not be null; WritePjlLine tests its parts before they get here.
DWORD TextLength(const char* text) {
  DWORD n = 0;
  while (text[n]) ++n;
  return n;
}

void Put(RenderPdev* pdev, const char* text) {
  DWORD count = 0;
  AppendToSpool(pdev, text, TextLength(text), &count);
}

void PutUel(RenderPdev* pdev) {
  DWORD count = 0;
  AppendToSpool(pdev, kPjlUel, kPjlUelLength, &count);
}

// UEL, then the bare "@PJL" line that ends with CR LF.
void PutUelAndPjl(RenderPdev* pdev) {
  PutUel(pdev);
  WritePjlLine(pdev, "@PJL", kCrLf, nullptr);
}

void PutNumberLine(RenderPdev* pdev, const char* prefix, LONG value) {
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes hold any
  // LONG.
  char number[16];
  FormatString(number, sizeof number, "%d", value);
  WritePjlLine(pdev, prefix, kLf, number);
}

// Tests the pointer alone: a present text of length 0 counts as given and still produces its PJL
// field with an empty value.
bool HasText(const JobText& text) { return text.Text != nullptr; }

// The job text sanitised for a quoted value.
DWORD Quoted(const JobText& text, char* out, DWORD cap) {
  // As in the sanitisers, cap leaves out the terminator, so out needs cap + 1 bytes. A missing
  // text gives an empty string.
  if (!text.Text) {
    out[0] = 0;
    return 0;
  }
  return SanitizePjlQuoted(text.Text, text.Length, out, cap);
}

// The digits are produced from the lowest up and then written in reverse, after zeros have filled
// them to minDigits: 42 with minDigits 4 gives 0042. The loop body runs once even for 0, which
// therefore prints as 0.
void PutDigits(char* buffer, DWORD size, DWORD& at, unsigned long long value, int base, int minDigits) {
  char digits[24];
  int n = 0;
  do {
    int d = static_cast<int>(value % base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    value /= base;
  } while (value && n < 24);
  while (n < minDigits && n < 24) digits[n++] = '0';
  while (n > 0) {
    --n;
    // One byte is kept for the terminator, which the caller writes. When the buffer is full the
    // remaining digits are dropped and at stays where it is.
    if (at + 1 < size) buffer[at++] = digits[n];
  }
}

void PutChar(char* buffer, DWORD size, DWORD& at, char c) {
  if (at + 1 < size) buffer[at++] = c;
}

void PutSigned(char* buffer, DWORD size, DWORD& at, long long value, int minDigits) {
  // The negation is done in unsigned arithmetic, because the lowest long long has no positive
  // counterpart and negating it directly would overflow.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
  // The sign does not count towards minDigits: -7 with a width of 4 prints as -0007.
  if (value < 0) PutChar(buffer, size, at, '-');
  PutDigits(buffer, size, at, magnitude, 10, minDigits);
}

// Media-weight and media-type lines for one of the seven PJL tray numbers.
const char* const kWeightPrefixes[7] = {
    "@PJL SET VEKMEDIAINTRAY1=", "@PJL SET VEKMEDIAINTRAY2=", "@PJL SET VEKMEDIAINTRAY3=",
    "@PJL SET VEKMEDIAINTRAY4=", "@PJL SET VEKMEDIAINTRAY5=", "@PJL SET VEKMEDIAINTRAY6=",
    "@PJL SET VEKMEDIAINTRAY7=",
};
const char* const kTypePrefixes[7] = {
    "@PJL SET VEKMEDIATYPEINTRAY1=", "@PJL SET VEKMEDIATYPEINTRAY2=", "@PJL SET VEKMEDIATYPEINTRAY3=",
    "@PJL SET VEKMEDIATYPEINTRAY4=", "@PJL SET VEKMEDIATYPEINTRAY5=", "@PJL SET VEKMEDIATYPEINTRAY6=",
    "@PJL SET VEKMEDIATYPEINTRAY7=",
};

// The PJL tray number (1-7) of a source, 0 for none.
int PjlTrayOf(LONG source) {
  // The numbers follow the printer's order, in which the further tray is 4, between tray 2 (3) and
  // tray 3 (5). The prefix tables and the present array in WritePjlPageSettings use this same
  // order and must change with it.
  switch (source) {
    case SOURCE_MANUAL:
    case SOURCE_FRONT_TRAY: return 1;
    case SOURCE_TRAY_1: return 2;
    case SOURCE_TRAY_2: return 3;
    case SOURCE_FURTHER_TRAY: return 4;
    case SOURCE_TRAY_3: return 5;
    case SOURCE_TRAY_4: return 6;
    case SOURCE_TRAY_5: return 7;
    default: return 0;
  }
}

// Hundredths of an inch of a size in 0.1 mm, rounded to tenths.
DWORD TenthsOfInch(LONG tenthMillimetres) {
  if (tenthMillimetres < 0) tenthMillimetres = 0;
  // Adding 1270, half of 2540, rounds to the nearest hundredth. A width of 2100 (210 mm) gives
  // 2101270 / 2540 = 827 and then 832 / 10 = 83, which FormatTenths prints as 8.3.
  DWORD h = (static_cast<DWORD>(tenthMillimetres) * 1000 + 1270) / 2540;
  return (h + 5) / 10;
}

}  // namespace

// An unknown code returns row 0, the A4 row, so the result is a valid index but does not tell
// whether the code was found.
DWORD FindPjlPaperRow(WORD paper) {
  for (DWORD row = 0; row < kPjlPaperRows; ++row)
    if (PjlPaperTable[row].PaperCode == paper) return row;
  return 0;
}

// The result stands between double quotes on one PJL line, so a quote would end the value early
// and a line feed the command; such bytes are dropped and the rest moves up. Bytes from 0x80 stay,
// which keeps national characters. out needs cap + 1 bytes.
DWORD SanitizePjlQuoted(const BYTE* text, DWORD length, char* out, DWORD cap) {
  DWORD n = 0;
  if (text) {
    for (DWORD i = 0; i < length && n < cap; ++i) {
      BYTE c = text[i];
      // A zero byte ends the text even when length counts further.
      if (c == 0) break;
      if (c < 0x20 || c == 0x7F || c == '"') continue;
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = 0;
  return n;
}

// For a value without quotes, where a space would end it: spaces and bytes above 0x7E are dropped
// too, so the text "id 12" becomes id12. out needs cap + 1 bytes here as well.
DWORD SanitizePjlBare(const BYTE* text, DWORD length, char* out, DWORD cap) {
  DWORD n = 0;
  if (text) {
    for (DWORD i = 0; i < length && n < cap; ++i) {
      BYTE c = text[i];
      if (c == 0) break;
      if (c < 0x21 || c > 0x7E || c == '"') continue;
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = 0;
  return n;
}

// A small printf with rules of its own, described at the cases below. The result is cut to fit and
// terminated, and the count returned is what was stored, not the length the whole text would have
// needed.
DWORD FormatStringList(char* buffer, DWORD size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  DWORD at = 0;
  if (format) {
    for (const char* p = format; *p; ++p) {
      if (*p != '%') {
        PutChar(buffer, size, at, *p);
        continue;
      }
      ++p;
      // A lone percent sign at the end of the format is dropped.
      if (!*p) break;
      int width = 0;
      // A width is one digit directly before d and pads with zeros, not spaces: %4d turns 7 into
      // 0007.
      if (*p >= '1' && *p <= '9' && p[1] == 'd') {
        width = *p - '0';
        ++p;
      }
      switch (*p) {
        // %l is complete in itself and reads an int; a d after it would be copied as text.
        case 'd':
        case 'l': PutSigned(buffer, size, at, va_arg(args, int), width); break;
        case 'u': PutDigits(buffer, size, at, va_arg(args, unsigned int), 10, 1); break;
        case 'X':
        // Hexadecimal comes in capitals with at least two digits, so 10 prints as 0A.
        case 'x': PutDigits(buffer, size, at, va_arg(args, unsigned int), 16, 2); break;
        case 's': {
          const char* text = va_arg(args, const char*);
          if (text)
            for (; *text; ++text) PutChar(buffer, size, at, *text);
          break;
        }
        case 'c': PutChar(buffer, size, at, static_cast<char>(va_arg(args, int))); break;
        case 'b': {
          const char* text = va_arg(args, int) ? "true" : "false";
          for (; *text; ++text) PutChar(buffer, size, at, *text);
          break;
        }
        // The argument is an int in 1/256 units: 384 is 256 + 128 and prints as 1.5. Whole numbers
        // print without a decimal point.
        case 'f': {
          long long value = va_arg(args, int);
          unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
          if (value < 0) PutChar(buffer, size, at, '-');
          PutDigits(buffer, size, at, magnitude >> 8, 10, 1);
          DWORD fraction = static_cast<DWORD>(magnitude & 0xFF);
          if (fraction) {
            // Rounds the fraction to thousandths: 128 gives (50000 + 50) / 100 = 500. The largest
            // fraction, 255, gives 996, so no carry into the whole part can occur.
            DWORD thousandths = (fraction * 100000 / 256 + 50) / 100;
            char digits[3] = {static_cast<char>('0' + thousandths / 100), static_cast<char>('0' + thousandths / 10 % 10),
                              static_cast<char>('0' + thousandths % 10)};
            // Trailing zeros are cut, so 500 leaves the single digit 5, while the leading zeros of
            // 004 stay.
            int keep = 3;
            while (keep > 0 && digits[keep - 1] == '0') --keep;
            if (keep > 0) {
              PutChar(buffer, size, at, '.');
              for (int i = 0; i < keep; ++i) PutChar(buffer, size, at, digits[i]);
            }
          }
          break;
        }
        // An unknown letter is copied and takes no argument; this is also how a doubled percent
        // sign prints one.
        default: PutChar(buffer, size, at, *p); break;
      }
    }
  }
  buffer[at] = 0;
  return at;
}

DWORD FormatString(char* buffer, DWORD size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DWORD n = FormatStringList(buffer, size, format, args);
  va_end(args);
  return n;
}

// value counts tenths: 83 gives 8.3 and 0 gives 0.0. The last digit is written even when it is
// zero.
DWORD FormatTenths(char* buffer, DWORD size, DWORD value) {
  if (!buffer || size == 0) return 0;
  DWORD at = 0;
  PutDigits(buffer, size, at, value / 10, 10, 1);
  PutChar(buffer, size, at, '.');
  PutChar(buffer, size, at, static_cast<char>('0' + value % 10));
  buffer[at] = 0;
  return at;
}

// The middle comes last in the parameters but goes out between prefix and suffix. No line end is
// added, so a caller can build one line from several calls and must supply the line feed itself.
BOOL WritePjlLine(RenderPdev* pdev, const char* prefix, const char* suffix, const char* middle) {
  if (prefix) Put(pdev, prefix);
  if (middle) Put(pdev, middle);
  if (suffix) Put(pdev, suffix);
  return TRUE;
}

BOOL WritePjlJobHeader(RenderPdev* pdev) {
  if (!pdev) return TRUE;
  const PrivateDevMode& pd = pdev->DevMode.Private;
  // A proof or secure job's PIN has four digits: any other number could
  // never release the job at the printer, so the job is refused.
  if ((pd.JobType == JOB_TYPE_PROOF || pd.JobType == JOB_TYPE_SECURE) && (pd.JobPin < 0 || pd.JobPin > 9999)) {
    // The check stands before the first write, so a refused job leaves no half header in the
    // spool.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PutUelAndPjl(pdev);

  char jobName[kPjlJobNameMax + 1] = "";
  if (pd.JobType == JOB_TYPE_PROOF || pd.JobType == JOB_TYPE_SECURE) {
    // The PIN goes into the stream and nowhere else; its text is wiped.
    char pin[48];
    // The zero-padded width gives the PIN its four digits: 7 becomes 0007 PERMANENT=ONCE, or ON
    // when the job is to be kept.
    FormatString(pin, sizeof pin, "%4d PERMANENT=%s", pd.JobPin,
                 (pd.JobTypeOption & JOB_TYPE_OPTION_KEEP) ? "ON" : "ONCE");
    WritePjlLine(pdev, pd.JobType == JOB_TYPE_PROOF ? "@PJL VEKPROOF PASSWORD=" : "@PJL VEKSECURE PASSWORD=", kLf, pin);
    // The writes go through a volatile pointer because the compiler could otherwise drop them as
    // stores to a buffer that is not read again.
    volatile char* wipe = pin;
    for (DWORD i = 0; i < sizeof pin; ++i) wipe[i] = 0;
    Quoted(pdev->ProofJobName, jobName, kPjlJobNameMax);
    // Without the escape's name the job prints under the name its DEVMODE
    // carries (the job details dialog's, kept by the print-time prompt):
    // at most 16 printable characters without the double quote, up to the
    // first one that is not.
    if (!jobName[0]) {
      DWORD n = 0;
      for (int i = 0; i < kJobNameChars && n < 16; ++i) {
        const WCHAR c = pd.JobName[i];
        if (c < 0x20 || c > 0x7E || c == '"') break;
        jobName[n++] = static_cast<char>(c);
      }
      jobName[n] = 0;
    }
  } else {
    // The printer spools the job on its hard disk when the device sheet's
    // job spooling box (enabled only with the disk) is ticked; the detail
    // bit of older settings asks the same.
    if ((pd.DeviceOption & DEVICE_OPTION_HDD) &&
        ((pd.DeviceOption & DEVICE_OPTION_JOB_SPOOL) || (pd.DetailFlags & DETAIL_JOB_SPOOL)))
      WritePjlLine(pdev, "@PJL VEKSPOOL MODE=", kLf, "ALL");
    FormatString(jobName, sizeof jobName, "%s", "WindowsNT");
  }
  WritePjlLine(pdev, "@PJL JOB NAME = \"", "\"\n", jobName);
  WritePjlLine(pdev, "@PJL RDYMSG DISPLAY = \"\"", kLf, nullptr);

  // Job accounting.
  const JobText& id = pdev->JobInfoTexts[kTextAccountId];
  const JobText& user1 = pdev->JobInfoTexts[kTextAccountUser];
  const JobText& user2 = pdev->JobInfoTexts[kTextAccountUser2];
  const JobText& job = pdev->JobInfoTexts[kTextAccountJob];
  // The first user text wins and the second is a fallback; which of them was taken also decides
  // how a missing job name is written below.
  const JobText* user = HasText(user1) ? &user1 : (HasText(user2) ? &user2 : nullptr);
  // The accounting command is one line built in pieces, and the first piece present carries the
  // command word. An id of 12 and a user ann give @PJL VEKJOBACCOUNTJOB JOBACCOUNTID=12
  // USERID="ann".
  bool wrote = false;
  char value[kPjlAccountTextMax + 1];
  if (HasText(id)) {
    SanitizePjlBare(id.Text, id.Length, value, kPjlAccountTextMax);
    WritePjlLine(pdev, "@PJL VEKJOBACCOUNTJOB JOBACCOUNTID=", nullptr, value);
    wrote = true;
  }
  if (user) {
    Quoted(*user, value, kPjlAccountTextMax);
    WritePjlLine(pdev, wrote ? " USERID=\"" : "@PJL VEKJOBACCOUNTJOB USERID=\"", "\"", value);
    wrote = true;
  }
  // A job name alone does not start the line; it needs an id or a user before it.
  if (HasText(job) && wrote) {
    Quoted(job, value, kPjlAccountTextMax);
    WritePjlLine(pdev, " JOBNAME=\"", "\"", value);
  } else if (user == &user2) {
    // With the fallback user and no job text, the field is still sent, with an empty value.
    WritePjlLine(pdev, " JOBNAME=\"\"", nullptr, nullptr);
  }
  if (wrote) Put(pdev, kLf);

  // Auxiliary job information.
  static const char* const kAuxKeys[5] = {"DocumentName=", "UserName=", "ComputerName=", "ReceptionTime=",
                                          "PortName="};
  char aux[kPjlAuxTextMax + 1];
  for (int i = 0; i < 5; ++i) {
    const JobText& text = pdev->JobInfoTexts[kTextAuxFirst + i];
    if (!HasText(text)) continue;
    Quoted(text, aux, kPjlAuxTextMax);
    // The key belongs inside the quotes, as in DATA="UserName=ann", so the line takes two calls
    // and the second adds the value, the closing quote and the line feed.
    WritePjlLine(pdev, "@PJL VEKAUXJOBINFO DATA=\"", nullptr, kAuxKeys[i]);
    WritePjlLine(pdev, nullptr, "\"\n", aux);
  }

  // The job-information command goes out as the application gave it.
  if (pdev->JobInfoCommand.Text && pdev->JobInfoCommand.Length) {
    DWORD count = 0;
    // The bytes pass by length, without a sanitiser or an added line end, so the command has to
    // bring its own.
    AppendToSpool(pdev, pdev->JobInfoCommand.Text, pdev->JobInfoCommand.Length, &count);
  }
  return TRUE;
}

// PJL settings for the pages that follow. The order matters at both ends: the reset comes first
// because it would undo settings sent before it, and the language switch comes last because what
// follows it is read as page data.
BOOL WritePjlPageSettings(RenderPdev* pdev, const PageSourceRecord* record, DWORD justAfterHeader) {
  if (!pdev || !record) return TRUE;
  const DEVMODEW& dm = pdev->DevMode.Public;
  const PrivateDevMode& pd = pdev->DevMode.Private;
  LONG source = record->SourceCode;

  // Right after the job header the stream is still in PJL. Otherwise the printer is in the page
  // language, and the UEL has to bring it back before the reset.
  if (!justAfterHeader) {
    PutUelAndPjl(pdev);
    WritePjlLine(pdev, "@PJL RESET", kLf, nullptr);
  }
  // Paper-size checks.
  if (pd.FeedFlags & FEED_SIZE_CHECK) {
    WritePjlLine(pdev, "@PJL SET VEKPAPERSIZECHECK=ENABLE", kLf, nullptr);
    // The front tray's check is turned off for a custom size, even while the general size check is
    // on.
    bool front = source == SOURCE_FRONT_TRAY || source == SOURCE_MANUAL;
    WritePjlLine(pdev, (front && record->CustomSize) ? "@PJL SET VEKCUPAPERSIZECHECK=DISABLE"
                                                     : "@PJL SET VEKCUPAPERSIZECHECK=ENABLE",
                 kLf, nullptr);
  } else {
    WritePjlLine(pdev, "@PJL SET VEKCUPAPERSIZECHECK=DISABLE", kLf, nullptr);
    WritePjlLine(pdev, "@PJL SET VEKPAPERSIZECHECK=DISABLE", kLf, nullptr);
  }
  WritePjlLine(pdev, pd.AutoTray ? "@PJL SET VEKAUTOTRAYSWITCH=ON" : "@PJL SET VEKAUTOTRAYSWITCH=OFF", kLf,
               nullptr);
  // Copies.
  LONG copies = static_cast<LONG>(pdev->CopyCount);
  // Three collated copies give QTY=3 and COPIES=1, three uncollated ones QTY=1 and COPIES=3. The
  // variable collated holds the COPIES value.
  LONG qty, collated;
  if (pd.JobType == JOB_TYPE_PROOF) {
    // A proof job sends one less than the copies asked for but at least 1: 3 gives QTY=2, while 1
    // and 0 both give QTY=1.
    qty = copies > 1 ? copies - 1 : 1;
    collated = 1;
  } else if (pd.Collate == 1) {
    qty = copies;
    collated = 1;
  } else {
    qty = 1;
    collated = copies;
  }
  PutNumberLine(pdev, "@PJL SET QTY=", qty);
  PutNumberLine(pdev, "@PJL SET COPIES=", collated);
  // The binding edge travels in the back sides' turn, not in PJL.
  if (dm.dmFields & DM_DUPLEX) {
    // Value 1 is simplex. With DuplexActive set the printer is told OFF, because the two sides are
    // then printed in separate passes under the manual duplex lines further down. Without
    // DM_DUPLEX in dmFields no line is sent at all.
    const bool twoSided = dm.dmDuplex != 1 && !pd.DuplexActive;
    WritePjlLine(pdev, "@PJL SET DUPLEX=", kLf, twoSided ? "ON" : "OFF");
  }
  // 6 - 8.
  WritePjlLine(pdev, "@PJL SET VEKDRUMCLEANINGMODE=", kLf, (pd.DetailFlags & DETAIL_MAINTENANCE_CYCLE) ? "ON" : "OFF");
  WritePjlLine(pdev, "@PJL SET RESOLUTION=", kLf, "600");
  WritePjlLine(pdev, "@PJL SET LPARM:PCL VEKPRINTMARGIN=INCH1D6", kLf, nullptr);
  // Feed.
  switch (source) {
    case SOURCE_TRAY_1:
      WritePjlLine(pdev, "@PJL SET MANUALFEED=OFF", kLf, nullptr);
      WritePjlLine(pdev, "@PJL SET VEKTRAYSEQUENCE=", kLf, "PAPERFEEDTRAY");
      WritePjlLine(pdev, "@PJL SET VEKPAPERFEED=", kLf, "TRAY1");
      break;
    case SOURCE_MANUAL:
    case SOURCE_FRONT_TRAY:
      WritePjlLine(pdev, pd.MpfIsManual ? "@PJL SET MANUALFEED=ON" : "@PJL SET MANUALFEED=OFF", kLf, nullptr);
      WritePjlLine(pdev, "@PJL SET VEKTRAYSEQUENCE=", kLf, "PAPERFEEDTRAY");
      WritePjlLine(pdev, "@PJL SET VEKPAPERFEED=", kLf, "FRONTTRAY");
      break;
    case SOURCE_TRAY_2:
    case SOURCE_TRAY_3:
    case SOURCE_TRAY_4:
    case SOURCE_TRAY_5: {
      static const char* const kTrays[4] = {"TRAY2", "TRAY3", "TRAY4", "TRAY5"};
      WritePjlLine(pdev, "@PJL SET VEKTRAYSEQUENCE=", kLf, "PAPERFEEDTRAY");
      // The index relies on the codes from SOURCE_TRAY_2 to SOURCE_TRAY_5 being consecutive;
      // SOURCE_TRAY_4 gives index 2, TRAY4.
      WritePjlLine(pdev, "@PJL SET VEKPAPERFEED=", kLf, kTrays[source - SOURCE_TRAY_2]);
      break;
    }
    // Other sources name no tray; the lines below then see tray number 0.
    default: break;
  }
  // 10, 11. Media weight and type.
  int tray = PjlTrayOf(source);
  if (record->MediaWeightText) {
    if (tray) {
      // The suffix is null because the texts set by MapSourceAndMedia end in a line feed of their
      // own. A text without one would run into the next command.
      WritePjlLine(pdev, kWeightPrefixes[tray - 1], nullptr, record->MediaWeightText);
    } else {
      // Without a definite tray the weight goes to each tray the printer has. The masked bits are
      // used as a count of optional trays: 2 of them without a feeder give lines for the PJL
      // numbers 1, 2, 3 and 5.
      DWORD trays = pd.SourceOption & SOURCE_OPTION_TRAY_BITS;
      bool present[7] = {true,      true,      trays > 0, (pd.SourceOption & SOURCE_OPTION_FEEDER) != 0,
                         trays > 1, trays > 2, trays > 3};
      for (int i = 0; i < 7; ++i)
        if (present[i]) WritePjlLine(pdev, kWeightPrefixes[i], nullptr, record->MediaWeightText);
    }
  }
  // The media type, unlike the weight, is sent just for a definite tray.
  if (record->MediaTypeText && tray) WritePjlLine(pdev, kTypePrefixes[tray - 1], nullptr, record->MediaTypeText);
  // Custom size.
  if (record->CustomSize) {
    // Orientation 1 is portrait; otherwise width and length change places. A landscape page of
    // width 1000 and length 2000 sends X 200 and Y 100 in millimetres.
    LONG x = dm.dmOrientation == 1 ? dm.dmPaperWidth : dm.dmPaperLength;
    LONG y = dm.dmOrientation == 1 ? dm.dmPaperLength : dm.dmPaperWidth;
    char number[16];
    if (pdev->CustomSizeUnit != 0) {
      WritePjlLine(pdev, "@PJL SET VEKUNITOFMEASURE=", kLf, "INCH");
      FormatTenths(number, sizeof number, TenthsOfInch(x));
      WritePjlLine(pdev, "@PJL SET VEKXDIMENSIONINCH=", kLf, number);
      FormatTenths(number, sizeof number, TenthsOfInch(y));
      WritePjlLine(pdev, "@PJL SET VEKYDIMENSIONINCH=", kLf, number);
    } else {
      WritePjlLine(pdev, "@PJL SET VEKUNITOFMEASURE=", kLf, "MILLIMETER");
      // The sizes are in tenths of a millimetre and the division drops the remainder: 2159 is sent
      // as 215.
      PutNumberLine(pdev, "@PJL SET VEKXDIMENSIONMILLIMETER=", x / 10);
      PutNumberLine(pdev, "@PJL SET VEKYDIMENSIONMILLIMETER=", y / 10);
    }
  }
  // Paper.
  const PjlPaperRow& row = PjlPaperTable[record->PaperRow < kPjlPaperRows ? record->PaperRow : 0];
  // The long-edge name differs from the plain one for A4, B5 and Letter; for the other rows
  // CellTurn makes no difference.
  WritePjlLine(pdev, "@PJL SET PAPER=", kLf, pdev->CellTurn == 1 ? row.LongEdgeName : row.Name);
  const ModelCaps* caps = pdev->ModelCapsRef;
  if (pd.ColorOn != 1 && caps && (caps->modelFeatures & MODEL_FEATURE_FAST_MONO_PRINT))
    WritePjlLine(pdev, "@PJL SET VEKMONOPRINTSPEED=", kLf, "FASTMONO");
  // The size of a full raw block record.
  PutNumberLine(pdev, "@PJL SET QUELMCEFFECTIVEBLOCKSIZE=",
                static_cast<LONG>(pdev->BlockLines * pdev->BytesPerLine + kRasterBlockHeaderSize));
  // Sent before the first page of the job alone; DrvResetPDEV carries PageCounter over, so a reset
  // in the middle does not repeat it.
  if (pd.DuplexActive && pd.ManualDuplexPageCount > 1 && pdev->PageCounter == 0) {
    WritePjlLine(pdev, "@PJL SET VEKMANUALDUPLEX=", kLf, "ON");
    WritePjlLine(pdev, "@PJL SET VEKNOTIFYPAPERSIDE=", kLf, "OFF");
  }
  WritePjlLine(pdev, "@PJL ENTER LANGUAGE=QUELMC", kLf, nullptr);
  return TRUE;
}

// Leaves the page language for one setting and enters it again. No PJL reset is sent, so the
// settings made for the page are not undone by one. A kind other than 1 or 2 just makes the round
// trip.
void WritePjlPaperSideSwitch(RenderPdev* pdev, DWORD kind) {
  if (!pdev) return;
  PutUel(pdev);
  if (kind == 1) WritePjlLine(pdev, "@PJL SET VEKNOTIFYPAPERSIDE=", kLf, "ON");
  if (kind == 2) WritePjlLine(pdev, "@PJL SET VEKNOTIFYPAPERSIDE=", kLf, "OFF");
  WritePjlLine(pdev, "@PJL ENTER LANGUAGE=QUELMC", kLf, nullptr);
}

BOOL WritePjlJobTrailer(RenderPdev* pdev) {
  if (!pdev) return TRUE;
  PutUelAndPjl(pdev);
  char name[kPjlDocumentNameMax + 1] = "";
  if (pdev->DocumentName && pdev->DocumentName[0]) {
    // The name in the ANSI code page, at most 255 bytes: a longer name is cut.
    int chars = 0;
    while (chars < static_cast<int>(kPjlDocumentNameMax) && pdev->DocumentName[chars]) ++chars;
    char converted[kPjlDocumentNameMax + 1];
    int bytes = 0;
    while (chars > 0) {
      // The call returns 0 when the result does not fit, so the name is halved and tried again:
      // 255 characters of two bytes each need 510 bytes and fail, 127 need 254 and fit. If nothing
      // converts, the trailer goes out with an empty name.
      bytes = WideCharToMultiByte(CP_ACP, 0, pdev->DocumentName, chars, converted, kPjlDocumentNameMax, nullptr,
                                  nullptr);
      if (bytes > 0) break;
      chars = chars / 2;
    }
    // An explicit length was converted, so no terminator was written and the byte count has to be
    // passed on.
    if (bytes > 0) SanitizePjlQuoted(reinterpret_cast<BYTE*>(converted), static_cast<DWORD>(bytes), name,
                                     kPjlDocumentNameMax);
  }
  WritePjlLine(pdev, "@PJL EOJ NAME = \"End ", "\"\n", name);
  PutUel(pdev);
  // Flushed last, so that the closing UEL leaves the buffer together with the rest of the job.
  FlushSpool(pdev);
  return TRUE;
}

// Works in two steps: the source sets default names and the media code then adds to or replaces
// them. Tray 1 with code 3 ends as type PLAIN, weight MEDIUM and name Plain. The texts are string
// literals and must not be freed. CustomSize and PaperRow are not touched and have to come from
// the caller.
void MapSourceAndMedia(LONG source, LONG mediaCode, SHORT mpfIsManual, PageSourceRecord* record,
                       const RenderPdev* pdev) {
  (void)mpfIsManual;  // chooses only the MANUALFEED line
  if (!record) return;
  record->SourceCode = source;
  // The low four bits are kept, so 0x1D counts as code 13, and the switch below has a case for
  // each value from 0 to 15.
  record->MediaCode = mediaCode & 0xF;
  record->MediaTypeText = nullptr;
  record->MediaWeightText = nullptr;
  record->MediaName = nullptr;
  const char* plainIfMedia = mediaCode != 0 ? "Plain" : nullptr;
  static const char* const kTypeSourceNames[9] = {"Plain", "Letterhead", "Transparency", "Labels", "Bond",
                                                  "Recycled", "Card Stock", "Rough", "Glossy"};
  if (source == SOURCE_TRAY_1 || source == SOURCE_MANUAL || (source >= SOURCE_FRONT_TRAY && source <= SOURCE_TRAY_5)) {
    record->MediaName = plainIfMedia;
    record->MediaTypeText = "PLAIN\n";
  } else if (source == SOURCE_AUTO) {
    record->MediaName = plainIfMedia;
  } else if (source >= 512 && source <= 520) {
    // These sources name a kind of paper instead of a tray: 514 is entry 2, Transparency. The
    // source code is replaced and the kind survives in MediaName.
    record->SourceCode = 7;
    record->MediaName = kTypeSourceNames[source - 512];
  } else if (source >= 521 && source <= 523) {
    const ModelCaps* caps = pdev ? pdev->ModelCapsRef : nullptr;
    // Without a printer model that has this feature bit, or without a record, the source code
    // stays as it came.
    if (caps && (caps->modelFeatures & 0x2000000)) record->SourceCode = 7;
  }

  // Runs after the source step so that it can override it. Codes 0, 6 and 8 remove the PLAIN type
  // a tray has set, codes 1 to 5 and 9 keep it and add a weight, and the rest set a type of their
  // own.
  switch (record->MediaCode) {
    case 0:
    case 6:
    case 8: record->MediaTypeText = nullptr; break;
    case 1: record->MediaWeightText = "LIGHT\n"; break;
    case 2: record->MediaWeightText = "MEDIUMLIGHT\n"; break;
    case 3: record->MediaWeightText = "MEDIUM\n"; break;
    case 4: record->MediaWeightText = "MEDIUMHEAVY\n"; break;
    case 5: record->MediaWeightText = "HEAVY\n"; break;
    case 7:
      // No weight is set for transparencies, so WritePjlPageSettings writes the type line alone,
      // and that just for a definite tray.
      record->MediaTypeText = "TRANSPARENCY\n";
      record->MediaName = "Transparency";
      break;
    case 9: record->MediaWeightText = "ULTRAHEAVY\n"; break;
    case 10:
      record->MediaWeightText = "HEAVY\n";
      record->MediaTypeText = "LABELS\n";
      record->MediaName = "Labels";
      break;
    case 11:
      record->MediaWeightText = "ULTRAHEAVY\n";
      record->MediaTypeText = "LABELS\n";
      record->MediaName = "Labels";
      break;
    case 12:
      record->MediaTypeText = "GLOSSY\n";
      record->MediaName = "Glossy";
      break;
    case 13:
      record->MediaWeightText = "MEDIUM\n";
      // The three GLOSSY1 codes share type and name and differ in weight: 13 is medium, 14 ultra
      // heavy and 15 heavy, so the weight does not rise with the code.
      record->MediaTypeText = "GLOSSY1\n";
      record->MediaName = "Glossy";
      break;
    case 14:
      record->MediaWeightText = "ULTRAHEAVY\n";
      record->MediaTypeText = "GLOSSY1\n";
      record->MediaName = "Glossy";
      break;
    case 15:
      record->MediaWeightText = "HEAVY\n";
      record->MediaTypeText = "GLOSSY1\n";
      record->MediaName = "Glossy";
      break;
    default: break;
  }
}
