// The names of the shared tables' rows loaded from the plug-in's string
// libraries.
#include <cstring>

#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/paper_name_parts.h"
#include "settings/process_lock.h"
#include "settings/resource_libraries.h"

// Returns the paper's code even when there is no buffer or the string is missing; 0 means that the
// model has no such row.
INT LoadPaperName(HMODULE library, const ModelCaps* caps, INT row, LPWSTR buffer, INT bufferChars) {
  if (buffer && bufferChars > 0) buffer[0] = 0;
  const PaperTableRow* paper = ListedPaperRow(caps, row);
  if (!paper) return 0;
  if (buffer && bufferChars > 0)
    LoadResourceString(library ? library : GetDriverModule(), static_cast<UINT>(paper->displayStringId), buffer,
                       bufferChars);
  return paper->code;
}

INT LoadSizedPaperName(HMODULE library, const ModelCaps* caps, INT row, LPWSTR buffer, INT bufferChars, INT width,
                       INT length, BOOL inch) {
  if (buffer && bufferChars > 0) buffer[0] = 0;
  const PaperTableRow* paper = ListedPaperRow(caps, row);
  if (!paper) return 0;
  if (!buffer || bufferChars <= 0) return paper->code;
  WCHAR name[kPaperNameChars] = {};
  // The stored name is the fallback, both for a row without a string id and for a failed load,
  // which has by then blanked name.
  if (paper->nameStringId == 0 ||
      LoadResourceString(library ? library : GetDriverModule(), static_cast<UINT>(static_cast<WORD>(paper->nameStringId)),
                         name, kPaperNameChars) <= 0)
    std::memcpy(name, paper->name, sizeof name);
  name[kPaperNameChars - 1] = 0;
  // For these papers the stored text is a format into which the caller's width and length go; for
  // the others they are ignored.
  if (paper->flags & PAPER_FLAG_VARIABLE_SIZE) {
    FormatPaperNameWithSize(buffer, bufferChars, name, width, length, inch);
  } else {
    CopyPaperName(buffer, bufferChars, name, kPaperNameChars);
  }
  return paper->code;
}

void LoadPaperNames(HMODULE library) {
  if (!library) library = GetDriverModule();
  // A string the library lacks keeps the name the data gave.
  for (PaperTableRow& row : g_paperTable) {
    // Loaded into a local first, because LoadResourceString empties its buffer even when it finds
    // nothing.
    WCHAR name[kPaperNameChars];
    if (row.nameStringId != 0 &&
        LoadResourceString(library, static_cast<UINT>(row.nameStringId), name, kPaperNameChars) > 0)
      std::memcpy(row.name, name, sizeof name);
  }
}

void LoadBinNames(HMODULE library) {
  if (!library) library = GetDriverModule();
  for (SourceTableRow& row : g_binTable) {
    // The load writes straight into row.name and empties it first, so a row without an id must be
    // passed over to keep its name.
    if (row.nameStringId == 0) continue;
    LoadResourceString(library, static_cast<UINT>(row.nameStringId), row.name, kBinNameChars);
  }
  WCHAR unit[kUnitTextChars];
  if (LoadResourceString(library, kMillimetreUnitStringId, unit, kUnitTextChars) > 0)
    std::memcpy(g_millimetreUnitText, unit, sizeof unit);
}

// Fills the rows in place: where the library lacks a text, the row's name ends up empty.
void LoadPaperTypeNames(HMODULE library) {
  if (!library) library = GetDriverModule();
  for (SourceTableRow& row : g_paperTypeSourceTable)
    LoadResourceString(library, static_cast<UINT>(row.nameStringId), row.name, kBinNameChars);
}
