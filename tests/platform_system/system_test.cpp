// Memory blocks, atomic files and Shift-JIS conversions of the platform layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/system/codepage.h"
#include "platform/system/file.h"
#include "platform/system/memory.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Memory, LocksNestAndHandlesAreChecked) {
  w32::HGLOBAL h = w32::GlobalAlloc(w32::GHND, 64);
  ASSERT_NE(h, 0u);
  auto* p = static_cast<unsigned char*>(w32::GlobalLock(h));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(w32::GlobalLock(h), p);
  EXPECT_EQ(w32::GlobalLockCount(h), 2u);
  EXPECT_EQ(w32::GlobalUnlock(h), w32::TRUE);   // still locked once
  EXPECT_EQ(w32::GlobalUnlock(h), w32::FALSE);
  EXPECT_EQ(w32::GlobalSize(h), 64u);
  EXPECT_EQ(w32::GlobalFree(h), 0u);
  EXPECT_EQ(w32::GlobalLock(h), nullptr);       // freed
  EXPECT_EQ(w32::GlobalFree(h), h);             // a second free fails
  EXPECT_EQ(w32::GlobalLock(0), nullptr);

  w32::SetAllocationFailures(2);
  EXPECT_EQ(w32::GlobalAlloc(w32::GHND, 8), 0u);
  EXPECT_EQ(w32::GlobalAlloc(w32::GHND, 8), 0u);
  w32::HGLOBAL ok = w32::GlobalAlloc(w32::GHND, 8);
  EXPECT_NE(ok, 0u);
  w32::GlobalFree(ok);
}

TEST(Files, AtomicWriteReplacesOnlyWhenComplete) {
  const oxtest::TempDir tmp("oxsys");
  const std::string dir = tmp.path, target = tmp.file("out.bin");
  std::ofstream(target) << "old";
  {
    w32::AtomicFile f(target);
    ASSERT_TRUE(f.write("new!", 4));
    // Not committed: the old file stays.
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(w32::ReadWholeFile(target, bytes).ok());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
  ASSERT_TRUE(w32::WriteFileAtomic(target, "new!", 4).ok());
  ASSERT_TRUE(w32::ReadWholeFile(target, bytes).ok());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new!");
  w32::Status st = w32::WriteFileAtomic(dir + "/missing/x", "a", 1);
  EXPECT_EQ(st.code(), w32::StatusCode::not_found);
  EXPECT_EQ(st.path(), dir + "/missing/x");
}

TEST(Codepage, ShiftJisBothWays) {
  EXPECT_EQ(w32::sjisToUtf8("\x95\xDB\x91\xB6"), "保存");
  EXPECT_EQ(w32::utf8ToSjis("ﾒﾓﾘ"), "\xD2\xD3\xD8");
  EXPECT_EQ(w32::sjisToUtf16("A\x88\xa4"), u"A愛");
  EXPECT_EQ(w32::utf16ToSjis(u"愛"), "\x88\xa4");
  // A lone lead byte at the end does not stop the conversion.
  EXPECT_EQ(w32::sjisToUtf8("AB\x88"), "AB\xEF\xBF\xBD");
}

// UTF-8 to UTF-16, for the comparison below.
std::u16string utf8To16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

// Characters converted once are remembered: every byte and every pair of a
// lead byte with any second byte, between other characters, at the end, and
// a second time, come out as the converter makes the whole string.
TEST(Codepage, EveryCharacterAsTheWholeStringConverts) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < 256; ++a) {
      const int trails = w32::isSjisLead(static_cast<unsigned char>(a)) ? 256 : 1;
      for (int b = 0; b < trails; ++b) {
        std::string ch(1, char(a));
        if (trails > 1) ch.push_back(char(b));
        for (const std::string& s : {"x" + ch + "\x88\xa4y", ch, "A" + ch}) {
          ASSERT_EQ(w32::sjisToUtf16(s), utf8To16(w32::sjisToUtf8(s))) << a << " " << b;
        }
      }
    }
  }
}

}  // namespace
