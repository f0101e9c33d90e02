// Pasting into another program: under a virtual X screen this program holds
// the clipboard while xclip, a separate process, asks for each type.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include "app/forms/DCopyTo.h"
#include "copyprint_test_util.h"
#include "metafile_test_util.h"
#include "platform/image/image.h"

namespace {

// xclip -selection clipboard -t <type> -o, run while this program keeps
// answering the X server (the clipboard owner must serve the request).
QByteArray Paste(const std::string& xclip, const QString& type, int* status) {
  QProcess p;
  p.start(QString::fromStdString(xclip), {"-selection", "clipboard", "-t", type, "-o"});
  QElapsedTimer t;
  t.start();
  // Waits in 10 ms slices and runs this program's event loop between them. This program owns the
  // clipboard and must answer xclip's request itself, so a single blocking wait would stall until
  // the timeout.
  while (!p.waitForFinished(10)) {
    QCoreApplication::processEvents();
    // After 20 s the process is killed and reaped. Status -1 marks the timeout apart from any exit
    // code xclip could give.
    if (t.elapsed() > 20000) {
      p.kill();
      p.waitForFinished();
      *status = -1;
      return {};
    }
  }
  *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput();
}

class PasteIntoAnotherProgram : public testing::Test {
 protected:
  void SetUp() override {
    // Clipboard ownership is only served through the X connection, so any other Qt platform cannot
    // be tested here.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
    xclip_ = cptest::RequireProgram("xclip");
    // An empty path means xclip was not found.
    if (xclip_.empty()) OX_ORACLE_MISSING("xclip missing");
  }
  std::string xclip_;
};

TEST_F(PasteIntoAnotherProgram, MetafileArrivesAsEmfAndAsPng) {
  w32::Metafile mf;
  mftest::RecordSample(mf, true);
  ASSERT_TRUE(CopyMetafile(mf));
  // Lets queued events be handled so the copy has taken the clipboard before xclip asks for it.
  QCoreApplication::processEvents();

  int status = 0;
  // TARGETS lists every type the owner offers. It is recorded in the test report for diagnosis.
  const QString targets = QString::fromLatin1(Paste(xclip_, "TARGETS", &status));
  ASSERT_EQ(status, 0);
  RecordProperty("targets", targets.simplified().toStdString());
  EXPECT_TRUE(targets.contains("image/x-emf")) << targets.toStdString();
  EXPECT_TRUE(targets.contains(QString::fromLatin1(kOfficeEmfMime))) << targets.toStdString();
  EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();

  // Both EMF types must give exactly the bytes of the metafile saved as enhanced.
  const std::vector<uint8_t> expected = [&] {
    w32::Metafile e = mf;
    e.SetEnhanced(true);
    return e.SaveToEmfBytes();
  }();
  for (const QString& type : {QString("image/x-emf"), QString::fromLatin1(kOfficeEmfMime)}) {
    const QByteArray emf = Paste(xclip_, type, &status);
    ASSERT_EQ(status, 0) << type.toStdString();
    EXPECT_EQ(std::vector<uint8_t>(emf.begin(), emf.end()), expected) << type.toStdString();
    w32::Metafile back;
    // Reading the pasted bytes back must give as many records as the original.
    back.LoadFromBytes(reinterpret_cast<const uint8_t*>(emf.data()), size_t(emf.size()));
    EXPECT_EQ(back.RecordCount(), mf.RecordCount());
  }

  const QByteArray png = Paste(xclip_, "image/png", &status);
  ASSERT_EQ(status, 0);
  w32::ImageResult img = w32::ReadImage(reinterpret_cast<const uint8_t*>(png.data()), size_t(png.size()));
  ASSERT_TRUE(img.ok()) << img.error;
  // The PNG is the metafile drawn at its own width and height. More than 1000 inked pixels shows
  // it is not blank.
  EXPECT_EQ(img.surface.width, mf.Width());
  EXPECT_EQ(img.surface.height, mf.Height());
  EXPECT_GT(mftest::InkCount(img.surface), 1000);
}

TEST_F(PasteIntoAnotherProgram, BitmapArrivesAsPngWithItsPixels) {
  // The coloured pixels sit inside the picture and in its last column and row. An exact pixel
  // comparison then catches flipped rows, shifted columns or swapped channels in either format.
  w32::Surface s(7, 4, 0x00FFFFFF);
  s.at(1, 1) = 0x00FF0000;
  s.at(6, 3) = 0x00001122;
  CopyBitmap(s);
  QCoreApplication::processEvents();
  for (const char* type : {"image/png", "image/bmp"}) {
    int status = 0;
    const QByteArray bytes = Paste(xclip_, type, &status);
    ASSERT_EQ(status, 0) << type;
    w32::ImageResult img =
        w32::ReadImage(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size()));
    ASSERT_TRUE(img.ok()) << type << ": " << img.error;
    EXPECT_EQ(img.surface.pixels, s.pixels) << type;
  }
}

}  // namespace
