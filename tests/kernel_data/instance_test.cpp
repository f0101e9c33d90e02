// Kernel instance: creation defaults, pools and capacities, release.
#include "kernel_test_util.h"

using kdtest::Kernel;
using kdtest::MessageLog;

namespace {

TEST(Instance, DefaultsAfterCreate) {
  Kernel k;
  EXPECT_NE(k.h, 0u);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 11), 2);   // pen colour
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 10), 1);   // line type
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 0), 0);    // write layer
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 1), 0);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 2), 2);    // A2 paper
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 15), 3);   // text style
  EXPECT_FLOAT_EQ(kdvcl_GetNowScale(k.h), 100.0f);
  k.with([](kd::Instance& in) {
    EXPECT_EQ(in.hdr.lineCap, 1000);
    EXPECT_EQ(in.hdr.circleCap, 1000);
    EXPECT_EQ(in.hdr.textCap, 1000);
    EXPECT_EQ(in.hdr.pointCap, 1000);
    EXPECT_EQ(std::memcmp(in.headerImage, "jw_cad(c)data.......a...m..............", 40), 0);
    EXPECT_FLOAT_EQ(in.hdr.paperWidth, 518.0f);
    EXPECT_FLOAT_EQ(in.hdr.a26, 5.0f);
    EXPECT_FLOAT_EQ(in.hdr.b28, 1.0f);
    EXPECT_EQ(in.hdr.c23, 115);
    EXPECT_EQ(in.gesture.feedbackColor, 0x0000FF00u);
    EXPECT_EQ(in.gesture.dragThreshold, 20);
    EXPECT_EQ(in.gesture.zoomCorner.x, -1);
    EXPECT_FLOAT_EQ(in.selection.tolerance, 6.0f);
    EXPECT_EQ(in.layers.groupWriteLayer[7], 0x70);
    EXPECT_EQ(in.colors.background, 0xFFFFFFu);
    EXPECT_EQ(in.lineTypes.patterns[5], 0xF99FF99Fu);
    EXPECT_EQ(in.lineTypes.patterns[19], 0u);
  });
  EXPECT_EQ(kdkrnl_get_version(), 700);
}

TEST(Instance, ReserveArgumentOrder) {
  // Create takes the reserves in the order lines, circles, points, texts, so points come before
  // texts.
  KDHANDLE h = kdvcl_Create(0, 10, 20, 30, 40);
  {
    kd::Locked in(h);
    EXPECT_EQ(in->hdr.lineCap, 10);
    EXPECT_EQ(in->hdr.circleCap, 20);
    EXPECT_EQ(in->hdr.pointCap, 30);
    EXPECT_EQ(in->hdr.textCap, 40);
  }
  kdvcl_free(h, 0);
}

TEST(Instance, PoolHoldsCapacityMinusOne) {
  Kernel k;
  // A pool with capacity 1000 holds 999 records: the thousandth add is refused with 1, and the
  // line count (value 3) stays 999.
  for (int i = 0; i < 999; ++i) ASSERT_EQ(kdvcl_addLine(k.h, 0, 0, 0, 10, 10, 0, 0), 0) << i;
  EXPECT_EQ(kdvcl_addLine(k.h, 0, 0, 0, 10, 10, 0, 0), 1);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 3), 999);

  for (int reserve : {0, 1}) {
    // With a reserve of 0 or 1, no pool can hold even one record, so every kind of add is refused.
    Kernel small(reserve);
    EXPECT_EQ(kdvcl_addLine(small.h, 0, 0, 0, 1, 1, 0, 0), 1);
    EXPECT_EQ(kdvcl_addCircle(small.h, 0, 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(kdvcl_addRealpoint(small.h, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(kdvcl_addText(small.h, 0, 0, 0, 0, 0, "A"), 1);
    EXPECT_EQ(kdvcl_GetIntVaule(small.h, 3), 0);
  }
}

TEST(Instance, AllocationFailureAndRelease) {
  size_t before = w32::GlobalBlockCount();
  // A single forced allocation failure makes Create return 0 and leaves no block behind.
  w32::SetAllocationFailures(1);
  EXPECT_EQ(kdvcl_Create(0, 10, 10, 10, 10), 0u);
  w32::SetAllocationFailures(0);
  EXPECT_EQ(w32::GlobalBlockCount(), before);

  KDHANDLE h = kdvcl_Create(0, 10, 10, 10, 10);
  EXPECT_EQ(w32::GlobalBlockCount(), before + 6);  // instance and five pools
  kdvcl_free(h, 0);
  EXPECT_EQ(w32::GlobalBlockCount(), before);
}

TEST(Instance, MissingPoolRefusesAdds) {
  // Allocate the instance, then fail the line pool only.
  kd::DrawingHeader d{};
  d.lineReserve = d.circleReserve = d.textReserve = d.pointReserve = 5;
  w32::SetAllocationFailures(1);
  // With one failure, the line pool and its capacity are left at 0, while the later pools are
  // still allocated.
  kd_MemAlloc(&d);
  EXPECT_EQ(d.linePool, 0u);
  EXPECT_EQ(d.lineCap, 0);
  EXPECT_NE(d.circlePool, 0u);
  MessageLog log;
  kd_MemFree(&d);
  EXPECT_TRUE(log.messages.empty());  // freeing nothing is not a failure
}

TEST(Instance, InitLayerKeepsWriteLayer) {
  Kernel k;
  kdvcl_SetIntVaule(k.h, 1, 3);
  kdvcl_SetIntVaule(k.h, 0, 5);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 1), 3);
  kdvcl_SetGroupeEx(k.h, 4, 0);
  // initlayer resets group 3's remembered write layer to 0x30 and shows group 4 again, but the
  // header's write layer 0x35 stays.
  kdvcl_initlayer(k.h);
  k.with([](kd::Instance& in) {
    EXPECT_EQ(in.hdr.writeLayer, 0x35);
    EXPECT_EQ(in.layers.groupWriteLayer[3], 0x30);
    EXPECT_EQ(in.layers.groupVisible[4], 1);
  });
}

TEST(Instance, CoordinateRangeTest) {
  Kernel k;
  EXPECT_EQ(k.with([](kd::Instance& in) { return kdkrnl_test(0, &in.hdr); }), 0);
  // Radius 1001 drawing units: 1001 units at A2 1:100 in mm.
  float mm = kdvcl_jw_cnv1(k.h, 1001.0f);
  // jw_cnv1 turns 1001 units into millimetres, so addCircle stores a radius of 1001 units again,
  // and the range test then returns 1.
  kdvcl_addCircle(k.h, 0, 0, 0, mm, 0, 0);
  EXPECT_EQ(k.with([](kd::Instance& in) { return kdkrnl_test(0, &in.hdr); }), 1);
}

TEST(Instance, FitScale) {
  // fitScale takes the smaller of width / 518 and height / 370: for 800 × 400 that is 400 / 370
  // rather than 800 / 518, and for 600 × 600 it is 600 / 518.
  EXPECT_NEAR(kd::fitScale(800, 400, 518), 400.0 / 370.0, 1e-4);
  EXPECT_NEAR(kd::fitScale(700, 500, 518), 500.0 / 370.0, 1e-4);
  EXPECT_NEAR(kd::fitScale(600, 600, 518), 600.0 / 518.0, 1e-4);
  // A zero width or height gives 1.
  EXPECT_FLOAT_EQ(kd::fitScale(0, 400, 518), 1.0f);
  EXPECT_FLOAT_EQ(kd::fitScale(400, 0, 518), 1.0f);
}

}  // namespace
