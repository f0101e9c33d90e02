// The registry store: keys of HKEY_CURRENT_USER with string values, kept in a
// text file "registry" in the folder ox of the user's configuration folder
// ($XDG_CONFIG_HOME, else $HOME/.config, else .config in the home folder the
// password database gives).
//
// The file holds sections "[Key\Path]" followed by lines "name"="data" (bytes
// outside printable ASCII, and \ " ], as \xHH). Lines the store does not own
// (comments, anything it cannot parse) are kept byte for byte; lines ending
// in CR LF are read like lines ending in LF. Reading never writes. Every
// change is a read-modify-write under an advisory lock on "registry.lock"
// beside the file, so that processes changing the store at once lose nothing,
// and is saved atomically. The folder is created 0700 and the file 0600; a
// folder owned by another user or a link in its place is never used (see
// CheckUserConfigFolder), and a file owned by another user is never read. A
// change that cannot be saved says where and why on standard error, once per
// process, and RegistryWriteStatus() keeps that first failure.
#pragma once
#include <string>

#include "platform/system/status.h"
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

// subKey separates its parts with "\". Keys are matched without regard to
// ASCII case. A key exists when it or one of its subkeys was created.
LONG RegOpenKeyExA(HKEY root, const char* subKey, HKEY* result);
LONG RegCreateKeyExA(HKEY root, const char* subKey, HKEY* result);
// size: in, the room in data; out, the bytes of the value with its NUL. A
// value longer than the room gives ERROR_MORE_DATA and stays as it is.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
// Deletes the key subKey of root with its values and every subkey of it.
LONG RegDeleteTreeA(HKEY root, const char* subKey);
LONG RegCloseKey(HKEY key);

// The store's file; empty when no configuration folder can be found.
std::string RegistryFilePath();

// Checks the folder "ox" in the user's configuration folder before it is
// read or written: the configuration folder above it must belong to the user
// or to root and be closed to others; "ox" itself is looked at without
// following links and must be a folder of the user's own, never a symbolic
// link. With create, missing folders are made 0700 and an "ox" open to others
// is closed to them. not_found when there is no "ox" (and create is false).
Status CheckUserConfigFolder(bool create);

// The first failure to save a change to the store in this process (ok when
// none).
const Status& RegistryWriteStatus();

// The folder "ox" in the user's configuration folder, where the store lives
// (also the place of settings that cannot lie beside the program); empty when
// there is none.
std::string UserConfigFolder();

}  // namespace w32
