/*
 * Tests the scale dialog. Empty, non-numeric, trailing-junk and negative text fall back to 100,
 * and overflow gives kScaleOutOfRange. Zero parses, but accepting it raises one message box and
 * keeps the dialog open.
 */
#include "app/forms/DToPaint.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include "platform/user/host.h"

TEST(ScaleDialog, TextToScale) {
  const struct { const char* text; int32_t n; } cases[] = {
      {"300", 300}, {"1", 1}, {"0", 0}, {"", 100}, {"abc", 100}, {"12x", 100},
      {"99999999999", kScaleOutOfRange}, {"-5", 100}};
  for (const auto& c : cases) EXPECT_EQ(ScaleFromText(c.text), c.n) << c.text;
}

TEST(ScaleDialog, PickedScaleComesBackAndZeroIsRefused) {
  // The headless host records message boxes, so the single refusal can be counted.
  w32::HeadlessHost host;
  w32::ScopedHost scope(&host);
  TfrmToPaint dlg;
  dlg.setScale(50);
  dlg.show();
  auto* cmb = dlg.findChild<QComboBox*>("cmbScale");
  ASSERT_NE(cmb, nullptr);
  EXPECT_EQ(cmb->currentText(), "50");
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ペイント編集"));

  cmb->setEditText("0");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());  // stays open
  ASSERT_EQ(host.messageBoxes.size(), 1u);

  // The later accept succeeds and returns the picked value.
  cmb->setCurrentIndex(cmb->findText("300"));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.scale(), 300);
}

TEST(ScaleDialog, PrintFormHasThePrintCaption) {
  TfrmToPaint dlg;
  dlg.setPrintForm(true);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("印刷"));
}
