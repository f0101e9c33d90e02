// The settings dialog as a user drives it: what it shows from the record,
// OK and Cancel, and the grids, the settings file and the next picture after
// a change.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/core/metafile_builder.h"
#include "app/view/qt_text.h"
#include "frame_test_util.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "platform/metafile/emf_format.h"
#include "platform/system/codepage.h"
#include "settings_util.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using stest::child;
using stest::clickRow;
using stest::countColor;
using stest::Driver;

std::string TempDir() { return oxtest::TempFolder("ox-settingsdlg") + "/"; }

using oxtest::ReadText;

// The program's record, set to the defaults of a fresh folder for each test
// and put back afterwards.
class SettingsDialog : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = ox::ConvertSettings();
    dir_ = TempDir();
    // A portable folder: the settings are saved there, not in the user's.
    oxtest::WriteText(dir_ + ox::kPortableMarker, "");
    ox::ConvertSettings() = ox::DefaultSettings(dir_);
  }
  void TearDown() override { ox::ConvertSettings() = saved_; }
  ox::TConvertSettings& rec() { return ox::ConvertSettings(); }
  std::string dir_;

 private:
  ox::TConvertSettings saved_;
};

TEST_F(SettingsDialog, ShowsTheRecordAndOkWithoutChangesKeepsIt) {
  rec().WordScale = false;
  rec().ViewToolBar = true;
  rec().ViewButtonName = false;
  rec().JpegComp = 80;
  // Entries without a row pass through.
  rec().LineColor[7] = 0x123456;
  rec().LineWidth[8] = 17;
  rec().LineStyle[10] = 4;
  rec().ScreenColor[8] = 0x00ABCDEF;
  rec().WindowWidth = 900;
  rec().History1 = "/tmp/a.jwc";
  const ox::TConvertSettings before = rec();

  TfrmSetting dlg;
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("環境設定"));
  auto* pages = child<QTabWidget>(dlg, "pagSetting");
  ASSERT_EQ(pages->count(), 4);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(pages->tabText(0), QString::fromUtf8("画面"));
  EXPECT_EQ(pages->tabText(3), QString::fromUtf8("画像変換"));
  EXPECT_FALSE(child<QCheckBox>(dlg, "chkMojiScale")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(dlg, "chkTool")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(dlg, "chkToolCaption")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>(dlg, "chkToolCaption")->isChecked());
  EXPECT_EQ(child<QSlider>(dlg, "trbComp")->value(), 8);
  EXPECT_EQ(child<QLabel>(dlg, "labComp")->text(), "80%");
  // The grids are whole cells inside panels 2 pixels larger.
  struct Grid {
    const char *pan, *img;
    int cols, rows;
  };
  for (auto [pan, img, cols, rows] : {Grid{"panKdColor", "imgKdColor", 2, 6},
                                      Grid{"panLineColor", "imgLineColor", 2, 6},
                                      Grid{"panLineType", "imgLineType", 2, 9},
                                      Grid{"panFont", "imgFont", 4, 10}}) {
    const w32::Surface& s = child<TGdiImage>(dlg, img)->surface();
    EXPECT_EQ(s.width % cols, 0) << img;
    EXPECT_EQ(s.height % rows, 0) << img;
    EXPECT_EQ(child<QWidget>(dlg, pan)->size(), QSize(s.width + 2, s.height + 2)) << pan;
  }

  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(rec(), before);
}

TEST_F(SettingsDialog, CancelChangesNothing) {
  const ox::TConvertSettings before = rec();
  TfrmSetting dlg;
  dlg.show();
  Driver drive;
  drive.color = [](TfrmColor& c) {
    c.selectColor(9);
    c.accept();
  };
  drive.type = [](TfrmType& t) {
    t.selectImage(3);
    t.accept();
  };
  clickRow(child<TGdiImage>(dlg, "imgLineColor"), 6, 0);
  clickRow(child<TGdiImage>(dlg, "imgKdColor"), 6, 2);
  // The line type grid from the keyboard: down one row, Enter.
  auto* types = child<TGdiImage>(dlg, "imgLineType");
  QTest::keyClick(types, Qt::Key_Down);
  QTest::keyClick(types, Qt::Key_Return);
  child<QCheckBox>(dlg, "chkTool")->click();
  child<QCheckBox>(dlg, "chkMojiScale")->click();
  child<QSlider>(dlg, "trbComp")->setValue(3);
  EXPECT_EQ(drive.runs, 3);
  EXPECT_EQ(dlg.work().LineColor[1], 0xFF);
  EXPECT_EQ(dlg.work().ScreenColor[3], 0xFF);
  EXPECT_EQ(dlg.work().LineStyle[2], 3);
  EXPECT_EQ(dlg.work().JpegComp, 30);
  EXPECT_FALSE(dlg.toolBarFlag());
  EXPECT_FALSE(child<QCheckBox>(dlg, "chkToolCaption")->isEnabled());

  dlg.reject();
  EXPECT_EQ(rec(), before);

  // The next show starts again from the record.
  dlg.show();
  EXPECT_EQ(dlg.work().LineColor[1], 0);
  EXPECT_TRUE(child<QCheckBox>(dlg, "chkTool")->isChecked());
}

// Pen 3 red and 0.6 mm wide, line type 2 dash-dot, through EditSettings as
// the main window calls it: the grids show it, the settings file holds it
// after the exit save, and the next picture is built with it.
TEST_F(SettingsDialog, ChangedPenReachesGridFileAndNextPicture) {
  Driver drive;
  drive.setting = [&](TfrmSetting& dlg) {
    drive.color = [](TfrmColor& c) {
      EXPECT_EQ(c.windowTitle(), QString::fromUtf8("色と線幅"));
      stest::click(c.findChild<QWidget*>("stt9"), QPoint(5, 5));  // red
      c.findChild<QLineEdit*>("edtWidth")->setText("6");
      c.accept();
    };
    drive.type = [](TfrmType& t) {
      EXPECT_EQ(t.style(), 2);  // dotted: the default for line type 2
      stest::click(t.findChild<QWidget*>("img3"), QPoint(10, 10));
      t.accept();
    };
    auto* colors = child<TGdiImage>(dlg, "imgLineColor");
    clickRow(colors, 6, 2);
    clickRow(child<TGdiImage>(dlg, "imgLineType"), 9, 1);

    // The sample of pen 3: red, 3 pixels wide, at the centre of its row.
    const w32::Surface& s = colors->surface();
    const int rowH = s.height / 6, yc = 2 * rowH + rowH / 2, xm = s.width * 3 / 4;
    for (int dy = -3; dy <= 3; ++dy)
      EXPECT_EQ(s.at(xm, yc + dy) == w32::toPixel(0xFF), dy >= -1 && dy <= 1) << dy;
    EXPECT_EQ(countColor(s, 0xFF, 0, 0, s.width, 2 * rowH), 0);  // other rows untouched
    dlg.accept();
  };
  ASSERT_TRUE(EditSettings(nullptr));
  EXPECT_EQ(drive.runs, 3);
  EXPECT_EQ(rec().LineColor[3], 0xFF);
  EXPECT_EQ(rec().LineWidth[3], 6);
  EXPECT_EQ(rec().LineStyle[2], 3);

  // The main window's save at exit.
  ASSERT_TRUE(ox::SaveSettings(rec()).ok());
  const std::string ini = ReadText(dir_ + "ox.ini");
  const size_t line = ini.find("[Line]");
  ASSERT_NE(line, std::string::npos);
  const std::string section = ini.substr(line, ini.find('[', line + 1) - line);
  EXPECT_NE(section.find("Color=0,0,255,0,0,0,0,0"), std::string::npos) << section;
  EXPECT_NE(section.find("Style=0,3,1,1,3,3,4,4,5,0"), std::string::npos) << section;
  EXPECT_NE(section.find("Width=0,0,6,0,0,0,0,0"), std::string::npos) << section;
  ox::TConvertSettings reread = ox::DefaultSettings(dir_);
  ox::LoadSettings(reread);
  EXPECT_EQ(reread.LineColor, rec().LineColor);

  // A drawing with a solid and a dashed line of pen 3, converted whole.
  jwcfix::Drawing d;
  d.addLine(100, 150, 500, 150, 1, 3);  // well inside the first view
  d.addLine(100, 300, 500, 300, 2, 3);
  const std::string jwc = dir_ + "pens.jwc";
  ASSERT_TRUE(jwcfix::writeFile(jwc, d));
  ftest::Bench b;
  TkdFrame& f = b.f();
  f.SetJWCFileName(jwc);
  f.OpenJWC();
  ASSERT_EQ(f.LineCount(), 2);
  f.SelectExec();
  b.click(TMouseButton::mbLeft, 1, 1);
  f.MouseMove(598, 398);
  b.click(TMouseButton::mbLeft, 598, 398);
  ox::TTextStyles styles{};
  for (int k = 1; k <= 10; ++k) f.GetTextStyle(k, styles[k]);
  ox::TExportStreams streams;
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafile(f, styles, rec(), int(f.NowScale()), 100, mf, streams);
  ASSERT_TRUE(info.Built());
  ASSERT_EQ(info.NL, 2);
  // Both lines take the new colour; the dashed one comes as its dashes,
  // pieces of line drawn with the same solid pen.
  std::vector<std::pair<uint32_t, uint32_t>> pens;  // style, colour
  int moves = 0;
  for (w32::EmfRecord r : mf) {
    if (r.type == w32::EMR_CREATEPEN) pens.emplace_back(r.u32(12), r.u32(24));
    if (r.type == w32::EMR_MOVETOEX) ++moves;
  }
  EXPECT_NE(std::find(pens.begin(), pens.end(), std::pair<uint32_t, uint32_t>(0, 0xFF)), pens.end());
  EXPECT_EQ(pens.size(), 1u);
  EXPECT_GT(moves, 2);
}

TEST_F(SettingsDialog, NewStyleOfAuxiliaryLineLeavesNoTraceOfTheOld) {
  rec().LineStyle[9] = 0;  // solid
  TfrmSetting dlg;
  dlg.show();
  auto* types = child<TGdiImage>(dlg, "imgLineType");
  const w32::Surface& s = types->surface();
  const int rowH = s.height / 9, top = 8 * rowH, cellL = s.width / 2;
  auto inkInSample = [&] { return countColor(s, 0, cellL + 1, top + 1, s.width - 1, s.height - 1); };
  EXPECT_GT(inkInSample(), s.width / 2 - 12);

  Driver drive;
  drive.type = [](TfrmType& t) {
    t.selectImage(5);  // none
    t.accept();
  };
  clickRow(types, 9, 8);
  EXPECT_EQ(dlg.work().LineStyle[9], 5);
  EXPECT_EQ(inkInSample(), 0);
  // Everything else as a fresh drawing of the same settings has it.
  w32::Surface fresh(s.width, s.height);
  DrawLineTypeGrid(fresh, dlg.work());
  EXPECT_EQ(fresh.pixels, s.pixels);
}

TEST_F(SettingsDialog, JpegQualityByTensAndItsLabel) {
  rec().JpegComp = 85;
  TfrmSetting dlg;
  dlg.show();
  auto* trb = child<QSlider>(dlg, "trbComp");
  auto* lab = child<QLabel>(dlg, "labComp");
  EXPECT_EQ(trb->value(), 8);
  EXPECT_EQ(lab->text(), "85%");  // shown as it is until moved
  trb->setValue(0);
  EXPECT_EQ(lab->text(), " 0%");
  EXPECT_EQ(dlg.work().JpegComp, 0);
  trb->setValue(10);
  EXPECT_EQ(lab->text(), "100%");
  dlg.accept();
  EXPECT_EQ(rec().JpegComp, 100);
}

TEST_F(SettingsDialog, FontOfATextStyleFromTheFontDialog) {
  TfrmSetting dlg;
  dlg.show();
  auto* fonts = child<TGdiImage>(dlg, "imgFont");
  const w32::Surface& s = fonts->surface();
  const int rowH = s.height / 10;
  Driver drive;
  drive.font = [](TFontDialog& f) {
    EXPECT_EQ(f.faceName(), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_FALSE(f.bold());
    f.setFaceName(QString::fromUtf8("ＭＳ 明朝"));
    f.setBold(true);
    f.setItalic(true);
    f.setColor(0x0000FF);
    f.accept();
  };
  // The label column does not react; the sample column does.
  stest::click(fonts, QPoint(s.width / 8, rowH * 3 + rowH / 2));
  EXPECT_EQ(drive.runs, 0);
  EXPECT_EQ(countColor(s, 0xFF, 0, 0, s.width, s.height), 0);
  clickRow(fonts, 10, 3);
  ASSERT_EQ(drive.runs, 1);
  EXPECT_EQ(dlg.work().FontName[4], w32::utf8ToSjis("ＭＳ 明朝"));
  EXPECT_TRUE(dlg.work().FontBold[4]);
  EXPECT_TRUE(dlg.work().FontItalic[4]);
  EXPECT_EQ(dlg.work().FontColor[4], 0xFF);
  // The sample of style 4 is red, inside its own row.
  EXPECT_GT(countColor(s, 0xFF, s.width / 4, rowH * 3, s.width, rowH * 4), 50);
  EXPECT_EQ(countColor(s, 0xFF, 0, 0, s.width, rowH * 3), 0);

  // Cancel in the font dialog keeps the style as it was.
  drive.font = [](TFontDialog& f) {
    f.setBold(false);
    f.reject();
  };
  clickRow(fonts, 10, 3);
  EXPECT_TRUE(dlg.work().FontBold[4]);
  dlg.accept();
  EXPECT_EQ(rec().FontName[4], w32::utf8ToSjis("ＭＳ 明朝"));
}

TEST_F(SettingsDialog, BackgroundLabelAndScreenGrid) {
  TfrmSetting dlg;
  dlg.show();
  auto* back = child<QLabel>(dlg, "stcBackColor");
  auto* grid = child<TGdiImage>(dlg, "imgKdColor");
  const w32::Surface& s = grid->surface();
  const int rowH = s.height / 6, cellW = s.width / 2;
  // Black background: white text, sample cells black, pen 2 drawn white.
  EXPECT_EQ(back->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(s.at(cellW + 3, rowH + 3), w32::toPixel(0));
  EXPECT_EQ(s.at(s.width * 3 / 4, rowH + rowH / 2), w32::toPixel(0xFFFFFF));

  Driver drive;
  drive.color = [](TfrmColor& c) {
    EXPECT_EQ(c.windowTitle(), QString::fromUtf8("色"));
    EXPECT_FALSE(c.findChild<QWidget*>("grpWidth")->isVisible());
    EXPECT_EQ(c.selectedTag(), 0);
    c.selectColor(15);  // white
    c.accept();
  };
  stest::click(back, QPoint(5, 5));
  ASSERT_EQ(drive.runs, 1);
  EXPECT_EQ(dlg.work().ScreenColor[0], 0xFFFFFF);
  EXPECT_EQ(back->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(back->palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(s.at(cellW + 3, rowH + 3), w32::toPixel(0xFFFFFF));
  dlg.accept();
  EXPECT_EQ(rec().ScreenColor[0], 0xFFFFFF);
}

TEST(SettingsRules, ContrastQualityAndCells) {
  for (int32_t dark : {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080})
    EXPECT_EQ(ContrastColor(dark), 0xFFFFFF) << dark;
  for (int32_t light : {0xC0C0C0, 0x0000FF, 0xFFFFFF, 0x010101, int32_t(0x80000005)})
    EXPECT_EQ(ContrastColor(light), 0x000000) << light;
  EXPECT_EQ(QualityText(80), "80%");
  EXPECT_EQ(QualityText(5), " 5%");
  EXPECT_EQ(SnapToCells(QSize(221, 130), 2, 6), QSize(220, 126));
  EXPECT_EQ(SnapToCells(QSize(423, 252), 4, 10), QSize(420, 250));
}

}  // namespace
