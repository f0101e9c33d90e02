// Text at the edge between the Qt forms and the rest of the program: the
// kernel, the settings and the message boxes speak Shift-JIS; Qt speaks
// UTF-16; file names on Linux are UTF-8 bytes.
#pragma once
#include <QString>
#include <string>
#include <string_view>

// A text written in the source (UTF-8) as a QString: the forms' captions and
// messages.
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Shift-JIS bytes to a QString (bad bytes become U+FFFD, never an error).
QString FromSjis(std::string_view sjis);
// A QString to Shift-JIS bytes (characters without a Shift-JIS form become '?').
std::string ToSjis(const QString& text);

// A file name as the operating system takes it (UTF-8 bytes) and back.
std::string ToLocalPath(const QString& path);
QString FromLocalPath(std::string_view path);
