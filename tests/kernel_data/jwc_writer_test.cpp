// Writing JWC files and reading them back.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel_test_util.h"
#include "tools/jwcfixture/jwcfixture.h"

using kdtest::Kernel;
using kdtest::MessageLog;
using kdtest::TempDir;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, so a
// later size check fails instead of crashing.
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Takes the characters from offset up to the first zero byte, so callers cut a fixed-length prefix
// with substr.
std::string header(const std::vector<uint8_t>& b, size_t offset) {
  return std::string(reinterpret_cast<const char*>(b.data()) + offset);
}

TEST(JwcWriter, EmptyInstance) {
  TempDir tmp;
  Kernel k;
  kdvcl_save(k.h, 0, tmp.file("e.jwc").c_str());
  std::vector<uint8_t> b = bytesOf(tmp.file("e.jwc"));
  // A save of an empty instance has a fixed size; MemoCutAndTextBufferLimit relies on this,
  // expecting 4693 plus exactly the number of text buffer bytes.
  ASSERT_EQ(b.size(), 4693u);
  EXPECT_EQ(b[22], '.');
  EXPECT_EQ(header(b, 600).substr(0, 20), "0000:0000,0000:0000,");
  EXPECT_EQ(header(b, 200).substr(0, 12), "0,0,0,0,0,3,");
  // The byte just past the 64-byte blank field (40 + 64 = 104) is zero.
  EXPECT_EQ(b[104], 0);
  // Where no memo is set, these 64 bytes are filled with spaces; MemoCutAndTextBufferLimit shows a
  // memo written into the first 32 of them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 40, 64), std::string(64, ' '));
}

// Reads path into a new instance and compares it with the one that wrote it.
void expectSameDrawing(Kernel& a, const std::string& path) {
  Kernel b;
  // The log is installed before the open, so any message box the reader raises is recorded; an
  // empty log means the file read without complaint.
  MessageLog log;
  kdvcl_open(b.h, 0, path.c_str());
  EXPECT_TRUE(log.messages.empty());
  kd::Locked x(a.h), y(b.h);
  const kd::DrawingHeader &p = x->hdr, &q = y->hdr;
  // The counts are asserted, not just expected, because the pool lengths compared below are
  // derived from them.
  ASSERT_EQ(p.lineCount, q.lineCount);
  ASSERT_EQ(p.circleCount, q.circleCount);
  ASSERT_EQ(p.textCount, q.textCount);
  ASSERT_EQ(p.pointCount, q.pointCount);
  EXPECT_EQ(p.textUsed, q.textUsed);
  EXPECT_EQ(p.floatScales, q.floatScales);
  EXPECT_EQ(p.writeLayer, q.writeLayer);
  EXPECT_EQ(p.paperSize, q.paperSize);
  EXPECT_STREQ(p.memo1, q.memo1);
  EXPECT_EQ(std::memcmp(x->headerImage, y->headerImage, kd::kHeaderImageSize), 0);
  EXPECT_EQ(std::memcmp(x->intScales, y->intScales, 32), 0);
  // The float scale block is only compared when the header says the drawing has one.
  if (p.floatScales) {
    EXPECT_EQ(std::memcmp(x->floatScales, y->floatScales, 64), 0);
  }
  EXPECT_EQ(std::memcmp(&x->layers, &y->layers, kd::kLayerBlockSize), 0);
  EXPECT_EQ(std::memcmp(&x->names, &y->names, kd::kNamesSize), 0);
  // Compares the first n bytes of two pools; n is count times record size, e.g. 3 lines compare 3
  // * kLineRecSize bytes, and n == 0 passes without comparing.
  auto same = [](w32::HGLOBAL a, w32::HGLOBAL b, size_t n) {
    kd::PoolLock<char> pa(a), pb(b);
    return n == 0 || std::memcmp(pa.data(), pb.data(), n) == 0;
  };
  EXPECT_TRUE(same(p.linePool, q.linePool, size_t(p.lineCount) * kd::kLineRecSize));
  EXPECT_TRUE(same(p.circlePool, q.circlePool, size_t(p.circleCount) * kd::kCircleRecSize));
  EXPECT_TRUE(same(p.textPool, q.textPool, size_t(p.textCount) * kd::kTextRecSize));
  EXPECT_TRUE(same(p.pointPool, q.pointPool, size_t(p.pointCount) * kd::kPointRecSize));
  EXPECT_TRUE(same(p.textBuffer, q.textBuffer, size_t(p.textUsed)));
  // Every header value survives the text lines (printed with their precision).
  int32_t ha[70], hb[70];
  kdvcl_GetFileHead(a.h, ha);
  kdvcl_GetFileHead(b.h, hb);
  EXPECT_EQ(std::memcmp(ha, hb, sizeof ha), 0);
}

TEST(JwcWriter, RoundTripOfTheSample) {
  TempDir tmp;
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("s.jwc"), jwcfix::sampleDrawing()));
  Kernel k;
  kdvcl_open(k.h, 0, tmp.file("s.jwc").c_str());
  ASSERT_GT(kdvcl_GetIntVaule(k.h, 3), 10);
  kdvcl_save(k.h, 0, tmp.file("out.jwc").c_str());
  expectSameDrawing(k, tmp.file("out.jwc"));
  // Written again, the bytes do not change.
  Kernel again;
  kdvcl_open(again.h, 0, tmp.file("out.jwc").c_str());
  kdvcl_save(again.h, 0, tmp.file("out2.jwc").c_str());
  EXPECT_EQ(bytesOf(tmp.file("out.jwc")), bytesOf(tmp.file("out2.jwc")));
}

TEST(JwcWriter, RoundTripWithFloatScalesAndNewEntities) {
  TempDir tmp;
  jwcfix::Drawing d;
  d.floatScales = true;
  d.setGroupScale(0, 12.5);
  d.addText(1, 1, 20, 1, 5, 0, 0, "first");
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("f.jwc"), d));
  Kernel k;
  kdvcl_open(k.h, 0, tmp.file("f.jwc").c_str());
  // Entities and names are added after the read, so the save must also write data that did not
  // come from the file.
  kdvcl_addText(k.h, 0, 10, 10, 30, 0, "\x88\xa4\x88\xa4");
  kdvcl_addLine(k.h, 0, 1, 2, 3, 4, 0x40, 5);
  kdvcl_SetLayerText(k.h, 17, "\x95\xC7");
  kdvcl_SetTextVaule(k.h, 2, "memo two");
  kdvcl_save(k.h, 0, tmp.file("out.jwc").c_str());
  std::vector<uint8_t> b = bytesOf(tmp.file("out.jwc"));
  // With float scales the byte at 22 is 'f', where the empty instance in EmptyInstance wrote '.'.
  EXPECT_EQ(b[22], 'f');
  expectSameDrawing(k, tmp.file("out.jwc"));
}

TEST(JwcWriter, MemoCutAndTextBufferLimit) {
  TempDir tmp;
  Kernel k;
  std::string memo(31, 'm');
  // 31 single bytes, then a two-byte Shift-JIS character at bytes 31 and 32 that would cross the
  // 32-byte field's end.
  memo += "\x88\xa4xxxxxxx";
  kdvcl_SetTextVaule(k.h, 1, memo.c_str());
  kdvcl_save(k.h, 0, tmp.file("m.jwc").c_str());
  std::vector<uint8_t> b = bytesOf(tmp.file("m.jwc"));
  // The cut stops before the two-byte character rather than splitting it, and a space fills byte
  // 31.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data()) + 40, 32), std::string(31, 'm') + " ");

  // 64511 text buffer bytes are accepted and written out byte for byte, adding exactly 64511 to
  // the empty file's size.
  k.with([](kd::Instance& in) { in.hdr.textUsed = in.hdr.textNext = 64511; });
  MessageLog log;
  kdvcl_save(k.h, 0, tmp.file("ok.jwc").c_str());
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(bytesOf(tmp.file("ok.jwc")).size(), 4693u + 64511u);

  k.with([](kd::Instance& in) { in.hdr.textUsed = in.hdr.textNext = 64512; });
  int32_t r = k.with([&](kd::Instance& in) {
    // kd_save is called directly to see its return code; its first argument comes back as the
    // message box owner below.
    return kd_save(3, &in.hdr, in.headerImage, in.intScales, in.floatScales, &in.layers,
                   &in.names, tmp.file("full.jwc").c_str());
  });
  // One byte more than the accepted 64511 makes the save refuse with 99 before any file is
  // created.
  EXPECT_EQ(r, 99);
  EXPECT_FALSE(std::filesystem::exists(tmp.file("full.jwc")));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, "\x95\xDB\x91\xB6");
  EXPECT_EQ(log.messages[0].owner, 3u);
}

TEST(JwcWriter, FailedSaveLeavesTheOldFile) {
  TempDir tmp;
  Kernel k;
  kdvcl_addLine(k.h, 0, 0, 0, 100, 100, 0, 0);
  MessageLog log;
  int32_t r = k.with([&](kd::Instance& in) {
    // The folder does not exist, so the file cannot be created.
    return kd_save(0, &in.hdr, in.headerImage, in.intScales, in.floatScales, &in.layers,
                   &in.names, tmp.file("no/such/dir.jwc").c_str());
  });
  EXPECT_EQ(r, 99);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text,
            "\x95\xDB\x91\xB6\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8D\xEC\x90\xAC"
            "\x8F\x6F\x97\x88\x82\xDC\x82\xB9\x82\xF1");

  // The rename over the target fails: the target is kept and no temporary file stays.
  std::filesystem::create_directory(tmp.file("target.jwc"));
  // The target is a directory with a file in it, so a rename onto it cannot succeed.
  std::ofstream(tmp.file("target.jwc/keep")) << "x";
  r = k.with([&](kd::Instance& in) {
    return kd_save(0, &in.hdr, in.headerImage, in.intScales, in.floatScales, &in.layers,
                   &in.names, tmp.file("target.jwc").c_str());
  });
  EXPECT_EQ(r, 99);
  EXPECT_TRUE(std::filesystem::exists(tmp.file("target.jwc/keep")));
  size_t files = 0;
  // Only target.jwc remains in the folder: neither failed save left a file behind.
  for (auto& e : std::filesystem::directory_iterator(tmp.path)) (void)e, ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
