// What the settings core leaves to the plug-in it is linked into. The
// user-interface plug-in's library (settings_data) answers from its user
// paper table and the platform; the rendering plug-in's (settings_cache_only),
// which has the cached model data alone, from the model. Each of the two
// libraries defines everything declared here.
#pragma once

#include "platform/base/types.h"
#include "settings/model_caps.h"

// ---- Models.

// Done by GetModelCaps to the record's caps before they are handed out (the
// user-interface plug-in makes the user's country's paper list the active
// one).
void PrepareModelCaps(ModelCaps* caps);

// ---- User papers.

// The row FindPaperIndex gives a non-zero code the model's paper list lacks:
// -2 for a user paper the plug-in takes, else -1.
INT UnlistedPaperRow(const ModelCaps* caps, INT code);

// TRUE when the user paper of that id is of a kind handled as a special
// paper.
BOOL IsSpecialUserPaper(INT code);

// The size of the user paper of that id (0.1 mm); FALSE when the plug-in
// does not know it.
BOOL UserPaperSize(const ModelCaps* caps, INT code, INT* width, INT* length);

// TRUE when the user paper of that id is of the kind handled as paper 264.
BOOL UserPaperIsKind264(const ModelCaps* caps, INT code);

// ---- The merge of a caller's DEVMODE (devmode_merge.h).

struct MergeRules {
  // Compares the caller's driver name with the working DEVMODE's (0 when
  // they are the same).
  INT (*compareDriverNames)(LPCWSTR theirs, LPCWSTR ours);
  // FALSE when the caller's private part and form are not taken on this
  // platform; NULL: always taken.
  BOOL (*takesPrivatePart)(void);
  // The user paper table. userPaperSize: the size of the user paper of that
  // id (FALSE when the table lacks it); userPaperKind: its kind (0 when the
  // table lacks it). NULL without a table: the caller's size is taken and a
  // user paper counts as a custom paper.
  BOOL (*userPaperSize)(const ModelCaps* caps, INT code, int16_t size[2]);
  int16_t (*userPaperKind)(const ModelCaps* caps, INT code);
  // The checks of a job being printed: a paper that the model prints only
  // scaled onto another sheet gets fit-to-page, a layout-2 job prints one
  // side, the automatic colour mode clears the colour adjustments, and a
  // page longer than the model's high-resolution limit prints at the basic
  // quality.
  bool checksForPrinting;
};

// The rules of this plug-in's merge.
const MergeRules& PluginMergeRules();
