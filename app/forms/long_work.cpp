/*
 * Keeps a long loop responsive through repeated Step calls. The progress dialog, on a 0 to 1000
 * scale, appears only once kShowAfter has passed or a hook is set. Events run at most every 30 ms,
 * so Cancel can be pressed, and after a cancel every Step returns false.
 */
#include "app/forms/long_work.h"

#include <algorithm>
#include <QCoreApplication>
#include <QApplication>
#include <QProgressDialog>

#include "app/view/qt_text.h"

namespace {
// The event loop runs at most this often during the work (milliseconds).
constexpr int kEventsEvery = 30;
}  // namespace

std::function<void(QProgressDialog&)>& TLongWork::StepHook() {
  // One hook for all instances. While it is set, the dialog appears on the first step, events run
  // on each step and the hook receives the dialog.
  static std::function<void(QProgressDialog&)> hook;
  return hook;
}

TLongWork::TLongWork(QWidget* parent, const QString& label) : parent_(parent), label_(label) {
  started_.start();
  lastEvents_.start();
}

TLongWork::~TLongWork() = default;

bool TLongWork::Step(int64_t done, int64_t total) {
  if (cancelled_) return false;
  if (!dialog_ && (started_.elapsed() >= kShowAfter || StepHook())) {
    dialog_ = std::make_unique<QProgressDialog>(label_, QCoreApplication::translate("TLongWork", "キャンセル"), 0, 1000, parent_);
    dialog_->setObjectName("dlgProgress");
    dialog_->setWindowTitle("ox");
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->show();
  }
  if (dialog_) {
    // For example, 250 of 1000 gives 250, done beyond total stops at 1000, and a total of 0 gives
    // 0.
    const int value = total > 0 ? int(std::min<int64_t>(1000, done * 1000 / total)) : 0;
    if (dialog_->value() != value) dialog_->setValue(value);
    if (StepHook()) StepHook()(*dialog_);
  }
  if (lastEvents_.elapsed() >= kEventsEvery || (dialog_ && StepHook())) {
    lastEvents_.restart();
    QApplication::processEvents(QEventLoop::AllEvents, kEventsEvery);
  }
  if (dialog_ && dialog_->wasCanceled()) cancelled_ = true;
  return !cancelled_;
}
