/*
 * Converts text between the kernel's Shift-JIS, Qt's UTF-16 and the operating system's file name
 * bytes, in each direction.
 */
#include "app/view/qt_text.h"

#include <QFile>

#include "platform/system/codepage.h"

QString FromSjis(std::string_view sjis) {
  const std::u16string u = w32::sjisToUtf16(sjis);
  return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

std::string ToSjis(const QString& text) {
  // utf16() holds size() code units, so the view covers the whole string without its terminator.
  return w32::utf16ToSjis(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<size_t>(text.size())));
}

std::string ToLocalPath(const QString& path) {
  const QByteArray b = QFile::encodeName(path);
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString FromLocalPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
