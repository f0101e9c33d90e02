// File names as the component and the application handle them.
//
// On Linux a file name is a string of bytes, UTF-8 in practice: "図面.jwc" is
// E5 9B B3 E9 9D A2 2E 6A 77 63. No byte of a multi-byte UTF-8 character is
// below 0x80, so '/' and '.' found byte by byte are always real separators and
// a name is never split inside a character. Only '/' separates folders; a
// backslash or a colon is an ordinary character of a Linux name. (A name in
// Shift-JIS bytes is safe too: '/' and '.' are never the second byte of a
// double-byte character.)
//
//   ChangeFileExt("/d/図面.jwc", ".dxf")  == "/d/図面.dxf"
//   ChangeFileExt("/d.v2/図面", ".emf")   == "/d.v2/図面.emf"
//   ExtractFileName("/d/図面.jwc")        == "図面.jwc"
//   ExtractFileExt("/d/図面.JWC")         == ".JWC"
//
// The extension is the part of the last name from its last dot on, the dot
// included; a name whose only dot is its first character (".emf") is all
// extension, so ChangeFileExt(".emf", ".jpg") == ".jpg".
//
// The kernel takes file names as NUL-terminated copies in a buffer of
// kKernelPathBuffer bytes. A longer name is refused, never cut: a cut name is
// another file.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ox {

// The folder part with its final '/', or "" when there is none.
std::string ExtractFilePath(std::string_view path);
// The part after the last '/'.
std::string ExtractFileName(std::string_view path);
// The extension of the last name with its dot, or "" when it has none.
std::string ExtractFileExt(std::string_view path);
// The path with its extension replaced by ext (ext added when there is none;
// ext "" removes it).
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// Bytes of the kernel's file-name buffer, its terminating zero included.
constexpr size_t kKernelPathBuffer = 260;
// Whether the name fits that buffer whole (at most 259 bytes, no NUL inside).
bool FitsKernelPath(std::string_view path);

}  // namespace ox
