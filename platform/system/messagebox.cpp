/*
 * Sends each MessageBoxA to the installed handler, or, with none, writes caption and text as UTF-8
 * to standard error and answers IDOK.
 */
#include "platform/system/messagebox.h"

#include <cstdio>

#include "platform/system/codepage.h"

namespace w32 {
namespace {
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
  return h;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler h) { handler() = std::move(h); }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  // Null text or caption is passed on as an empty string.
  std::string t = text ? text : "";
  std::string c = caption ? caption : "";
  if (handler()) return handler()(owner, t, c, type);
  std::fprintf(stderr, "%s: %s\n", sjisToUtf8(c).c_str(), sjisToUtf8(t).c_str());
  return IDOK;
}

}  // namespace w32
