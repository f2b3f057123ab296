// What the name lookups of capability_lookups.cpp share with the loaders of
// the names from the string libraries (paper_names.cpp).
#pragma once

#include "platform/base/types.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"

// The shared PaperTable row of the model's paper list position; NULL when
// there is none.
const PaperTableRow* ListedPaperRow(const ModelCaps* caps, INT row);

// Copies at most textChars characters of text, cut to the buffer.
void CopyPaperName(LPWSTR buffer, INT bufferChars, const WCHAR* text, int textChars);

// A variable-size paper's name from its stored format, as GetPaperName
// writes it.
void FormatPaperNameWithSize(LPWSTR buffer, INT bufferChars, const WCHAR* stored, INT width, INT length, BOOL inch);
