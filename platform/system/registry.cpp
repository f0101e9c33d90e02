#include "platform/system/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// True when key (lower case) is the key id or one of its subkeys.
bool within(const std::string& key, const std::string& id) {
  return key == id || (key.size() > id.size() && key.compare(0, id.size(), id) == 0 &&
                       key[id.size()] == '\\');
}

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hexDigit(s[i + 2]) >= 0 &&
        hexDigit(s[i + 3]) >= 0) {
      out += char(hexDigit(s[i + 2]) * 16 + hexDigit(s[i + 3]));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// ---- the file, line by line ---------------------------------------------------

struct Line {
  enum Kind { Other, Section, Value } kind = Other;
  std::string raw;   // the bytes of the line without its LF (a CR stays)
  std::string key;   // Section and Value: lower-case normalised key path
  std::string path;  // Section: the key path as written
  std::string name;  // Value: lower-case name
  std::string data;  // Value: the data
};

struct Store {
  std::vector<Line> lines;
  bool finalNewline = true;  // false: the last line had no LF

  std::string text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
      out += lines[i].raw;
      if (i + 1 < lines.size() || finalNewline) out += '\n';
    }
    return out;
  }

  bool hasKey(const std::string& id) const {
    for (const Line& l : lines)
      if (l.kind == Line::Section && within(l.key, id)) return true;
    return false;
  }

  // The last value line of name in key id (the one a reader sees), or -1.
  long findValue(const std::string& id, const std::string& name) const {
    for (size_t i = lines.size(); i-- > 0;)
      if (lines[i].kind == Line::Value && lines[i].key == id && lines[i].name == name) return long(i);
    return -1;
  }

  static std::string valueLine(const std::string& name, const std::string& data, bool cr) {
    std::string s = '"' + escape(name) + "\"=\"" + escape(data) + '"';
    if (cr) s += '\r';
    return s;
  }

  void addSection(const std::string& path) {
    if (!lines.empty() && !lines.back().raw.empty() && lines.back().raw != "\r") {
      lines.push_back(Line{});  // a blank line between sections
    }
    Line l;
    l.kind = Line::Section;
    l.key = lower(path);
    l.path = path;
    l.raw = '[' + escape(path) + ']';
    lines.push_back(std::move(l));
    finalNewline = true;
  }

  void setValue(const std::string& id, const std::string& path, const std::string& name,
                const std::string& data) {
    const std::string lname = lower(name);
    if (long at = findValue(id, lname); at >= 0) {
      Line& l = lines[size_t(at)];
      bool cr = !l.raw.empty() && l.raw.back() == '\r';
      l.data = data;
      l.raw = valueLine(name, data, cr);
      return;
    }
    // After the last line of the key's last section that is not blank.
    long section = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section && lines[i].key == id) section = long(i);
    if (section < 0) {
      addSection(path);
      section = long(lines.size()) - 1;
    }
    size_t end = size_t(section) + 1;
    while (end < lines.size() && lines[end].kind != Line::Section) ++end;
    while (end > size_t(section) + 1 && (lines[end - 1].raw.empty() || lines[end - 1].raw == "\r"))
      --end;
    Line v;
    v.kind = Line::Value;
    v.key = id;
    v.name = lname;
    v.data = data;
    v.raw = valueLine(name, data, false);
    if (end == lines.size()) finalNewline = true;
    lines.insert(lines.begin() + long(end), std::move(v));
  }

  // Removes the sections of id and its subkeys: their headers, values and
  // blank lines. Lines the store does not own stay where they are.
  void deleteTree(const std::string& id) {
    std::vector<Line> kept;
    bool inside = false;
    for (Line& l : lines) {
      if (l.kind == Line::Section) inside = within(l.key, id);
      bool blank = l.raw.empty() || l.raw == "\r";
      if (inside && (l.kind != Line::Other || blank)) continue;
      kept.push_back(std::move(l));
    }
    lines = std::move(kept);
  }
};

Store parse(const std::string& text) {
  Store st;
  size_t pos = 0;
  std::string current;  // lower-case key of the section the lines are in
  bool inSection = false;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    Line l;
    if (nl == std::string::npos) {
      l.raw = text.substr(pos);
      st.finalNewline = false;
      pos = text.size();
    } else {
      l.raw = text.substr(pos, nl - pos);
      pos = nl + 1;
    }
    std::string s = l.raw;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
      std::string path = normalise(unescape(s.substr(1, s.size() - 2)));
      inSection = !path.empty();  // "[]" names no key: what follows belongs to none
      if (inSection) {
        l.kind = Line::Section;
        l.path = path;
        l.key = current = lower(path);
      }
    } else if (inSection && s.size() >= 5 && s.front() == '"' && s.back() == '"') {
      size_t mid = s.find("\"=\"", 1);
      if (mid != std::string::npos && mid + 3 <= s.size() - 1) {
        l.kind = Line::Value;
        l.key = current;
        l.name = lower(unescape(s.substr(1, mid - 1)));
        l.data = unescape(s.substr(mid + 3, s.size() - mid - 4));
      }
    }
    st.lines.push_back(std::move(l));
  }
  return st;
}

// ---- where the store lives ----------------------------------------------------

std::string homeFromPasswordDatabase() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size_t(size > 0 ? size : 16384));
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/')
    return "";
  return found->pw_dir;
}

std::string withoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s == "/" ? "" : s;
}

std::string configBase() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return withoutTrailingSlashes(xdg);
  const char* home = std::getenv("HOME");
  // Never a shared folder such as /tmp: without HOME, the home folder the
  // password database names.
  std::string h = home && *home == '/' ? std::string(home) : homeFromPasswordDatabase();
  return h.empty() ? "" : withoutTrailingSlashes(h) + "/.config";
}

// Reads the store. nullopt: there is no store we may read (a folder or file
// of another user, a link in place of the folder, not a regular file); that
// reads as empty.
std::optional<Store> readStore(const std::string& file) {
  if (file.empty()) return std::nullopt;
  Status folder = CheckUserConfigFolder(false);
  if (folder.code() == StatusCode::not_found) return Store{};
  if (!folder.ok()) return std::nullopt;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? std::optional<Store>(Store{}) : std::nullopt;
  struct stat st {};
  std::string text;
  bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  char buf[65536];
  while (good) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  if (!good) return std::nullopt;
  return parse(text);
}

// An exclusive advisory lock on "registry.lock" beside the file, for one
// read-modify-write.
class StoreLock {
 public:
  explicit StoreLock(const std::string& file) {
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

Status& firstWriteFailure() {
  static Status s;
  return s;
}

// A store that cannot be written says where and why once per process; the
// calls go on failing quietly after that.
LONG failed(const Status& s) {
  if (firstWriteFailure().ok()) {
    firstWriteFailure() = s;
    std::fprintf(stderr, "ox: a setting could not be saved: %s\n",
                 StatusMessage(s, Language::English).c_str());
  }
  return s.code() == StatusCode::access || s.code() == StatusCode::refused ? ERROR_ACCESS_DENIED
                                                                           : ERROR_WRITE_FAULT;
}

// Runs change on the store under the lock and saves it when change says so.
template <typename Change>
LONG modify(Change change) {
  const std::string file = RegistryFilePath();
  if (file.empty()) return failed(Status(StatusCode::not_found, "", "no home folder for the settings"));
  if (Status folder = CheckUserConfigFolder(true); !folder.ok()) return failed(folder);
  StoreLock lock(file);
  if (!lock.ok()) return failed(Status::FromErrno(errno, file + ".lock"));
  std::optional<Store> st = readStore(file);
  // Never replace what could not be read.
  if (!st) return failed(Status(StatusCode::access, file, "the file cannot be read"));
  LONG r = change(*st);
  if (r != ERROR_SUCCESS) return r;
  std::string text = st->text();
  Status saved = WriteFileAtomic(file, text.data(), text.size(), 0600);
  return saved.ok() ? ERROR_SUCCESS : failed(saved);
}

// ---- handles --------------------------------------------------------------------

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

// The full key path of root + subKey, or nullopt for a bad root.
std::optional<std::string> fullPath(HKEY root, const char* subKey) {
  std::string base;
  if (root == HKEY_CURRENT_USER) base = "";
  else if (const std::string* p = pathOf(root)) base = *p;
  else return std::nullopt;
  return normalise(base + "\\" + (subKey ? subKey : ""));
}

LONG openOrCreate(HKEY root, const char* subKey, HKEY* result, bool create) {
  if (!result) return ERROR_INVALID_HANDLE;
  std::optional<std::string> path = fullPath(root, subKey);
  if (!path) return ERROR_INVALID_HANDLE;
  const std::string id = lower(*path);
  std::optional<Store> st = readStore(RegistryFilePath());
  if (!st || !st->hasKey(id)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    LONG r = modify([&](Store& s) {
      if (!s.hasKey(id)) s.addSection(*path);
      return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
  }
  *result = newHandle(*path);
  return ERROR_SUCCESS;
}

}  // namespace

Status CheckUserConfigFolder(bool create) {
  const std::string base = configBase();
  if (base.empty()) return Status(StatusCode::not_found, "", "no home folder for the settings");
  const std::string folder = base + "/ox";
  if (create)
    for (size_t i = 1; i <= base.size(); ++i)
      if (i == base.size() || base[i] == '/') ::mkdir(base.substr(0, i).c_str(), 0700);
  // The parent is followed where it leads (~/.config may be a link into the
  // user's own files) but must be ours or the system's and closed to others:
  // then nobody else can put a link or a folder of theirs in place of "ox".
  int b = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (b < 0) return Status::FromErrno(errno, base);
  struct stat st {};
  Status s;
  if (::fstat(b, &st) != 0) {
    s = Status::FromErrno(errno, base);
  } else if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    s = Status(StatusCode::refused, base, "the folder belongs to another user");
  } else if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0) {
    s = Status(StatusCode::refused, base, "other users may change the folder");
  }
  if (s.ok() && create) ::mkdirat(b, "ox", 0700);
  // "ox" itself: looked at without following a link, opened relative to
  // the parent just checked.
  if (s.ok() && ::fstatat(b, "ox", &st, AT_SYMLINK_NOFOLLOW) != 0) {
    s = Status::FromErrno(errno, folder);
  } else if (s.ok() && S_ISLNK(st.st_mode)) {
    s = Status(StatusCode::refused, folder, "it is a symbolic link, not a folder");
  }
  int d = -1;
  if (s.ok()) {
    d = ::openat(b, "ox", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d < 0) s = Status::FromErrno(errno == ELOOP ? EACCES : errno, folder);
  }
  if (s.ok() && ::fstat(d, &st) != 0) s = Status::FromErrno(errno, folder);
  if (s.ok() && st.st_uid != ::geteuid())
    s = Status(StatusCode::refused, folder, "the folder belongs to another user");
  // One of ours that others could write to is closed to them first.
  if (s.ok() && create && (st.st_mode & 077) != 0 && ::fchmod(d, 0700) != 0)
    s = Status::FromErrno(errno, folder);
  if (d >= 0) ::close(d);
  ::close(b);
  return s;
}

const Status& RegistryWriteStatus() { return firstWriteFailure(); }

std::string UserConfigFolder() {
  std::string base = configBase();
  return base.empty() ? "" : base + "/ox";
}

std::string RegistryFilePath() {
  std::string folder = UserConfigFolder();
  return folder.empty() ? "" : folder + "/registry";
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
  std::optional<Store> st = readStore(RegistryFilePath());
  if (!st) return ERROR_FILE_NOT_FOUND;
  long at = st->findValue(lower(*path), lower(name ? name : ""));
  if (at < 0) return ERROR_FILE_NOT_FOUND;
  const std::string& d = st->lines[size_t(at)].data;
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
  const std::string keyPath = *path;
  const std::string n = name ? name : "";
  return modify([&](Store& s) {
    s.setValue(lower(keyPath), keyPath, n, d);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeA(HKEY root, const char* subKey) {
  std::optional<std::string> path = fullPath(root, subKey);
  if (!path) return ERROR_INVALID_HANDLE;
  if (path->empty()) return ERROR_ACCESS_DENIED;  // not the root itself
  const std::string id = lower(*path);
  std::optional<Store> st = readStore(RegistryFilePath());
  if (!st || !st->hasKey(id)) return ERROR_FILE_NOT_FOUND;
  return modify([&](Store& s) {
    if (!s.hasKey(id)) return ERROR_FILE_NOT_FOUND;
    s.deleteTree(id);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  if (!pathOf(key)) return ERROR_INVALID_HANDLE;
  handles()[key - kFirstHandle].clear();
  return ERROR_SUCCESS;
}

}  // namespace w32
