// Save As of both views, driven through the unit's hooks: no nested loop.
#include "app/forms/DSaveAs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/core/kdFrame.h"
#include "app/view/qt_text.h"
#include "app/core/settings_store.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile.h"
#include "platform/system/codepage.h"
#include "platform/user/host.h"
#include "tests/support/temp_dir.h"

namespace {

// Every name handed to the dialog is built with qfile, which runs the file's path through
// FromLocalPath. Names the dialog reports can then be compared as QStrings against tmp.qfile(...)
// of the expected name.
struct TempDir : oxtest::TempDir {
  TempDir() : oxtest::TempDir("ox_saveas") {}
  QString qfile(const std::string& name) const { return FromLocalPath(file(name)); }
};

// Reads the whole file in binary mode. If the file cannot be opened, the result is an empty
// string, which is why the tests assert !bytes.empty() before looking inside.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A temporary ofstream truncates the file and writes it in binary mode. The tests use this to
// plant an existing file before asking to overwrite it.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The texts of the message boxes shown, as UTF-8.
std::vector<std::string> messages(const w32::HeadlessHost& host) {
  std::vector<std::string> out;
  // The host records each box's text in SJIS, so each one is converted here. That lets tests
  // compare against UTF-8 literals.
  for (const auto& m : host.messageBoxes) out.push_back(w32::sjisToUtf8(m.text));
  return out;
}

// Looks the widget up by object name. If it is absent, the check fails without stopping the test,
// reports the name, and returns whatever findChild gave.
template <typename T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// A drawing view with two lines and a circle selected by area.
struct DrawingBench {
  // The host is declared before scoped, so ScopedHost installs it for the bench's lifetime.
  // Members are destroyed in reverse order, so scoped goes away before the host it points at.
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  TkdFrame frame;
  ox::TTextStyles styles{};
  // The handle is created after the resize and before DispToReal* is used. Here mm is the real
  // length of one display pixel. Both lines reach 30 pixels out from the centre (300, 200) and the
  // circle has a radius of 10 pixels. The area drag runs from (240, 140) to (360, 260), which is
  // 60 pixels out on every side, so it encloses all three shapes and SelectStat is 3.
  DrawingBench() {
    frame.Resize(600, 400);
    frame.CreateHandle();
    const float cx = frame.DispToRealX(300), cy = frame.DispToRealY(200);
    const float mm = frame.DispToRealX(301) - cx;
    frame.AddLine(0, 0, cx - 30 * mm, cy, cx + 30 * mm, cy);
    frame.AddLine(0, 0, cx, cy - 30 * mm, cx, cy + 30 * mm);
    frame.AddCircle(0, 0, cx, cy, 10 * mm);
    for (int k = 1; k <= 10; ++k) frame.GetTextStyle(k, styles[k]);
    frame.SelectExec();
    click(240, 140);
    frame.MouseMove(360, 260);
    click(360, 260);
    EXPECT_EQ(frame.SelectStat(), 3);
  }
  // A click is a left button down and up at the same point, with no move between them.
  void click(int x, int y) {
    frame.MouseDown(TMouseButton::mbLeft, x, y);
    frame.MouseUp(TMouseButton::mbLeft, x, y);
  }
};

// Settings of the run restored after each test.
struct SettingsGuard {
  // The member initializer copies the run's settings before the constructor body replaces them
  // with the defaults. The destructor puts that copy back.
  ox::TConvertSettings saved = ox::ConvertSettings();
  SettingsGuard() { ox::ConvertSettings() = ox::DefaultSettings("/tmp/"); }
  ~SettingsGuard() { ox::ConvertSettings() = saved; }
};

// Shows the dialog, runs the steps of a test as a user would, and closes it
// with Cancel if the steps left it open.
int drive(TfrmSaveAs& dlg, const std::function<void(TfrmSaveAs&)>& steps) {
  dlg.show();
  steps(dlg);
  // When a step's accept is refused by the dialog's checks, the dialog is still visible. Rejecting
  // it here lets result() report a cancel instead of a dialog left open.
  if (dlg.isVisible()) dlg.reject();
  return dlg.result();
}

TEST(SaveAsRules, NamesKindsAndScales) {
  struct ExtCase {
    const char* name;
    const char* ext;
    const char* expected;
  };
  // Worked cases. The last extension is replaced case-insensitively (".EMF" becomes ".emf"), or
  // appended when there is none. An empty name becomes the bare extension.
  const ExtCase cases[] = {
      {"/d/図面.emf", ".jpg", "/d/図面.jpg"},
      {"/d/図面", ".bmp", "/d/図面.bmp"},
      {"/d/図面.EMF", ".emf", "/d/図面.emf"},
      {"/d/.BMP", ".bmp", "/d/.BMP"},  // only the extension: left for OK to refuse
      {"", ".wmf", ".wmf"},
  };
  for (const ExtCase& c : cases)
    EXPECT_EQ(NameWithKindExtension(c.name, c.ext), c.expected) << c.name;

  // The check ignores case and looks only at the part after the last slash. An empty name does not
  // count.
  EXPECT_TRUE(NameIsOnlyExtension("/d/.bmp", ".bmp"));
  EXPECT_TRUE(NameIsOnlyExtension(".BMP", ".bmp"));
  EXPECT_FALSE(NameIsOnlyExtension("", ".bmp"));
  EXPECT_FALSE(NameIsOnlyExtension("/d/a.bmp", ".bmp"));

  EXPECT_TRUE(PaintNameIsBmp("/d/絵.Bmp"));
  EXPECT_FALSE(PaintNameIsBmp("/d/絵.png"));
  // Only the file name's own extension decides; ".bmp" in a directory part does not count.
  EXPECT_FALSE(PaintNameIsBmp("/d.bmp/絵"));

  // Truncates toward zero. NaN and values too large for the result, such as 1e20, give 0.
  EXPECT_EQ(TruncScale(100.9f), 100);
  EXPECT_EQ(TruncScale(0.5f), 0);
  EXPECT_EQ(TruncScale(std::nanf("")), 0);
  EXPECT_EQ(TruncScale(1e20f), 0);

  // Keeps the even-position fields of a "|"-separated filter: "A|*.a|B|*.b" gives ["A", "B"].
  EXPECT_EQ(NameFiltersFromVcl(U("ビットマップファイル(*.bmp)|*.bmp|JPEGファイル(*.jpg)|*.jpg")),
            QStringList({U("ビットマップファイル(*.bmp)"), U("JPEGファイル(*.jpg)")}));

  // Kind 4 and any index out of range, such as 200, fall back to the EMF kind.
  ASSERT_EQ(SaveAsKinds().size(), 6u);
  EXPECT_EQ(SaveAsKindOf(3).Extension, ".jpg");
  EXPECT_EQ(SaveAsKindOf(5).Extension, ".pdf");
  EXPECT_EQ(SaveAsKindOf(6).Extension, ".svg");
  EXPECT_EQ(SaveAsKindOf(4).Extension, ".emf");  // PNG is not offered
  EXPECT_EQ(SaveAsKindOf(200).Extension, ".emf");
}

TEST(SaveAsDialog, TheNameFollowsTheKindAndBadInputIsRefused) {
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  TempDir tmp;
  TfrmSaveAs dlg;
  // Scale 50 and kind 3 are set before show. The ".emf" name is rewritten to ".jpg" once the
  // dialog is shown.
  dlg.setScale(50);
  dlg.setKind(3);
  dlg.setFileName(tmp.qfile("図面.emf"));
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), U("ファイルに保存"));
  auto* edt = child<QLineEdit>(dlg, "edtFileName");
  auto* cmb = child<QComboBox>(dlg, "cmbScale");
  EXPECT_TRUE(child<QRadioButton>(dlg, "radJPEG")->isChecked());
  EXPECT_EQ(edt->text(), tmp.qfile("図面.jpg"));
  EXPECT_EQ(cmb->currentText(), "50");

  // Clicking a radio button changes kind() and the extension in the edit right away.
  child<QRadioButton>(dlg, "radWMF")->click();
  EXPECT_EQ(dlg.kind(), 1);
  EXPECT_EQ(edt->text(), tmp.qfile("図面.wmf"));

  // A name made only of the extension.
  child<QRadioButton>(dlg, "radBMP")->click();
  // accept refuses a name that is only the extension, keeps the dialog open and shows exactly one
  // message.
  edt->setText(tmp.qfile(".bmp"));
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(messages(host), std::vector<std::string>{"ファイル名が不正です。"});

  edt->setText(tmp.qfile("図面.bmp"));
  // A scale of 0 is refused with its own message, while the valid name stays in place.
  cmb->setEditText("0");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(messages(host).back(), "縮尺に 0 以下を指定することはできません。");

  // An empty scale text reads as 100.
  cmb->setEditText("");
  EXPECT_EQ(dlg.scale(), 100);
  cmb->setEditText("300");
  dlg.accept();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.scale(), 300);
  EXPECT_EQ(dlg.fileName(), tmp.qfile("図面.bmp"));
  EXPECT_EQ(dlg.kind(), 2);
}

// setKind(0) selects the EMF radio. The ".jpg" name given afterwards is still rewritten to ".emf"
// by show.
TEST(SaveAsDialog, AKindAlreadyCheckedStillSetsTheExtension) {
  TfrmSaveAs dlg;
  dlg.setKind(0);
  dlg.setFileName("/d/図面.jpg");
  dlg.show();
  EXPECT_TRUE(child<QRadioButton>(dlg, "radEMF")->isChecked());
  EXPECT_EQ(child<QLineEdit>(dlg, "edtFileName")->text(), U("/d/図面.emf"));
}

// The second hook stands in for the system file dialog. An empty answer means the user cancelled.
TEST(SaveAsDialog, FindOffersTheFieldAndTheKindsFilter) {
  std::vector<TSaveFileRequest> asked;
  QString answer;
  ScopedSaveAsHooks hooks({{}, [&](QWidget*, const TSaveFileRequest& r) {
                             asked.push_back(r);
                             return answer;
                           }});
  TfrmSaveAs dlg;
  dlg.setKind(2);
  dlg.setFileName("/d/a.bmp");
  dlg.show();
  auto* edt = child<QLineEdit>(dlg, "edtFileName");
  edt->setText("/d/typed.bmp");
  answer = U("/e/選んだ.bmp");
  child<QToolButton>(dlg, "sbnFind")->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].FileName, "/d/a.bmp");  // the field, not the edit's text
  // The request carries only the current kind's filter entry and its extension without the dot.
  EXPECT_EQ(asked[0].Filter, U("ビットマップファイル(*.bmp)|*.bmp"));
  EXPECT_EQ(asked[0].DefaultExt, "bmp");
  EXPECT_EQ(edt->text(), U("/e/選んだ.bmp"));
  EXPECT_EQ(dlg.fileName(), U("/e/選んだ.bmp"));

  edt->setText("/d/typed.bmp");
  // After a cancel, the edit shows the stored name again and the typed "/d/typed.bmp" is dropped.
  answer.clear();  // cancelled: the field comes back into the edit
  child<QToolButton>(dlg, "sbnFind")->click();
  EXPECT_EQ(asked.back().FileName, U("/e/選んだ.bmp"));
  EXPECT_EQ(edt->text(), U("/e/選んだ.bmp"));
}

TEST(SaveDrawingAs, WritesEachKindThatOurReadersReadBack) {
  SettingsGuard settings;
  DrawingBench b;
  TempDir tmp;
  struct Case {
    const char* radio;
    const char* name;
    uint8_t kind;
  };
  const Case cases[] = {
      {"radEMF", "図面.emf", 0},
      {"radWMF", "図面.wmf", 1},
      {"radBMP", "図面.bmp", 2},
      {"radJPEG", "図面.jpg", 3},
  };
  // lastName and lastKind carry over between iterations. Each save starts from the previous save's
  // name, and only the radio click changes its extension.
  QString lastName = tmp.qfile("図面.emf");
  uint8_t lastKind = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    ScopedSaveAsHooks hooks({[&](TfrmSaveAs& dlg) {
                               // The dialog opens with the frame's current scale, cast to an
                               // integer.
                               EXPECT_EQ(dlg.scale(), int32_t(b.frame.NowScale()));
                               return drive(dlg, [&](TfrmSaveAs& d) {
                                 child<QRadioButton>(d, c.radio)->click();
                                 child<QComboBox>(d, "cmbScale")->setEditText("50");
                                 d.accept();
                               });
                             },
                             {}});
    SaveDrawingAs(nullptr, b.frame, b.styles, lastName, lastKind);
    EXPECT_EQ(lastName, tmp.qfile(c.name));
    EXPECT_EQ(lastKind, c.kind);
    const std::string path = tmp.file(c.name);
    const std::string bytes = readAll(path);
    ASSERT_FALSE(bytes.empty());
    // Kinds 0 and 1 are metafiles, checked by their first four bytes. Each file is then reloaded,
    // and it must hold more than three records.
    if (c.kind <= 1) {
      EXPECT_EQ(bytes.substr(0, 4), c.kind == 0 ? std::string("\x01\0\0\0", 4)
                                                : std::string("\xD7\xCD\xC6\x9A", 4));
      w32::Metafile back;
      back.LoadFromFile(path);
      EXPECT_GT(back.RecordCount(), 3u);
    } else {
      w32::ImageResult img = w32::ReadImageFile(path);
      ASSERT_TRUE(img.ok()) << img.error;
      EXPECT_EQ(img.format, c.kind == 2 ? w32::ImageFormat::Bmp : w32::ImageFormat::Jpeg);
      EXPECT_GT(img.surface.width, 20);
      // Ink on a white sheet.
      int dark = 0;
      // A pixel counts as ink when any of its low three bytes is below 160. At least 10 such
      // pixels means the lines and circle were drawn.
      for (w32::Pixel p : img.surface.pixels)
        dark += (p & 0xFF) < 160 || ((p >> 8) & 0xFF) < 160 || ((p >> 16) & 0xFF) < 160;
      EXPECT_GT(dark, 10);
    }
  }
  // front() is only evaluated when the check fails, and in that case at least one message exists.
  EXPECT_TRUE(b.host.messageBoxes.empty()) << messages(b.host).front();

  // JpegComp decides the quality.
  const std::string fine = readAll(tmp.file("図面.jpg"));
  // Only JpegComp changes, with the same scale of 50 and the JPEG kind carried in lastKind. The
  // new file must come out smaller than the one written with the default settings.
  ox::ConvertSettings().JpegComp = 5;
  ScopedSaveAsHooks again({[&](TfrmSaveAs& dlg) {
                             return drive(dlg, [&](TfrmSaveAs& d) {
                               child<QComboBox>(d, "cmbScale")->setEditText("50");
                               child<QLineEdit>(d, "edtFileName")->setText(tmp.qfile("粗い.jpg"));
                               d.accept();
                             });
                           },
                           {}});
  SaveDrawingAs(nullptr, b.frame, b.styles, lastName, lastKind);
  const std::string coarse = readAll(tmp.file("粗い.jpg"));
  ASSERT_FALSE(coarse.empty());
  EXPECT_LT(coarse.size(), fine.size());
}

// The steps pick WMF and Find returns a name, but the dialog is never accepted, so drive cancels
// it. The chosen name and kind still come back through lastName and lastKind, and the directory
// stays empty.
TEST(SaveDrawingAs, CancelKeepsTheNameAndKindAndWritesNothing) {
  SettingsGuard settings;
  DrawingBench b;
  TempDir tmp;
  ScopedSaveAsHooks hooks({[&](TfrmSaveAs& dlg) {
                             return drive(dlg, [&](TfrmSaveAs& d) {
                               child<QRadioButton>(d, "radWMF")->click();
                               child<QToolButton>(d, "sbnFind")->click();
                             });
                           },
                           [&](QWidget*, const TSaveFileRequest&) { return tmp.qfile("選択.wmf"); }});
  QString lastName = tmp.qfile("図面.emf");
  uint8_t lastKind = 0;
  SaveDrawingAs(nullptr, b.frame, b.styles, lastName, lastKind);
  EXPECT_EQ(lastName, tmp.qfile("選択.wmf"));
  EXPECT_EQ(lastKind, 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

// accept on an existing name asks a yes/no question. With IDNO the dialog stays open, drive
// cancels it and the old contents survive. With IDYES the dialog closes and the file is rewritten
// as EMF.
TEST(SaveDrawingAs, OverwriteNeedsAYes) {
  SettingsGuard settings;
  DrawingBench b;
  TempDir tmp;
  const std::string path = tmp.file("既存.emf");
  writeAll(path, "old contents");
  int runs = 0;
  bool stayedOpen = false;
  ScopedSaveAsHooks hooks({[&](TfrmSaveAs& dlg) {
                             ++runs;
                             return drive(dlg, [&](TfrmSaveAs& d) {
                               d.accept();
                               stayedOpen = d.isVisible();
                             });
                           },
                           {}});
  QString lastName = FromLocalPath(path);
  uint8_t lastKind = 0;

  b.host.messageBoxAnswer = w32::IDNO;
  SaveDrawingAs(nullptr, b.frame, b.styles, lastName, lastKind);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(b.host.messageBoxes.size(), 1u);
  // The low four bits of the box type hold its button set.
  EXPECT_EQ(b.host.messageBoxes[0].type & 0xF, w32::MB_YESNO);
  EXPECT_NE(messages(b.host)[0].find("既存.emf は既に存在します。"), std::string::npos);
  EXPECT_EQ(readAll(path), "old contents");

  b.host.messageBoxAnswer = w32::IDYES;
  SaveDrawingAs(nullptr, b.frame, b.styles, lastName, lastKind);
  EXPECT_FALSE(stayedOpen);
  EXPECT_EQ(readAll(path).substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(runs, 2);
}

TEST(SaveDrawingAs, AFailedWriteIsShownAndLeavesNoFile) {
  SettingsGuard settings;
  DrawingBench b;
  TempDir tmp;
  // The subdirectory "ない" does not exist, so the write fails.
  const QString target = tmp.qfile("ない/図面.bmp");
  ScopedSaveAsHooks hooks({[&](TfrmSaveAs& dlg) {
                             return drive(dlg, [&](TfrmSaveAs& d) { d.accept(); });
                           },
                           {}});
  QString lastName = target;
  uint8_t lastKind = 2;
  SaveDrawingAs(nullptr, b.frame, b.styles, lastName, lastKind);
  ASSERT_EQ(b.host.messageBoxes.size(), 1u);
  // One language: our line with the file's name, the system's reason below it.
  EXPECT_EQ(messages(b.host)[0].rfind("ファイル「図面.bmp」に保存できませんでした。\n", 0), 0u) << messages(b.host)[0];
  EXPECT_EQ(lastName, target);  // kept for the next try
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

// SavePaintAs uses only the file dialog hook. The answers vector acts as a queue: each request
// takes the front entry, and an empty queue answers with a cancel.
TEST(SavePaintAs, TheKindTheNameSaysPngWithoutOneAndOverwriteAsked) {
  SettingsGuard settings;
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  TempDir tmp;
  // A 40 by 30 white picture with one coloured row at y = 15.
  w32::Surface bitmap(40, 30, 0x00FFFFFF);
  for (int x = 0; x < 40; ++x) bitmap.at(x, 15) = 0x00FF0000;

  std::vector<QString> answers;
  std::vector<TSaveFileRequest> asked;
  ScopedSaveAsHooks hooks({{}, [&](QWidget*, const TSaveFileRequest& r) {
                             asked.push_back(r);
                             QString a = answers.empty() ? QString() : answers.front();
                             if (!answers.empty()) answers.erase(answers.begin());
                             return a;
                           }});
  struct Case {
    const char* name;
    const char* written;
    w32::ImageFormat format;
  };
  // The written format follows the name's extension, ignoring case. A name with no extension gets
  // ".png" appended.
  const Case cases[] = {
      {"絵.Bmp", "絵.Bmp", w32::ImageFormat::Bmp},
      {"絵.png", "絵.png", w32::ImageFormat::Png},
      {"無題", "無題.png", w32::ImageFormat::Png},
      {"絵.jpg", "絵.jpg", w32::ImageFormat::Jpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers = {tmp.qfile(c.name)};
    SavePaintAs(nullptr, bitmap);
    w32::ImageResult img = w32::ReadImageFile(tmp.file(c.written));
    ASSERT_TRUE(img.ok()) << img.error;
    EXPECT_EQ(img.format, c.format);
    EXPECT_EQ(img.surface.width, 40);
    EXPECT_EQ(img.surface.height, 30);
  }
  // PNG is listed first in this filter, unlike the drawing kinds.
  EXPECT_EQ(asked[0].Filter,
            U("PNGファイル(*.png)|*.png|ビットマップファイル(*.bmp)|*.bmp|JPEGファイル(*.jpg)|*.jpg"));
  EXPECT_EQ(asked[1].FileName, tmp.qfile("絵.Bmp"));  // the dialog starts at its last name
  EXPECT_TRUE(host.messageBoxes.empty());

  // No to the overwrite question: the dialog comes back; cancelled there,
  // the file stays as it was.
  writeAll(tmp.file("古い.bmp"), "old");
  // After IDNO the file dialog is asked again, starting at the same name. The queue is empty by
  // then, so that second request cancels and the old file is left alone.
  host.messageBoxAnswer = w32::IDNO;
  answers = {tmp.qfile("古い.bmp")};
  asked.clear();
  SavePaintAs(nullptr, bitmap);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].FileName, tmp.qfile("古い.bmp"));
  EXPECT_EQ(readAll(tmp.file("古い.bmp")), "old");
  ASSERT_EQ(host.messageBoxes.size(), 1u);

  // IDYES overwrites the file with a BMP picture.
  host.messageBoxAnswer = w32::IDYES;
  answers = {tmp.qfile("古い.bmp")};
  SavePaintAs(nullptr, bitmap);
  EXPECT_EQ(w32::ReadImageFile(tmp.file("古い.bmp")).format, w32::ImageFormat::Bmp);

  // No picture (the main window has Save off then): nothing asked or written.
  host.messageBoxes.clear();
  asked.clear();
  answers = {tmp.qfile("空.bmp")};
  // An empty surface returns before any dialog or message is shown.
  SavePaintAs(nullptr, w32::Surface());
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp.file("空.bmp")));
}

}  // namespace
