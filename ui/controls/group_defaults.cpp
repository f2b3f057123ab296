// The restore operations of the property sheets' Default buttons: each
// group of the working DEVMODE written from the model defaults or from the
// saved set loaded into the model's record. See group_defaults.h.
#include "ui/controls/group_defaults.h"

#include "platform/base/memory.h"
#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/font_substitution.h"
#include "settings/model_database.h"
#include "settings/model_record.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/settings_imports.h"
#include "settings/user_paper_table.h"
#include "ui/controls/handle_list.h"
#include "ui/controls/watermark_store.h"

namespace {

// Whether a restore from this source writes the paper fields.
bool WritesPaperPart(const DefaultsSource& src) {
  return !src.savedSet || src.defaults->driverSettingPinfof != 0;
}

// Keeps the two size bits in step with dmPaperSize: 256 sets them, any other code clears them, 263
// and 264 included. Call it after dmPaperSize has its final value.
void SetPaperSizeFields(DEVMODEW* dm) {
  if (dm->dmPaperSize == 256)
    dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  else
    dm->dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
}

}  // namespace

// Both lookups go by the driver name in the private DEVMODE part. A source value other than
// kSavedSetSource selects the model defaults. The pointers handed out lead into the sheet or the
// model's records and are not owned by the caller.
BOOL GetDefaultsSource(const SheetContext* sheet, int source, DefaultsSource* out) {
  *out = DefaultsSource{nullptr, nullptr, FALSE};
  if (!sheet || !sheet->PrivateDm) return FALSE;
  LPCWSTR name = sheet->PrivateDm->DriverName;
  if (source == kSavedSetSource) {
    ModelRecord* record = FindModelRecord(name);
    if (!record) return FALSE;
    *out = DefaultsSource{&record->savedDefaults, &record->savedCaps, TRUE};
    return TRUE;
  }
  const ModelDefaults* defaults = FindModelDefaults(name);
  if (!defaults) return FALSE;
  *out = DefaultsSource{defaults, &sheet->Caps, FALSE};
  return TRUE;
}

void ReloadUserPaperTable(void) {
  LPCWSTR ini = GetDriverSettingsIni();
  if (!ini || !*ini) return;
  UINT count = GetPrivateProfileIntW(GetUserPaperSectionName(), GetUserPaperCountKey(), 0, ini);
  if (count == 0) return;
  // Held over both the discard and the load, so that no other holder of the lock meets the emptied
  // table in between.
  ProcessLockHolder lock;
  DiscardUserPaperTable();
  LoadUserPaperTable();
}

void WriteSetupDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm, PrivateDevMode* priv) {
  const ModelDefaults& d = *src.defaults;
  // Two capability records are in use: src.caps supplies the default slots and the feature bits,
  // while the sheet's own Caps turn those slots into codes and sizes.
  const ModelCaps* caps = &sheet->Caps;
  const DWORD features = src.caps->modelFeatures;
  // The duplex conditions look at the DEVMODE as it was before this restore.
  const bool twoSidedBefore = priv->ManualDuplex != 0 || (priv->DeviceOption & DEVICE_OPTION_DUPLEX) != 0;

  if (WritesPaperPart(src)) {
    const INT slot = src.caps->activePapers.defaultIndex;
    // Up to kUserPaperBaseId the slot is an index that has to be translated to a paper code; above
    // it the slot already is the code of a user paper.
    const INT paper = slot <= kUserPaperBaseId ? GetPaperCode(caps, slot) : slot;
    dm->dmPaperSize = static_cast<SHORT>(paper);
    if (paper == 256 || paper == 263 || paper == 264) {
      dm->dmPaperWidth = d.paperWidth;
      dm->dmPaperLength = d.paperLength;
      priv->UserPaperWidth = d.paperWidth;
      priv->UserPaperLength = d.paperLength;
    } else if (paper > kUserPaperBaseId) {
      SHORT size[2] = {0, 0};
      // The size of a user paper comes from the UserPaperTable. If the query answers -1, the
      // DEVMODE keeps its earlier width and length, while the private user size is still taken
      // from the defaults.
      if (QueryUserPapers(caps, UPQ_SIZES | UPQ_ALL_PAPERS, size, paper) != -1) {
        dm->dmPaperWidth = size[0];
        dm->dmPaperLength = size[1];
      }
      priv->UserPaperWidth = d.paperWidth;
      priv->UserPaperLength = d.paperLength;
    } else {
      INT width = 0, length = 0;
      GetPaperSize(caps, slot, &width, &length);
      dm->dmPaperWidth = static_cast<SHORT>(width);
      dm->dmPaperLength = static_cast<SHORT>(length);
      // For a standard paper a saved set brings back its own stored user size; the model defaults
      // use the size of the paper itself.
      priv->UserPaperWidth = static_cast<SHORT>(src.savedSet ? d.paperWidth : width);
      priv->UserPaperLength = static_cast<SHORT>(src.savedSet ? d.paperLength : length);
    }
    priv->CustomSizeUnit = d.dispType;
    // A bin index of -1 means that the default source is a paper type; its index is then shifted
    // by kPaperTypeSourceBase before the lookup.
    const INT bin = src.caps->bins.defaultIndex;
    dm->dmDefaultSource = static_cast<SHORT>(
        bin == -1 ? GetSourceCode(caps, kPaperTypeSourceBase + src.caps->paperTypeSources.defaultIndex)
                  : GetSourceCode(caps, bin));
    const INT media = GetMediaTypeCode(caps, src.caps->mediaTypes.defaultIndex) & 0xF;
    // The same media code goes into the low and the high position, so papers that read either one
    // get the same type.
    priv->MediaType = static_cast<WORD>(media | (media << MEDIA_CODE_HIGH_SHIFT));
  }
  priv->UserDefPaperKind = d.userDefPaper;
  priv->PaperKind = d.paperKind;
  priv->DriverSettingPinfof = d.driverSettingPinfof;
  priv->Reserved460 = 0;
  SetPrivField<SHORT>(priv, 586, 0);
  priv->Reserved928 = 0;
  // Runs even when the paper part was skipped; the bits then follow the dmPaperSize that was
  // already there.
  SetPaperSizeFields(dm);

  priv->LayoutMode = d.finishingMode;
  // A booklet default holds only if the DEVMODE was two-sided on entry; otherwise the layout falls
  // back to normal. The band choice at the end of this function relies on the result.
  if (priv->LayoutMode == LAYOUT_MODE_BOOKLET && !twoSidedBefore) priv->LayoutMode = LAYOUT_MODE_NORMAL;
  static const LONG kNup[7][3] = {{1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {6, 2, 3}, {8, 2, 4}, {9, 3, 3}, {16, 4, 4}};
  // Indexes 1 to 6 pick a row, anything else gives one page per sheet. For example, multiPage 3
  // stores 6 pages with 2 rows and 3 columns.
  const LONG* nup = d.multiPage >= 1 && d.multiPage <= 6 ? kNup[d.multiPage] : kNup[0];
  priv->PagesPerSheet = nup[0];
  priv->NupRows = nup[1];
  priv->NupColumns = nup[2];
  // The portrait order is one bit in the low word and the landscape order one bit in the high
  // word: multiPort 2 and multiLand 1 give 0x20004. The portrait line assigns and so clears the
  // old bits, which is why it must come first.
  if (d.multiPort >= 0 && d.multiPort <= 3) priv->NupOrder = 1u << d.multiPort;
  if (d.multiLand >= 0 && d.multiLand <= 3) priv->NupOrder |= 0x10000u << d.multiLand;
  priv->PageBorder = d.pageBorder;
  priv->NupIndex = d.multiPage;
  SetPrivField<LONG>(priv, 28, 0);
  priv->BookletSignature = d.signature;
  priv->LayoutFlags = (d.rightToLeft ? 0x2u : 0u) | (d.twoUp ? 0x20u : 0u);
  SetPrivField<LONG>(priv, 40, 0);
  SetPrivField<LONG>(priv, 44, 0);
  // enlarge 1 stands for 4 tiles, 2 for 9 and 3 for the marker -1; other values, 0 included, give
  // 2. The column and row counts below are stored whichever case applies.
  priv->PosterTiles = d.enlarge == 1 ? 4 : d.enlarge == 2 ? 9 : d.enlarge == 3 ? -1 : 2;
  priv->PosterColumns = d.customX;
  priv->PosterRows = d.customY;
  priv->PosterFlags = (d.registMarks ? POSTER_REGIST_MARKS : 0u) | (d.overlap ? POSTER_OVERLAP : 0u) |
                      (d.directionPort ? POSTER_DIRECTION_PORTRAIT : 0u) |
                      (d.directionAuto ? POSTER_DIRECTION_AUTO : 0u);
  priv->RegistMarkColor = d.registColor;
  priv->OverlapWidth = d.overlapWidth;
  priv->PosterSize = d.enlarge;
  SetPrivField<LONG>(priv, 96, 0);
  if (features & MODEL_FEATURE_DUPLEX) {
    priv->NupCellCode = 0;
    priv->PageBorderCopy = 1;
  }
  // 1 is one-sided. The default duplex value is taken when the DEVMODE was two-sided on entry or
  // when DuplexActive is set. ManualDuplex is replaced a few lines below, so it cannot be tested
  // here in place of twoSidedBefore.
  dm->dmDuplex = twoSidedBefore ? d.dmDuplex : 1;
  if (priv->DuplexActive) dm->dmDuplex = d.dmDuplex;
  priv->BindingFlags = 0;
  priv->ManualDuplex = d.manualDuplex;
  priv->GuidanceFlags = d.guidancePrint ? 1u : 0u;
  priv->BandAreaNup = d.bandAreaNup;
  priv->BandAreaBooklet = d.bandAreaBooklet;
  priv->BandWidthNup = d.bandWidthNup;
  priv->BandWidthBooklet = d.bandWidthBooklet;
  // Tests the layout actually stored, so a booklet default that fell back to normal also gets the
  // N-up band values.
  const bool booklet = priv->LayoutMode == LAYOUT_MODE_BOOKLET;
  priv->BandArea = booklet ? priv->BandAreaBooklet : priv->BandAreaNup;
  priv->BandWidth = booklet ? priv->BandWidthBooklet : priv->BandWidthNup;
}

// The whole group counts as paper fields: a saved set without paper information changes nothing
// here.
void WritePaperFeedDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm,
                            PrivateDevMode* priv) {
  if (!WritesPaperPart(src)) return;
  const ModelDefaults& d = *src.defaults;
  const ModelCaps* caps = &sheet->Caps;
  priv->FitPaperSize = d.paperCode;
  priv->PaperFlags = d.fitPage ? 1u : 0u;
  priv->CoverPrint = d.coverPrint;
  priv->CoverSource = d.coverSourceCode;
  priv->CoverPrintThick = d.coverPrintThick;
  INT width = 0, length = 0;
  // The size is looked up from the FitPaperSize written just above, so the two must stay in this
  // order.
  GetPaperSize(caps, FindPaperIndex(caps, priv->FitPaperSize), &width, &length);
  priv->FirstUserWidth = static_cast<SHORT>(width);
  priv->FirstUserLength = static_cast<SHORT>(length);
  // Clears the three bits this group owns and keeps the others in FeedFlags. The long-edge bit
  // returns only on models with the A3 feature.
  WORD feed = priv->FeedFlags & ~static_cast<WORD>(FEED_SIZE_CHECK | FEED_LONG_EDGE | FEED_INTRAY_SIZE);
  if ((src.caps->modelFeatures & MODEL_FEATURE_A3_PRINTER) && d.longEdge) feed |= FEED_LONG_EDGE;
  if (d.sizeCheck) feed |= FEED_SIZE_CHECK;
  if (d.inTraySize) feed |= FEED_INTRAY_SIZE;
  priv->FeedFlags = feed;
  SetPaperSizeFields(dm);
  priv->AutoTray = d.autoTray ? 1 : 0;
  priv->MpfIsManual = d.mpfIsManual;
  priv->Reserved1094 = d.reserved310;
  priv->Reserved1096 = d.reserved312;
}

void WriteJobOptionDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm,
                            PrivateDevMode* priv) {
  const ModelDefaults& d = *src.defaults;
  const ModelCaps* caps = &sheet->Caps;
  dm->dmPrintQuality = d.printQuality;
  priv->UiQuality = d.uiQuality;
  priv->Reserved434 = 2;
  priv->TonerSave = d.tonerSave;
  priv->SuperColor = d.superColor;
  priv->JobType = d.jobType;
  dm->dmCopies = d.copies;
  SetCollate(dm, priv, d.collate);
  if (WritesPaperPart(src)) {
    dm->dmOrientation = d.orientation;
    // The sense is inverted: landDirect 0 turns the rotation on.
    priv->LandscapeRotate = d.landDirect == 0 ? 1 : 0;
    priv->PortDirect = d.portDirect ? 1 : 0;
    priv->FinishingFlags = static_cast<DWORD>(d.reserved396);
    priv->OutputBin = d.outputBin;
  }
  priv->PaperRotation = 1;
  priv->ZoomIndex = d.expand;
  // The scale value is stored in both cases; DM_SCALE tells whether it is to be used.
  dm->dmScale = d.scale;
  if (d.scaleField)
    dm->dmFields |= DM_SCALE;
  else
    dm->dmFields &= ~static_cast<DWORD>(DM_SCALE);
  priv->BlankPaperSkip = d.blankPaperSkip;
  // Models without resident fonts are fixed to print mode 1. On the others PrintModeKind is 1 for
  // mode 1 and 0 for the rest, and WriteColorDefaults later reads it.
  if (src.caps->modelFeatures & MODEL_FEATURE_RESIDENT_FONT) {
    priv->PrintMode = d.printMode;
    priv->PrintModeKind = d.printMode == 1 ? 1 : 0;
  } else {
    priv->PrintMode = 1;
    priv->PrintModeKind = 1;
  }
  // The old BandMemory is read before it is replaced, to find the memory class: 16384 lies between
  // 12288 and 20480 and gives class 2. Values above 36864 use class 0. The new estimate also
  // depends on the dmPrintQuality set at the top of this function.
  const LONG estimate = priv->BandMemory;
  const INT memoryClass = estimate <= 4096 ? 0 : estimate <= 12288 ? 1 : estimate <= 20480 ? 2 : estimate <= 36864 ? 3 : 0;
  priv->BandMemory = EstimateBandMemory(caps, memoryClass, GetQualityResolution(caps, dm->dmPrintQuality));
  priv->Reserved454 = 0;
  // Uses the copy as it stands before the advanced group; WriteAdvancedDefaults sets both fields
  // anew.
  priv->HbrMode = priv->HbrModeCopy;
}

void WriteColorDefaults(const SheetContext*, const DefaultsSource& src, DEVMODEW* dm, PrivateDevMode* priv) {
  const ModelDefaults& d = *src.defaults;
  const DWORD features = src.caps->modelFeatures;
  const bool mono = (features & MODEL_FEATURE_MONOCHROME) != 0;
  const bool mkk = (features & MODEL_FEATURE_MKK) != 0;
  priv->Dizaling = static_cast<WORD>(d.dizaling);
  priv->MonoBrightness = d.reserved610;
  priv->MonoContrast = d.reserved612;
  priv->ColorBrightness = d.reserved606;
  priv->ColorContrast = d.reserved608;
  priv->PageTurn = 0;
  // PrintModeKind comes from the job options, so in a full restore that group has to be written
  // before this one.
  if (priv->PrintModeKind == 0) priv->PrintMode = 0;
  // Takes just the grey-to-black bits from apColor. The graphics bits of the same field belong to
  // WriteAdvancedDefaults.
  priv->ColorOptions =
      static_cast<SHORT>((priv->ColorOptions & ~COLOR_OPTION_GREYS_BLACK) | (d.apColor & COLOR_OPTION_GREYS_BLACK));
  priv->Halftone = d.halftone;
  // Maps blackFinish 2 to 3, 1 to 0 and everything else to 1.
  priv->BlackFinishMode = d.blackFinish == 2 ? 3 : d.blackFinish == 1 ? 0 : 1;
  // AutoColorFlag and ColorAdjustOn are opposites: colour mode 1 switches adjustment on and
  // automatic colour off.
  priv->AutoColorFlag = d.colorMode == 1 ? 0 : 1;
  priv->ColorAdjustOn = d.colorMode == 1 ? 1 : 0;
  priv->ColorAdjustMode = d.colorAdjust;
  priv->ColorAdjustOption = d.colorAdjustOption;
  priv->CcmSettingKind = CCM_SETTING_COLOR;
  priv->CcmSettingId = 0;
  priv->ColorModeKind = (d.colorMode == 1 || d.colorMode == 2 || mono) ? 0 : 3;
  priv->ColorTableOption = 1;
  priv->OverPrint = d.overPrint;
  priv->ColorDensity = d.colorDensity;
  // The black finish bits are cleared on all models but set again only on those with the MKK
  // feature; the others express the choice through ColorBlackMode.
  priv->RenderFlags &= ~static_cast<WORD>(RENDER_BLACK_FINISH_FIELD);
  if (mkk)
    priv->RenderFlags |= d.blackFinish == 2   ? RENDER_BLACK_FINISH_3
                         : d.blackFinish == 1 ? RENDER_BLACK_FINISH_2
                                              : RENDER_BLACK_FINISH_1;
  if (!mkk) priv->ColorBlackMode = d.blackFinish != 2 ? 1 : 0;
  // A monochrome model overrides the stored colour mode, so ColorOn and dmColor agree on black and
  // white even if the defaults ask for colour.
  if (d.colorMode == 2 || mono) {
    priv->ColorOn = 0;
    dm->dmColor = DMCOLOR_MONOCHROME;
  } else {
    priv->ColorOn = 1;
    dm->dmColor = DMCOLOR_COLOR;
  }
  UpdateColorModeFlags(priv);
  priv->Reserved462 = 1;
  priv->Reserved906 = 0;
  priv->ColorProcessMode = d.colorProcessMode;
}

void WriteAdvancedDefaults(const SheetContext* sheet, const DefaultsSource& src, DEVMODEW* dm,
                           PrivateDevMode* priv) {
  const ModelDefaults& d = *src.defaults;
  priv->ImageThinOut = d.imageThinOut;
  // Built from zero, so bits of DetailFlags not named here are dropped.
  WORD detail = 0;
  if (d.driverExpand) detail |= DETAIL_DRIVER_EXPAND;
  if (d.adjustLine) detail |= DETAIL_ADJ_LINE;
  if (d.spoolEmf) detail |= DETAIL_SPOOL_EMF;
  if (d.apCollate) detail |= DETAIL_AP_COLLATE;
  if (d.maintenanceCycle) detail |= DETAIL_MAINTENANCE_CYCLE;
  if (d.tiff) detail |= DETAIL_TIFF;
  priv->DetailFlags = detail;
  // Keeps the black finish bits that WriteColorDefaults placed here and rebuilds the rest, so
  // neither group destroys the other's part.
  WORD render = priv->RenderFlags & RENDER_BLACK_FINISH_FIELD;
  if (d.ropMultiColor) render |= ROP_MULTICOLOR_BIT;
  if ((src.caps->modelFeatures & MODEL_FEATURE_MKK) && d.alMatte) render |= RENDER_MATTE;
  priv->RenderFlags = render;
  // The colour group writes this field too, with the raw value; here it is reduced to 0 or 1,
  // which is what remains after a full restore.
  priv->OverPrint = d.overPrint ? 1 : 0;
  priv->HbrModeCopy = d.hbrMode;
  // Depends on PrintMode and dmPrintQuality, so the job options and colour groups must already be
  // written. At resolution 1200 in print mode 1 the value is doubled: hbrMode 1 is stored as 2,
  // while HbrModeCopy stays 1.
  const bool fine = priv->PrintMode == 1 && GetQualityResolution(&sheet->Caps, dm->dmPrintQuality) == 1200;
  priv->HbrMode = static_cast<SHORT>(fine ? 2 * priv->HbrModeCopy : priv->HbrModeCopy);
  priv->ColorOptions =
      static_cast<SHORT>((priv->ColorOptions & ~COLOR_OPTION_GRAPHICS) | (d.apColor & COLOR_OPTION_GRAPHICS));
  priv->PrintDensity = d.printDensity;
  UpdateColorModeFlags(priv);
}

// The key buffer starts as zeros and is copied whole, so a short key leaves no characters of a
// longer earlier one behind it.
void WriteWatermarkDefaults(const DefaultsSource& src, PrivateDevMode* priv) {
  WCHAR key[kWmKeyChars] = {};
  std::memcpy(reinterpret_cast<BYTE*>(priv) + kPrivWmKey, key, sizeof key);
  SetPrivField<WORD>(priv, kPrivWmFlags, static_cast<WORD>(src.defaults->reserved438));
  // The stored key is held to its field and always ends in a zero.
  for (int i = 0; i < kWmKeyChars - 1 && src.defaults->reserved440[i]; ++i) key[i] = src.defaults->reserved440[i];
  std::memcpy(reinterpret_cast<BYTE*>(priv) + kPrivWmKey, key, sizeof key);
}

namespace {

// Finds the source first and calls the writer only on success, which is how the group operations
// leave the DEVMODE untouched when they answer FALSE.
template <typename Writer>
BOOL ApplyGroup(SheetContext* sheet, int source, Writer write) {
  DefaultsSource src;
  if (!GetDefaultsSource(sheet, source, &src)) return FALSE;
  write(src, sheet->DevMode, sheet->PrivateDm);
  return TRUE;
}

}  // namespace

BOOL ApplySetupDefaults(SheetContext* sheet, int source) {
  DefaultsSource src;
  if (!GetDefaultsSource(sheet, source, &src)) return FALSE;
  // Must come before the write, because the Setup writer takes user paper sizes from this table.
  // This step is why the function does not go through ApplyGroup.
  ReloadUserPaperTable();
  WriteSetupDefaults(sheet, src, sheet->DevMode, sheet->PrivateDm);
  return TRUE;
}

BOOL ApplyPaperFeedDefaults(SheetContext* sheet, int source) {
  return ApplyGroup(sheet, source, [sheet](const DefaultsSource& s, DEVMODEW* dm, PrivateDevMode* p) {
    WritePaperFeedDefaults(sheet, s, dm, p);
  });
}

BOOL ApplyJobOptionDefaults(SheetContext* sheet, int source) {
  return ApplyGroup(sheet, source, [sheet](const DefaultsSource& s, DEVMODEW* dm, PrivateDevMode* p) {
    WriteJobOptionDefaults(sheet, s, dm, p);
  });
}

BOOL ApplyColorDefaults(SheetContext* sheet, int source) {
  return ApplyGroup(sheet, source, [sheet](const DefaultsSource& s, DEVMODEW* dm, PrivateDevMode* p) {
    WriteColorDefaults(sheet, s, dm, p);
  });
}

BOOL ApplyAdvancedDefaults(SheetContext* sheet, int source) {
  return ApplyGroup(sheet, source, [sheet](const DefaultsSource& s, DEVMODEW* dm, PrivateDevMode* p) {
    WriteAdvancedDefaults(sheet, s, dm, p);
  });
}

BOOL ApplyWatermarkDefaults(SheetContext* sheet, int source) {
  DefaultsSource src;
  if (!GetDefaultsSource(sheet, source, &src)) return FALSE;
  {
    // The lock covers the import alone and is released before the DEVMODE is written and the store
    // is reloaded.
    ProcessLockHolder lock;
    ImportShippedWatermarks();
  }
  WriteWatermarkDefaults(src, sheet->PrivateDm);
  // A key with bit 0x1 names a stored watermark: it becomes the current one
  // and its fields are copied in as when the user chooses it.
  if (GetPrivField<WORD>(sheet->PrivateDm, kPrivWmFlags) & WMF_CHOSEN) {
    WCHAR key[kWmKeyChars];
    std::memcpy(key, reinterpret_cast<const BYTE*>(sheet->PrivateDm) + kPrivWmKey, sizeof key);
    key[kWmKeyChars - 1] = 0;
    // Reloaded after the import so that the search below can see watermarks that were just added.
    ReloadWatermarkStore(sheet);
    INT position = -1;
    // If the key is not in the store, CurrentWatermark is left alone, and the DEVMODE keeps the
    // flags and key already written.
    if (FindWatermarkByKey(sheet, key, &position) && GetWatermarkAt(sheet, position, &sheet->CurrentWatermark))
      CopyWatermarkToDevMode(sheet->PrivateDm, sheet->CurrentWatermark);
  }
  return TRUE;
}

BOOL ApplyFontDefaults(SheetContext* sheet, int source) {
  DefaultsSource src;
  if (!GetDefaultsSource(sheet, source, &src)) return FALSE;
  sheet->DevMode->dmTTOption = src.defaults->outlineOrBitmap ? DMTT_DOWNLOAD : DMTT_DOWNLOAD_OUTLINE;
  sheet->PrivateDm->FontSubstitutionOn = (src.caps->modelFeatures & MODEL_FEATURE_FONT_SUBSTITUTION) ? 1 : 0;
  // Without a list pointer the sheet's embedded head is used and stored, so later users reach the
  // same list.
  HandleList* list = sheet->FontSubstList ? sheet->FontSubstList : &sheet->FontSubstListHead;
  sheet->FontSubstList = list;
  // The old elements are freed before the head is initialised again, while the list still knows
  // them.
  if (list->count) HandleListFreeAll(list);
  HandleListInit(list, sizeof(FontSubstEntry));
  const FontSubstitutionTable* table = sheet->DeviceFontTable;
  if (!table) return TRUE;
  for (DWORD i = 0; i < table->count; ++i) {
    const FontSubstitutionRecord& record = table->records[i];
    // Passes over records that are not marked as listed, have no substitution entry or have an
    // empty source name.
    if (!(record.flags & FONT_SUBSTITUTION_LISTED) || !record.entry || !record.entry->fromFont[0]) continue;
    HGLOBAL element = HandleListAppendNew(list);
    // When no element can be had, the list ends here and the restore still answers TRUE with the
    // entries made so far.
    if (!element) break;
    auto* entry = static_cast<FontSubstEntry*>(GlobalLock(element));
    if (!entry) continue;
    for (int c = 0; c < 31 && c < kSubstitutionNameChars && record.entry->fromFont[c]; ++c)
      entry->faceName[c] = record.entry->fromFont[c];
    // This is the position in the device font table, not in the list: if record 0 is passed over,
    // the first list element holds 1.
    entry->deviceFontIndex = static_cast<INT>(i);
    GlobalUnlock(element);
  }
  return TRUE;
}

BOOL RestoreAllGroups(SheetContext* sheet, int source) {
  DefaultsSource src;
  if (!GetDefaultsSource(sheet, source, &src)) return FALSE;
  // The order matters: Setup fixes the paper size whose field bits the paper feed group updates,
  // job options set the quality and print mode kind, colour may then change PrintMode, and the
  // advanced group reads the outcome.
  ApplySetupDefaults(sheet, source);
  ApplyPaperFeedDefaults(sheet, source);
  ApplyJobOptionDefaults(sheet, source);
  ApplyColorDefaults(sheet, source);
  ApplyAdvancedDefaults(sheet, source);
  ApplyWatermarkDefaults(sheet, source);
  if (sheet->Caps.modelFeatures & MODEL_FEATURE_RESIDENT_FONT) ApplyFontDefaults(sheet, source);
  // None of the group writers sets the overlay mode, so restoring a single group leaves it
  // unchanged.
  SetPrivField<WORD>(sheet->PrivateDm, kPrivOverlayMode, static_cast<WORD>(src.defaults->reserved600));
  return TRUE;
}

BOOL RestoreAllDefaults(SheetContext* sheet) { return RestoreAllGroups(sheet, kModelDefaultsSource); }
