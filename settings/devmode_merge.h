// The merge of a DEVMODE that somebody else wrote (an application, the
// spooler's stored printer settings, a saved job) into a working driver
// DEVMODE that holds the printer's default or an earlier merge, and the
// source, output-bin and finishing bits the merge tests against the model's
// source masks.
//
// The caller's DEVMODE is outside input. The merge is told how many bytes
// the caller handed over and never reads past them, nor past the caller's
// dmSize + dmDriverExtra: it works on a zero-filled 1732-byte copy of what
// lies inside both. The private part is taken only from a DEVMODE of this
// driver and version whose header sizes the buffer really holds.
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "settings/model_defaults.h"
#include "interfaces/private_devmode.h"

// The TRAY bit of a dmDefaultSource code: 1 -> 0x01, 259 -> 0x02, 4 and
// 257 -> 0x04 (manual feed), 258 -> 0x08, 260 -> 0x10, 261 -> 0x20,
// 262 -> 0x40, any other code (7, automatic, included) -> 0x80.
SourceMask SourceBit(INT defaultSource);

// The STK/FIN bit of an OutputBin: 0 -> 0x20000 (STK D), 1 -> 0x10000
// (STK U), 17 -> 0x40000 (FIN U), 18 -> 0x80000 (FIN D); 0 for any other.
SourceMask OutputBinBit(INT outputBin);

// The EJS bit that FinishingFlags need on the OutputBin; 0 when the
// combination cannot be finished at all (output bins 0 and 1 among them).
SourceMask FinishingBit(INT outputBin, DWORD finishingFlags);

// Merges the caller's DEVMODE into working (a 1732-byte driver DEVMODE) and
// brings every field into its valid values and into agreement with the
// model of working's DriverName. callersBytes is the number of bytes the
// caller handed over at callers. Returns 1; only working changes (and the
// finisher-installed bit of the model's shared ModelCaps). A NULL callers,
// or a working DEVMODE whose model is not in the ModelDatabase, leaves
// working as it is. 0 only for a NULL working DEVMODE.
INT MergeDevMode(DriverDevMode* working, const DEVMODEW* callers, DWORD callersBytes);
