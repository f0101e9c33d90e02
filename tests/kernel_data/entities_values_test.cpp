// Unit conversions, entities in exchange form, values, layers, styles and scale.
#include <cmath>

#include <cstring>
#include <limits>

#include "kernel_test_util.h"

using kdtest::Kernel;

namespace {

// Reads a stored coordinate straight from the line pool, in the kernel's own units and before any
// conversion; field 0 to 3 picks x1, y1, x2 or y2.
float unitsOfLine(Kernel& k, int i, int field) {
  return k.with([&](kd::Instance& in) {
    kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
    const float v[4] = {p[i].x1, p[i].y1, p[i].x2, p[i].y2};
    return v[field];
  });
}

TEST(Units, ConversionsAndPaperCodes) {
  Kernel k;
  // At the default A2 paper, which is 518 units across at scale 100, one unit is 594 / 518 × 100
  // mm, so 518 units give 59400 mm and cnv2 maps that back.
  EXPECT_NEAR(kdvcl_jw_cnv1(k.h, 518.0f), 59400.0f, 0.01f);
  EXPECT_NEAR(kdvcl_jw_cnv2(k.h, 59400.0f), 518.0f, 1e-4f);
  kdvcl_addLine(k.h, 0, 0, 0, 59400.0f, 0, 0, 0);
  // Adding a line converts its millimetres into units the same way, so 59400 is stored as 518.
  EXPECT_FLOAT_EQ(unitsOfLine(k, 0, 2), 518.0f);

  kdvcl_SetIntVaule(k.h, 2, 11);  // 5A: only some conversions know it
  k.with([](kd::Instance& in) { in.hdr.paperSize = 11; });
  // With paper code 11, cnv1 turns 518 units into 475600 mm, while wjv_cnv1 and cnv11 give 0;
  // cnv11 with an explicit code 3 gives 42000, which is 420 mm at scale 100.
  EXPECT_NEAR(kdvcl_jw_cnv1(k.h, 518.0f), 475600.0f, 0.1f);
  EXPECT_FLOAT_EQ(kdvcl_wjv_cnv1(k.h, 518.0f, 100.0f), 0.0f);
  EXPECT_FLOAT_EQ(kdvcl_jw_cnv11(k.h, 518.0f, 11), 0.0f);
  EXPECT_NEAR(kdvcl_jw_cnv11(k.h, 518.0f, 3), 42000.0f, 0.1f);

  k.with([](kd::Instance& in) { in.hdr.paperSize = 6; });  // no paper: every conversion 0
  EXPECT_FLOAT_EQ(kdvcl_jw_cnv1(k.h, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(kdvcl_jw_cnv2(k.h, 10.0f), 0.0f);

  k.with([](kd::Instance& in) {
    in.hdr.paperSize = 2;
    in.hdr.paperWidth = 0;  // a damaged file's paper width: no division by zero
  });
  EXPECT_FLOAT_EQ(kdvcl_jw_cnv2(k.h, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(kdvcl_wjv_cnv2(k.h, 10.0f, 1.0f), 0.0f);
}

TEST(Units, CurrentGroupScaleAppliesToAllEntities) {
  Kernel k;
  kdvcl_addLine(k.h, 0, 0, 0, 59400.0f, 0, 0, 0);
  // Group 2 gets integer scale 50 and float scale 25, and value 1 makes it the current group; with
  // the integer table the stored 518 reads as 59400 × 50 / 100 = 29700, and the header's scale
  // follows the group.
  k.with([](kd::Instance& in) { in.intScales[2] = 50; in.floatScales[2] = 25.0f; });
  kdvcl_SetIntVaule(k.h, 1, 2);
  kd::LineX x;
  kdvcl_SetLineRecPos(k.h, 0);
  kdvcl_GetLineToVCL(k.h, &x);
  EXPECT_NEAR(x.x2, 29700.0f, 0.01f);
  EXPECT_FLOAT_EQ(k.with([](kd::Instance& in) { return in.hdr.scale; }), 50.0f);
  // Switching the header to the float table makes the same record read at scale 25: 59400 × 25 /
  // 100 = 14850.
  k.with([](kd::Instance& in) { in.hdr.floatScales = 1; });
  kdvcl_GetLineToVCL(k.h, &x);
  EXPECT_NEAR(x.x2, 14850.0f, 0.01f);
}

// Any scale that is not finite, or is too large (3e38, -5e9), reads as 0 and zeroes the
// conversions, while the table keeps its bits; memcmp is used because NaN never equals itself.
TEST(Units, ScalesThatAreNoNumbersReadAsNoScale) {
  Kernel k;
  kdvcl_addLine(k.h, 0, 0, 0, 100.0f, 0, 0, 0);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 3e38f, -5e9f};
  for (float s : bad) {
    SCOPED_TRACE(s);
    k.with([s](kd::Instance& in) {
      in.hdr.floatScales = 1;
      in.floatScales[0] = s;
    });
    EXPECT_EQ(kdvcl_GetNowScale(k.h), 0.0f);
    EXPECT_EQ(kdvcl_GetGroupeScale(k.h, 0), 0.0f);
    EXPECT_EQ(kdvcl_jw_cnv2(k.h, 10.0f), 0.0f);
    // The table keeps what the file said.
    float kept = k.with([](kd::Instance& in) { return in.floatScales[0]; });
    EXPECT_EQ(std::memcmp(&s, &kept, sizeof kept), 0);
  }
  k.with([](kd::Instance& in) { in.floatScales[0] = -250.0f; });
  EXPECT_EQ(kdvcl_GetNowScale(k.h), -250.0f);  // odd, but a number: as it stands
}

TEST(Entities, ExchangeRecordsWidenAndNarrow) {
  Kernel k;
  // Angles carry 16 fraction bits, so 90 × 65536 = 5898240 is 90 degrees; type 0x1FF is wider than
  // the byte that stores it.
  kd::CircleX c{100, 200, 50, 5000, 0, 90 * 65536, 0, 0x1FF, 3, 0x21, 0, 2, 7};
  EXPECT_EQ(kdvcl_AddCircleToVCL(k.h, &c), 0);
  kd::CircleX back{};
  kdvcl_GetCircleToVCL(k.h, &back);
  EXPECT_EQ(back.flat, 5000);
  EXPECT_EQ(back.end, 5898240);
  EXPECT_EQ(back.type, 0xFF);  // low 8 bits stored
  EXPECT_EQ(back.layer, 0x21);
  EXPECT_NEAR(back.r, 50.0f, 1e-3f);

  kd::CircleX neg = c;
  neg.flat = -2;
  kdvcl_SetCircleToVCL(k.h, &neg);
  kdvcl_GetCircleToVCL(k.h, &back);
  EXPECT_EQ(back.flat, -2);  // sign-extended from 16 bits

  // addCircle fills in the rest itself: a full turn from 0 to 360 × 65536, flat 10000, type 1 and
  // colour 2, read back as record 1.
  EXPECT_EQ(kdvcl_addCircle(k.h, 0, 0, 0, 10, 0, 0), 0);
  kdvcl_SetCircleRecPos(k.h, 1);
  kdvcl_GetCircleToVCL(k.h, &back);
  EXPECT_EQ(back.start, 0);
  EXPECT_EQ(back.end, 360 * 65536);
  EXPECT_EQ(back.flat, 10000);
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.color, 2);
}

TEST(Entities, CursorsStayInsideTheCount) {
  Kernel k;
  kdvcl_addLine(k.h, 0, 0, 0, 1, 1, 0, 0);
  kdvcl_addLine(k.h, 0, 0, 0, 2, 2, 0, 0);
  // SetLineRecPos returns the position it was asked for, whether or not it took it; only 0 to
  // count − 1 is taken, and anything else leaves the cursor where it was.
  EXPECT_EQ(kdvcl_SetLineRecPos(k.h, 1), 1);
  EXPECT_EQ(kdvcl_GetLineRecPos(k.h), 1);
  EXPECT_EQ(kdvcl_SetLineRecPos(k.h, 2), 2);  // the count: refused
  EXPECT_EQ(kdvcl_GetLineRecPos(k.h), 1);
  EXPECT_EQ(kdvcl_SetLineRecPos(k.h, -1), -1);
  EXPECT_EQ(kdvcl_GetLineRecPos(k.h), 1);

  // A cursor past the pool (left by a caller) is not followed.
  k.with([](kd::Instance& in) { in.lineCursor = 5000; });
  kd::LineX x{1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
  // With the cursor at 5000, Get returns 0 without filling x, so x keeps its own values, and Set
  // returns 0 as well.
  EXPECT_EQ(kdvcl_GetLineToVCL(k.h, &x), 0);
  EXPECT_FLOAT_EQ(x.x1, 1.0f);
  EXPECT_EQ(kdvcl_SetLineToVCL(k.h, &x), 0);
}

TEST(Entities, TextExtentAndTransferString) {
  Kernel k;
  ASSERT_EQ(kdvcl_addText(k.h, 0, 0, 0, 0, 0, "ABC"), 0);
  k.with([](kd::Instance& in) {
    kd::PoolLock<kd::TextRec> t(in.hdr.textPool);
    // The extent is worked out in millimetres for style 3 and turned into units by 518 / 594; a
    // textUsed of 4 is "ABC" plus its terminating zero.
    EXPECT_NEAR(t[0].x2 - t[0].x1, 4.75 * 518 / 594, 1e-4);
    EXPECT_NEAR(t[0].y2, 0.0f, 1e-5);
    EXPECT_EQ(t[0].style, 3);
    EXPECT_EQ(in.hdr.textUsed, 4);
  });
  // Angle 90: the end point goes straight up.
  kdvcl_addText(k.h, 0, 0, 0, 90, 0, "AB");
  kdvcl_SetTextRecPos(k.h, 1);
  kd::TextX x;
  kdvcl_GetTextToVCL(k.h, &x);
  EXPECT_NEAR(x.x2, 0.0f, 1e-3);
  EXPECT_GT(x.y2, 0.0f);
  char s[300];
  kdvcl_GetTextString(k.h, s);
  EXPECT_STREQ(s, "AB");

  // An empty string is answered with 0, but nothing is stored: value 6, the text count, stays 2.
  EXPECT_EQ(kdvcl_addText(k.h, 0, 0, 0, 0, 0, ""), 0);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 6), 2);

  kdvcl_SetTextString(k.h, "");
  // The exchange-record add refuses an empty transfer string with 1 and accepts "XYZ", which
  // raises the count to 3.
  EXPECT_EQ(kdvcl_AddTextToVCL(k.h, &x), 1);
  kdvcl_SetTextString(k.h, "XYZ");
  EXPECT_EQ(kdvcl_AddTextToVCL(k.h, &x), 0);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 6), 3);

  // The transfer string holds 264 bytes and never splits a character.
  std::string longText(263, 'a');
  longText += "\x88\xa4zz";
  kdvcl_SetTextString(k.h, longText.c_str());
  kdvcl_GetTextString(k.h, s);
  // The double-byte character after the 263 'a's would not fit before the terminator, so it is
  // dropped whole rather than cut after its first byte.
  EXPECT_EQ(std::strlen(s), 263u);
}

TEST(Entities, TextThatDoesNotFitIsRefused) {
  Kernel k(100000);
  std::string big(60000, 'x');
  int added = 0;
  // Here the text buffer is the limit, not the 100000 records: each string takes its 60000 bytes
  // plus a terminator.
  for (int i = 0; i < 10; ++i) added += kdvcl_addText(k.h, 0, 0, 0, 0, 0, big.c_str()) == 0;
  EXPECT_EQ(added, 4);  // 4 × 60001 bytes fit in 262 144, the fifth does not
  EXPECT_LT(k.with([](kd::Instance& in) { return in.hdr.textUsed; }), kd::kTextBufferSize);
}

TEST(Values, WriteLayerAndGroupMoves) {
  Kernel k;
  k.with([](kd::Instance& in) {
    // A write layer holds the group in its high four bits and the layer in its low four, so 0x35
    // is layer 5 of group 3.
    in.hdr.writeLayer = 0x35;
    in.layers.layerVisible[0x32] = 0;
  });
  // Value 0 moves the write layer within the current group: 0x35 becomes 0x32, the group remembers
  // it, and hidden layer 2 is made visible and editable.
  kdvcl_SetIntVaule(k.h, 0, 2);
  k.with([](kd::Instance& in) {
    EXPECT_EQ(in.hdr.writeLayer, 0x32);
    EXPECT_EQ(in.layers.groupWriteLayer[3], 0x32);
    EXPECT_EQ(in.layers.layerVisible[0x32], 1);
    EXPECT_EQ(in.layers.layerEdit[0x32], 1);
  });
  Kernel fresh;
  fresh.with([](kd::Instance& in) { in.layers.groupVisible[7] = 0; });
  // Value 1 changes the group; the write layer becomes that group's remembered 0x70, and the
  // hidden group is shown.
  kdvcl_SetIntVaule(fresh.h, 1, 7);
  fresh.with([](kd::Instance& in) {
    EXPECT_EQ(in.hdr.writeLayer, 0x70);
    EXPECT_EQ(in.layers.groupVisible[7], 1);
  });
  EXPECT_EQ(kdvcl_GetIntVaule(fresh.h, 7), 0);
  // Style 11 is outside 1 to 10, so value 15 keeps style 3.
  kdvcl_SetIntVaule(fresh.h, 15, 11);
  EXPECT_EQ(kdvcl_GetIntVaule(fresh.h, 15), 3);
}

TEST(Values, LayerAndGroupStates) {
  Kernel k;
  kdvcl_SetIntVaule(k.h, 0, 4);
  // SetLayer refuses the layer being written to with 1, while SetLayerEx changes it; SetGroupe and
  // SetGroupeEx below behave the same way for the current group 0.
  EXPECT_EQ(kdvcl_SetLayer(k.h, 4, 0), 1);
  EXPECT_EQ(kdvcl_GetLayer(k.h, 4), 2);
  EXPECT_EQ(kdvcl_SetLayerEx(k.h, 4, 1), 0);
  EXPECT_EQ(kdvcl_GetLayer(k.h, 4), 1);
  EXPECT_EQ(kdvcl_SetLayer(k.h, 5, 3), 0);
  EXPECT_EQ(kdvcl_GetLayer(k.h, 5), 2);
  k.with([](kd::Instance& in) {
    in.layers.layerVisible[6] = 0;
    in.layers.layerEdit[6] = 1;
  });
  EXPECT_EQ(kdvcl_GetLayer(k.h, 6), 0);
  EXPECT_EQ(kdvcl_SetGroupe(k.h, 0, 0), 1);
  EXPECT_EQ(kdvcl_SetGroupe(k.h, 3, 1), 0);
  EXPECT_EQ(kdvcl_GetGroupe(k.h, 3), 1);
  EXPECT_EQ(kdvcl_SetGroupeEx(k.h, 0, 0), 0);
  EXPECT_EQ(kdvcl_GetGroupe(k.h, 0), 0);
}

TEST(Values, NamesMemosAndStyles) {
  Kernel k;
  char buf[40];
  kdvcl_SetLayerText(k.h, 5, "ABCDEFGHIJ");
  kdvcl_GetLayerText(k.h, 5, buf);
  // Layer names keep 8 bytes, group names 16 and memos 32; a double-byte character that would
  // straddle the 8-byte edge is dropped whole, which leaves 7 bytes.
  EXPECT_STREQ(buf, "ABCDEFGH");
  kdvcl_SetLayerText(k.h, 5, "ABCDEFG\x88\xa4");
  kdvcl_GetLayerText(k.h, 5, buf);
  EXPECT_STREQ(buf, "ABCDEFG");
  kdvcl_SetLayerText(k.h, 300, "X");  // out of range: ignored
  kdvcl_SetGroupeText(k.h, 2, "0123456789ABCDEFGH");
  kdvcl_GetGroupeText(k.h, 2, buf);
  EXPECT_STREQ(buf, "0123456789ABCDEF");

  std::string memo(40, 'm');
  kdvcl_SetTextVaule(k.h, 1, memo.c_str());
  kdvcl_GetTextVaule(k.h, 1, buf);
  EXPECT_EQ(std::string(buf), std::string(32, 'm'));

  struct {
    float w, h, s;
    int32_t c;
  } st{};
  // GetTextStyle and SetTextStyle answer 1 for a style they hold and 0 for style 11.
  EXPECT_EQ(kdvcl_GetTextStyle(k.h, 3, &st), 1);
  EXPECT_FLOAT_EQ(st.w, 3.0f);
  EXPECT_FLOAT_EQ(st.s, 0.5f);
  EXPECT_EQ(st.c, 1);
  EXPECT_EQ(kdvcl_SetTextStyle(k.h, 11, &st), 0);
  st.w = 2.55f;
  EXPECT_EQ(kdvcl_SetTextStyle(k.h, 1, &st), 1);
  // Width 2.55 reads back through styleValue as 25, not 26: ten times the width, with the half not
  // rounded up.
  EXPECT_EQ(k.with([](kd::Instance& in) { return kd::styleValue(in, 1, 1); }), 25);
}

TEST(Values, PaperSizeAndScaleRescale) {
  Kernel k;
  k.with([](kd::Instance& in) {
    kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
    p[0] = {100, 0, 0, 0, 1, 1, 0x00, 0, 0, 0};
    p[1] = {100, 0, 0, 0, 1, 1, 0x10, 0, 0, 0};
    in.hdr.lineCount = 2;
  });
  float mm = kdvcl_jw_cnv1(k.h, 100);
  // Changing from A2 to paper code 3 rescales the stored units so the millimetres stay the same:
  // 100 units become 100 × 594 / 420 = 141.42857.
  kdvcl_SetIntVaule(k.h, 2, 3);
  EXPECT_NEAR(unitsOfLine(k, 0, 0), 141.42857f, 1e-3f);
  EXPECT_NEAR(kdvcl_jw_cnv1(k.h, unitsOfLine(k, 0, 0)), mm, 1e-2f);

  // A new scale applies only to records of the current group 0, and the second record's 0x10 keeps
  // it out; going from 100 to 50 doubles the units to 282.857.
  kdvcl_SetNowScale(k.h, 50);
  EXPECT_NEAR(unitsOfLine(k, 0, 0), 282.857f, 1e-2f);  // group 0 doubled
  EXPECT_NEAR(unitsOfLine(k, 1, 0), 141.42857f, 1e-3f);  // group 1 unchanged
  EXPECT_FLOAT_EQ(kdvcl_GetNowScale(k.h), 50.0f);
  kdvcl_SetNowScale(k.h, 33.9f);
  // The integer table keeps the scale truncated, so 33.9 is stored as 33.
  EXPECT_EQ(k.with([](kd::Instance& in) { return in.intScales[0]; }), 33);
  kdvcl_SetNowScale(k.h, 0.0f);  // no division by zero: coordinates become 0
  EXPECT_FLOAT_EQ(unitsOfLine(k, 0, 0), 0.0f);
}

TEST(Values, TextBufferCompaction) {
  Kernel k;
  k.with([](kd::Instance& in) {
    kd::PoolLock<kd::TextRec> t(in.hdr.textPool);
    kd::PoolLock<char> b(in.hdr.textBuffer);
    std::memcpy(b.data() + 10, "A", 2);
    std::memcpy(b.data() + 20, "BB", 3);
    std::memcpy(b.data() + 30, "CCC", 4);
    // Three strings sit at 10, 20 and 30 with gaps between them; the third record's 0x20 makes it
    // vertical.
    for (int i = 0; i < 3; ++i) t[i] = {0, 0, 1, 0, 10 + 10 * i, 3, 0, uint8_t(i == 2 ? 0x20 : 0), 0};
    in.hdr.textCount = 3;
    in.hdr.textUsed = in.hdr.textNext = 34;
  });
  // Compaction packs the strings at the buffer's start in record order and rewrites each position:
  // 0, then 2 after "A" and its zero, then 5 after "BB" and its zero; both textUsed and textNext
  // become 9.
  kdvcl_TextBufCompact(k.h);
  k.with([](kd::Instance& in) {
    kd::PoolLock<kd::TextRec> t(in.hdr.textPool);
    kd::PoolLock<char> b(in.hdr.textBuffer);
    EXPECT_EQ(t[0].pos, 0);
    EXPECT_EQ(t[1].pos, 2);
    EXPECT_EQ(t[2].pos, 5);
    EXPECT_STREQ(b.data() + 5, "CCC");
    EXPECT_EQ(in.hdr.textUsed, 9);
    EXPECT_EQ(in.hdr.textNext, 9);
    // End points recomputed: "BB" is one full-width character of style 3.
    EXPECT_NEAR(t[1].x2, 3.0 * 518 / 594, 1e-4);
    // The vertical text advances by the character height (the same for style 3).
    EXPECT_NEAR(t[2].x2, (1.5 * 3.0 + 0.5 * 0.5) * 518 / 594, 1e-4);
  });
}

TEST(Values, FileHeadRecord) {
  Kernel k;
  int32_t rec[70];
  kdvcl_GetFileHead(k.h, rec);
  EXPECT_EQ(rec[0], 3);  // A7
  float f;
  std::memcpy(&f, &rec[15], 4);  // A26
  EXPECT_FLOAT_EQ(f, 5.0f);
  EXPECT_EQ(rec[68], 115);  // C23
  rec[1] = 0x12345;         // A8: low 16 bits kept
  rec[67] = -7;             // C22
  kdvcl_SetFileHead(k.h, rec);
  k.with([](kd::Instance& in) {
    // A8 keeps only 16 bits, so 0x12345 becomes 0x2345, while C22 keeps −7.
    EXPECT_EQ(in.hdr.a8, 0x2345);
    EXPECT_EQ(in.hdr.c22, -7);
  });
}

}  // namespace
