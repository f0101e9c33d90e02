// The font dialog of the settings dialog, and the faces it offers.
#include <fontconfig/fontconfig.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "app/forms/DColor.h"
#include "app/forms/DSetting.h"
#include "app/view/gdi_image.h"
#include "app/view/qt_text.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/system/codepage.h"

namespace {

// The system faces that platform/gdi/fonts/60-ox-ms-aliases.conf serves, by
// the names drawings and settings use.
const char* const kAliasedFaces[] = {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝",
                                     "MS UI Gothic"};

// True only for a non-empty face whose Shift-JIS form is shorter than LF_FACESIZE bytes, which
// leaves room for the closing zero, and which comes back from Shift-JIS as the same text. A face
// that does not survive that round trip is left out of the list.
bool fitsLogFont(const QString& face) {
  const std::string sjis = ToSjis(face);
  return !face.isEmpty() && sjis.size() < size_t(w32::LF_FACESIZE) && FromSjis(sjis) == face;
}

// The family of a pattern in Japanese when it has such a name, else its first.
QString familyOf(FcPattern* font) {
  // The pointers FcPatternGetString hands back belong to the pattern. The name is therefore made
  // into a QString here, while the caller's font set is still alive.
  FcChar8* first = nullptr;
  FcChar8* name = nullptr;
  FcChar8* lang = nullptr;
  // Entry i of FC_FAMILYLANG tags the language of family name i. The first name tagged "ja" wins
  // at once. Otherwise the first name is used, or an empty string when the pattern has no family,
  // which fitsLogFont then rejects.
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (i == 0) first = name;
    if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0)
      return QString::fromUtf8(reinterpret_cast<const char*>(name));
  }
  return first ? QString::fromUtf8(reinterpret_cast<const char*>(first)) : QString();
}

// Colours are kept with red in the low byte, then green, then blue, so 0x0000FF is red. The name
// is the untranslated source text and goes through tr() when the combo is filled.
struct NamedColor {
  int32_t color;
  const char* name;
};
// The standard colours with their names, in the order of TfrmColor.
const NamedColor kColorNames[16] = {
    {0x000000, QT_TRANSLATE_NOOP("TFontDialog", "黒")},   {0x000080, QT_TRANSLATE_NOOP("TFontDialog", "栗色")},   {0x008000, QT_TRANSLATE_NOOP("TFontDialog", "緑")},   {0x008080, QT_TRANSLATE_NOOP("TFontDialog", "オリーブ")},
    {0x800000, QT_TRANSLATE_NOOP("TFontDialog", "濃紺")}, {0x800080, QT_TRANSLATE_NOOP("TFontDialog", "紫")},     {0x808000, QT_TRANSLATE_NOOP("TFontDialog", "青緑")}, {0x808080, QT_TRANSLATE_NOOP("TFontDialog", "灰色")},
    {0xC0C0C0, QT_TRANSLATE_NOOP("TFontDialog", "銀色")}, {0x0000FF, QT_TRANSLATE_NOOP("TFontDialog", "赤")},     {0x00FF00, QT_TRANSLATE_NOOP("TFontDialog", "黄緑")}, {0x00FFFF, QT_TRANSLATE_NOOP("TFontDialog", "黄")},
    {0xFF0000, QT_TRANSLATE_NOOP("TFontDialog", "青")},   {0xFF00FF, QT_TRANSLATE_NOOP("TFontDialog", "赤紫")},   {0xFFFF00, QT_TRANSLATE_NOOP("TFontDialog", "水色")}, {0xFFFFFF, QT_TRANSLATE_NOOP("TFontDialog", "白")}};

// Unpacks the same byte order into a QColor. For example, 0x008080 gives red 0x80, green 0x80 and
// blue 0.
QIcon swatch(int32_t c) {
  QPixmap pm(16, 12);
  pm.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  return QIcon(pm);
}

// Row index is (bold ? 2 : 0) + (italic ? 1 : 0). setBold, setItalic and lstStyleChange all rely
// on this order.
const char* const kStyleNames[4] = {QT_TRANSLATE_NOOP("TFontDialog", "標準"), QT_TRANSLATE_NOOP("TFontDialog", "斜体"),
                                    QT_TRANSLATE_NOOP("TFontDialog", "太字"), QT_TRANSLATE_NOOP("TFontDialog", "太字 斜体")};

}  // namespace

// The alias names come first and in fixed order. After them come the scalable faces that
// fontconfig lists for the "ja" language. Each listed face must pass fitsLogFont, must not begin
// with '@' and must not repeat. When FcFontList gives nothing, only the alias names are returned.
QStringList JapaneseFontFaces() {
  QStringList faces;
  for (const char* f : kAliasedFaces) faces << QString::fromUtf8(f);

  QStringList installed;
  FcPattern* pat = FcPatternCreate();
  FcLangSet* ja = FcLangSetCreate();
  FcLangSetAdd(ja, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pat, FC_LANG, ja);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Only family and family language are asked for, so each listed pattern carries just what
  // familyOf reads.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
  if (FcFontSet* set = FcFontList(nullptr, pat, os)) {
    for (int i = 0; i < set->nfont; ++i) {
      const QString name = familyOf(set->fonts[i]);
      if (fitsLogFont(name) && !name.startsWith('@') && !installed.contains(name)) installed << name;
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcLangSetDestroy(ja);
  FcPatternDestroy(pat);
  // Only the installed names are sorted, and before the merge, so the alias names stay on top. An
  // installed name equal to an alias is not added twice.
  installed.sort(Qt::CaseInsensitive);
  for (const QString& f : installed)
    if (!faces.contains(f)) faces << f;
  return faces;
}

// Every setter blocks its control's signals and redraws the sample. The closing calls therefore
// pick the first face, black and the regular style, and leave a drawn sample before the dialog is
// shown.
TFontDialog::TFontDialog(QWidget* parent) : QDialog(parent) {
  lblFace = new QLabel(tr("フォント名(&F):"), this);
  lstFace = new QListWidget(this);
  lstFace->setObjectName("lstFace");
  lstFace->addItems(JapaneseFontFaces());
  lstFace->setMinimumWidth(180);
  lblFace->setBuddy(lstFace);
  lblStyle = new QLabel(tr("スタイル(&Y):"), this);
  lstStyle = new QListWidget(this);
  lstStyle->setObjectName("lstStyle");
  for (const char* s : kStyleNames) lstStyle->addItem(tr(s));
  lstStyle->setMaximumWidth(120);
  lblStyle->setBuddy(lstStyle);
  lblColor = new QLabel(tr("色(&C):"), this);
  cmbColor = new QComboBox(this);
  cmbColor->setObjectName("cmbColor");
  for (const NamedColor& c : kColorNames) cmbColor->addItem(swatch(c.color), tr(c.name), c.color);
  lblColor->setBuddy(cmbColor);
  grpSample = new QGroupBox(tr("サンプル"), this);
  imgSample = new TGdiImage(grpSample);
  imgSample->setObjectName("imgSample");
  imgSample->setImageSize(280, 56);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");

  connect(lstFace, &QListWidget::currentRowChanged, this, &TFontDialog::lstFaceChange);
  connect(lstStyle, &QListWidget::currentRowChanged, this, &TFontDialog::lstStyleChange);
  connect(cmbColor, &QComboBox::currentIndexChanged, this, &TFontDialog::cmbColorChange);
  connect(btnOK, &QPushButton::clicked, this, &TFontDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TFontDialog::reject);

  auto* faceCol = new QVBoxLayout;
  faceCol->addWidget(lblFace);
  faceCol->addWidget(lstFace);
  auto* styleCol = new QVBoxLayout;
  styleCol->addWidget(lblStyle);
  styleCol->addWidget(lstStyle);
  auto* lists = new QHBoxLayout;
  lists->addLayout(faceCol, 1);
  lists->addLayout(styleCol);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(lblColor);
  colorRow->addWidget(cmbColor);
  colorRow->addStretch(1);
  auto* sample = new QVBoxLayout(grpSample);
  sample->addWidget(imgSample, 0, Qt::AlignCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(lists, 1);
  top->addLayout(colorRow);
  top->addWidget(grpSample);
  top->addLayout(buttons);

  setObjectName("dlgFont");
  setWindowTitle(tr("フォント"));
  setModal(true);
  resize(440, 420);
  setFaceName(lstFace->count() ? lstFace->item(0)->text() : QString());
  setColor(0);
  setBold(false);
}

// face_ is taken as given, even when empty. An unknown face is inserted once at row 0; a later
// call finds it there. The blocker keeps lstFaceChange from running while the row is set.
void TFontDialog::setFaceName(const QString& face) {
  face_ = face;
  QList<QListWidgetItem*> found = lstFace->findItems(face, Qt::MatchExactly);
  if (found.isEmpty() && !face.isEmpty()) {
    // A face this machine does not list (from the settings file) stays choosable.
    lstFace->insertItem(0, face);
    found = lstFace->findItems(face, Qt::MatchExactly);
  }
  QSignalBlocker quiet(lstFace);
  if (!found.isEmpty()) {
    lstFace->setCurrentItem(found.first());
    lstFace->scrollToItem(found.first());
  }
  drawSample();
}

QString TFontDialog::faceName() const { return face_; }

void TFontDialog::setBold(bool on) {
  bold_ = on;
  QSignalBlocker quiet(lstStyle);
  // For example, bold and italic select row 3, "太字 斜体".
  lstStyle->setCurrentRow((bold_ ? 2 : 0) + (italic_ ? 1 : 0));
  drawSample();
}

void TFontDialog::setItalic(bool on) {
  italic_ = on;
  QSignalBlocker quiet(lstStyle);
  lstStyle->setCurrentRow((bold_ ? 2 : 0) + (italic_ ? 1 : 0));
  drawSample();
}

void TFontDialog::setColor(int32_t color) {
  color_ = color;
  QSignalBlocker quiet(cmbColor);
  int index = cmbColor->findData(color);
  // At most one "その他" entry exists: any earlier one is removed before the new colour is added
  // last. For example, 0x123456 is not among the 16 colours, so it becomes that entry.
  if (index < 0) {
    // A colour outside the list (from the settings file) is kept as its own entry.
    const int other = cmbColor->findText(tr("その他"));
    if (other >= 0) cmbColor->removeItem(other);
    cmbColor->addItem(swatch(color), tr("その他"), color);
    index = cmbColor->count() - 1;
  }
  cmbColor->setCurrentIndex(index);
  drawSample();
}

void TFontDialog::lstFaceChange() {
  if (QListWidgetItem* item = lstFace->currentItem()) face_ = item->text();
  drawSample();
}

void TFontDialog::lstStyleChange() {
  // No current row (-1) counts as row 0, regular. Row 3 gives bold and italic.
  const int row = std::max(0, lstStyle->currentRow());
  bold_ = row >= 2;
  italic_ = row % 2 == 1;
  drawSample();
}

void TFontDialog::cmbColorChange(int index) {
  // Index -1, as when the combo is emptied, keeps the last colour.
  if (index >= 0) color_ = cmbColor->itemData(index).toInt();
  drawSample();
}

// The sample is drawn with a 24-pixel character height (a negative lfHeight), weight 700 or 400
// and the Shift-JIS charset. It is centred on the white image by the measured text extent.
void TFontDialog::drawSample() {
  w32::Surface& s = imgSample->surface();
  w32::HDC dc = w32::CreateSurfaceDC(&s);
  w32::PatBlt(dc, 0, 0, s.width, s.height, w32::WHITENESS);
  w32::LOGFONTA lf{};
  lf.lfHeight = -24;
  lf.lfWeight = bold_ ? 700 : 400;
  lf.lfItalic = italic_ ? 1 : 0;
  lf.lfCharSet = w32::SHIFTJIS_CHARSET;
  const std::string face = ToSjis(face_);
  // lf is zero-initialised, so the copied name stays terminated.
  size_t n = 0;  // at most 31 bytes, no character split
  while (n < face.size()) {
    // A lead byte counts two bytes only when a trail byte follows. Example: with 30 bytes taken
    // and a two-byte character next, 32 would pass 31, so the name stops at 30.
    const size_t step = (w32::isSjisLead(uint8_t(face[n])) && n + 1 < face.size()) ? 2 : 1;
    if (n + step > size_t(w32::LF_FACESIZE - 1)) break;
    n += step;
  }
  std::memcpy(lf.lfFaceName, face.data(), n);
  w32::HFONT font = w32::CreateFontIndirectA(&lf);
  w32::HGDIOBJ old = w32::SelectObject(dc, font);
  w32::SetBkMode(dc, w32::TRANSPARENT);
  // A negative colour draws black. Otherwise only the low 24 bits are used.
  w32::SetTextColor(dc, color_ < 0 ? 0 : w32::COLORREF(color_) & 0xFFFFFF);
  const std::string text = ToSjis(QString::fromUtf8("Aaあぁアァ亜宇"));
  w32::SIZE ext;
  w32::GetTextExtentPoint32A(dc, text.data(), int(text.size()), &ext);
  w32::TextOutA(dc, (s.width - ext.cx) / 2, (s.height - ext.cy) / 2, text.data(), int(text.size()));
  // The font is deselected before it is deleted.
  w32::SelectObject(dc, old);
  w32::DeleteObject(font);
  w32::DeleteDC(dc);
  imgSample->update();
}
