/*
 * Carries the platform layer's window traffic into Qt. Surface changes and invalidations go, by
 * window handle, to the attached TkdFrameView. Posted messages are dispatched from one queued
 * call. Message boxes become a QMessageBox, and a dialog template becomes a QDialog built item by
 * item. The counter modal_ rises around each box shown and each dialog run; once it is back at
 * zero, a queued call lets each attached view resync its buttons and run a held paint. A dialog is
 * kept in dialogs_ while it runs, so item text changes from its procedure reach its widgets.
 */
#include "app/view/qt_host.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/view/kdFrameView.h"
#include "app/view/qt_text.h"
#include "app/view/ui_language.h"
#include "platform/system/messagebox.h"

namespace {

// Masks that split an MB_ type into its button set and its icon, and the button sets and answers
// used below beside those taken from w32.
constexpr w32::UINT MB_TYPEMASK = 0x000F;
constexpr w32::UINT MB_ICONMASK = 0x00F0;
constexpr w32::UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr w32::UINT MB_YESNOCANCEL = 0x0003;
constexpr w32::UINT MB_RETRYCANCEL = 0x0005;
constexpr int IDABORT = 3, IDRETRY = 4, IDIGNORE = 5;

// A platform dialog shown as a QDialog: its buttons and close box go to the
// dialog procedure, and it closes when the procedure has ended it.
class TPlatformDialog : public QDialog {
 public:
  TPlatformDialog(w32::HWND hwnd, QWidget* parent) : QDialog(parent), hwnd_(hwnd) {}

  // Sends the click the way a platform button reports it, WM_COMMAND with BN_CLICKED in the high
  // word, then closes the QDialog if the procedure ended the dialog in answer.
  void command(int id) {
    w32::SendMessageA(hwnd_, w32::WM_COMMAND, w32::MAKEWPARAM(id, w32::BN_CLICKED), 0);
    finishIfEnded();
  }
  // Ends the QDialog with the procedure's EndDialog result, or with 0 when the window is already
  // gone, and returns whether it did.
  bool finishIfEnded() {
    w32::INT_PTR result = 0;
    if (!w32::IsWindow(hwnd_) || w32::IsDialogEnded(hwnd_, &result)) {
      done(int(result));
      return true;
    }
    return false;
  }
  void reject() override {
    // The close box, then Cancel, as the system's dialog manager does; a
    // procedure that ignores both still lets the user out.
    w32::SendMessageA(hwnd_, w32::WM_SYSCOMMAND, w32::SC_CLOSE, 0);
    if (finishIfEnded()) return;
    command(w32::IDCANCEL);
    if (!finishIfEnded()) {
      w32::EndDialog(hwnd_, w32::IDCANCEL);
      finishIfEnded();
    }
  }
  // Each template item's widget by control id, so DialogItemChanged can reach it; a repeated id
  // keeps the last widget.
  std::map<int, QWidget*> items;

 private:
  w32::HWND hwnd_;
};

// Our fonts are not the ones the templates were laid out for: a text that
// would overflow its control gets a smaller font instead of being cut.
void fitText(QLabel* l) {
  // Only a wrapping label can grow in height with its text, so an empty or non-wrapping label
  // keeps its font.
  if (l->text().isEmpty() || !l->wordWrap()) return;
  QFont f = l->font();
  // Shrinks half a point at a time until the wrapped height fits the control or the font reaches 6
  // points; a font set in pixels reports a point size of -1 and is not shrunk.
  while (f.pointSizeF() > 6.0 && l->heightForWidth(l->width()) > l->height()) {
    f.setPointSizeF(f.pointSizeF() - 0.5);
    l->setFont(f);
  }
}

QImage surfaceImage(const w32::Surface& s) {
  QImage img(s.width, s.height, QImage::Format_RGB32);
  for (int y = 0; y < s.height; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
    // The top byte is forced to 0xFF, since Format_RGB32 needs it set, whatever the surface holds
    // there.
    for (int x = 0; x < s.width; ++x) dst[x] = s.row(y)[x] | 0xFF000000u;
  }
  return img;
}

}  // namespace

TQtHost::TQtHost() = default;

TQtHost::~TQtHost() {
  // Unregisters only when this host is the installed one, so destroying another host leaves the
  // active one in place.
  if (&w32::GetHost() == this) w32::SetHost(nullptr);
}

void TQtHost::Attach(w32::HWND hwnd, TkdFrameView* view) {
  // A null handle is ignored; attaching again replaces the view for that window.
  if (hwnd) views_[hwnd] = view;
}

void TQtHost::Detach(w32::HWND hwnd) { views_.erase(hwnd); }

void TQtHost::WindowDestroyed(w32::HWND hwnd) { views_.erase(hwnd); }

void TQtHost::SurfaceChanged(w32::HWND hwnd, const w32::RECT& a) {
  auto it = views_.find(hwnd);
  if (it == views_.end() || !it->second) return;
  // RECT's right and bottom are exclusive: left 10 and right 30 give a width of 20. A view
  // destroyed since Attach reads as null through the QPointer and is skipped.
  it->second->SurfaceChanged(QRect(a.left, a.top, a.right - a.left, a.bottom - a.top));
}

void TQtHost::Invalidated(w32::HWND hwnd, const w32::RECT&, bool) {
  auto it = views_.find(hwnd);
  // The area and erase flag are not used: the view queues its paint whatever the area.
  if (it != views_.end() && it->second) it->second->SchedulePaint();
}

bool TQtHost::KeyboardInputWaiting() {
  // Qt does not tell whether key events wait without delivering them; a
  // redraw is never cut short.
  return false;
}

void TQtHost::MessagePosted() {
  // However many messages are posted before the event loop comes back, one queued dispatch runs.
  if (postQueued_) return;
  postQueued_ = true;
  QMetaObject::invokeMethod(this, &TQtHost::dispatchPosted, Qt::QueuedConnection);
}

void TQtHost::dispatchPosted() {
  // Cleared before dispatching, so a message posted by a handler during the dispatch queues a
  // fresh call instead of waiting.
  postQueued_ = false;
  w32::DispatchPostedMessages();
}

QWidget* TQtHost::ownerWidget() const {
  // An open modal box or dialog comes first, so a box raised from inside a dialog stacks on it and
  // not on the main window.
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

void TQtHost::modalEnded() {
  // With nested boxes, only the outermost one's end resyncs. The check is repeated inside the call
  // because another box may have opened before the event loop runs it.
  if (modal_ > 0) return;
  // After the kernel call that opened the box has returned.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (modal_ > 0) return;
        for (auto& [hwnd, view] : views_)
          if (view) view->ResyncAfterModal();
      },
      Qt::QueuedConnection);
}

int TQtHost::ShowMessageBox(w32::HWND, const std::string& text, const std::string& caption,
                            w32::UINT type) {
  // Held boxes are neither shown nor counted as modal, so no resync follows them.
  if (held_) {
    held_->push_back({text, caption, type});
    return w32::IDOK;
  }
  // The kernel's texts are Japanese; KernelText gives them in the program's language.
  const QString t = KernelText(FromSjis(text)), c = KernelText(FromSjis(caption));
  ++modal_;
  int result = w32::IDOK;
  if (messageBoxHook) {
    result = messageBoxHook(t, c, type);
  } else {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // An icon value matching none of the four, including none at all, shows no icon.
    switch (type & MB_ICONMASK) {
      case w32::MB_ICONHAND: icon = QMessageBox::Critical; break;
      case w32::MB_ICONQUESTION: icon = QMessageBox::Question; break;
      case w32::MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
      case w32::MB_ICONASTERISK: icon = QMessageBox::Information; break;
      default: break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // MB_OK and any type not listed get the single Ok button.
    switch (type & MB_TYPEMASK) {
      case w32::MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
      case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
      case w32::MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
      case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
      default: break;
    }
    QMessageBox box(icon, c, t, buttons, ownerWidget());
    // Ok and any answer not listed come back as IDOK.
    switch (box.exec()) {
      case QMessageBox::Cancel: result = w32::IDCANCEL; break;
      case QMessageBox::Yes: result = w32::IDYES; break;
      case QMessageBox::No: result = w32::IDNO; break;
      case QMessageBox::Abort: result = IDABORT; break;
      case QMessageBox::Retry: result = IDRETRY; break;
      case QMessageBox::Ignore: result = IDIGNORE; break;
      default: result = w32::IDOK; break;
    }
  }
  --modal_;
  modalEnded();
  return result;
}

void TQtHost::RunDialog(w32::HWND hwnd, const w32::DialogTemplate& tmpl, w32::HWND) {
  TPlatformDialog dlg(hwnd, ownerWidget());
  dlg.setWindowTitle(KernelText(FromSjis(tmpl.caption)));
  QFont font = dlg.font();
  if (!tmpl.fontFace.empty()) font.setFamily(FromSjis(tmpl.fontFace));
  if (tmpl.fontPoints > 0) font.setPointSize(tmpl.fontPoints);
  dlg.setFont(font);
  // Dialog units: a quarter of the average character width, an eighth of the height.
  const QFontMetrics fm(font);
  // Clamped to 1 so a degenerate font cannot make every control zero-sized.
  const int baseX = std::max(fm.averageCharWidth(), 1), baseY = std::max(fm.height(), 1);
  // Multiplying before dividing keeps precision: with baseX 8 and baseY 16, an item at 20,10 sized
  // 50x14 becomes QRect(40, 20, 100, 28).
  auto px = [&](int x, int y, int cx, int cy) {
    return QRect(x * baseX / 4, y * baseY / 8, cx * baseX / 4, cy * baseY / 8);
  };
  // The texts the dialog's items hold now take precedence over the template's, keyed by control
  // id.
  const std::map<int, std::string> texts = w32::GetDialogItemTexts(hwnd);
  for (const w32::DialogItemTemplate& item : tmpl.items) {
    auto it = texts.find(item.id);
    const QString text = KernelText(FromSjis(it != texts.end() ? it->second : item.text));
    QWidget* w = nullptr;
    if (item.className == "BUTTON") {
      auto* b = new QPushButton(text, &dlg);
      b->setDefault((item.style & w32::BS_DEFPUSHBUTTON) != 0);
      const int id = item.id;
      // The click goes through command, so the procedure sees it and a dialog it ends closes.
      QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, id] { dlg.command(id); });
      w = b;
    } else if (item.className == "EDIT") {
      auto* e = new QLineEdit(text, &dlg);
      // Nothing here passes typed text back to the procedure, so the field is shown read-only.
      e->setReadOnly(true);
      w = e;
    } else if ((item.style & w32::SS_TYPEMASK) == w32::SS_ETCHEDFRAME) {
      auto* f = new QFrame(&dlg);
      f->setFrameStyle(QFrame::Box | QFrame::Sunken);
      w = f;
    } else {
      auto* l = new QLabel(&dlg);
      if ((item.style & w32::SS_TYPEMASK) == w32::SS_BITMAP && item.bitmap)
        l->setPixmap(QPixmap::fromImage(surfaceImage(*item.bitmap)));
      else
        l->setText(text);
      l->setWordWrap(true);  // static texts wrap at the control's width
      const w32::DWORD align = item.style & w32::SS_TYPEMASK;
      l->setAlignment(align == w32::SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
                      : align == w32::SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                               : Qt::AlignLeft | Qt::AlignTop);
      if (item.style & w32::SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w = l;
    }
    w->setGeometry(px(item.x, item.y, item.cx, item.cy));
    // Fitting needs the final geometry, so it follows setGeometry.
    if (auto* l = qobject_cast<QLabel*>(w)) fitText(l);
    dlg.items[item.id] = w;
  }
  // The template's own size in dialog units fixes the window's size; the zero origin only fills
  // px's arguments.
  dlg.setFixedSize(px(0, 0, tmpl.cx, tmpl.cy).size());

  // Registered for the run so DialogItemChanged can update its widgets; the QPointer empties if
  // the dialog goes first.
  dialogs_[hwnd] = &dlg;
  ++modal_;
  // With a hook no nested event loop runs; a dialog the hook left open goes through reject, which
  // ends the platform dialog with Cancel if need be.
  if (dialogHook) {
    dialogHook(dlg, hwnd);
    if (!dlg.finishIfEnded()) dlg.reject();
  } else if (!dlg.finishIfEnded()) {
    dlg.exec();
  }
  --modal_;
  dialogs_.erase(hwnd);
  // Whatever happened in Qt, the platform dialog must have ended.
  if (w32::IsWindow(hwnd) && !w32::IsDialogEnded(hwnd)) w32::EndDialog(hwnd, w32::IDCANCEL);
  modalEnded();
}

void TQtHost::DialogItemChanged(w32::HWND dialog, int id, const std::string& text) {
  auto it = dialogs_.find(dialog);
  // Only a dialog running in RunDialog is found; a change for any other dialog, or for an id
  // without a widget, is dropped.
  if (it == dialogs_.end() || !it->second) return;
  auto* dlg = static_cast<TPlatformDialog*>(it->second.data());
  auto item = dlg->items.find(id);
  if (item == dlg->items.end()) return;
  // A label is refitted because the new text may need a smaller font; buttons and line edits keep
  // their font.
  if (auto* l = qobject_cast<QLabel*>(item->second)) {
    l->setText(FromSjis(text));
    fitText(l);
  }
  else if (auto* b = qobject_cast<QPushButton*>(item->second)) b->setText(FromSjis(text));
  else if (auto* e = qobject_cast<QLineEdit*>(item->second)) e->setText(FromSjis(text));
}
