// The Setup page's lists on the CL4100 sample model: the media list store
// holds every media type a model can list and nothing past it, and the
// paper list replaces a paper the model does not offer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "tests/settings/sample_models_fixture.h"
#include "ui/pages/setup_page.h"

namespace {

class SetupPageTest : public zdtest::SampleModelsTest {
 protected:
  SetupPageTest() : SampleModelsTest({u"VEK CL4100 QC"}) {}
  void SetUp() override {
    SampleModelsTest::SetUp();
    if (HasFatalFailure()) return;
    ModelCaps* caps = GetModelCaps(u"VEK CL4100 QC");
    ASSERT_NE(caps, nullptr);
    sheet_ = std::make_unique<SheetContext>();
    std::memset(static_cast<void*>(sheet_.get()), 0, sizeof(SheetContext));
    sheet_->Caps = *caps;
    DEVMODEW* dm = &sheet_->WorkingDevMode.Public;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = sizeof(PrivateDevMode);
    dm->dmPaperSize = 9;
    sheet_->DevMode = dm;
    sheet_->PrivateDm = &sheet_->WorkingDevMode.Private;
  }
  std::unique_ptr<SheetContext> sheet_;
};

TEST_F(SetupPageTest, MediaListStoreHoldsEveryMediaTypeAndNothingPastIt) {
  // The model's own list.
  BuildMediaList(sheet_.get());
  EXPECT_EQ(sheet_->MediaList, sheet_->MediaListStore);
  EXPECT_GT(sheet_->MediaCount, 0);
  EXPECT_LE(sheet_->MediaCount, sheet_->Caps.mediaTypes.count);
  // A model listing 32 media types of codes that are all shown: all 32
  // are kept (a 16-entry store would have been overrun).
  SourceList& media = sheet_->Caps.mediaTypes;
  int shown = -1;
  for (int j = 0; j < media.count && shown < 0; ++j) {
    INT code = GetMediaTypeCode(&sheet_->Caps, j);
    if (code != 21 && code != 6 && code != 8) shown = j;
  }
  ASSERT_GE(shown, 0);
  int32_t row = media.entries[shown];
  media.count = kSourceListCapacity;
  for (int j = 0; j < kSourceListCapacity; ++j) media.entries[j] = row;
  BuildMediaList(sheet_.get());
  EXPECT_EQ(sheet_->MediaCount, kSourceListCapacity);
  for (int k = 0; k < sheet_->MediaCount; ++k) EXPECT_EQ(sheet_->MediaListStore[k], k);
  // A damaged count beyond the list is held at the list's capacity.
  media.count = 200;
  BuildMediaList(sheet_.get());
  EXPECT_EQ(sheet_->MediaCount, kSourceListCapacity);
}

TEST_F(SetupPageTest, PaperListReplacesAPaperTheModelDoesNotOffer) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZdTestSetupPage";
  RegisterClassW(&wc);
  HWND page = CreateWindowExW(0, u"ZdTestSetupPage", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, page,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(112)), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  sheet_->DevMode->dmPaperSize = 4242;  // neither a model paper nor a user paper id in range
  sheet_->DevMode->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  INT at = FillPaperSizeList(page, sheet_.get());
  INT def = sheet_->Caps.activePapers.defaultIndex;
  EXPECT_EQ(sheet_->DevMode->dmPaperSize, GetPaperCode(&sheet_->Caps, def));
  EXPECT_EQ(sheet_->DevMode->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
  EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0), sheet_->DevMode->dmPaperSize);
  // Paper 264 is never listed.
  LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
  EXPECT_GT(n, 0);
  for (LRESULT i = 0; i < n; ++i) EXPECT_NE(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), 264);
  DestroyWindow(page);
}

TEST_F(SetupPageTest, FirstPageSourceNames) {
  struct Case {
    INT source;
    UINT id;
  } const cases[] = {{4, 2108},   {257, 2108}, {258, 2108}, {259, 2104},  {260, 2107}, {261, 2110},
                     {262, 2111}, {512, 9800}, {515, 9803}, {519, 9807}, {520, 2112}, {7, 2112}};
  for (const Case& c : cases) EXPECT_EQ(FirstPageSourceStringId(sheet_.get(), c.source), c.id) << c.source;
  // The duplex path is named by whether the model has a duplex unit.
  sheet_->Caps.modelFeatures |= 0x20;
  EXPECT_EQ(FirstPageSourceStringId(sheet_.get(), 1), 206u);
  sheet_->Caps.modelFeatures &= ~0x20u;
  EXPECT_EQ(FirstPageSourceStringId(sheet_.get(), 1), 2103u);
}

TEST_F(SetupPageTest, BindingAndStapleListsFollowTheDevMode) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZdTestSetupLists";
  RegisterClassW(&wc);
  HWND page = CreateWindowExW(0, u"ZdTestSetupLists", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND binding = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, page,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(730)), nullptr, nullptr);
  HWND staple = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, page,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(245)), nullptr, nullptr);
  ASSERT_NE(binding, nullptr);
  ASSERT_NE(staple, nullptr);
  auto items = [](HWND list) {
    std::vector<LRESULT> v;
    for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i)
      v.push_back(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    return v;
  };
  auto selected = [](HWND list) {
    return SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(SendMessageW(list, CB_GETCURSEL, 0, 0)), 0);
  };
  PrivateDevMode& pd = *sheet_->PrivateDm;
  struct Case {
    SHORT duplex;
    LONG layout;
    DWORD finishing;
    SHORT binding;
    std::vector<LRESULT> items;
    LRESULT selected;
  } const cases[] = {
      {1, 0, 0, 0x13, {0, 1, 2, 3, 4}, 3},      // one-sided: every edge, no booklet edge
      {2, 0, 0, 0x11, {0, 1, 3}, 1},            // long edge: edges 2 and 4 left out
      {3, 0, 0, 0x02, {0, 2, 4}, 0},            // short edge; margin off selects none
      {1, 1, 0, 0x11, {0, 5}, 5},               // booklet: its own edge only
      {1, 0, 0x10000, 0x11, {0, 1}, 1},         // first-edge punch: 2, 3, 4 left out
      {1, 0, 0x20000, 0x12, {0, 2}, 2},         // second-edge punch: 1, 3, 4 left out
  };
  for (const Case& c : cases) {
    sheet_->DevMode->dmDuplex = c.duplex;
    pd.LayoutMode = c.layout, pd.FinishingFlags = c.finishing, pd.BandArea = c.binding;
    FillBindingEdgeList(page, sheet_.get());
    EXPECT_EQ(items(binding), c.items) << c.duplex << " " << c.layout << " " << c.finishing;
    EXPECT_EQ(selected(binding), c.selected) << c.duplex << " " << c.layout << " " << c.finishing;
  }
  // The punch bits of the staple list follow the finisher; an unknown
  // combination shows the first item.
  sheet_->Caps.finisherType = 0x8002;
  pd.FinishingFlags = 0x100001;
  FillStaplePunchList(page, sheet_.get());
  EXPECT_EQ(items(staple), (std::vector<LRESULT>{0, 1, 0x100001, 0x100000, 0x200000}));
  EXPECT_EQ(selected(staple), 0x100001);
  pd.FinishingFlags = 0x1000;
  FillStaplePunchList(page, sheet_.get());
  EXPECT_EQ(selected(staple), 0);
  DestroyWindow(page);
}

}  // namespace
