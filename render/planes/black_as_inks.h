// Black read as all three colour inks by the codes that read the plane.
//
// Pure black is drawn with black ink alone (cyan, magenta and yellow
// knocked out under it), so a code that combines the planes ink by ink
// would read such a pixel as white in the colour planes: an inverting
// merge (the XOR of a colour step, a NOT of the page) would give the
// complement. A pixel with black ink is black whatever its colour inks, so
// for those codes the four planes are merged together: the colour of each
// pixel is the code applied to the plane's and the operand's colour inks
// with black read as all three, and then
// - where it is not black, the colour inks as merged, no black;
// - where it is black and the black plane's own merge gives black: black
//   alone, or, where the operand's black is what is drawn, the black with
//   the operand's colour inks under it as the operand has them (a dark
//   colour's halftone keeps its coverage);
// - where it is black from the three colour inks alone (a dark halftone's
//   dot of three colours), those three.
// A code byte that keeps the plane (where a mask is 0) keeps all four.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/planes/plane_raster.h"

// TRUE when the code of a colour drawing reads the plane in a way that a
// knocked-out black pixel read as white changes: every code byte that reads
// the plane except the plain one that adds ink (and the one that keeps it).
bool CodeReadsBlackAsInks(PlaneVariant v, ULONG code);

// Merges bits [bit0, bit1) of one row of each of the four planes (`rows`:
// cyan, magenta, yellow, black) as above: the high code byte where the mask
// byte (masks[k - bit0 / 8], or none: 0xFF) has a 1, the low one elsewhere,
// with operand byte operands[p][k - bit0 / 8].
void MergeRowsReadingBlackAsInks(BYTE* const rows[4], long long bit0, long long bit1, BYTE hi, BYTE lo,
                                 const BYTE* const operands[4], const BYTE* masks);
