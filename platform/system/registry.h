// The registry store: keys of HKEY_CURRENT_USER with string values, kept in a
// text file under the user's configuration folder ($XDG_CONFIG_HOME/ox/registry,
// ~/.config/ox/registry when unset) and written atomically on every change.
#pragma once
#include <string>

#include "platform/system/w32types.h"

namespace w32 {

constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr DWORD REG_SZ = 1;
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_MORE_DATA = 234;

// subKey separates its parts with "\". Keys are matched without regard to ASCII case.
LONG RegOpenKeyExA(HKEY root, const char* subKey, HKEY* result);
LONG RegCreateKeyExA(HKEY root, const char* subKey, HKEY* result);
// size: in, the room in data; out, the bytes of the value with its NUL.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);

std::string RegistryFilePath();

}  // namespace w32
