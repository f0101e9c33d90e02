// Message boxes go to the host: the application shows them, the headless host
// (tests, command-line tools) records them or writes them to standard error.
#pragma once
#include <functional>
#include <string>

#include "platform/system/w32types.h"

namespace w32 {

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// text and caption are Shift-JIS bytes, as the caller passed them.
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

// Installs the handler for every later message box; an empty handler restores
// the default, which writes "caption: text" in UTF-8 to standard error and answers IDOK.
void SetMessageBoxHandler(MessageBoxHandler handler);

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace w32
