// Long work on the main thread with a way out: a progress dialog that comes up
// once the work has taken half a second, with a Cancel button, while the
// window goes on repainting.
//
// The work calls Step() (the builder's progress callback) often; Step lets
// the event loop run at most every few hundredths of a second, so repaints
// and the Cancel click get through, and gives false once Cancel was pressed:
// the work then stops and writes nothing. Input to the other windows waits
// (the dialog is window-modal).
//
//   TLongWork work(parent, U("保存しています..."));
//   ox::BuildMetafile(frame, styles, settings, s, n, mf, ExportStreams(), work.Callback());
//   if (work.Cancelled()) return;  // nothing saved
#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/core/metafile_builder.h"

class QProgressDialog;
class QWidget;

class TLongWork {
 public:
  TLongWork(QWidget* parent, const QString& label);
  ~TLongWork();
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;

  // done of total steps so far; false once the user cancelled.
  bool Step(int64_t done, int64_t total);
  ox::TBuildProgress Callback() {
    return [this](int64_t done, int64_t total) { return Step(done, total); };
  }
  bool Cancelled() const { return cancelled_; }

  // How long the work runs before the dialog shows (milliseconds).
  static constexpr int kShowAfter = 500;
  // Tests: called at each step with the dialog once it exists; may press Cancel.
  static std::function<void(QProgressDialog& dialog)>& StepHook();

 private:
  QPointer<QWidget> parent_;
  QString label_;
  QElapsedTimer started_, lastEvents_;
  std::unique_ptr<QProgressDialog> dialog_;
  bool cancelled_ = false;
};
