// The settings core's rules in the user-interface plug-in: the user papers
// come from its user paper table (installed through SetUserPaperProcs), the
// paper list from the user's country.
#include <cstring>

#include "platform/base/text.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/plugin_rules.h"
#include "settings/user_paper_table.h"

namespace {

// Both pointers stay NULL until LoadUserPaperTable installs them; until then no code counts as a
// fitting or special user paper.
UserPaperFitsProc g_userPaperFits = nullptr;
UserPaperKindProc g_userPaperKind = nullptr;

}  // namespace

void SetUserPaperProcs(UserPaperFitsProc fits, UserPaperKindProc kind) {
  g_userPaperFits = fits;
  g_userPaperKind = kind;
}

// Overwrites the whole active list with the inch or metric one. Models with the Japan feature keep
// the list they came with.
void ChooseCountryPaperList(ModelCaps* caps) {
  if (!caps || (caps->modelFeatures & MODEL_FEATURE_JAPAN)) return;
  const PaperList& chosen = IsInchCountry() ? caps->inchPapers : caps->metricPapers;
  std::memcpy(&caps->activePapers, &chosen, sizeof(PaperList));
}

void PrepareModelCaps(ModelCaps* caps) { ChooseCountryPaperList(caps); }

// -2 marks a user paper inside the model's range, -1 a code that is unknown or does not fit.
INT UnlistedPaperRow(const ModelCaps* caps, INT code) {
  return (g_userPaperFits && g_userPaperFits(caps, code)) ? -2 : -1;
}

// The kind procedure gives -1 for an unknown paper, so testing for above 0 rejects that as well as
// kind 0.
BOOL IsSpecialUserPaper(INT code) { return (g_userPaperKind && g_userPaperKind(code) > 0) ? TRUE : FALSE; }

BOOL UserPaperSize(const ModelCaps* caps, INT code, INT* width, INT* length) {
  SHORT size[2] = {0, 0};
  if (QueryUserPapers(caps, UPQ_SIZES | UPQ_ALL_PAPERS, size, code) >= 0) {
    *width = size[0];
    *length = size[1];
    return TRUE;
  }
  return FALSE;
}

// Any nonzero kind counts; the value is not compared with 264.
BOOL UserPaperIsKind264(const ModelCaps* caps, INT code) {
  SHORT kind = 0;
  return QueryUserPapers(caps, UPQ_KINDS | UPQ_ALL_PAPERS, &kind, code) >= 0 && kind != 0;
}

namespace {

INT CompareDriverNames(LPCWSTR theirs, LPCWSTR ours) { return lstrcmpiW(theirs, ours); }

BOOL TakesPrivatePart(void) { return IsPlatformVersionAtLeast395(GetPlatformVersion()); }

// A paper outside the model's range still gives its size, since UPQ_ALL_PAPERS turns the range
// filter off.
BOOL TableUserPaperSize(const ModelCaps* caps, INT code, int16_t size[2]) {
  return QueryUserPapers(caps, UPQ_SIZES | UPQ_ALL_PAPERS, size, code) != -1 ? TRUE : FALSE;
}

// An unknown paper and a paper of kind 0 both give 0.
int16_t TableUserPaperKind(const ModelCaps* caps, INT code) {
  int16_t kind = 0;
  if (QueryUserPapers(caps, UPQ_KINDS | UPQ_ALL_PAPERS, &kind, code) == -1) kind = 0;
  return kind;
}

// The values are matched by position, so they must follow the field order of MergeRules.
constexpr MergeRules kRules = {CompareDriverNames, TakesPrivatePart, TableUserPaperSize, TableUserPaperKind, false};

}  // namespace

const MergeRules& PluginMergeRules() { return kRules; }
