// The job details dialog of proof and secure jobs: the job name and the
// four-digit PIN the printer keeps the job under, whether the name is asked
// again when printing, and whether a secure job stays on the printer after
// it printed. The Job Options page opens it with template 1100; the
// print-time question of the document events opens it with template 1101
// around a temporary sheet context built on the job's DEVMODE.
#pragma once

#include "interfaces/private_devmode.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// The JobOptionFlags bits (JOBF_*): interfaces/private_devmode.h.

// Characters of the job name the printer takes, and of the PIN.
inline constexpr int kJobNameMaxChars = 16;
inline constexpr int kJobPinDigits = 4;

// lParam of WM_INITDIALOG: the SheetContext whose working DEVMODE the
// dialog edits. Ends with IDOK, which writes the name, the PIN and the
// flags, or IDCANCEL, which writes nothing.
INT_PTR CALLBACK JobDetailsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
