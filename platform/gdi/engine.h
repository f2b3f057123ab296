// The graphics engine's services to drivers: surfaces, the engine objects
// (clip, brush, colour translation, path, string, font) and the engine's own
// drawing on bitmaps. The drawing works on any SURFOBJ whose bits are in
// memory (engine bitmaps and the drivers' own SURFOBJ copies); a device
// surface without bits cannot be drawn on by the engine (FALSE).
//
// Colours: an engine colour value is a pixel value of the target's format
// (an index for 1, 4 and 8 bpp; the raw 16-, 24- or 32-bit value otherwise,
// 24 bpp read as b0 + b1 * 256 + b2 * 65536). Raster operations work on
// these bits, as the platform's do.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/font_match.h"
#include "platform/gdi/types.h"
#include "platform/system/machine.h"

// ---------------------------------------------------------------- surfaces
PLATFORM_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
PLATFORM_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
PLATFORM_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
PLATFORM_API BOOL EngMarkBandingSurface(HSURF hsurf);
PLATFORM_API SURFOBJ* EngLockSurface(HSURF hsurf);
PLATFORM_API VOID EngUnlockSurface(SURFOBJ* pso);
PLATFORM_API BOOL EngDeleteSurface(HSURF hsurf);
PLATFORM_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
PLATFORM_API BOOL EngCheckAbort(SURFOBJ* pso);
PLATFORM_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                       FLONG flBlue);
PLATFORM_API BOOL EngDeletePalette(HPALETTE hpal);

// ----------------------------------------------------------------- objects
PLATFORM_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
PLATFORM_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
PLATFORM_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
PLATFORM_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
PLATFORM_API ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
PLATFORM_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
PLATFORM_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
PLATFORM_API VOID PATHOBJ_vEnumStart(PATHOBJ* ppo);
PLATFORM_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
PLATFORM_API VOID STROBJ_vEnumStart(STROBJ* pstro);
PLATFORM_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
PLATFORM_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);

// ----------------------------------------------------------------- drawing
PLATFORM_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                            ROP4 rop4);
PLATFORM_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                              POINTL* pptlSrc);
PLATFORM_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                POINTL* pptlMask, ULONG iMode);
PLATFORM_API BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
PLATFORM_API BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
PLATFORM_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              MIX mix, FLONG flOptions);
PLATFORM_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
PLATFORM_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                       FLONG flOptions);
PLATFORM_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// Point types of a path given to CreatePathObj (the platform's GetPath
// codes): a move starts a figure, a line or Bezier point continues it (Bezier
// points come in threes), the close flag ends a closed figure.
#ifndef PT_MOVETO
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06
#endif

namespace platform {

// ------------------------------------------------------ engine devices
// The engine's record of one driver device: the driver's hook table (from
// DrvEnableDriver), its device handle and the job's abort flag. Surfaces
// associated with it call its DrvRealizeBrush for their brushes.
ZD_EXPORT HDEV CreateEngineDevice(const DRVENABLEDATA* ded);
ZD_EXPORT void DeleteEngineDevice(HDEV hdev);
ZD_EXPORT void SetEngineDevicePdev(HDEV hdev, DHPDEV dhpdev);
ZD_EXPORT DHPDEV EngineDevicePdev(HDEV hdev);
// The driver's function of that index; NULL when it did not give one.
ZD_EXPORT PFN EngineDeviceFunction(HDEV hdev, ULONG index);
// EngCheckAbort of every surface of the device answers `aborted`.
ZD_EXPORT void SetEngineDeviceAbort(HDEV hdev, bool aborted);

// What EngAssociateSurface and EngMarkBandingSurface recorded.
ZD_EXPORT FLONG SurfaceHooks(HSURF hsurf);
ZD_EXPORT bool SurfaceIsBanding(HSURF hsurf);
ZD_EXPORT HDEV SurfaceDevice(HSURF hsurf);
// Surfaces alive (created and not deleted), to find leaks in tests.
ZD_EXPORT size_t LiveSurfaceCount();

// --------------------------------------------------------------- clips
// A clip region of non-overlapping rectangles. No rectangle: DC_TRIVIAL
// (the whole surface; bounds as given, or everything); one: DC_RECT; more:
// DC_COMPLEX with the bounds of them all. NULL for a NULL list with a
// non-zero count.
ZD_EXPORT CLIPOBJ* CreateClipObj(const RECTL* rects, ULONG count, const RECTL* trivialBounds = nullptr);
ZD_EXPORT void DeleteClipObj(CLIPOBJ* pco);

// ------------------------------------------------------------- brushes
// A solid brush of a colour in the target's format. `rgb` (0x00BBGGRR) is
// what DrvRealizeBrush gets as RB_DITHERCOLOR | rgb when the driver asks for
// the realization; 0xFFFFFFFF means the brush has none.
ZD_EXPORT BRUSHOBJ* CreateSolidBrushObj(ULONG iSolidColor, ULONG rgb = 0xFFFFFFFF);
// A pattern brush: the pattern bitmap (copied), the translation from its
// colours to the target's (copied; NULL = the pattern is in the target's
// format already), the target (whose device realizes the brush on request)
// and the hatch value handed to DrvRealizeBrush. NULL for a pattern without
// bits or of a format the engine does not draw.
ZD_EXPORT BRUSHOBJ* CreatePatternBrushObj(SURFOBJ* pattern, XLATEOBJ* pxlo, SURFOBJ* target, ULONG iHatch = 0,
                                          SURFOBJ* mask = nullptr);
// Sets the target whose device realizes the brush (solid brushes too).
ZD_EXPORT void SetBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target);
ZD_EXPORT void DeleteBrushObj(BRUSHOBJ* pbo);

// ------------------------------------------------------ colour translation
// Translation from the colours of one palette to another's (palettes of
// EngCreatePalette; both NULL, or equal, is the trivial translation).
ZD_EXPORT XLATEOBJ* CreateXlateObj(HPALETTE hpalSrc, HPALETTE hpalDst);
// Translation of source indexes through a table (XO_TABLE): index i becomes
// table[i]; indexes past the table become 0.
ZD_EXPORT XLATEOBJ* CreateXlateTable(const ULONG* table, ULONG count);
ZD_EXPORT void DeleteXlateObj(XLATEOBJ* pxlo);

// ----------------------------------------------------------------- paths
// A path in 28.4 device coordinates from points and their PT_* types.
// Enumeration hands out at most `batch` points a record. NULL when the
// types do not make figures (a figure not started by PT_MOVETO, Bezier
// points not in threes).
ZD_EXPORT PATHOBJ* CreatePathObj(const POINTFIX* points, const BYTE* types, ULONG count, ULONG batch = 64);
ZD_EXPORT void DeletePathObj(PATHOBJ* ppo);

// ----------------------------------------------------------------- fonts
// A font of an installed face (font_match.h) at a pixel height (the
// em height), its glyphs turned by `angle` tenths of a degree
// counter-clockwise; glyphs made by FreeType and kept per face, size and
// angle. NULL when the face cannot be opened or the height is not 1 to
// 2000.
ZD_EXPORT FONTOBJ* CreateFontObj(const fonts::Face& face, LONG pixelHeight, LONG angle = 0);
// The same of a font file's first face; NULL file: the default face.
ZD_EXPORT FONTOBJ* CreateFontObj(const char* fontFile, LONG pixelHeight);
ZD_EXPORT void DeleteFontObj(FONTOBJ* pfo);
// The file of the default face (the generic sans-serif family); empty when
// there is none.
ZD_EXPORT std::string DefaultFontFile();
// Ascent and descent of the font in pixels (descent positive).
ZD_EXPORT bool FontMetrics(FONTOBJ* pfo, LONG& ascent, LONG& descent);

// A string of glyphs of `font` (which must outlive it), the first glyph's
// origin (on the base line) at `origin`, each next one advanced by the
// glyph's width or by `dx[i]` when given. rclBkGround covers the advance
// and the font's ascent and descent. Enumeration hands out at most `batch`
// positions at a time (pgp is NULL when that is less than the string).
ZD_EXPORT STROBJ* CreateStrObj(FONTOBJ* font, const WCHAR* text, ULONG count, POINTL origin,
                               const LONG* dx = nullptr, ULONG batch = 0xFFFFFFFF);
ZD_EXPORT void DeleteStrObj(STROBJ* pstro);

}  // namespace platform
