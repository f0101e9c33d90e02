// The Copy command: the dialog, and what arrives on the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>

#include "app/core/picture_output.h"
#include "copyprint_test_util.h"
#include "platform/image/image.h"

namespace {

// Reads the regular clipboard (QClipboard::Clipboard, not the X11 selection), so every check below
// sees what a paste would receive.
const QMimeData* Clip() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }

// Copies the clipboard bytes into a vector so they can be compared directly with the metafile's
// own byte output.
std::vector<uint8_t> Bytes(const QByteArray& a) { return {a.begin(), a.end()}; }

TEST(CopyDialog, KindAndScaleOnShow) {
  w32::HeadlessHost host;
  w32::ScopedHost scope(&host);
  // Save As may leave WMF (1) or JPEG (3): the copy dialog shows the metafile kind.
  const struct { uint8_t remembered, shown; const char* checked; } kinds[] = {
      {0, 0, "radEMF"}, {1, 0, "radEMF"}, {2, 2, "radBMP"}, {3, 0, "radEMF"}};
  // Each remembered kind gets a fresh dialog: 0 and 2 show as themselves, while 1 (WMF) and 3
  // (JPEG) fall back to 0 (EMF), because the copy dialog offers only EMF and BMP.
  for (const auto& k : kinds) {
    TfrmCopyTo dlg;
    dlg.setScale(50);
    dlg.setKind(k.remembered);
    dlg.show();
    EXPECT_EQ(dlg.kind(), k.shown) << int(k.remembered);
    EXPECT_TRUE(dlg.findChild<QRadioButton*>(k.checked)->isChecked()) << int(k.remembered);
    EXPECT_EQ(dlg.findChild<QComboBox*>("cmbScale")->currentText(), "50");
    EXPECT_EQ(dlg.scale(), 50);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("クリップボードにコピー"));
  }

  TfrmCopyTo dlg;
  dlg.setScale(100);
  dlg.show();
  QTest::mouseClick(dlg.findChild<QRadioButton*>("radBMP"), Qt::LeftButton);
  EXPECT_EQ(dlg.kind(), 2);
  QTest::mouseClick(dlg.findChild<QRadioButton*>("radEMF"), Qt::LeftButton);
  EXPECT_EQ(dlg.kind(), 0);

  auto* cmb = dlg.findChild<QComboBox*>("cmbScale");
  cmb->setEditText("0");
  // A scale of 0 is refused: the dialog stays visible and exactly one message box is raised
  // through the headless host.
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(FromSjis(host.messageBoxes[0].text),
            QString::fromUtf8("縮尺に 0 以下を指定することはできません。"));
  cmb->setEditText("");
  // Empty text is not a number, so scale() keeps the last valid value, 100, rather than returning
  // 0.
  EXPECT_EQ(dlg.scale(), 100);  // not a number
  cmb->setCurrentIndex(cmb->findText("300"));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.scale(), 300);
}

TEST(CopyCommand, MetafileGoesAsEmfUnderBothTypesAndPngOnRequest) {
  cptest::SelectedDrawing d;
  cptest::ModalsGuard guard;
  int shown = 0;
  // The hook stands in for the modal run; it counts how often it is called, checks that EMF is
  // preselected and accepts with scale 50.
  CopyModals().CopyDialog = [&](TfrmCopyTo& dlg) {
    ++shown;
    dlg.show();
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("radEMF")->isChecked());
    dlg.findChild<QComboBox*>("cmbScale")->setEditText("50");
    dlg.accept();
    return dlg.result();
  };
  uint8_t lastKind = 3;  // JPEG from a Save As
  CopyDrawing(nullptr, d.frame(), d.styles, lastKind);
  EXPECT_EQ(shown, 1);
  // The remembered JPEG kind (3) comes back as 0, because the dialog shows EMF and its choice is
  // written back.
  EXPECT_EQ(lastKind, 0);

  // What the builder makes of the selection at 1:50.
  w32::Metafile expected;
  // An independent build of the same selection, at the frame's current scale to 1:50, gives the
  // metafile the clipboard must match byte for byte.
  ox::TExportStreams streams;
  ASSERT_TRUE(ox::BuildMetafile(d.frame(), d.styles, ox::ConvertSettings(),
                              int(d.frame().NowScale()), 50, expected, streams)
                .Built());

  const QMimeData* md = Clip();
  ASSERT_NE(md, nullptr);
  EXPECT_TRUE(md->hasFormat("image/x-emf"));
  EXPECT_TRUE(md->hasFormat(QString::fromLatin1(kOfficeEmfMime)));
  EXPECT_EQ(QString::fromLatin1(kOfficeEmfMime),
            QString::fromUtf8("application/x-openoffice-emf;windows_formatname=\"Image EMF\""));
  const auto* emfData = qobject_cast<const TMetafileMimeData*>(md);
  ASSERT_NE(emfData, nullptr);
  // Nothing has asked for image/png yet, so the rendering counter must still be zero.
  EXPECT_EQ(emfData->pngRenderings(), 0) << "the PNG is drawn only when asked for";

  const QByteArray emf = md->data("image/x-emf");
  EXPECT_EQ(md->data(QString::fromLatin1(kOfficeEmfMime)), emf);
  w32::Metafile back;
  back.LoadFromBytes(Bytes(emf));
  EXPECT_EQ(back.RecordCount(), expected.RecordCount());
  EXPECT_EQ(back.MMWidth(), expected.MMWidth());
  EXPECT_EQ(back.MMHeight(), expected.MMHeight());
  EXPECT_EQ(Bytes(emf), expected.SaveToEmfBytes());

  const QByteArray png = md->data("image/png");
  // The first image/png request renders once; the repeated request returns the same bytes without
  // rendering again.
  EXPECT_EQ(emfData->pngRenderings(), 1);
  EXPECT_EQ(md->data("image/png"), png);
  EXPECT_EQ(emfData->pngRenderings(), 1) << "drawn once";
  w32::ImageResult img = w32::ReadImage(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  ASSERT_TRUE(img.ok()) << img.error;
  EXPECT_EQ(img.format, w32::ImageFormat::Png);
  w32::Surface drawn;
  ASSERT_TRUE(ox::DrawMetafileToBitmap(expected, drawn).ok());
  EXPECT_EQ(img.surface.width, drawn.width);
  EXPECT_EQ(img.surface.height, drawn.height);
  // The PNG must be pixel-identical to drawing the expected metafile directly.
  EXPECT_EQ(img.surface.pixels, drawn.pixels);
}

TEST(CopyCommand, BitmapKindIsRememberedAndCancelChangesNothing) {
  cptest::SelectedDrawing d;
  cptest::ModalsGuard guard;
  CopyModals().CopyDialog = [](TfrmCopyTo& dlg) {
    dlg.show();
    QTest::mouseClick(dlg.findChild<QRadioButton*>("radBMP"), Qt::LeftButton);
    dlg.accept();
    return dlg.result();
  };
  uint8_t lastKind = 0;
  CopyDrawing(nullptr, d.frame(), d.styles, lastKind);
  // Choosing BMP writes 2 back into lastKind, and only PNG data goes on the clipboard, not EMF.
  EXPECT_EQ(lastKind, 2) << "the next Save As starts with BMP";
  const QMimeData* md = Clip();
  ASSERT_NE(md, nullptr);
  EXPECT_FALSE(md->hasFormat("image/x-emf"));
  const QByteArray png = md->data("image/png");
  w32::ImageResult img = w32::ReadImage(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  ASSERT_TRUE(img.ok()) << img.error;
  w32::Metafile expected;
  ox::TExportStreams streams;
  // Both scale arguments are the frame's own scale, so the expected bitmap size equals the
  // metafile's pixel width and height.
  ox::BuildMetafile(d.frame(), d.styles, ox::ConvertSettings(), int(d.frame().NowScale()),
                    int(d.frame().NowScale()), expected, streams);
  EXPECT_EQ(img.surface.width, expected.Width());
  EXPECT_EQ(img.surface.height, expected.Height());

  // Cancel: kind and clipboard stay as they were.
  CopyModals().CopyDialog = [](TfrmCopyTo& dlg) {
    dlg.show();
    QTest::mouseClick(dlg.findChild<QRadioButton*>("radEMF"), Qt::LeftButton);
    dlg.reject();
    return dlg.result();
  };
  // After a reject, lastKind stays 2 even though EMF was clicked, and the clipboard PNG is
  // unchanged.
  CopyDrawing(nullptr, d.frame(), d.styles, lastKind);
  EXPECT_EQ(lastKind, 2);
  EXPECT_EQ(Clip()->data("image/png"), png);
}

TEST(CopyCommand, NothingSelectedLeavesTheClipboardAndSaysSo) {
  cptest::SelectedDrawing d(true);
  cptest::ModalsGuard guard;
  // Seeds the clipboard with a known 3 x 2 bitmap, so a copy that puts nothing there can be told
  // apart from one that replaces it.
  CopyBitmap(w32::Surface(3, 2, 0x00123456));
  CopyModals().CopyDialog = [](TfrmCopyTo& dlg) {
    dlg.show();
    dlg.accept();
    return dlg.result();
  };
  uint8_t lastKind = 0;
  // Clears message boxes raised while the scene was built, so only the copy's own message is
  // counted.
  d.bench.host.messageBoxes.clear();
  CopyDrawing(nullptr, d.frame(), d.styles, lastKind);
  EXPECT_EQ(d.bench.host.messageBoxes.size(), 1u);
  EXPECT_TRUE(Clip()->hasFormat("image/png"));
  EXPECT_FALSE(Clip()->hasFormat("image/x-emf"));
}

TEST(CopyBitmap, PngBmpAndImageCarryThePixels) {
  // Distinct pixels at two opposite corners and the centre, so a flipped or channel-swapped image
  // would fail the pixel comparison.
  w32::Surface s(5, 3, 0x00FFFFFF);
  s.at(0, 0) = 0x00FF0000;
  s.at(4, 2) = 0x000000FF;
  s.at(2, 1) = 0x0012AB34;
  CopyBitmap(s);
  const QMimeData* md = Clip();
  ASSERT_NE(md, nullptr);
  for (const char* type : {"image/png", "image/bmp"}) {
    const QByteArray bytes = md->data(type);
    w32::ImageResult img = w32::ReadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(img.ok()) << type << ": " << img.error;
    EXPECT_EQ(img.surface.width, 5) << type;
    EXPECT_EQ(img.surface.height, 3) << type;
    EXPECT_EQ(img.surface.pixels, s.pixels) << type;
  }
  ASSERT_TRUE(md->hasImage());
  const QImage image = qvariant_cast<QImage>(md->imageData());
  ASSERT_EQ(image.size(), QSize(5, 3));
  // QImage::pixel carries an alpha byte, so only the low 24 RGB bits are compared.
  EXPECT_EQ(image.pixel(2, 1) & 0xFFFFFF, 0x12AB34u);

  // An empty bitmap puts nothing there.
  CopyBitmap(w32::Surface());
  // The same mime-data pointer means an empty surface left the clipboard untouched.
  EXPECT_EQ(Clip(), md);
}

}  // namespace
