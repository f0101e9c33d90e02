// A main window on the offscreen platform with the Qt host installed, its
// message boxes recorded, and a temporary folder for settings and files.
#pragma once
#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/qt_host.h"
#include "platform/user/host.h"

namespace mtest {

inline QString samplePath() { return QString(OX_SOURCE_DIR) + "/examples/sample.jwc"; }

// A real JWW drawing: the tests' copy, or the shared folder beside the source
// tree before the copy is there.
inline QString jwwSamplePath() {
  const QString name = QString::fromUtf8("/サンプル.jww");
  for (const QString& dir : {QString(OX_SOURCE_DIR) + "/tests/data/jww", QString(OX_SOURCE_DIR) + "/../shared/jww"})
    if (QFileInfo::exists(dir + name)) return dir + name;
  return {};
}

struct Box {
  QString text, caption;
};

struct HostFixture : ::testing::Test {
  TQtHost host;
  w32::ScopedHost scope{&host};
  std::vector<Box> boxes;
  QTemporaryDir dir;

  HostFixture() {
    host.messageBoxHook = [this](const QString& text, const QString& caption, w32::UINT) {
      boxes.push_back({text, caption});
      return w32::IDOK;
    };
  }
  std::string ini() const { return (dir.path() + "/ox.ini").toStdString(); }
  QString file(const QString& name) const { return dir.path() + "/" + name; }
};

// Lets queued paints and updates run.
inline void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A mouse event with an explicit button state, as the window system sends it.
inline void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                  QPoint pos) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace mtest
