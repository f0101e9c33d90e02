// The colour and width dialog, the pen style dialog, the font dialog's faces.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/user/host.h"
#include "settings_util.h"

namespace {

using stest::child;
using stest::countColor;

TEST(ColorDialog, ShowsTheColourAndWidthAndGivesBackTheClickedOnes) {
  TfrmColor dlg;
  dlg.setColor(0x808000);  // teal
  dlg.setWidth(25);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("色と線幅"));
  EXPECT_EQ(dlg.selectedTag(), 6);
  auto* edt = child<QLineEdit>(dlg, "edtWidth");
  EXPECT_EQ(edt->text(), "25");
  EXPECT_EQ(edt->maxLength(), 3);
  // The chosen swatch is framed 2 pixels outside, in a 2-pixel line.
  auto* img = child<TGdiImage>(dlg, "imgColor");
  const QRect r = child<QWidget>(dlg, "stt6")->geometry();
  const w32::Surface& s = img->surface();
  const w32::Pixel face = s.at(r.left() - 6, r.top() + 5);
  auto frameLeft = [&] {
    int n = 0;
    for (int x = r.left() - 5; x < r.left(); ++x) n += s.at(x, r.top() + 5) != face;
    return n;
  };
  EXPECT_EQ(frameLeft(), 2);

  auto* sttF = child<QLabel>(dlg, "sttF");
  EXPECT_EQ(sttF->palette().color(QPalette::Window), QColor(Qt::white));
  stest::click(sttF, QPoint(3, 3));
  EXPECT_EQ(dlg.selectedTag(), 15);
  EXPECT_EQ(frameLeft(), 0);  // the old frame is gone
  QTest::keyClick(img, Qt::Key_Up);
  EXPECT_EQ(dlg.selectedTag(), 7);
  QTest::keyClick(img, Qt::Key_Right);
  EXPECT_EQ(dlg.selectedTag(), 8);
  stest::click(sttF, QPoint(3, 3));
  edt->setText("7");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.color(), 0xFFFFFF);
  EXPECT_EQ(dlg.width(), 7);
}

TEST(ColorDialog, ColourOutsideTheSixteenComesBackBlack) {
  for (int32_t odd : {0x123456, int32_t(0x80000005)}) {
    TfrmColor dlg;
    dlg.setColor(odd);
    dlg.show();
    EXPECT_EQ(dlg.selectedTag(), 0);
    dlg.accept();
    EXPECT_EQ(dlg.color(), 0) << odd;
  }
}

TEST(ColorDialog, EmptyWidthIsRefusedAndTheDialogStays) {
  w32::HeadlessHost host;
  w32::ScopedHost scope(&host);
  TfrmColor dlg;
  dlg.setWidth(3);
  dlg.show();
  auto* edt = child<QLineEdit>(dlg, "edtWidth");
  edt->clear();
  QTest::keyClicks(edt, "a-1");  // only digits get in
  EXPECT_EQ(edt->text(), "1");
  edt->clear();
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(dlg.width(), 3);
  QTest::keyClicks(edt, "1234");
  EXPECT_EQ(edt->text(), "123");
  dlg.accept();
  EXPECT_EQ(dlg.width(), 123);
}

TEST(ColorDialog, ColourOnlyFormIsCutAboveTheWidthGroup) {
  TfrmColor full;
  full.show();
  TfrmColor only;
  only.setColorOnly(true);
  only.show();
  EXPECT_EQ(only.windowTitle(), QString::fromUtf8("色"));
  EXPECT_FALSE(child<QGroupBox>(only, "grpWidth")->isVisible());
  EXPECT_LT(only.height(), full.height());
  EXPECT_EQ(only.width(), full.width());
}

TEST(TypeDialog, SamplesAndChoice) {
  TfrmType dlg;
  dlg.setStyle(7);  // none of the six: the solid sample, and so style 0
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("線種"));
  EXPECT_EQ(dlg.selectedImage(), 0);
  EXPECT_EQ(dlg.style(), 0);
  // The samples as our pens draw them: solid is unbroken, none is empty,
  // the broken styles have gaps.
  auto ink = [&](int tag) {
    const w32::Surface& s = child<TGdiImage>(dlg, ("img" + std::to_string(tag)).c_str())->surface();
    return countColor(s, 0, 0, s.height / 2, s.width, s.height / 2 + 1);
  };
  const int w = child<TGdiImage>(dlg, "img0")->surface().width;
  EXPECT_EQ(ink(0), w - 6);
  for (int tag = 1; tag <= 4; ++tag) {
    EXPECT_GT(ink(tag), 0) << tag;
    EXPECT_LT(ink(tag), w - 6) << tag;
  }
  EXPECT_EQ(ink(5), 0);

  stest::click(child<TGdiImage>(dlg, "img4"), QPoint(5, 5));
  EXPECT_EQ(dlg.style(), 4);
  EXPECT_EQ(dlg.selectedImage(), 4);
  QTest::keyClick(child<TGdiImage>(dlg, "img4"), Qt::Key_Left);  // across to the left column
  EXPECT_EQ(dlg.style(), 1);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(FontDialog, OffersTheSystemFacesAndTheInstalledJapaneseOnes) {
  QStringList faces = JapaneseFontFaces();
  ASSERT_GE(faces.size(), 5);
  EXPECT_EQ(faces[0], QString::fromUtf8("ＭＳ ゴシック"));
  EXPECT_TRUE(faces.contains(QString::fromUtf8("ＭＳ Ｐ明朝")));
  EXPECT_EQ(faces.removeDuplicates(), 0);
  // With the IPA fonts installed (a dependency), their Japanese names.
  if (!qEnvironmentVariableIsEmpty("CI") || faces.size() > 5) {
    EXPECT_TRUE(faces.contains(QString::fromUtf8("IPAゴシック"))) << faces.join(",").toStdString();
  }

  // A face and colour the lists do not have stay as they are.
  TFontDialog dlg;
  dlg.setFaceName("Nowhere Sans");
  dlg.setColor(0x123456);
  dlg.setItalic(true);
  dlg.show();
  dlg.accept();
  EXPECT_EQ(dlg.faceName(), "Nowhere Sans");
  EXPECT_EQ(dlg.color(), 0x123456);
  EXPECT_TRUE(dlg.italic());
  EXPECT_FALSE(dlg.bold());
}

}  // namespace
