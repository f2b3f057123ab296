// The job details dialog of proof and secure jobs: the job name and the
// four-digit PIN the printer keeps the job under, whether the name is asked
// again when printing, and whether a secure job stays on the printer after
// it printed. The Job Options page opens it with template 1100; the
// print-time question of the document events opens it with template 1101
// around a temporary sheet context built on the job's DEVMODE.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

// JobOptionFlags (the private DEVMODE's JobTypeOption) bits.
#define JOBF_PROMPT_AT_PRINT 0x1u  // the job name is asked when the job prints
#define JOBF_PIN_UNSET 0x2u        // no PIN chosen yet
#define JOBF_PERMANENT 0x4u        // a secure job stays stored after printing

#define IDD_JOB_DETAILS_PAGE 1100  // opened from the Job Options page
#define IDD_JOB_DETAILS_PRINT 1101  // opened at print time

// Controls of the templates (1101 has neither check box; its PIN is only
// shown).
#define IDC_JOB_DETAILS_NAME_GROUP 1110
#define IDC_JOB_DETAILS_NAME_LABEL 1111
#define IDC_JOB_DETAILS_NAME 1112
#define IDC_JOB_DETAILS_ASK 1113
#define IDC_JOB_DETAILS_PIN_GROUP 1120
#define IDC_JOB_DETAILS_PIN 1121
#define IDC_JOB_DETAILS_PIN_LABEL 1122
#define IDC_JOB_DETAILS_KEEP 2808

// Strings of the StringLibrary.
#define IDS_JOB_DETAILS_TITLE 7900
#define IDS_JOB_NAME_MISSING 7600
#define IDS_JOB_PIN_SHORT 7601
#define IDS_JOB_DETAILS_CAPTION 3801

// Characters of the job name the printer takes, and of the PIN.
inline constexpr int kJobNameMaxChars = 16;
inline constexpr int kJobPinDigits = 4;

// lParam of WM_INITDIALOG: the SheetContext whose working DEVMODE the
// dialog edits. Ends with IDOK, which writes the name, the PIN and the
// flags, or IDCANCEL, which writes nothing.
INT_PTR CALLBACK JobDetailsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
