// Clip objects: complexity, enumeration in both orders and in batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/engine.h"

namespace {

// A region of rows of rectangles given in scrambled order.
std::vector<RECTL> Region(int n) {
  std::vector<RECTL> r;
  for (int i = 0; i < n; ++i) {
    // Because n shares no factor with 7, k takes each value from 0 to n - 1 once. For n = 12 it
    // runs 0, 7, 2, 9, so the second rectangle already sits a row below the third.
    int k = (i * 7) % n;  // scrambled (n is prime to 7)
    LONG row = k / 5, col = k % 5;
    // Gaps of 5 across and 1 down keep the rectangles apart, so none can be merged with a
    // neighbour.
    r.push_back(RECTL{col * 10, row * 4, col * 10 + 5, row * 4 + 3});
  }
  return r;
}

// Restarts the enumeration, then collects batch after batch until the clip object reports no more.
// count receives the total from the start call, batches the number of bEnum calls.
std::vector<RECTL> Enumerate(CLIPOBJ* clip, ULONG direction, ULONG limit, size_t bufferRects, int* batches,
                             ULONG* count) {
  *count = CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, direction, limit);
  // Room for the leading count and bufferRects rectangles; the byte size passed to bEnum is what
  // limits a batch to that many.
  std::vector<BYTE> buf(sizeof(ULONG) + bufferRects * sizeof(RECTL));
  std::vector<RECTL> out;
  *batches = 0;
  BOOL more;
  do {
    // The last rectangles arrive together with FALSE, so the buffer is read before more is tested.
    more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buf.size()), reinterpret_cast<ULONG*>(buf.data()));
    ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(buf.data());
    // A limit of 0 means that only the buffer bounds the batch.
    EXPECT_LE(er->c, limit ? std::min<size_t>(limit, bufferRects) : bufferRects);
    for (ULONG i = 0; i < er->c; ++i) {
      RECTL r;
      memcpy(&r, buf.data() + sizeof(ULONG) + i * sizeof(RECTL), sizeof(RECTL));
      out.push_back(r);
    }
    // The cap of 1000 batches ends the loop should the enumeration never finish.
    ++*batches;
  } while (more && *batches < 1000);
  return out;
}

bool Same(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct EnumCase {
  const char* name;
  int rects;
  ULONG direction;
  ULONG limit;
  size_t buffer;
  // The rectangle count divided by the smaller of limit and buffer, rounded up: 120 rectangles
  // with limit 50 and room for 60 take 3 batches.
  int batches;
};
void PrintTo(const EnumCase& c, std::ostream* os) { *os << c.name; }

const EnumCase kEnums[] = {
    {"AnyOneBatch", 12, CD_ANY, 50, 50, 1},
    {"AnyLimitedBatches", 120, CD_ANY, 50, 60, 3},
    {"AnyBufferSmallerThanLimit", 12, CD_ANY, 50, 5, 3},
    {"RightDownOneBatch", 12, CD_RIGHTDOWN, 0, 100, 1},
    {"RightDownBatchesOfOne", 8, CD_RIGHTDOWN, 1, 4, 8},
    {"RightDownLimited", 60, CD_RIGHTDOWN, 50, 50, 2},
};

class GdiClipEnumTest : public ::testing::TestWithParam<EnumCase> {};

TEST_P(GdiClipEnumTest, EveryRectangleOnceInOrder) {
  const EnumCase& c = GetParam();
  std::vector<RECTL> region = Region(c.rects);
  CLIPOBJ* clip = platform::CreateClipObj(region.data(), static_cast<ULONG>(region.size()));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  int batches = 0;
  ULONG count = 0;
  std::vector<RECTL> got = Enumerate(clip, c.direction, c.limit, c.buffer, &batches, &count);
  // The limit caps a batch and not the reported total: 120 is returned even with a limit of 50.
  EXPECT_EQ(count, static_cast<ULONG>(c.rects));
  EXPECT_EQ(batches, c.batches);
  ASSERT_EQ(got.size(), region.size());
  // With CD_ANY the rectangles come back in the order they were given, scrambled as they are.
  if (c.direction == CD_ANY) {
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], region[i])) << i;
  } else {
    for (size_t i = 1; i < got.size(); ++i) {
      // Strict comparisons, so a rectangle delivered twice in a row fails as well.
      bool ordered = got[i - 1].top < got[i].top || (got[i - 1].top == got[i].top && got[i - 1].left < got[i].left);
      EXPECT_TRUE(ordered) << "rectangle " << i << " out of top-to-bottom, left-to-right order";
    }
    for (const RECTL& r : region)
      EXPECT_EQ(std::count_if(got.begin(), got.end(), [&](const RECTL& g) { return Same(g, r); }), 1);
  }
  // A second start enumerates again from the first rectangle.
  std::vector<RECTL> again = Enumerate(clip, c.direction, c.limit, c.buffer, &batches, &count);
  EXPECT_EQ(again.size(), got.size());
  platform::DeleteClipObj(clip);
}

INSTANTIATE_TEST_SUITE_P(Orders, GdiClipEnumTest, ::testing::ValuesIn(kEnums),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiClipTest, ComplexityAndBounds) {
  RECTL bounds{0, 0, 100, 50};
  CLIPOBJ* trivial = platform::CreateClipObj(nullptr, 0, &bounds);
  EXPECT_EQ(trivial->iDComplexity, DC_TRIVIAL);
  EXPECT_EQ(CLIPOBJ_cEnumStart(trivial, TRUE, CT_RECTANGLES, CD_ANY, 0), 0xFFFFFFFFu) << "count unknown";
  RECTL one{3, 4, 10, 12};
  CLIPOBJ* rect = platform::CreateClipObj(&one, 1);
  EXPECT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_EQ(rect->rclBounds.left, 3);
  EXPECT_EQ(rect->rclBounds.bottom, 12);
  // Each rectangle supplies two edges of the bounds: left and bottom come from the second, top and
  // right from the first.
  RECTL two[] = {{5, 5, 6, 6}, {-2, 8, 1, 20}};
  CLIPOBJ* complex = platform::CreateClipObj(two, 2);
  EXPECT_EQ(complex->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(complex->rclBounds.left, -2);
  EXPECT_EQ(complex->rclBounds.top, 5);
  EXPECT_EQ(complex->rclBounds.right, 6);
  EXPECT_EQ(complex->rclBounds.bottom, 20);
  // Bad enumeration arguments.
  ULONG small = 0;
  // Two bytes cannot even hold the count.
  EXPECT_FALSE(CLIPOBJ_bEnum(complex, 2, &small));
  EXPECT_EQ(CLIPOBJ_cEnumStart(complex, FALSE, 7, CD_ANY, 0), 0xFFFFFFFFu) << "not rectangles";
  // Has a valid complexity but was not made by CreateClipObj, so both enumeration calls must turn
  // it away.
  CLIPOBJ foreign{};
  foreign.iDComplexity = DC_COMPLEX;
  EXPECT_EQ(CLIPOBJ_cEnumStart(&foreign, FALSE, CT_RECTANGLES, CD_ANY, 0), 0xFFFFFFFFu);
  BYTE buf[64];
  EXPECT_FALSE(CLIPOBJ_bEnum(&foreign, sizeof(buf), reinterpret_cast<ULONG*>(buf)));
  // buf starts uninitialized, so the zero shows that the failed call still wrote an empty count.
  EXPECT_EQ(reinterpret_cast<ENUMRECTS*>(buf)->c, 0u);
  // A count of 3 with no rectangles behind it is refused, while null with a count of 0 is the
  // trivial clip.
  EXPECT_EQ(platform::CreateClipObj(nullptr, 3), nullptr);
  platform::DeleteClipObj(trivial);
  platform::DeleteClipObj(rect);
  platform::DeleteClipObj(complex);
}

}  // namespace
