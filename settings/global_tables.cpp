/*
 * Defines the tables shared by the whole process and finds a paper's string ids by searching the
 * code table forward from the paper's own row.
 */
#include "settings/global_tables.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"

// The order matters, as codes 8 and 12 occur twice with different ids: code 8 gives 325 and 9025
// for rows up to 23, but 318 and 9018 for rows 24 to 33.
const PaperStringIds kPaperCodeTable[kPaperCodeTableEntries] = {
    {9, 300, 9000},    {11, 301, 9001},   {70, 302, 9002},   {13, 303, 9003},   {263, 304, 9004},
    {1, 305, 9005},    {5, 306, 9006},    {14, 307, 9007},   {7, 308, 9008},    {43, 309, 9009},
    {82, 310, 9010},   {73, 311, 9011},   {74, 312, 9012},   {91, 313, 9013},   {264, 314, 9014},
    {27, 315, 9015},   {28, 316, 9016},   {20, 317, 9017},   {37, 321, 9021},   {256, 320, 9020},
    {19, 322, 9022},   {30, 323, 9023},   {266, 324, 9024},  {8, 325, 9025},    {12, 326, 9026},
    {267, 327, 9027},  {268, 328, 9028},  {3, 329, 9029},    {269, 330, 9030},  {270, 331, 9031},
    {271, 332, 9032},  {30, 323, 9023},   {256, 320, 9020},  {8, 318, 9018},    {12, 319, 9019},
    {69, 310, 9010},
};

PaperTableRow g_paperTable[kPaperTableRows];
int16_t g_paperTableRows = kPaperTableRows;
ScreenTable g_screenTables[kScreenTableCount];

void LookUpPaperStringIds(int rowIndex, int16_t code, int16_t* nameStringId, int16_t* displayStringId) {
  // Stays in force when nothing matches, so code 8 at row 34 gets 300 and 9000.
  const PaperStringIds* found = &kPaperCodeTable[0];
  if (rowIndex >= 0 && rowIndex < kPaperCodeTableEntries) {
    for (int e = rowIndex; e < kPaperCodeTableEntries; ++e) {
      if (kPaperCodeTable[e].code == code) {
        found = &kPaperCodeTable[e];
        break;
      }
    }
  }
  if (nameStringId) *nameStringId = found->nameStringId;
  if (displayStringId) *displayStringId = found->displayStringId;
}
