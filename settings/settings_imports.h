// Imports of the entries the driver ships (InitDataFile3) into the
// per-machine settings INI: its user papers into the user-paper section and
// its watermarks into the watermark section. Both run in the user-interface
// plug-in only, under the process lock of a model database refresh.
//
// Id lists and values are read whole, however long: an id is never cut or
// dropped, and neither is a definition.
#pragma once

#include "platform/base/types.h"

// The plug-in's string of the settings INI's watermark section.
#define IDS_WATERMARK_SECTION 2038

// Merges the shipped user papers into the settings INI's user-paper
// section: their definitions replace entries of the same id, the id list
// becomes the shipped ids followed by the user's other ids (each with a
// comma after it), numDefine their number, and UpdateNo goes up by one.
// Nothing is written when InitDataFile3 ships no user paper (numDefine 0 or
// absent) or the settings INI is not known. Runs whenever the global tables
// are rebuilt from the data files.
void ImportUserPapers(void);

// Copies the first `count` shipped watermarks ([WatermarkList]
// WatermarkEntry ids, "WMK<id>" values of the InitDataFile3 at
// init3Path) into the settings INI's watermark section under "W" and the
// id in seven digits, and puts them in front of the other watermarks,
// which keep their order. Running it again with the same data gives the
// same section.
void ImportWatermarkList(LPCWSTR init3Path, INT count);

// The watermark import as a model's defaults are read: ImportWatermarkList
// with the DriverDatFile's InitDataFile3 and its [WatermarkList] numDefine,
// when that file ships any watermark.
void ImportShippedWatermarks(void);
