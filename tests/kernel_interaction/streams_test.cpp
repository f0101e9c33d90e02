// Counts, copies, cuts, pastes and deletions in exchange form.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "kernel/kdvcl1_chunks.h"

#include "interaction_test_util.h"

using itest::Desk;

namespace {

// Appends a line from (x, 0) to (x + 1, 1) at lineCount; flag 0x02 is the selected bit, and these
// tests hide a line by giving it layer 0x31 and clearing groupVisible[3].
void addLine(kd::Instance& in, float x, uint8_t flags, uint8_t layer = 0) {
  kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
  p[in.hdr.lineCount++] = {x, 0, x + 1, 1, 1, 2, layer, 0, flags, 0};
}

// Reads x1 straight from the pool, in pool units and without the conversion the copies apply.
float lineX(kd::Instance& in, int i) { return kd::PoolLock<kd::LineRec>(in.hdr.linePool)[i].x1; }

// Of three lines, only the second is both selected and visible; the third is selected but in a
// hidden group, so the count is 1. Index 3 of kdvcl_GetIntVaule is read here as the line count: a
// cut in state 1 leaves all 3, while CutAllLine in state 3 copies all 3 and deletes both selected
// lines, hidden one included, leaving the line at x 1.
TEST(Streams, SelectedVisibleCountsCopiesAndCuts) {
  Desk d;
  d.with([](kd::Instance& in) {
    addLine(in, 1, 0);
    addLine(in, 2, 0x02);
    addLine(in, 3, 0x02, 0x31);
    in.layers.groupVisible[3] = 0;
    in.selection.state = 1;
  });
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 1);
  std::vector<kd::LineX> out(3);
  kdvcl_CopySelectLine(d.k, out.data());
  EXPECT_NEAR(out[0].x1, kdvcl_jw_cnv1(d.k, 2), 1e-3);
  EXPECT_EQ(out[0].flags, 2);

  kdvcl_CutSelectLine(d.k, out.data());  // state 1: copied, nothing deleted
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 3);
  d.with([](kd::Instance& in) { in.selection.state = 3; });
  kdvcl_CutAllLine(d.k, out.data());      // all copied, the selected deleted (hidden too)
  EXPECT_NEAR(out[2].x1, kdvcl_jw_cnv1(d.k, 3), 1e-3);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 1);
  EXPECT_FLOAT_EQ(d.with([](kd::Instance& in) { return lineX(in, 0); }), 1.0f);
}

// Walking the selection in chunks of any size gives the records of the bulk
// copy, in the same order, hidden and unselected ones left out.
TEST(Streams, ChunkedCopyWalksTheSelectionLikeTheBulkCopy) {
  Desk d;
  d.with([](kd::Instance& in) {
    for (int i = 0; i < 20; ++i) addLine(in, float(i), i % 3 ? 0x02 : 0, i == 7 ? 0x31 : 0);
    in.layers.groupVisible[3] = 0;
  });
  kdvcl_addText(d.k, 0, 10, 10, 0, 0x02, "AB");
  kdvcl_addText(d.k, 0, 10, 20, 0, 0, "skip");
  kdvcl_addText(d.k, 0, 10, 30, 0, 0x02, "CDE");
  const int32_t n = kdvcl_SelectLineCount(d.k);
  ASSERT_EQ(n, 12);
  std::vector<kd::LineX> bulk(static_cast<size_t>(n));
  kdvcl_CopySelectLine(d.k, bulk.data());
  for (int32_t chunk : {1, 5, 12, 100}) {
    std::vector<kd::LineX> got, buf(static_cast<size_t>(chunk));
    int32_t from = 0, calls = 0;
    // Each call copies up to chunk records and advances from past the pool records it examined;
    // the loop stops on the first call that returns 0.
    for (int32_t k; (k = kdvcl_CopySelectLineFrom(d.k, &from, chunk, buf.data())) > 0; ++calls) {
      ASSERT_LE(k, chunk);
      got.insert(got.end(), buf.begin(), buf.begin() + k);
    }
    // With 12 records, chunk 5 takes 3 calls (5, 5, 2) and chunk 100 takes 1, so the expected
    // count is the rounded-up quotient.
    EXPECT_EQ(calls, (n + chunk - 1) / chunk) << chunk;
    EXPECT_EQ(from, 20) << chunk;  // the whole pool looked at
    ASSERT_EQ(got.size(), bulk.size()) << chunk;
    EXPECT_EQ(std::memcmp(got.data(), bulk.data(), bulk.size() * sizeof(kd::LineX)), 0) << chunk;
  }
  int32_t from = 0;
  kd::LineX one{};
  EXPECT_EQ(kdvcl_CopySelectLineFrom(d.k, &from, 0, &one), 0);  // nothing asked, nothing moved
  EXPECT_EQ(from, 0);

  // Text records are 192 bytes, with the string at offset 32; the two selected texts are "AB" and
  // "CDE", while "skip" is unselected and left out.
  std::vector<uint8_t> texts(2 * 192), chunked(2 * 192);
  kdvcl_CopySelectText(d.k, texts.data());
  int32_t tfrom = 0;
  EXPECT_EQ(kdvcl_CopySelectTextFrom(d.k, &tfrom, 1, chunked.data()), 1);
  EXPECT_EQ(kdvcl_CopySelectTextFrom(d.k, &tfrom, 1, chunked.data() + 192), 1);
  EXPECT_EQ(kdvcl_CopySelectTextFrom(d.k, &tfrom, 1, chunked.data()), 0);
  // tfrom is reset to 0 so both texts are copied in one call and compared with the bulk copy byte
  // for byte.
  kdvcl_CopySelectTextFrom(d.k, &(tfrom = 0), 2, chunked.data());
  EXPECT_EQ(texts, chunked);
  EXPECT_STREQ(reinterpret_cast<const char*>(chunked.data() + 192 + 32), "CDE");
}

// The line copy converts four coordinates at a time; each must come out as the
// single conversion gives it, for values that overflow, are not numbers or
// sit at the edges of float, and for a paper without width (all 0).
TEST(Streams, LineCopyConvertsEveryValueAsTheSingleConversion) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 1.5f, -123.25f, 3.4e38f, -3.4e38f, 1e-45f, -1e-40f,
                          inf, -inf, std::numeric_limits<float>::quiet_NaN(), 7e30f};
  const size_t n = std::size(values);
  // The values rotate over the four coordinates, so each value is converted in every position,
  // under a normal paper width, a tiny one and 0.
  for (float paperWidth : {420.0f, 1e-30f, 0.0f}) {
    Desk d;
    d.with([&](kd::Instance& in) {
      in.hdr.paperWidth = paperWidth;
      kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
      for (size_t i = 0; i < n; ++i)
        p[in.hdr.lineCount++] = {values[i], values[(i + 1) % n], values[(i + 5) % n],
                                 values[(i + 7) % n], 3, 250, 7, 9, 0x42, 0xA5};
    });
    std::vector<kd::LineX> out(n);
    kdvcl_CopyAllLine(d.k, out.data());
    // Comparing bit patterns makes NaN equal to itself and tells 0 from -0, which float equality
    // would not.
    auto bits = [](float f) {
      uint32_t b;
      std::memcpy(&b, &f, 4);
      return b;
    };
    for (size_t i = 0; i < n; ++i) {
      const float in[4] = {values[i], values[(i + 1) % n], values[(i + 5) % n],
                           values[(i + 7) % n]};
      const float got[4] = {out[i].x1, out[i].y1, out[i].x2, out[i].y2};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(bits(got[k]), bits(kdvcl_jw_cnv1(d.k, in[k])))
            << "paper " << paperWidth << " value " << in[k];
      EXPECT_EQ(out[i].type, 3);
      EXPECT_EQ(out[i].color, 250);
      EXPECT_EQ(out[i].layer, 7);
      EXPECT_EQ(out[i].b19, 9);
      EXPECT_EQ(out[i].flags, 0x42);
      EXPECT_EQ(out[i].attr, 0xA5);
    }
  }
}

// The box of the selected visible lines is that of the ends of the records
// the copy gives; without such lines nothing is written.
TEST(Streams, SelectedLineBoxWithoutCopying) {
  Desk d;
  float box[4] = {-1, -1, -1, -1};
  // An empty pool returns 0 and leaves box untouched.
  EXPECT_EQ(kdvcl_SelectLineBox(d.k, box), 0);
  d.with([](kd::Instance& in) {
    kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
    p[in.hdr.lineCount++] = {5, 40, -3, 7, 1, 1, 0, 0, 0, 0};
    p[in.hdr.lineCount++] = {500, -900, 600, 900, 1, 1, 0, 0, 0, 0};       // not selected
    p[in.hdr.lineCount++] = {-800, 1, 800, 2, 1, 1, 0x31, 0, 0x02, 0};     // hidden layer
    p[in.hdr.lineCount++] = {12, -6, 30, 2.5f, 1, 1, 0, 0, 0, 0};
    in.layers.groupVisible[3] = 0;
  });
  EXPECT_EQ(kdvcl_SelectLineBox(d.k, box), 0);  // nothing selected and visible: untouched
  EXPECT_EQ(box[0], -1);
  d.with([](kd::Instance& in) {
    kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
    // Records 0 and 3 get the selected bit; the unselected and the hidden records must not widen
    // the box.
    p[0].flags = p[3].flags = 0x02;
  });
  // Selected in the pool (flag 0x02) counts, whatever the selection state.
  ASSERT_EQ(kdvcl_SelectLineCount(d.k), 2);
  std::vector<kd::LineX> recs(2);
  kdvcl_CopySelectLine(d.k, recs.data());
  ASSERT_EQ(kdvcl_SelectLineBox(d.k, box), 2);
  EXPECT_EQ(box[0], std::min({recs[0].x1, recs[0].x2, recs[1].x1, recs[1].x2}));
  EXPECT_EQ(box[1], std::min({recs[0].y1, recs[0].y2, recs[1].y1, recs[1].y2}));
  EXPECT_EQ(box[2], std::max({recs[0].x1, recs[0].x2, recs[1].x1, recs[1].x2}));
  EXPECT_EQ(box[3], std::max({recs[0].y1, recs[0].y2, recs[1].y1, recs[1].y2}));
  // The extremes come from the converted ends: the smallest x is -3 from record 0 and the largest
  // y is 40 from the same record.
  EXPECT_EQ(box[0], kdvcl_jw_cnv1(d.k, -3));
  EXPECT_EQ(box[3], kdvcl_jw_cnv1(d.k, 40));
  EXPECT_EQ(kdvcl_SelectLineBox(d.k, nullptr), 0);
}

// The 90 existing lines plus 10 pasted would fill all 100 slots, so the paste is refused whole: it
// returns 1, shows the "NoMemory" box and leaves the count at 90. Nine lines fit, reaching 99 and
// leaving one slot free; a count of 0 also returns 0.
TEST(Streams, PasteKeepsOneSlotFree) {
  Desk d;  // capacity 100 for each kind
  d.with([](kd::Instance& in) {
    for (int i = 0; i < 90; ++i) addLine(in, float(i), 0);
  });
  std::vector<kd::LineX> recs(10, kd::LineX{1, 2, 3, 4, 1, 3, 0, 0, 0x02, 0});
  EXPECT_EQ(kdvcl_PasteLineStream(d.k, recs.data(), 10), 1);
  ASSERT_EQ(d.host.messageBoxes.size(), 1u);
  EXPECT_EQ(d.host.messageBoxes[0].text, "NoMemory");
  EXPECT_EQ(d.host.messageBoxes[0].caption, "ru/REZ");
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 90);
  EXPECT_EQ(kdvcl_PasteLineStream(d.k, recs.data(), 0), 0);
  EXPECT_EQ(kdvcl_PasteLineStream(d.k, recs.data(), 9), 0);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 99);
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 9);  // pasted with their selected bit

  // A pasted circle keeps its flat value exactly, and its radius survives the conversion both ways
  // to within 1e-3.
  std::vector<kd::CircleX> circles(1, kd::CircleX{10, 10, 5, 5000, 0, 90 * 65536, 0, 1, 2, 0, 0, 0, 0});
  EXPECT_EQ(kdvcl_PasteCircleStream(d.k, circles.data(), 1), 0);
  kd::CircleX back{};
  kdvcl_GetCircleToVCL(d.k, &back);
  EXPECT_EQ(back.flat, 5000);
  EXPECT_NEAR(back.r, 5.0f, 1e-3);
}

TEST(Streams, TextRecordsOf192Bytes) {
  Desk d;
  std::string longText(158, 'a');
  // 158 single bytes plus a two-byte character would end at byte 160, so the copy drops that
  // character and keeps only the 158 'a's.
  longText += "\x88\xa4";  // the double-byte character would end at byte 160
  kdvcl_addText(d.k, 0, 10, 10, 0, 0, "short");
  kdvcl_addText(d.k, 0, 10, 20, 0, 0x02, longText.c_str());
  std::vector<uint8_t> recs(192 * 2, 0xEE);
  kdvcl_CopyAllText(d.k, recs.data());
  EXPECT_STREQ(reinterpret_cast<char*>(recs.data() + 32), "short");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(recs.data() + 192 + 32)), std::string(158, 'a'));
  int32_t flags;
  // The record's flags are a 32-bit field at offset 24; 2 is the selected bit given to addText.
  std::memcpy(&flags, recs.data() + 192 + 24, 4);
  EXPECT_EQ(flags, 2);

  // Pasted back, the strings go to the end of the text buffer.
  int32_t used = d.with([](kd::Instance& in) { return in.hdr.textUsed; });
  // Index 6 is read as the text count, going from 2 to 4; the buffer grows by 6 for "short" with
  // its terminator and by 159 for the 158 'a's with theirs.
  EXPECT_EQ(kdvcl_PasteTextStream(d.k, recs.data(), 2), 0);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 6), 4);
  EXPECT_EQ(d.with([](kd::Instance& in) { return in.hdr.textUsed; }), used + 6 + 159);
  kdvcl_SetTextRecPos(d.k, 2);
  kd::TextX x;
  kdvcl_GetTextToVCL(d.k, &x);
  char s[300];
  kdvcl_GetTextString(d.k, s);
  EXPECT_STREQ(s, "short");

  // A paste whose strings do not fit the text buffer is refused whole.
  d.with([](kd::Instance& in) { in.hdr.textUsed = in.hdr.textNext = kd::kTextBufferSize - 100; });
  EXPECT_EQ(kdvcl_PasteTextStream(d.k, recs.data(), 2), 1);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 6), 4);
}

TEST(Deletion, ChainsSingleRecordsAndTheTextBuffer) {
  Desk d;
  d.with([](kd::Instance& in) {
    addLine(in, 0, 0);
    addLine(in, 1, 0x40);
    for (int i = 2; i <= 4; ++i) addLine(in, float(i), 0x80);
    addLine(in, 5, 0xC0);
    addLine(in, 6, 0);
  });
  kdvcl_SetLineRecPos(d.k, 3);
  kdvcl_LineDelete(d.k, d.wnd);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 2);
  d.with([](kd::Instance& in) {
    EXPECT_FLOAT_EQ(lineX(in, 0), 0.0f);
    EXPECT_FLOAT_EQ(lineX(in, 1), 6.0f);
  });
  kdvcl_SetLineRecPos(d.k, 1);
  kdvcl_LineDelete(d.k, d.wnd);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 1);
  kdvcl_LineDelete(d.k, d.wnd);  // the cursor is past the end now: nothing happens
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 3), 1);
  kdvcl_CircleDelete(d.k, d.wnd);  // an empty table stays intact
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 4), 0);

  kdvcl_addText(d.k, 0, 0, 0, 0, 0, "AB");
  kdvcl_addText(d.k, 0, 0, 5, 0, 0x02, "CDE");
  // With state 2, SelectDelete removes only the selected "CDE" and compacts the buffer, leaving 3
  // bytes for "AB" and its terminator.
  d.with([](kd::Instance& in) { in.selection.state = 2; });
  kdvcl_SelectDelete(d.k, d.wnd);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 6), 1);
  EXPECT_EQ(d.with([](kd::Instance& in) { return in.hdr.textUsed; }), 3);
  kdvcl_SetTextRecPos(d.k, 0);
  kdvcl_TextDelete(d.k, d.wnd);
  EXPECT_EQ(kdvcl_GetIntVaule(d.k, 6), 0);
  EXPECT_EQ(d.with([](kd::Instance& in) { return in.hdr.textUsed; }), 0);
}

// After the first display, adding a circle draws it, and deleting it must restore every pixel
// exactly as it was before.
TEST(Deletion, ErasesFromTheWindow) {
  Desk d(300, 200);
  kdvcl_disp_d(d.k, d.wnd);
  const w32::Surface clean = *w32::GetWindowSurface(d.wnd);
  kdvcl_addCircle(d.k, d.wnd, kdvcl_jw_cnv1(d.k, 50), kdvcl_jw_cnv1(d.k, 50),
                  kdvcl_jw_cnv1(d.k, 20), 0, 0);
  EXPECT_NE(w32::GetWindowSurface(d.wnd)->pixels, clean.pixels);
  kdvcl_SetCircleRecPos(d.k, 0);
  kdvcl_CircleDelete(d.k, d.wnd);
  EXPECT_EQ(w32::GetWindowSurface(d.wnd)->pixels, clean.pixels);
}

}  // namespace
