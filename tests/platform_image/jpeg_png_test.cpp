// JPEG and PNG through libjpeg and libpng, picture files and safe saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tests/oracle.h"
#include "platform/image/image.h"

// After our headers: jpeglib.h defines TRUE and FALSE as macros.
#include <jpeglib.h>
#include <png.h>

using namespace w32;
namespace fs = std::filesystem;

namespace {

// A picture with smooth parts and sharp edges, so that quality shows in size.
Surface testPicture(int w = 96, int h = 64) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h), b = ((x / 8 + y / 8) % 2) ? 200u : 40u;
      s.at(x, y) = (r << 16) | (g << 8) | b;
    }
  return s;
}

double meanError(const Surface& a, const Surface& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int sh = 0; sh < 24; sh += 8)
      sum += std::abs(int((a.pixels[i] >> sh) & 0xFF) - int((b.pixels[i] >> sh) & 0xFF));
  return sum / (3.0 * double(a.pixels.size()));
}

// A JPEG written straight through libjpeg with the given colour space of the
// input (grey: one byte per pixel; CMYK: four, stored Adobe-inverted).
std::vector<uint8_t> libjpegFile(int w, int h, J_COLOR_SPACE space, int comps, const std::vector<uint8_t>& px) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = comps;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < h; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data() + size_t(y) * size_t(w) * size_t(comps));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buf, buf + len);
  std::free(buf);
  return out;
}

std::string readText(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

bool haveIdentify() { return std::system("identify -version >/dev/null 2>&1") == 0; }

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ox_image_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

}  // namespace

TEST(Jpeg, RoundTripKeepsSizeAndColours) {
  const Surface s = testPicture();
  const std::vector<uint8_t> f = EncodeJpeg(s, 95);
  ASSERT_FALSE(f.empty());
  const ImageResult r = ReadJpeg(f.data(), f.size());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.warning.empty()) << r.warning;
  EXPECT_EQ(r.bitsPerPixel, 24);
  ASSERT_EQ(r.surface.width, s.width);
  ASSERT_EQ(r.surface.height, s.height);
  EXPECT_LT(meanError(r.surface, s), 10.0);  // sharp colour edges, 4:2:0 chroma
  for (Pixel p : r.surface.pixels) ASSERT_EQ(p >> 24, 0u);
}

TEST(Jpeg, QualityDecidesSizeAndIsClamped) {
  const Surface s = testPicture(160, 120);
  const size_t q10 = EncodeJpeg(s, 10).size(), q50 = EncodeJpeg(s, 50).size(), q95 = EncodeJpeg(s, 95).size();
  EXPECT_LT(q10, q50);
  EXPECT_LT(q50, q95);
  EXPECT_EQ(EncodeJpeg(s, 0), EncodeJpeg(s, 1));  // the settings dialog can give 0
  EXPECT_EQ(EncodeJpeg(s, 250), EncodeJpeg(s, 100));
  std::string err;
  EXPECT_TRUE(EncodeJpeg(Surface(), 80, &err).empty());
  EXPECT_FALSE(err.empty());
}

TEST(Jpeg, GreyAndCmykFiles) {
  {
    std::vector<uint8_t> grey(16 * 8);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i % 16 < 8 ? 30 : 220);
    const auto f = libjpegFile(16, 8, JCS_GRAYSCALE, 1, grey);
    const ImageResult r = ReadJpeg(f.data(), f.size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bitsPerPixel, 8);
    const Pixel left = r.surface.at(2, 4), right = r.surface.at(13, 4);
    EXPECT_NEAR(int(left & 0xFF), 30, 4);
    EXPECT_EQ(left & 0xFF, (left >> 16) & 0xFF);  // grey stays grey
    EXPECT_NEAR(int(right & 0xFF), 220, 4);
  }
  {
    // Adobe CMYK is stored inverted: 255 means no ink. Left half red
    // (no cyan, full magenta and yellow), right half black (full key).
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t px[4] = {255, 0, 0, 255}, black[4] = {255, 255, 255, 0};
        const uint8_t* p = x < 8 ? px : black;
        cmyk.insert(cmyk.end(), p, p + 4);
      }
    const auto f = libjpegFile(16, 8, JCS_CMYK, 4, cmyk);
    const ImageResult r = ReadJpeg(f.data(), f.size());
    ASSERT_TRUE(r.ok()) << r.error;
    const Pixel red = r.surface.at(2, 4), black = r.surface.at(13, 4);
    EXPECT_GT(int((red >> 16) & 0xFF), 240);
    EXPECT_LT(int((red >> 8) & 0xFF), 15);
    EXPECT_LT(int(black & 0xFFFFFF), 0x101010);
  }
}

TEST(Jpeg, TruncatedAndDamagedFiles) {
  const std::vector<uint8_t> f = EncodeJpeg(testPicture(), 90);
  {
    // Cut in the middle of the scan: libjpeg warns and gives the picture
    // with its missing part grey.
    const ImageResult r = ReadJpeg(f.data(), f.size() / 2);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r.warning.empty());
    EXPECT_EQ(r.surface.width, 96);
  }
  // Cut inside the headers: refused with libjpeg's reason, never exit().
  for (size_t n : {size_t(0), size_t(2), size_t(3), size_t(20), size_t(100), size_t(300)}) {
    const ImageResult r = ReadJpeg(f.data(), n);
    EXPECT_FALSE(r.ok()) << n;
    EXPECT_EQ(r.surface.pixels.size(), 0u);
  }
  // Every prefix and byte flips must not crash (checked by the sanitizers).
  for (size_t n = 0; n < f.size(); n += 7) (void)ReadJpeg(f.data(), n);
  for (size_t i = 2; i < 700 && i < f.size(); i += 3) {
    std::vector<uint8_t> bad = f;
    bad[i] ^= 0x5A;
    (void)ReadJpeg(bad.data(), bad.size());
  }
  // A frame header that claims 65000 x 65000 is refused before memory is sized.
  std::vector<uint8_t> huge = f;
  for (size_t i = 2; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xFD, huge[i + 6] = 0xE8, huge[i + 7] = 0xFD, huge[i + 8] = 0xE8;
      break;
    }
  const ImageResult r = ReadJpeg(huge.data(), huge.size());
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;
}

TEST(Png, RoundTripIsExactAndAlphaGoesOnWhite) {
  const Surface s = testPicture();
  const std::vector<uint8_t> f = EncodePng(s);
  const ImageResult r = ReadPng(f.data(), f.size());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.surface.pixels, s.pixels);

  // Two pixels, red opaque and red half transparent, written with libpng.
  const uint8_t rgba[8] = {255, 0, 0, 255, 255, 0, 0, 128};
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = 2;
  img.height = 1;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t len = 1024;
  std::vector<uint8_t> buf(len);
  ASSERT_TRUE(png_image_write_to_memory(&img, buf.data(), &len, 0, rgba, 0, nullptr));
  const ImageResult a = ReadPng(buf.data(), len);
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_EQ(a.surface.at(0, 0), 0xFF0000u);
  EXPECT_NEAR(int(a.surface.at(1, 0) & 0xFF), 127, 2);  // half red on white
  EXPECT_EQ(a.surface.at(1, 0) >> 16, 0xFFu);

  // Cut before the end of the pixel data: refused (cut after it, only the
  // end mark is missing and the picture is whole).
  for (size_t n = 0; n < f.size() / 2; n += 5) EXPECT_FALSE(ReadPng(f.data(), n).ok()) << n;
  std::vector<uint8_t> bad = f;
  bad[20] ^= 0xFF;  // inside the header chunk: its CRC no longer matches
  EXPECT_FALSE(ReadPng(bad.data(), bad.size()).ok());
}

TEST(ImageRead, SniffsTheFormat) {
  const Surface s = testPicture(8, 8);
  for (auto [bytes, fmt] : {std::pair{EncodeBmp24(s), ImageFormat::Bmp},
                            std::pair{EncodeJpeg(s, 80), ImageFormat::Jpeg},
                            std::pair{EncodePng(s), ImageFormat::Png}}) {
    const ImageResult r = ReadImage(bytes.data(), bytes.size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.format, fmt);
    EXPECT_EQ(r.surface.width, 8);
  }
  const uint8_t text[] = "hello";
  EXPECT_FALSE(ReadImage(text, sizeof text).ok());
  EXPECT_FALSE(ReadImage(nullptr, 0).ok());
}

TEST_F(ImageFiles, WrittenFilesReadBackAndOpenInImageMagick) {
  const Surface s = testPicture();
  std::string err;
  ASSERT_TRUE(WriteBmp24(path("a.bmp"), s).report(&err)) << err;
  ASSERT_TRUE(WriteJpeg(path("a.jpg"), s, 75).report(&err)) << err;
  ASSERT_TRUE(WritePng(path("a.png"), s).report(&err)) << err;

  const ImageResult b = ReadImageFile(path("a.bmp"));
  ASSERT_TRUE(b.ok()) << b.error;
  EXPECT_EQ(b.surface.pixels, s.pixels);
  EXPECT_TRUE(ReadImageFile(path("a.jpg")).ok());
  EXPECT_EQ(ReadImageFile(path("a.png")).surface.pixels, s.pixels);
  EXPECT_EQ(fs::status(path("a.bmp")).permissions() & fs::perms::others_read, fs::perms::others_read);

  if (!haveIdentify()) OX_ORACLE_MISSING("ImageMagick identify is not installed");
  EXPECT_EQ(readText("identify -format '%m %w %h %z' " + path("a.bmp") + " 2>&1"), "BMP3 96 64 8");
  EXPECT_EQ(readText("identify -format '%m %w %h %Q' " + path("a.jpg") + " 2>&1"), "JPEG 96 64 75");
  EXPECT_EQ(readText("identify -format '%m %w %h' " + path("a.png") + " 2>&1"), "PNG 96 64");
}

TEST_F(ImageFiles, FailedSaveLeavesTheOldFile) {
  const std::string target = path("keep.bmp");
  { std::ofstream(target) << "old contents"; }
  std::string err;
  EXPECT_FALSE(WriteBmp24(target, Surface()).report(&err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(WriteJpeg(target, Surface(0, 5), 80).report(&err));
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "old contents");

  EXPECT_FALSE(WritePng(path("no/such/folder/x.png"), testPicture(4, 4)).report(&err));
  EXPECT_NE(err.find("no/such/folder"), std::string::npos) << err;
  // No temporary file is left behind.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);

  const ImageResult r = ReadImageFile(path("missing.bmp"));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("missing.bmp"), std::string::npos);
  const ImageResult t = ReadImageFile(target);
  EXPECT_FALSE(t.ok());
}
