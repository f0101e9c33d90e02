#include "platform/system/registry.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/system/file.h"

namespace w32 {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Normalised key path: parts joined by "\", no empty parts.
std::string normalise(const std::string& path) {
  std::string out, part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!out.empty()) out += '\\';
    out += part;
    part.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') flush();
    else part += c;
  }
  flush();
  return out;
}

struct Key {
  std::string path;                                 // as first written
  std::map<std::string, std::pair<std::string, std::string>> values;  // lower(name) -> name, data
};
using Store = std::map<std::string, Key>;           // lower(path) -> key

std::string escape(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != ']') {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += char(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

Store load() {
  Store st;
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  std::string line;
  Key* cur = nullptr;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string path = normalise(unescape(line.substr(1, line.size() - 2)));
      Key& k = st[lower(path)];
      if (k.path.empty()) k.path = path;
      cur = &k;
    } else if (cur && line.size() >= 5 && line.front() == '"') {
      size_t mid = line.find("\"=\"");
      if (mid == std::string::npos || line.back() != '"') continue;
      std::string name = unescape(line.substr(1, mid - 1));
      std::string data = unescape(line.substr(mid + 3, line.size() - mid - 4));
      cur->values[lower(name)] = {name, data};
    }
  }
  return st;
}

bool save(const Store& st) {
  std::ostringstream out;
  for (const auto& [id, key] : st) {
    out << '[' << escape(key.path) << "]\n";
    for (const auto& [lname, v] : key.values)
      out << '"' << escape(v.first) << "\"=\"" << escape(v.second) << "\"\n";
    out << '\n';
  }
  std::string path = RegistryFilePath();
  std::string dir = path.substr(0, path.find_last_of('/'));
  // Create the folder chain if needed.
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
  std::string text = out.str();
  return WriteFileAtomic(path, text.data(), text.size());
}

// Open key handles: index + 1 into this table holds the key's path.
std::vector<std::string>& handles() {
  static std::vector<std::string> h;
  return h;
}
constexpr HKEY kFirstHandle = 0x1000;

const std::string* pathOf(HKEY key) {
  auto& h = handles();
  if (key < kFirstHandle || key - kFirstHandle >= h.size()) return nullptr;
  const std::string& p = h[key - kFirstHandle];
  return p.empty() ? nullptr : &p;
}

HKEY newHandle(const std::string& path) {
  auto& h = handles();
  for (size_t i = 0; i < h.size(); ++i)
    if (h[i].empty()) {
      h[i] = path;
      return HKEY(kFirstHandle + i);
    }
  h.push_back(path);
  return HKEY(kFirstHandle + h.size() - 1);
}

LONG openOrCreate(HKEY root, const char* subKey, HKEY* result, bool create) {
  if (!result) return ERROR_INVALID_HANDLE;
  std::string base;
  if (root == HKEY_CURRENT_USER) base = "";
  else if (const std::string* p = pathOf(root)) base = *p;
  else return ERROR_INVALID_HANDLE;
  std::string path = normalise(base + "\\" + (subKey ? subKey : ""));
  Store st = load();
  if (!st.count(lower(path))) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    st[lower(path)].path = path;
    if (!save(st)) return ERROR_WRITE_FAULT;
  }
  *result = newHandle(path);
  return ERROR_SUCCESS;
}

}  // namespace

std::string RegistryFilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') base = xdg;
  else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/ox/registry";
}

LONG RegOpenKeyExA(HKEY root, const char* subKey, HKEY* result) {
  return openOrCreate(root, subKey, result, false);
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, HKEY* result) {
  return openOrCreate(root, subKey, result, true);
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
  const std::string* path = pathOf(key);
  if (!path) return ERROR_INVALID_HANDLE;
  Store st = load();
  auto k = st.find(lower(*path));
  if (k == st.end()) return ERROR_FILE_NOT_FOUND;
  auto v = k->second.values.find(lower(name ? name : ""));
  if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
  const std::string& d = v->second.second;
  if (type) *type = REG_SZ;
  DWORD need = DWORD(d.size() + 1);
  if (!size) return data ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
  if (data && *size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (data) {
    std::memcpy(data, d.data(), d.size());
    data[d.size()] = 0;
  }
  *size = need;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
  const std::string* path = pathOf(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if (type != REG_SZ) return ERROR_ACCESS_DENIED;
  std::string d(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const BYTE*>("")),
                data ? size : 0);
  if (size_t nul = d.find('\0'); nul != std::string::npos) d.resize(nul);
  Store st = load();
  Key& k = st[lower(*path)];
  if (k.path.empty()) k.path = *path;
  std::string n = name ? name : "";
  k.values[lower(n)] = {n, d};
  return save(st) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegCloseKey(HKEY key) {
  if (!pathOf(key)) return ERROR_INVALID_HANDLE;
  handles()[key - kFirstHandle].clear();
  return ERROR_SUCCESS;
}

}  // namespace w32
