// ox-convert's vector outputs and thumbnails, as a user and a file manager
// run them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "desktop_test_util.h"
#include "platform/image/image.h"

namespace {

const std::string kConvert = std::string(OX_BINARY_DIR) + "/bin/ox-convert";
const std::string kSample = std::string(OX_SOURCE_DIR) + "/examples/sample.jwc";

// Reads the whole file as bytes and decodes it; on a decode failure it returns a default Surface,
// so the size assertions that follow fail instead of reading a bad image.
w32::Surface ReadPng(const std::string& path) {
  std::string bytes = dtest::ReadText(path);
  w32::ImageResult r = w32::ReadPng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return r.ok() ? r.surface : w32::Surface();
}

// The output format comes from the extension (.pdf), from --to even when the extension is unknown
// (.out), and from an upper-case extension (.SVG).
TEST(ConvertCli, WritesPdfAndSvgByExtensionByKindAndInBatch) {
  std::string dir = dtest::TempDir(), err;
  ASSERT_EQ(dtest::Run({kConvert, kSample, dir + "a.pdf", "--scale", "100"}, nullptr, &err), 0) << err;
  EXPECT_EQ(dtest::ReadText(dir + "a.pdf").substr(0, 5), "%PDF-");
  ASSERT_EQ(dtest::Run({kConvert, kSample, dir + "a.out", "--to", "svg"}, nullptr, &err), 0) << err;
  EXPECT_NE(dtest::ReadText(dir + "a.out").find("<svg"), std::string::npos);
  ASSERT_EQ(dtest::Run({kConvert, kSample, dir + "b.SVG"}, nullptr, &err), 0) << err;
  EXPECT_NE(dtest::ReadText(dir + "b.SVG").find("<svg"), std::string::npos);

  ::mkdir((dir + "out").c_str(), 0755);
  // In a batch with --outdir, one missing input makes the exit code 1 and the summary "converted 1
  // of 2", yet the good input is still written under its own stem as sample.pdf.
  ASSERT_EQ(dtest::Run({kConvert, "--to", "pdf", "--outdir", dir + "out", kSample, dir + "none.jwc"},
                       nullptr, &err),
            1)
      << err;
  EXPECT_EQ(dtest::ReadText(dir + "out/sample.pdf").substr(0, 5), "%PDF-");
  EXPECT_NE(err.find("converted 1 of 2"), std::string::npos) << err;
}

TEST(ConvertCli, ThumbnailFitsTheWholeDrawingOnWhiteAtEverySize) {
  // 16 and 1024 are the accepted bounds; the next test shows 15 and 1025 refused.
  for (int size : {16, 128, 1024}) {
    std::string dir = dtest::TempDir(), out = dir + "t.png", err;
    ASSERT_EQ(dtest::Run({kConvert, "--thumbnail", std::to_string(size), kSample, out}, nullptr, &err), 0)
        << err;
    w32::Surface s = ReadPng(out);
    ASSERT_EQ(s.width, size);
    ASSERT_EQ(s.height, size);
    // The sample is wider than tall: centred, white above and below, ink
    // from side to side.
    int left = size, right = -1, ink = 0;
    // Only the low 24 bits are compared, so the top byte is ignored; at size 128, ink must cover
    // over 32 pixels and span more than 64 columns.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          ++ink;
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GT(ink, size / 4) << size;
    EXPECT_EQ(s.at(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    // A white top-centre pixel shows the drawing is letterboxed vertically.
    EXPECT_EQ(s.at(size / 2, 0) & 0xFFFFFF, 0xFFFFFFu) << size;
    EXPECT_GT(right - left, size / 2) << size;
  }
}

// Exit codes: 2 for a size out of range or not a number, 3 for a missing input, 4 for an input
// that cannot be read as a drawing.
TEST(ConvertCli, ThumbnailRefusesBadSizesAndInputs) {
  std::string dir = dtest::TempDir();
  EXPECT_EQ(dtest::Run({kConvert, "--thumbnail", "15", kSample, dir + "t.png"}), 2);
  EXPECT_EQ(dtest::Run({kConvert, "--thumbnail", "1025", kSample, dir + "t.png"}), 2);
  EXPECT_EQ(dtest::Run({kConvert, "--thumbnail", "x", kSample, dir + "t.png"}), 2);
  EXPECT_EQ(dtest::Run({kConvert, "--thumbnail", "64", dir + "none.jwc", dir + "t.png"}), 3);
  {
    // Only the signature text, with no drawing data after it.
    FILE* f = std::fopen((dir + "bad.jwc").c_str(), "wb");
    std::fputs("jw_cad(c)data but nothing else", f);
    std::fclose(f);
  }
  EXPECT_EQ(dtest::Run({kConvert, "--thumbnail", "64", dir + "bad.jwc", dir + "t.png"}), 4);
  // A failed thumbnail leaves no output file behind.
  EXPECT_FALSE(dtest::Exists(dir + "t.png"));
}

}  // namespace
