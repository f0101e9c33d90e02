#include "app/core/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/system/file.h"
#include "platform/system/registry.h"

namespace ox {

const char* const kDefaultFontName = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

namespace {

// An INI file bigger than this is not a settings file; it reads as missing.
constexpr size_t kMaxIniBytes = 4u << 20;

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// A value with a control character (CR or LF among them) would add lines,
// and with them keys and sections, to the file: such a value is not written.
bool writable(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The lines of one INI file, kept as they are so that saving changes only the
// keys it writes.
class IniFile {
 public:
  void parse(std::string_view text) {
    lines_.clear();
    size_t p = 0;
    while (p < text.size()) {
      size_t nl = text.find('\n', p);
      size_t end = nl == std::string_view::npos ? text.size() : nl;
      std::string_view line = text.substr(p, end - p);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.emplace_back(line);
      p = end + 1;
    }
  }

  std::optional<std::string> get(std::string_view section, std::string_view key) const {
    size_t begin, end;
    if (!findSection(section, begin, end)) return std::nullopt;
    size_t at = findKey(key, begin, end);
    if (at == npos) return std::nullopt;
    std::string_view line = lines_[at];
    std::string_view v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return std::string(v);
  }

  // A value that is not writable (see writable()) leaves the key as the file
  // has it, or out of a new file: reading then gives what was there before.
  void set(std::string_view section, std::string_view key, std::string_view value) {
    if (!writable(value)) return;
    std::string line = std::string(key) + "=" + std::string(value);
    size_t begin, end;
    if (!findSection(section, begin, end)) {
      lines_.push_back("[" + std::string(section) + "]");
      lines_.push_back(std::move(line));
      return;
    }
    size_t at = findKey(key, begin, end);
    if (at != npos) {
      lines_[at] = std::move(line);
      return;
    }
    // After the section's last line that is not blank.
    size_t insert = end;
    while (insert > begin + 1 && trim(lines_[insert - 1]).empty()) --insert;
    lines_.insert(lines_.begin() + ptrdiff_t(insert), std::move(line));
  }

  std::string text() const {
    std::string out;
    for (const std::string& l : lines_) {
      out += l;
      out += "\r\n";
    }
    return out;
  }

 private:
  static constexpr size_t npos = size_t(-1);

  // [begin, end): the header line of the first section of that name and its lines.
  bool findSection(std::string_view name, size_t& begin, size_t& end) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      std::string_view l = trim(lines_[i]);
      if (l.size() < 2 || l.front() != '[') continue;
      size_t close = l.find(']');
      if (close == std::string_view::npos || !iequal(trim(l.substr(1, close - 1)), name)) continue;
      begin = i;
      end = i + 1;
      while (end < lines_.size()) {
        std::string_view m = trim(lines_[end]);
        if (!m.empty() && m.front() == '[') break;
        ++end;
      }
      return true;
    }
    return false;
  }

  size_t findKey(std::string_view key, size_t begin, size_t end) const {
    for (size_t i = begin + 1; i < end; ++i) {
      std::string_view l = lines_[i];
      std::string_view t = trim(l);
      if (t.empty() || t.front() == ';') continue;
      size_t eq = l.find('=');
      if (eq == std::string_view::npos) continue;
      if (iequal(trim(l.substr(0, eq)), key)) return i;
    }
    return npos;
  }

  std::vector<std::string> lines_;
};

// A whole decimal 32-bit integer, optionally signed; blanks around it are allowed.
std::optional<int32_t> parseInt(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return int32_t(v);
}

std::vector<std::string_view> splitList(std::string_view s) {
  std::vector<std::string_view> items;
  size_t p = 0;
  for (;;) {
    size_t c = s.find(',', p);
    items.push_back(s.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
    if (c == std::string_view::npos) break;
    p = c + 1;
  }
  return items;
}

// The first `count` items as integers; nullopt when there are fewer or one of
// them is not an integer (items after them are not looked at).
std::optional<std::vector<int32_t>> parseIntList(std::string_view s, size_t count) {
  std::vector<std::string_view> items = splitList(s);
  if (items.size() < count) return std::nullopt;
  std::vector<int32_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    std::optional<int32_t> v = parseInt(items[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

class Reader {
 public:
  explicit Reader(const IniFile& ini) : ini_(ini) {}

  std::string str(const char* sec, const char* key, const std::string& def) const {
    std::optional<std::string> v = ini_.get(sec, key);
    return v ? *v : def;
  }
  int32_t integer(const char* sec, const char* key, int32_t def) const {
    std::optional<std::string> v = ini_.get(sec, key);
    if (!v) return def;
    std::optional<int32_t> n = parseInt(*v);
    return n ? *n : def;
  }
  bool boolean(const char* sec, const char* key, bool def) const {
    return integer(sec, key, def ? 1 : 0) != 0;
  }
  // Items 1..count of the list into out[1..count]; the default list when the
  // value does not read.
  template <typename T, size_t N>
  void list(const char* sec, const char* key, const char* def, size_t count,
            std::array<T, N>& out) const {
    std::optional<std::string> v = ini_.get(sec, key);
    std::optional<std::vector<int32_t>> items;
    if (v) items = parseIntList(*v, count);
    if (!items) items = parseIntList(def, count);
    for (size_t i = 0; i < count; ++i) out[i + 1] = T((*items)[i]);
  }

 private:
  const IniFile& ini_;
};

template <typename T, size_t N>
std::string joinList(const std::array<T, N>& a, size_t count) {
  std::string s;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) s += ',';
    s += std::to_string(int32_t(a[i]));
  }
  return s;
}

const char* const kLineColorDefault = "0,0,0,0,0,0,0,0";
const char* const kLineStyleDefault = "0,2,1,1,3,3,4,4,5,0";
const char* const kLineWidthDefault = "0,0,0,0,0,0,0,0";
const char* const kFontColorDefault = "0,0,0,0,0,0,0,0,0,0";
const char* const kFontStyleDefault = "00,00,00,00,00,00,00,00,00,00";
const char* const kScreenColorDefault =
    "16776960,16777215,65280,65535,16711935,16711680,255,0,0,0";

void readInto(TConvertSettings& s, const IniFile& ini) {
  Reader r(ini);
  s.CurrentDir = r.str("Files", "CurrentDir", s.ProgramDir);
  s.History1 = r.str("Files", "History1", "");
  s.History2 = r.str("Files", "History2", "");
  s.History3 = r.str("Files", "History3", "");
  s.History4 = r.str("Files", "History4", "");

  r.list("Line", "Color", kLineColorDefault, 8, s.LineColor);
  r.list("Line", "Style", kLineStyleDefault, 10, s.LineStyle);  // low byte of each number
  r.list("Line", "Width", kLineWidthDefault, 8, s.LineWidth);

  for (int k = 1; k <= 10; ++k)
    s.FontName[k] = r.str("Font", ("FontName" + std::to_string(k)).c_str(), kDefaultFontName);
  r.list("Font", "Color", kFontColorDefault, 10, s.FontColor);
  // Two characters per item: "1" in the first for bold, in the second for
  // italic. An item of another length is neither; too few items give the default.
  std::string style = r.str("Font", "Style", kFontStyleDefault);
  std::vector<std::string_view> items = splitList(style);
  if (items.size() < 10) items = splitList(kFontStyleDefault);
  for (int k = 1; k <= 10; ++k) {
    std::string_view it = items[k - 1];
    bool two = it.size() == 2;
    s.FontBold[k] = two && it[0] == '1';
    s.FontItalic[k] = two && it[1] == '1';
  }

  // Items 9 and 10 of the view colours carry copies of the first two line
  // colours for older readers; "Line" "Color" alone decides those here.
  r.list("kdVCL", "Color", kScreenColorDefault, 8, s.ScreenColor);
  s.ScreenColor[0] = 0;

  s.JpegComp = r.integer("Export", "JpegComp", 80);
  s.WordScale = r.boolean("Export", "WordScale", true);
  s.ViewToolBar = r.boolean("Window", "ViewToolBar", true);
  s.ViewButtonName = r.boolean("Window", "ViewButtonName", true);
  s.WindowTop = r.integer("Window", "Top", 0);
  s.WindowLeft = r.integer("Window", "Left", 0);
  s.WindowWidth = r.integer("Window", "Width", 640);
  s.WindowHeight = r.integer("Window", "Height", 480);
}

enum class IniRead { Read, Missing, Unreadable };

// Reads the file; *why says what kept an existing file from being read.
IniRead readIni(const std::string& path, IniFile& ini, std::string* why = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // Missing, or a link to a file that does not exist yet.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return IniRead::Missing;
  }
  w32::ReadFile f(path);
  if (!f.ok()) {
    if (why) *why = f.error();
    return IniRead::Unreadable;
  }
  if (f.size() < 0 || size_t(f.size()) > kMaxIniBytes) {
    if (why) *why = "it is larger than a settings file can be";
    return IniRead::Unreadable;
  }
  std::vector<uint8_t> bytes(size_t(f.size()));
  bytes.resize(f.read(bytes.data(), bytes.size()));
  ini.parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return IniRead::Read;
}

// Creates the folders of path (0700) when they are missing.
void makeFolders(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string dir = path.substr(0, slash);
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
}

// True when a file can be made in folder dir (a probe file is made and removed).
bool canCreateIn(const std::string& dir) {
  std::string probe = dir + ".ox-probe-XXXXXX";
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

std::string ProgramDirectory() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || size_t(n) >= buf.size()) return "./";
  std::string exe(buf.data(), size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

std::string SettingsPath(const TConvertSettings& s) {
  std::string dir = s.ProgramDir.empty() ? ProgramDirectory() : s.ProgramDir;
  if (dir.back() != '/') dir += '/';
  const std::string beside = dir + "ox.ini";
  struct stat st {};
  if (::lstat(beside.c_str(), &st) == 0 || canCreateIn(dir)) return beside;
  // An installed program's folder is not the user's: the configuration folder.
  std::string config = w32::UserConfigFolder();
  return config.empty() ? beside : config + "/ox.ini";
}

TConvertSettings DefaultSettings(const std::string& programDir) {
  TConvertSettings s;
  s.ProgramDir = programDir;
  readInto(s, IniFile{});
  return s;
}

void LoadSettings(TConvertSettings& s, const std::string& path) {
  IniFile ini;
  if (readIni(path.empty() ? SettingsPath(s) : path, ini) != IniRead::Read) ini = IniFile{};
  readInto(s, ini);
}

bool SaveSettings(const TConvertSettings& s, const std::string& path, std::string* err) {
  const std::string file = path.empty() ? SettingsPath(s) : path;
  IniFile ini;
  std::string why;
  // What could not be read is not known, so it is not replaced: the user's
  // file stays as it is and this save is refused.
  if (readIni(file, ini, &why) == IniRead::Unreadable) {
    if (err) *err = "The settings file " + file + " could not be read (" + why + "), so it was left as it is.";
    return false;
  }

  ini.set("Files", "CurrentDir", s.CurrentDir);
  // A recent file whose name cannot be written leaves its slot free.
  for (int i = 1; i <= 4; ++i) {
    const std::string& h = i == 1 ? s.History1 : i == 2 ? s.History2 : i == 3 ? s.History3 : s.History4;
    ini.set("Files", "History" + std::to_string(i), writable(h) ? h : "");
  }

  ini.set("Line", "Color", joinList(s.LineColor, 8));
  ini.set("Line", "Style", joinList(s.LineStyle, 10));
  ini.set("Line", "Width", joinList(s.LineWidth, 8));

  for (int k = 1; k <= 10; ++k) ini.set("Font", "FontName" + std::to_string(k), s.FontName[k]);
  ini.set("Font", "Color", joinList(s.FontColor, 10));
  std::string style;
  for (int k = 1; k <= 10; ++k) {
    if (k > 1) style += ',';
    style += s.FontBold[k] ? '1' : '0';
    style += s.FontItalic[k] ? '1' : '0';
  }
  ini.set("Font", "Style", style);

  std::string screen = joinList(s.ScreenColor, 8);
  screen += "," + std::to_string(int32_t(s.LineColor[1])) + "," +
            std::to_string(int32_t(s.LineColor[2]));
  ini.set("kdVCL", "Color", screen);

  ini.set("Export", "JpegComp", std::to_string(s.JpegComp));
  ini.set("Export", "WordScale", s.WordScale ? "1" : "0");
  ini.set("Window", "ViewToolBar", s.ViewToolBar ? "1" : "0");
  ini.set("Window", "ViewButtonName", s.ViewButtonName ? "1" : "0");
  ini.set("Window", "Top", std::to_string(s.WindowTop));
  ini.set("Window", "Left", std::to_string(s.WindowLeft));
  ini.set("Window", "Width", std::to_string(s.WindowWidth));
  ini.set("Window", "Height", std::to_string(s.WindowHeight));

  std::string text = ini.text();
  const std::string config = w32::UserConfigFolder();
  if (!config.empty() && file.compare(0, config.size() + 1, config + "/") == 0) makeFolders(file);
  w32::AtomicFile out(file);
  if (out.ok() && out.write(text.data(), text.size()) && out.commit()) return true;
  if (err) *err = "Cannot write the settings file " + file + ": " + out.error();
  return false;
}

TConvertSettings& ConvertSettings() {
  static TConvertSettings s;
  return s;
}

}  // namespace ox
