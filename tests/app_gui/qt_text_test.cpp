/*
 * Checks that Shift JIS text and local file paths survive conversion to QString and back.
 */
#include "app/view/qt_text.h"

#include <gtest/gtest.h>

TEST(QtText, ShiftJisRoundTripsThroughQString) {
  const std::string sjis = "\x82\x77\x82\x50";  // full-width X1
  const QString q = FromSjis(sjis);
  EXPECT_EQ(q, QString::fromUtf8("Ｘ１"));
  EXPECT_EQ(ToSjis(q), sjis);
}

TEST(QtText, LocalPathsKeepMultiByteNames) {
  const std::string name = "\xe3\x81\x82.jwc";  // UTF-8 "あ.jwc"
  EXPECT_EQ(FromLocalPath(name), QString::fromUtf8("あ.jwc"));
  // The path must come back byte for byte.
  EXPECT_EQ(ToLocalPath(FromLocalPath(name)), name);
}
