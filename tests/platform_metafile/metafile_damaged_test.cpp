// Damaged and foreign input: refused with an error or drawn as far as it is
// sound, never read past a record (run these under the sanitizers too).
#include <gtest/gtest.h>

#include <random>

#include "metafile_test_util.h"
#include "platform/gdi/gdi.h"

using namespace w32;

namespace {

// Builds the undamaged file that the tests below copy and then break: the shared sample drawing,
// saved as EMF bytes.
std::vector<uint8_t> SampleEmf() {
  Metafile mf;
  mftest::RecordSample(mf);
  return mf.SaveToEmfBytes();
}

// A valid header of 108 bytes followed by the given records and EOF.
std::vector<uint8_t> WithRecords(const std::vector<std::vector<uint8_t>>& records) {
  Metafile mf;
  mf.SetWidth(64);
  mf.SetHeight(64);
  std::vector<uint8_t> b = mf.SaveToEmfBytes();
  // Saves an empty 64 x 64 picture only to borrow a valid header, then keeps just its first 108
  // bytes, so the given records follow the header directly.
  b.resize(108);
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  ByteWriter w(b);
  w.u32(EMR_EOF), w.u32(20), w.u32(0), w.u32(16), w.u32(20);
  // Offset 48 of the header is the file's total byte count, the nBytes field that a later test
  // also patches. It is written after the EOF record is appended, so the count includes it.
  ByteWriter(b).patchU32(48, uint32_t(b.size()));
  return b;
}

// The size field defaults to the honest length: 8 bytes of type and size plus 4 per value, so
// Rec(EMR_LINETO, {50, 50}) is 16 bytes. A nonzero size replaces it, letting a record state a
// length it does not have.
std::vector<uint8_t> Rec(uint32_t type, std::initializer_list<uint32_t> v, uint32_t size = 0) {
  std::vector<uint8_t> r;
  ByteWriter w(r);
  w.u32(type);
  w.u32(size ? size : uint32_t(8 + 4 * v.size()));
  for (uint32_t x : v) w.u32(x);
  return r;
}

// Loads and, when accepted, plays; true when the file was accepted.
bool LoadAndPlay(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
  Metafile mf;
  try {
    mf.LoadFromBytes(bytes);
  } catch (const MetafileError& e) {
    if (error) *error = e.what();
    return false;
  }
  // A damaged header can report a zero, negative or enormous size. Clamping to 1..300 plays every
  // accepted file on a small surface: a width of -5 becomes 1, and 100000 becomes 300.
  int w = std::clamp(mf.Width(), 1, 300), h = std::clamp(mf.Height(), 1, 300);
  mftest::Play(mf, w, h);
  return true;
}

// Each case must be refused, and the refusal must carry a message.
TEST(MetafileDamaged, BadHeadersAreRefused) {
  std::vector<uint8_t> good = SampleEmf();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 60)});
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    ByteWriter(b).patchU32(at, v);
    return b;
  };
  // The patch offsets are the header record's fields: 0 is its type, 40 its signature, and 4 its
  // size. The size is made too large, unaligned (110 is not a multiple of four) or too small (40).
  cases.push_back({"not a header record", patched(0, EMR_EOF)});
  cases.push_back({"no signature", patched(40, 0x12345678)});
  cases.push_back({"header larger than the file", patched(4, 0x00E7A0)});
  cases.push_back({"header size unaligned", patched(4, 110)});
  cases.push_back({"header size too small", patched(4, 40)});
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(LoadAndPlay(c.bytes, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

TEST(MetafileDamaged, BadRecordFramingKeepsTheSoundPart) {
  std::vector<uint8_t> good = SampleEmf();
  Metafile ref;
  ref.LoadFromBytes(good);
  // The header fills bytes 0..107, so the first record after it starts at 108 and its size sits at
  // 112. Adding that size to 108 gives where the next record begins.
  size_t second = 108 + rdU32(good.data() + 108 + 4);  // offset of the second record
  // Sizes below the 8-byte record head (0, 4), unaligned (6), or running far past the end of the
  // file. Each must stop reading after the one sound record, with a warning, not an exception.
  for (uint32_t badSize : {0u, 4u, 6u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> b = good;
    ByteWriter(b).patchU32(second + 4, badSize);
    Metafile mf;
    ASSERT_NO_THROW(mf.LoadFromBytes(b)) << badSize;
    EXPECT_EQ(mf.RecordCount(), 1u) << badSize;
    EXPECT_FALSE(mf.warning().empty());
  }
  // Cut in the middle of a record.
  std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2) + 2);
  Metafile mf;
  ASSERT_NO_THROW(mf.LoadFromBytes(cut));
  // A prefix keeps fewer records than the whole file but more than three, so the reader keeps
  // everything before the cut.
  EXPECT_LT(mf.RecordCount(), ref.RecordCount());
  EXPECT_GT(mf.RecordCount(), 3u);
  EXPECT_FALSE(mf.warning().empty());
  mftest::Play(mf, 100, 80);
  // nBytes larger than the file does not make the reader run off its end.
  std::vector<uint8_t> big = good;
  // A header claiming nearly 2 GB must still load: reading is bounded by the bytes actually given.
  ByteWriter(big).patchU32(48, 0x7FFFFFFF);
  EXPECT_TRUE(LoadAndPlay(big));
}

TEST(MetafileDamaged, BadRecordFieldsAreSkipped) {
  // 2^30 as a count of 4-byte items is 2^32 bytes, which is 0 in 32-bit arithmetic. As an index it
  // lies far beyond any handle or record here.
  const uint32_t huge = 0x40000000;
  std::vector<std::vector<uint8_t>> recs = {
      Rec(EMR_SELECTOBJECT, {huge}),
      Rec(EMR_SELECTOBJECT, {0}),
      Rec(EMR_DELETEOBJECT, {0xFFFF}),
      Rec(EMR_CREATEPEN, {huge, 0, 1, 0, 0}),
      Rec(EMR_CREATEPEN, {3}),                             // too short for its pen
      Rec(EMR_EXTCREATEFONTINDIRECTW, {2, 0, 0}),          // too short for LOGFONTW
      Rec(EMR_POLYLINE16, {0, 0, 0, 0, huge}),             // count beyond the record
      Rec(EMR_POLYPOLYGON16, {0, 0, 0, 0, 2, 4, 2, 2}),    // counts but no points
      Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, huge, 4}),         // polygon count beyond the record
      Rec(EMR_POLYDRAW16, {0, 0, 0, 0, 3, 0x00010001}),    // types missing
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, huge, 76, 0, 0, 0, 0, 0, 0}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 2, 0xFFFFFFF0, 0, 0, 0, 0, 0, 0}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 2, 76, 0, 0, 0, 0, 0, 0xFFFFFFF8, 0x410041}),
      Rec(EMR_STRETCHDIBITS, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, huge, 0, SRCCOPY, 10, 10,
                              40, 2, 2, 0x180001, 0, 0, 0, 0, 0, 0}),
      Rec(EMR_STRETCHDIBITS, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0xFFFFFFF0, 40, 80, 0, 0, SRCCOPY, 10,
                              10}),
      Rec(EMR_BITBLT, {0, 0, 0, 0, 0, 0, 10, 10, SRCCOPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 40,
                       120, 9999}),
      Rec(EMR_EXTSELECTCLIPRGN, {huge, RGN_COPY, 32, 1, 5, 0}),
      Rec(EMR_RESTOREDC, {uint32_t(-1000)}),
      Rec(EMR_RESTOREDC, {5}),
      Rec(EMR_ANGLEARC, {10, 10, huge, 0x7FC00000, 0x7F800000}),  // NaN and infinite angles
      Rec(EMR_SETWORLDTRANSFORM, {0x7F800000, 0, 0, 0x7FC00000, 0, 0}),
      Rec(EMR_LINETO, {50, 50}),
      Rec(EMR_MODIFYWORLDTRANSFORM, {0, 0, 0, 0, 0, 0, 4}),  // a singular transform
      Rec(EMR_ELLIPSE, {0x80000000, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF}),
      Rec(EMR_ARC, {20, 60, 0x8000005A, 8519935, 5898240, 6225920, 1310720, 6225920}),
      Rec(EMR_PIE, {0x80000000, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 5, 5}),
      Rec(EMR_SETWORLDTRANSFORM, {0, 0x3F800000, 0xBF800000, 0, 0, 0}),  // a quarter turn
      Rec(EMR_PIE, {0x7FFFFF00, 0x7FFFFF00, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 5, 5}),
      Rec(EMR_ELLIPSE, {0x7FFFFF00, 0x7FFFFF00, 0x7FFFFFFF, 0x7FFFFFFF}),
      Rec(EMR_SETMAPMODE, {99}),
      Rec(EMR_SETWINDOWEXTEX, {0, 0}),
      Rec(EMR_LINETO, {10, 20}),
      Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}),
      Rec(EMR_SETWINDOWEXTEX, {1, 1}),
      Rec(EMR_SETVIEWPORTEXTEX, {1000, 1000}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 2, 76, 0, 0, 0, 0, 0, 80, 0x00410041,
                            0x7FFFFFFF, 0x7FFFFFFF}),  // advances far beyond int once scaled
      Rec(0x7777, {1, 2, 3}),  // unknown record type
  };
  std::vector<uint8_t> b = WithRecords(recs);
  Metafile mf;
  ASSERT_NO_THROW(mf.LoadFromBytes(b));
  // Bad fields are skipped record by record, so the load itself raises no warning. Every record is
  // kept, the unknown type included, and the count matches recs.
  EXPECT_TRUE(mf.warning().empty()) << mf.warning();
  EXPECT_EQ(mf.RecordCount(), recs.size());
  mftest::Play(mf, 64, 64);
  // The same records at 1 x 1 pixel shrink every coordinate to almost nothing. Conversion to WMF
  // must also get through them.
  mftest::Play(mf, 1, 1);
  EXPECT_FALSE(mf.SaveToWmfBytes().empty());
}

TEST(MetafileDamaged, ExtremeHeaderValuesLoadAndSaveAgain) {
  // An 88-byte header (no micrometre sizes) with a huge frame and reference device.
  std::vector<uint8_t> b;
  ByteWriter w(b);
  // An 88-byte header lacks the micrometre fields. Its nBytes of 108 is this header plus the
  // 20-byte EOF, and its record count of 2 covers both.
  w.u32(EMR_HEADER), w.u32(88);
  w.rect(RECT{0, 0, 100, 100});
  w.rect(RECT{-2000000000, 0, 2000000000, 5});
  w.u32(ENHMETA_SIGNATURE), w.u32(ENHMETA_VERSION), w.u32(108), w.u32(2);
  w.u16(1), w.u16(0), w.u32(0), w.u32(0), w.u32(0);
  // Reference device of 1 x 1 pixels, with INT32_MAX millimetres each way.
  w.i32(1), w.i32(1), w.i32(0x7FFFFFFF), w.i32(0x7FFFFFFF);
  w.u32(EMR_EOF), w.u32(20), w.u32(0), w.u32(16), w.u32(20);
  Metafile mf;
  ASSERT_NO_THROW(mf.LoadFromBytes(b));
  // The frame is 4 000 000 000 units wide, more than an int32 holds, so the reported width must
  // saturate at INT32_MAX.
  EXPECT_EQ(mf.MMWidth(), INT32_MAX);
  std::vector<uint8_t> again = mf.SaveToEmfBytes();
  // The 108-byte header written back holds the micrometre width at offset 100. A size this large
  // in micrometres exceeds 32 bits, so it must saturate rather than wrap.
  EXPECT_EQ(rdI32(again.data() + 100), INT32_MAX);  // micrometres clamped, not wrapped
  EXPECT_FALSE(mf.SaveToWmfBytes().empty());
  mftest::Play(mf, 10, 10);
}

TEST(MetafileDamaged, RandomDamageNeverBreaksTheReader) {
  std::vector<uint8_t> good = SampleEmf();
  // The fixed seed makes the 300 damaged files the same on every run.
  std::mt19937 rng(12345);
  int accepted = 0;
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> b = mftest::Damaged(good, rng, i);
    accepted += LoadAndPlay(b);
  }
  // More than a third of the damaged files must still be accepted, so damage is drawn around where
  // it can be, not refused wholesale.
  EXPECT_GT(accepted, 100);
}

TEST(MetafileDamaged, CorruptedCorpus) {
  std::string dir = mftest::CorpusDir("emf-corrupted");
  if (dir.empty()) GTEST_SKIP() << "public corpus not present";
  std::vector<std::string> files = mftest::FilesIn(dir);
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    std::string err;
    // A corrupted file may be accepted or refused, but a refusal must say why.
    if (!LoadAndPlay(mftest::ReadAll(f), &err)) {
      EXPECT_FALSE(err.empty());
    }
  }
}

TEST(MetafileDamaged, PublicCorpusDrawsSomething) {
  std::string dir = mftest::CorpusDir("emf");
  if (dir.empty()) GTEST_SKIP() << "public corpus not present";
  std::vector<std::string> files = mftest::FilesIn(dir);
  ASSERT_FALSE(files.empty());
  int drawn = 0;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    Metafile mf;
    std::vector<uint8_t> bytes = mftest::ReadAll(f);
    if (bytes.size() < 88) {  // the corpus holds an empty file: nothing to accept
      EXPECT_THROW(mf.LoadFromBytes(bytes), MetafileError);
      continue;
    }
    ASSERT_NO_THROW(mf.LoadFromBytes(bytes));
    ASSERT_GT(mf.Width(), 0);
    ASSERT_GT(mf.Height(), 0);
    // The width is fixed at 300 and the height follows the picture's aspect, kept within 1..1200.
    // A picture of 8000 x 6000 plays at 300 x 225.
    int w = 300, h = std::clamp(int(std::lround(300.0 * mf.Height() / mf.Width())), 1, 1200);
    Surface s = mftest::Play(mf, w, h);
    drawn += mftest::InkCount(s) > 0;
  }
  // Nearly every file of other programs draws visibly.
  EXPECT_GE(drawn, int(files.size()) * 9 / 10);
}

}  // namespace
