// The settings core's rules in the rendering plug-in, which has the cached
// model data alone: it knows no user paper table (a job's user paper is
// taken at the size the job gives) and keeps the model's paper list as the
// cache holds it.
#include "settings/plugin_rules.h"
#include "settings/value_readers.h"

void PrepareModelCaps(ModelCaps* /*caps*/) {}

INT UnlistedPaperRow(const ModelCaps* /*caps*/, INT /*code*/) { return -2; }

BOOL IsSpecialUserPaper(INT /*code*/) { return FALSE; }

BOOL UserPaperSize(const ModelCaps* /*caps*/, INT /*code*/, INT* /*width*/, INT* /*length*/) { return FALSE; }

BOOL UserPaperIsKind264(const ModelCaps* /*caps*/, INT /*code*/) { return FALSE; }

namespace {

// Same length, equal characters, only a-z matched against A-Z.
constexpr MergeRules kRules = {CompareAsciiNoCase, nullptr, nullptr, nullptr, true};

}  // namespace

const MergeRules& PluginMergeRules() { return kRules; }
