// The plug-in's driver exports: the query of its mode, the hook table and
// the unload of the model database.
#include "render/ddi_entries.h"
#include "settings/model_database.h"

namespace {

// The hook table, in the order the engine is given it.
DRVFN g_hookTable[kHookTableEntries] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DrvDisableSurface)},
    {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&DrvDitherColor)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&DrvStartPage)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&DrvStartDoc)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&DrvSendPage)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&DrvEndDoc)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&DrvStartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&DrvNextBand)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)},
    {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(&DrvStretchBltROP)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&DrvRealizeBrush)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&DrvStrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&DrvStrokeAndFillPath)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&DrvTextOut)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&DrvEscape)},
    {INDEX_DrvDrawEscape, reinterpret_cast<PFN>(&DrvDrawEscape)},
    {INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
};

}  // namespace

// Works as a two-step query: a call with a null or short buffer, say cbBuf 0, returns FALSE but
// leaves 4 in pcbNeeded, and a second call with 4 bytes gets the value 1 and TRUE.
DRIVER_EXPORT BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) return FALSE;
  // Set before the buffer check, so that a call refused for lack of room still learns the size.
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

// Both checks on the engine's side, version and structure size, are minimums, so a newer engine or
// a larger structure is accepted. A refused call leaves pded unwritten.
DRIVER_EXPORT BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < kRenderDriverVersion || cj < sizeof(DRVENABLEDATA) || !pded) return FALSE;
  pded->iDriverVersion = kRenderDriverVersion;
  // The count is the array's declared size: a row dropped from the table without lowering
  // kHookTableEntries still compiles and hands the engine a zeroed entry.
  pded->c = kHookTableEntries;
  // The engine gets a pointer to the static table, which stays valid as long as the module is
  // loaded.
  pded->pdrvfn = g_hookTable;
  return TRUE;
}

// DrvEnableDriver allocates nothing, so only the model database is released here.
DRIVER_EXPORT VOID APIENTRY DrvDisableDriver(void) { FreeModelDatabase(); }
