// Registry values of the related CAD program, and short path names.
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/system/file.h"
#include "platform/system/registry.h"

extern "C" {

KDAPI int32_t kd_reg_check(const char* keyPath, const char* subKey, const char* valueName) {
  std::string path = std::string(keyPath ? keyPath : "") + (subKey ? subKey : "");
  w32::HKEY key = 0;
  if (w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, path.c_str(), &key) != w32::ERROR_SUCCESS)
    return 1;
  w32::BYTE data[256];
  w32::DWORD size = sizeof data, type = w32::REG_SZ;
  w32::LONG r = w32::RegQueryValueExA(key, valueName, &type, data, &size);
  w32::RegCloseKey(key);
  // A value longer than the buffer exists all the same.
  return r == w32::ERROR_SUCCESS || r == w32::ERROR_MORE_DATA ? 0 : 1;
}

KDAPI int32_t kd_reg_open(const char* keyPath, const char* subKey) {
  std::string path = std::string(keyPath ? keyPath : "") + (subKey ? subKey : "");
  w32::HKEY key = 0;
  if (w32::RegCreateKeyExA(w32::HKEY_CURRENT_USER, path.c_str(), &key) != w32::ERROR_SUCCESS)
    return -1;
  return int32_t(key);
}

// A value that does not fit the destination is neither cut nor replaced: the
// destination gets the default and the result is ERROR_MORE_DATA (234), so
// that a caller can tell it from a missing value. Only a value that is missing
// has the default stored.
KDAPI int32_t mRegGetStr(int32_t key, const char* valueName, const char* def, char* dest,
                         int32_t destSize) {
  if (!dest || destSize <= 0) return 0;
  w32::DWORD size = w32::DWORD(destSize), type = w32::REG_SZ;
  w32::LONG r = w32::RegQueryValueExA(w32::HKEY(key), valueName, &type,
                                      reinterpret_cast<w32::BYTE*>(dest), &size);
  if (r == w32::ERROR_SUCCESS) return 0;
  const char* d = def ? def : "";
  kd::copyCut(dest, size_t(destSize), d);
  if (r == w32::ERROR_MORE_DATA) return w32::ERROR_MORE_DATA;
  w32::RegSetValueExA(w32::HKEY(key), valueName, w32::REG_SZ,
                      reinterpret_cast<const w32::BYTE*>(d), w32::DWORD(std::strlen(d)));
  return 0;
}

KDAPI int32_t mRegSetStr(int32_t key, const char* valueName, const char* value) {
  const char* v = value ? value : "";
  return w32::RegSetValueExA(w32::HKEY(key), valueName, w32::REG_SZ,
                             reinterpret_cast<const w32::BYTE*>(v),
                             w32::DWORD(std::strlen(v))) == w32::ERROR_SUCCESS
             ? 0
             : 1;
}

// Here a drive path is an absolute path, and its short form is the path
// itself, each part looked up on disk under the name it has there. Parts are
// separated by "/" only: a backslash is a character of a Linux file name.
KDAPI int32_t Get_ShortFile(const char* longPath, char* dest) {
  if (!longPath || longPath[0] != '/') return 1;
  std::string sofar, result;
  std::string_view rest(longPath + 1);
  while (!rest.empty()) {
    size_t next = rest.find('/');
    std::string_view part = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    if (part.empty()) continue;
    sofar.push_back('/');
    sofar.append(part);
    w32::WIN32_FIND_DATAA fd;
    w32::HANDLE h = w32::FindFirstFileA(sofar.c_str(), &fd);
    if (h == w32::INVALID_HANDLE_VALUE) return 1;  // not found: the destination stays as it was
    w32::FindClose(h);
    result.push_back('/');
    result.append(fd.cAlternateFileName[0] ? fd.cAlternateFileName : fd.cFileName);
  }
  if (result.empty()) result = "/";
  if (dest) std::memcpy(dest, result.c_str(), result.size() + 1);
  return 0;
}

}  // extern "C"
