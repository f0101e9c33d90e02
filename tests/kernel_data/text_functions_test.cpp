// Shift-JIS string functions and the flag helpers.
#include <cstring>
#include <ctime>

#include "kernel_test_util.h"

namespace {

std::string cut(const char* s, int n) {
  char buf[300];
  std::strcpy(buf, s);
  return strJcut(buf, n);
}

TEST(Cutting, KeepsDoubleByteCharactersWhole) {
  EXPECT_EQ(cut("ABCDEFGHIJ", 8), "ABCDEFGH");
  EXPECT_EQ(cut("ABCDEFG\x88\xa4J", 8), "ABCDEFG");  // byte 8 starts a double-byte character
  EXPECT_EQ(cut("ABC", 8), "ABC");
  EXPECT_EQ(cut("ABC", 0), "");

  char memo[64] = "0123456789012345678901234567890X";  // exactly 32 bytes
  EXPECT_STREQ(MemoKiritsume(memo), "0123456789012345678901234567890X");
  std::strcpy(memo, "0123456789012345678901234567890\x88\xa4zz");
  EXPECT_STREQ(MemoKiritsume(memo), "0123456789012345678901234567890");

  char s[16] = "AB  ";
  EXPECT_STREQ(OwariClear(s), "AB");
  std::strcpy(s, "   ");
  EXPECT_STREQ(OwariClear(s), "");
}

TEST(Flags, BitHelpers) {
  EXPECT_EQ(bitchk(0x0002, 2), 1);
  EXPECT_EQ(bitchk(0x0002, 1), 0);
  EXPECT_EQ(bitchk(0x18000, 16), 1);
  EXPECT_EQ(bitchk(0x10000, 17), 0);

  uint8_t b = 0x40;
  setflag8(&b, 2, 1);
  EXPECT_EQ(b, 0x42);
  setflag8(&b, 2, 0);
  EXPECT_EQ(b, 0x40);
  setflag8(&b, 9, 1);
  EXPECT_EQ(b, 0x40);

  uint8_t w[2] = {0, 0};
  setflag16(w, 1, 1);
  setflag16(w, 18, 1);
  setflag16(w, 9, 1);  // no such bit: nothing changes
  EXPECT_EQ(w[0], 0x01);
  EXPECT_EQ(w[1], 0x80);
}

TEST(TextWidth, CellsWithControlSequences) {
  struct Case {
    const char* text;
    int cells;
  } cases[] = {
      {"AB", 2},
      {"\x88\xa4\x88\xa4", 4},
      {"A^uB", 2},      // half size
      {"A^oB", 1},      // overstrike
      {"AB^m", 2},
      {"^oA", 3},       // overstrike at the start is plain text
      {"A^u", 3},       // nothing after the letter
      {"A^u^B", 5},     // "^" after the letter: the first "^" is plain
      {"A^n\x88\xa4", 1},  // overlay of a double-byte character on A
      {"A^c\x88\xa4", 2},  // half size double-byte character takes one cell
      {"A^x", 3},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(kd32_strlen(c.text), c.cells) << c.text;
}

TEST(TextWidth, EqualSpacingDigit) {
  char s[32];
  int32_t flag = -1;
  std::strcpy(s, "ABCD^2");
  EXPECT_FLOAT_EQ(check_rkinto(s, &flag), 1.0f);
  EXPECT_EQ(flag, 1);
  std::strcpy(s, "A^9");
  EXPECT_FLOAT_EQ(check_rkinto(s, &flag), 0.5f);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(s, "A");
  std::strcpy(s, "ABC");
  EXPECT_FLOAT_EQ(check_rkinto(s, &flag), 1.5f);
}

TEST(SpecialCodes, DateTimeAndFileName) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[300];
  char expect[32];

  std::strcpy(buf, "%m");
  jw_sconv(buf, "");
  std::snprintf(expect, sizeof expect, "%02d", t.tm_mon + 1);
  EXPECT_STREQ(buf, expect);

  std::strcpy(buf, "&d");
  jw_sconv(buf, "");
  std::snprintf(expect, sizeof expect, "%2d", t.tm_mday);
  EXPECT_STREQ(buf, expect);

  std::strcpy(buf, "$Y");
  jw_sconv(buf, "");
  EXPECT_EQ(std::atoi(buf), t.tm_year + 1900 - 1988);

  std::strcpy(buf, "$F");
  jw_sconv(buf, "C:\\jw\\plan.jwc");
  EXPECT_STREQ(buf, "plan.jwc");
  std::strcpy(buf, "$f");
  jw_sconv(buf, "/home/u/plan.jwc");
  EXPECT_STREQ(buf, "plan");

  for (const char* same : {"%x", "#m", "%mm", "m"}) {
    std::strcpy(buf, same);
    jw_sconv(buf, "");
    EXPECT_STREQ(buf, same);
  }
}

TEST(EqualSpacing, TrailingMiddleDots) {
  EXPECT_EQ(h_kintod("AB\x81\x45\x81\x45"), 2);
  EXPECT_EQ(h_kintod("A\x81\x45"), -1);
  EXPECT_EQ(h_kintod("\xA5"), -1);
  EXPECT_EQ(h_kintod("\x81\x45"), -1);
  EXPECT_EQ(h_kintod("AB\xA5\x81\x45"), 3);    // the half-width dot only counts last
  EXPECT_EQ(h_kintod("ABC\xA5"), 3);
  EXPECT_EQ(h_kintod("\x88\xa5"), -1);        // 0xA5 as a trail byte is no dot: one character
}

TEST(HalfSizeMarks, RemovedAndMarked) {
  char s[64] = "A^uBC^m";
  char marks[64];
  h_thenkand(s, marks);
  EXPECT_STREQ(s, "ABC");
  EXPECT_STREQ(marks, " \" ");
}

}  // namespace
