/*
 * Provides the drawing view's Save As command, which exports the selection as a picture, and the
 * paint view's Save As command, which writes the bitmap. SaveAsKinds is the table behind the
 * dialog: one radio button per row, an extension, a file-dialog filter and a save function.
 * TfrmSaveAs keeps the file name's extension in step with the checked kind and checks the name,
 * the scale and any overwrite on OK. SaveDrawingAs then builds the metafile and calls the kind's
 * Save function. The dialog run and the file question go through SaveAsHooks, which
 * ScopedSaveAsHooks swaps for the length of a scope.
 */
#include "app/forms/DSaveAs.h"

#include <QCoreApplication>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/forms/DToPaint.h"
#include "app/forms/long_work.h"  // ScaleFromText, CreateScaleCombo
#include "app/core/file_names.h"
#include "app/core/kdFrame.h"
#include "app/core/picture_output.h"
#include "app/view/qt_text.h"
#include "app/core/settings_store.h"
#include "platform/image/image.h"
#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"

namespace {

// Message boxes of the unit: the program's caption, Shift-JIS text.
int message(const QString& text, w32::UINT type) {
  // Returns the message box's answer, for callers that ask a question.
  return w32::MessageBoxA(0, ToSjis(text).c_str(), "ox", type);
}

// A failed save: our own line with the file's name, then the system's reason
// (with the other file it names, a temporary one, when that is not the target).
void saveFailed(const std::string& path, const w32::Status& st) {
  // When the status names no path, or names the target itself, only the system's reason is shown.
  // When it names another file, such as a temporary one, the full status text is shown so that
  // name appears.
  const std::string reason = st.path().empty() || st.path() == path ? st.reason() : st.text();
  // Only the bare file name goes into the first line of the message.
  const QString name = QFileInfo(QString::fromUtf8(path.c_str())).fileName();
  QString text = QCoreApplication::translate("TfrmSaveAs", "ファイル「%1」に保存できませんでした。").arg(name);
  if (!reason.empty()) text += "\n" + QString::fromUtf8(reason.c_str());
  message(text, w32::MB_OK | w32::MB_ICONHAND);
}

// Why a picture could not be built, in the user's words.
QString buildFailure(const w32::Status& status) {
  return status.code() == w32::StatusCode::unsupported  // an output scale below 1
             ? QCoreApplication::translate("TfrmSaveAs", "縮尺に 0 以下を指定することはできません。")
             : QCoreApplication::translate("TfrmSaveAs", "選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。");
}

// True when the file does not exist or the user wants it replaced.
bool confirmOverwrite(const QString& name, const QString& caption) {
  // A missing file needs no question; otherwise only a Yes answer allows the overwrite.
  QFileInfo info(name);
  if (!info.exists()) return true;
  const QString text = info.fileName() + QCoreApplication::translate("TfrmSaveAs", " は既に存在します。\n上書きしますか?");
  return w32::MessageBoxA(0, ToSjis(text).c_str(), ToSjis(caption).c_str(),
                          w32::MB_YESNO | w32::MB_ICONEXCLAMATION) == w32::IDYES;
}

// Only ASCII letters change, so the bytes of Japanese characters in a local path pass through
// untouched.
std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string asciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

TSaveAsKind pictureKind(ox::TExportKind kind, const char* radio, const char* caption,
                        const char* filter) {
  TSaveAsKind k;
  // The kind is stored as a byte; this is the value SaveAsKindOf and the dialog's kind_ compare
  // against.
  k.Kind = uint8_t(kind);
  k.RadioName = radio;
  k.Caption = QCoreApplication::translate("TfrmSaveAs", caption);
  k.Extension = ox::ExportExtension(kind);
  k.Filter = U(filter);
  // The default suffix drops the extension's first character; ".emf" gives "emf".
  k.DefaultExt = QString::fromStdString(k.Extension.substr(1));
  // The lambda captures the kind by value, so each row's Save function exports in its own format.
  k.Save = [kind](w32::Metafile& mf, const std::string& path, int quality) {
    return ox::SavePicture(mf, kind, path, quality);
  };
  return k;
}

QString defaultAskFileName(QWidget* parent, const TSaveFileRequest& request) {
  QFileDialog dlg(parent, request.Caption);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // The overwrite question is ours, asked once the name is final.
  dlg.setOption(QFileDialog::DontConfirmOverwrite);
  dlg.setNameFilters(NameFiltersFromVcl(request.Filter));
  if (!request.DefaultExt.isEmpty()) dlg.setDefaultSuffix(request.DefaultExt);
  // A name typed without an extension takes the chosen filter's.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& filter) {
    // The first "*.ext" pattern in the chosen filter becomes the default suffix; "JPEGファイル
    // (*.jpg)" gives "jpg".
    const QRegularExpressionMatch m = QRegularExpression(R"(\*\.(\w+))").match(filter);
    if (m.hasMatch()) dlg.setDefaultSuffix(m.captured(1));
  });
  if (!request.FileName.isEmpty()) {
    QFileInfo info(request.FileName);
    // The starting folder is used only if it exists; the file part is preselected either way.
    if (info.dir().exists()) dlg.setDirectory(info.absolutePath());
    dlg.selectFile(info.fileName());
  } else {
    const std::string& current = ox::ConvertSettings().CurrentDir;
    if (!current.empty()) dlg.setDirectory(FromLocalPath(current));
  }
  // An empty string means cancelled; callers test for emptiness.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

// The paint view's save dialog keeps its last name, as a dialog of the main
// window that lives as long as the program would.
QString g_lastPaintName;

}  // namespace

// ---- Kinds and rules ---------------------------------------------------------------------------

std::vector<TSaveAsKind>& SaveAsKinds() {
  // The order of this list sets the order of the radio buttons and their row numbers. The first
  // entry is also the fallback kind.
  static std::vector<TSaveAsKind> kinds = {
      pictureKind(ox::TExportKind::EMF, "radEMF", QT_TRANSLATE_NOOP("TfrmSaveAs", "拡張メタファイル(&EMF)"),
                  QT_TRANSLATE_NOOP("TfrmSaveAs", "拡張メタファイル(*.emf)|*.emf")),
      pictureKind(ox::TExportKind::WMF, "radWMF", QT_TRANSLATE_NOOP("TfrmSaveAs", "Windowsメタファイル(&WMF)"),
                  QT_TRANSLATE_NOOP("TfrmSaveAs", "ウィンドウズメタファイル(*.wmf)|*.wmf")),
      pictureKind(ox::TExportKind::BMP, "radBMP", QT_TRANSLATE_NOOP("TfrmSaveAs", "ビットマップファイル(&BMP)"),
                  QT_TRANSLATE_NOOP("TfrmSaveAs", "ビットマップファイル(*.bmp)|*.bmp")),
      pictureKind(ox::TExportKind::JPEG, "radJPEG", QT_TRANSLATE_NOOP("TfrmSaveAs", "JPEGファイル(&JPG)"),
                  QT_TRANSLATE_NOOP("TfrmSaveAs", "JPEGファイル(*.jpg)|*.jpg")),
      // Documents for today's office and web pages: the picture on a page of
      // its own size in millimetres, so it keeps its scale when printed.
      pictureKind(ox::TExportKind::PDF, "radPDF", QT_TRANSLATE_NOOP("TfrmSaveAs", "PDFファイル(&PDF)"), QT_TRANSLATE_NOOP("TfrmSaveAs", "PDFファイル(*.pdf)|*.pdf")),
      pictureKind(ox::TExportKind::SVG, "radSVG", QT_TRANSLATE_NOOP("TfrmSaveAs", "SVGファイル(S&VG)"), QT_TRANSLATE_NOOP("TfrmSaveAs", "SVGファイル(*.svg)|*.svg")),
  };
  return kinds;
}

// An unknown kind byte gives the first row, the EMF kind.
const TSaveAsKind& SaveAsKindOf(uint8_t kind) {
  for (const TSaveAsKind& k : SaveAsKinds())
    if (k.Kind == kind) return k;
  return SaveAsKinds().front();
}

std::string NameWithKindExtension(const std::string& name, const std::string& ext) {
  // A name that is only the extension is left as it is, so accept can still see it and reject it.
  // Otherwise "plan.wmf" with ".emf" becomes "plan.emf".
  if (NameIsOnlyExtension(name, ext)) return name;
  return ox::ChangeFileExt(name, ext);
}

bool NameIsOnlyExtension(const std::string& name, const std::string& ext) {
  // Compares only the file-name part, ignoring case; "C:/x/.EMF" with ".emf" is true.
  return asciiLower(ox::ExtractFileName(name)) == ext;
}

bool PaintNameIsBmp(const std::string& name) {
  return asciiUpper(ox::ExtractFileExt(name)) == ".BMP";
}

TPaintKind PaintKindOfName(const std::string& name) {
  // The comparison ignores case; ".jpeg" and ".jpe" also count as JPEG.
  const std::string ext = asciiUpper(ox::ExtractFileExt(name));
  if (ext == ".BMP") return TPaintKind::Bmp;
  if (ext == ".JPG" || ext == ".JPEG" || ext == ".JPE") return TPaintKind::Jpeg;
  if (ext == ".PNG") return TPaintKind::Png;
  return TPaintKind::None;
}

int32_t TruncScale(float nowScale) {
  // Keeps only values strictly between -2^31 and 2^31, so the conversion cannot overflow. For
  // example, 1e10 gives 0 and 300.9 gives 300.
  if (!std::isfinite(nowScale) || nowScale <= -2147483648.0f || nowScale >= 2147483648.0f)
    return 0;
  return int32_t(nowScale);
}

QStringList NameFiltersFromVcl(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // The filter string alternates a description and its patterns. A trailing description with no
  // patterns is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    // Qt reads the patterns from the parentheses at the end of the text.
    if (description.endsWith(')')) out << description;
    else out << description + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return out;
}

// ---- Hooks -----------------------------------------------------------------------------------

TSaveAsHooks& SaveAsHooks() {
  // The defaults run the dialog modally and use the file dialog above. The hooks are returned by
  // reference so they can be replaced.
  static TSaveAsHooks hooks{[](TfrmSaveAs& dlg) { return dlg.exec(); }, defaultAskFileName};
  return hooks;
}

// Saves the whole current set and replaces only the hooks the caller filled in; the destructor
// puts the saved set back.
ScopedSaveAsHooks::ScopedSaveAsHooks(TSaveAsHooks hooks) : saved_(SaveAsHooks()) {
  if (hooks.RunDialog) SaveAsHooks().RunDialog = std::move(hooks.RunDialog);
  if (hooks.AskFileName) SaveAsHooks().AskFileName = std::move(hooks.AskFileName);
}

ScopedSaveAsHooks::~ScopedSaveAsHooks() { SaveAsHooks() = saved_; }

// ---- The dialog ------------------------------------------------------------------------------

TfrmSaveAs::TfrmSaveAs(QWidget* parent) : QDialog(parent) {
  grpFileType = new QGroupBox(tr("ファイル形式(&T)"), this);
  grpFileType->setObjectName("grpFileType");
  const std::vector<TSaveAsKind>& kinds = SaveAsKinds();
  // Radio button i belongs to SaveAsKinds()[i]; radClick relies on this to turn a row back into a
  // kind.
  for (size_t i = 0; i < kinds.size(); ++i) {
    auto* rad = new QRadioButton(kinds[i].Caption, grpFileType);
    rad->setObjectName(kinds[i].RadioName);
    radKinds.push_back(rad);
  }
  // Row 0 starts checked, so the dialog always shows exactly one kind.
  radKinds.front()->setChecked(true);
  grpFileName = new QGroupBox(tr("ファイル名(&N)"), this);
  grpFileName->setObjectName("grpFileName");
  edtFileName = new QLineEdit(grpFileName);
  edtFileName->setObjectName("edtFileName");
  edtFileName->setMinimumWidth(280);
  sbnFind = new QToolButton(grpFileName);
  sbnFind->setObjectName("sbnFind");
  sbnFind->setText("...");
  sbnFind->setToolTip(tr("参照"));
  grpScale = new QGroupBox(tr("縮尺(&S)"), this);
  grpScale->setObjectName("grpScale");
  lblScale = new QLabel(tr("縮尺 1/"), grpScale);
  cmbScale = CreateScaleCombo(grpScale);
  lblScale->setBuddy(cmbScale);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");

  for (size_t i = 0; i < radKinds.size(); ++i)
    connect(radKinds[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) radClick(int(i));
    });
  connect(sbnFind, &QToolButton::clicked, this, &TfrmSaveAs::sbnFindClick);
  // scale_ follows every edit of the combo's text, not only the final one.
  connect(cmbScale, &QComboBox::editTextChanged, this, &TfrmSaveAs::cmbScaleChange);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSaveAs::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSaveAs::reject);

  auto* typeBox = new QVBoxLayout(grpFileType);
  for (QRadioButton* rad : radKinds) typeBox->addWidget(rad);
  typeBox->addStretch(1);
  auto* nameRow = new QHBoxLayout(grpFileName);
  nameRow->addWidget(edtFileName, 1);
  nameRow->addWidget(sbnFind);
  auto* scaleRow = new QHBoxLayout(grpScale);
  scaleRow->addWidget(lblScale);
  scaleRow->addWidget(cmbScale, 1);
  scaleRow->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QGridLayout(this);
  top->addWidget(grpFileType, 0, 0, 2, 1);
  top->addWidget(grpFileName, 0, 1);
  top->addWidget(grpScale, 1, 1);
  top->addLayout(buttons, 2, 0, 1, 2);
  top->setColumnStretch(1, 1);

  setObjectName("frmSaveAs");
  setWindowTitle(tr("ファイルに保存"));
  setModal(true);
}

void TfrmSaveAs::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only non-spontaneous shows, those from show() or exec(), load the fields. A show sent by the
  // window system, such as after restoring from minimised, leaves the user's edits alone.
  if (!event->spontaneous()) formShow();
}

// The fields into the controls. The radio button of the kind is checked and
// its click rule runs also when it was checked already, so that the name's
// extension always matches the kind the dialog shows.
void TfrmSaveAs::formShow() {
  const int32_t scale = scale_;
  // Setting the combo's text fires cmbScaleChange, which overwrites scale_ from the text.
  // Restoring the saved value afterwards keeps the exact value the caller set.
  cmbScale->setEditText(QString::number(scale));
  scale_ = scale;
  edtFileName->setText(fileName_);
  const std::vector<TSaveAsKind>& kinds = SaveAsKinds();
  size_t row = 0;
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i].Kind == kind_) row = i;
  if (radKinds[row]->isChecked()) radClick(int(row));
  else radKinds[row]->setChecked(true);
}

void TfrmSaveAs::radClick(int row) {
  const TSaveAsKind& k = SaveAsKinds()[size_t(row)];
  kind_ = k.Kind;
  // The name is converted to a local path before the extension is changed, and back to a QString
  // afterwards. The edit is rewritten only when the name actually changed.
  const std::string name = ToLocalPath(edtFileName->text());
  const std::string changed = NameWithKindExtension(name, k.Extension);
  if (changed != name) edtFileName->setText(FromLocalPath(changed));
}

void TfrmSaveAs::sbnFindClick() {
  const TSaveAsKind& k = SaveAsKindOf(kind_);
  // Windows' own caption of a save dialog.
  TSaveFileRequest request{tr("名前を付けて保存"), fileName_, k.Filter, k.DefaultExt};
  const QString chosen = SaveAsHooks().AskFileName(this, request);
  // On cancel, fileName_ keeps the dialog's initial name, or the name from the last accept. The
  // edit is rewritten with fileName_ in both cases, so any unsaved typing in it is replaced.
  if (!chosen.isEmpty()) fileName_ = chosen;
  edtFileName->setText(fileName_);
}

void TfrmSaveAs::cmbScaleChange(const QString& text) { scale_ = ScaleFromText(text); }

void TfrmSaveAs::accept() {
  fileName_ = edtFileName->text();
  // A name that is nothing but the kind's extension, such as ".emf", is refused, and the dialog
  // stays open.
  if (NameIsOnlyExtension(ToLocalPath(fileName_), SaveAsKindOf(kind_).Extension)) {
    message(tr("ファイル名が不正です。"), w32::MB_OK);
    return;
  }
  // If ScaleRefused refuses scale_, the dialog stays open.
  if (ScaleRefused(scale_)) return;
  // An empty name skips the overwrite question and is accepted.
  if (!fileName_.isEmpty() && !confirmOverwrite(fileName_, windowTitle())) return;
  QDialog::accept();
}

// ---- Commands ------------------------------------------------------------------------------

void SaveDrawingAs(QWidget* parent, TkdFrame& frame, const ox::TTextStyles& styles,
                   QString& lastSaveName, uint8_t& lastExportKind) {
  // The drawing's scale without its fraction; 0 when it is not finite or out of the int range.
  const int32_t drawingScale = TruncScale(frame.NowScale());
  TfrmSaveAs dlg(parent);
  dlg.setScale(drawingScale);
  dlg.setKind(lastExportKind);
  dlg.setFileName(lastSaveName);
  const int result = SaveAsHooks().RunDialog(dlg);
  // Kept also after Cancel or a failed save, for the next try.
  lastSaveName = dlg.fileName();
  lastExportKind = dlg.kind();
  if (result != QDialog::Accepted) return;

  const ox::TConvertSettings& settings = ox::ConvertSettings();
  w32::Metafile mf;
  TLongWork work(parent, QCoreApplication::translate("TfrmSaveAs", "保存しています..."));
  // The build reads the selection at the drawing scale and the output scale chosen in the dialog,
  // under a progress window that can cancel it.
  const ox::TBuildInfo info = ox::BuildMetafile(frame, styles, settings, drawingScale, dlg.scale(), mf,
                                                ox::ExportStreams(), work.Callback());
  if (work.Cancelled()) return;  // nothing written
  QApplication::setOverrideCursor(Qt::WaitCursor);
  w32::Status saved;
  // A file is written only when a picture was built. The JPEG compression setting is passed to
  // every kind, and each kind's Save function decides whether to use it.
  if (info.Built()) saved = SaveAsKindOf(dlg.kind()).Save(mf, ToLocalPath(dlg.fileName()), settings.JpegComp);
  QApplication::restoreOverrideCursor();

  // A failed build is reported first, then an empty selection, then a failed write. A successful
  // save shows no message.
  if (!info.Status.ok())
    message(buildFailure(info.Status), w32::MB_OK | w32::MB_ICONHAND);
  else if (!info.Built())
    message(QCoreApplication::translate("TfrmSaveAs", "保存する図形が選択されていません。"), w32::MB_OK | w32::MB_ICONEXCLAMATION);
  else if (!saved.ok())
    saveFailed(ToLocalPath(dlg.fileName()), saved);
}

void SavePaintAs(QWidget* parent, const w32::Surface& bitmap) {
  // The main window disables Save without a picture; nothing to do then.
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  const QString caption = QCoreApplication::translate("TfrmSaveAs", "名前を付けて保存");
  QString name;
  // Loops until the user either confirms a name or cancels. Answering No to the overwrite question
  // asks again, starting from the name just rejected.
  for (;;) {
    TSaveFileRequest request{caption, g_lastPaintName,
                             QCoreApplication::translate("TfrmSaveAs", "PNGファイル(*.png)|*.png|ビットマップファイル(*.bmp)|*.bmp|"
                               "JPEGファイル(*.jpg)|*.jpg"),
                             "png"};
    name = SaveAsHooks().AskFileName(parent, request);
    if (name.isEmpty()) return;
    // The kind the name says; a name that says none becomes a PNG file.
    if (PaintKindOfName(ToLocalPath(name)) == TPaintKind::None) name += ".png";
    // The name is remembered before the overwrite question, so a rejected name is where the next
    // question starts.
    g_lastPaintName = name;
    if (confirmOverwrite(name, caption)) break;
  }

  const std::string path = ToLocalPath(name);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  w32::Status saved;
  switch (PaintKindOfName(path)) {
    case TPaintKind::Bmp: saved = w32::WriteBmp24(path, bitmap); break;
    case TPaintKind::Jpeg: saved = w32::WriteJpeg(path, bitmap, ox::ConvertSettings().JpegComp); break;
    // After the name check the path always ends in .png, .bmp or a JPEG extension, so this branch
    // is the PNG case.
    default: saved = w32::WritePng(path, bitmap); break;
  }
  QApplication::restoreOverrideCursor();
  if (!saved.ok()) saveFailed(path, saved);
}
