// Records the reader accepts but the redraw cannot show, found by file offset.
#include <cmath>
#include <limits>

#include "kernel/data/damage.h"
#include "kernel_test_util.h"
#include "tools/jwcfixture/jwcfixture.h"

using kdtest::Kernel;
using kdtest::TempDir;

TEST(DamagedRecords, EachKindIsListedWithItsOffset) {
  // NaN and infinity are values a float field in the file can hold; each one is placed in a
  // different kind of record, so every kind of damage appears once.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  jwcfix::Drawing d;
  d.addLine(0, 0, 10, 10);
  d.addLine(0, 0, 10, 10).x2 = nan;
  d.addCircle(5, 5, 3);
  d.addCircle(5, 5, 0);
  d.addText(0, 0, 10, 0, 3, 0, 0, "ok");
  d.addText(0, 0, 10, 0, 12, 0, 0, "style");
  d.addText(0, 0, 10, 0, 3, 0, 0, "far").stringPos = 900000;
  d.addPoint(1, 1);
  d.addPoint(inf, 1);
  TempDir tmp;
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("d.jwc"), d));
  Kernel k;
  kdvcl_open(k.h, 0, tmp.file("d.jwc").c_str());
  jwcfix::Layout l = jwcfix::layoutOf(d);
  size_t total = 0;
  // 10 is the most entries to return, and total receives the count of all damaged records found,
  // whatever the limit.
  auto found = k.with([&](kd::Instance& in) { return kd::findDamagedRecords(in, 10, &total); });
  struct Want {
    kd::FilePart part;
    int32_t index;
    size_t offset;
    const char* starts;
  };
  // Each offset is the part's start plus index times record size: lines take 22 bytes, circles 32,
  // texts 24 and points 12, so the third text sits at l.texts + 48.
  const Want want[] = {
      {kd::FilePart::Lines, 1, l.lines + 22, "an end point is not a number"},
      {kd::FilePart::Circles, 1, l.circles + 32, "radius 0 is not above 0"},
      {kd::FilePart::Texts, 1, l.texts + 24, "text style 12 is not 1 to 10"},
      {kd::FilePart::Texts, 2, l.texts + 48, "its string lies at"},
      {kd::FilePart::Points, 1, l.points + 12, "a coordinate is not a number"},
  };
  ASSERT_EQ(found.size(), std::size(want));
  EXPECT_EQ(total, std::size(want));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].part, want[i].part) << i;
    EXPECT_EQ(found[i].index, want[i].index) << i;
    EXPECT_EQ(found[i].offset, int64_t(want[i].offset)) << i;
    // rfind from position 0 can only match at the start, so each message is checked by its opening
    // words.
    EXPECT_EQ(found[i].what.rfind(want[i].starts, 0), 0u) << found[i].what;
  }
  // The list stops at its limit; the total still counts them all.
  auto two = k.with([&](kd::Instance& in) { return kd::findDamagedRecords(in, 2, &total); });
  EXPECT_EQ(two.size(), 2u);
  EXPECT_EQ(total, std::size(want));
}
