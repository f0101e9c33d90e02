#include "app/core/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/system/codepage.h"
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

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (n == 0 || s.size() - i <= n) return false;
    unsigned char d = s[i + 1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d > 0x8F))
      return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// The lines of one INI file, kept as they are so that saving changes only the
// keys it writes.
class IniFile {
 public:
  // Lines are kept as UTF-8. A file that is not valid UTF-8 as a whole (a
  // Shift-JIS file brought from elsewhere, or one written before the store
  // wrote UTF-8) has each line that is not valid UTF-8 read as Shift-JIS.
  void parse(std::string_view text) {
    const bool utf8 = validUtf8(text);
    lines_.clear();
    size_t p = 0;
    while (p < text.size()) {
      size_t nl = text.find('\n', p);
      size_t end = nl == std::string_view::npos ? text.size() : nl;
      std::string_view line = text.substr(p, end - p);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (utf8 || validUtf8(line)) lines_.emplace_back(line);
      else lines_.push_back(w32::sjisToUtf8(line));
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

// Numeric keys are held to these ranges where they are read, so that a file
// edited by hand (or damaged) cannot ask for a pen a metre wide or a window
// larger than any screen; a value outside is brought to the nearest end.
//
//   key                    items  range
//   [Line] Width           8      0 .. 999 tenths of a millimetre (the colour dialog's three digits)
//   [Line] Style           10     0 .. 5 (solid, dash, dot, dash-dot, dash-dot-dot, none)
//   [Line] Style2          8      0 .. 6 for types 11 .. 18 (6: the type's own pattern)
//   [Line] Color           8      a colour (below)
//   [Font] Color           10     a colour
//   [kdVCL] Color          8      a colour
//   [Export] JpegComp      1      0 .. 100 percent
//   [Window] Top, Left     1      -32000 .. 32000 pixels
//   [Window] Width, Height 1      100 .. 32000 pixels
//
// A colour is 0x00BBGGRR (0 .. 0xFFFFFF) or a system colour 0x80000000 | n
// with n 0 .. 30; any other value keeps its low 24 bits as 0x00BBGGRR.
// [Export] WordScale, Points and [Window] ViewToolBar, ViewButtonName are switches:
// 0 is off, any other integer on.
struct Range {
  int32_t lo, hi;
  int32_t clamp(int32_t v) const { return v < lo ? lo : v > hi ? hi : v; }
  int32_t operator()(int32_t v) const { return clamp(v); }
};
constexpr Range kLineWidthRange{0, 999};
constexpr Range kLineStyleRange{0, 5};
constexpr Range kLineStyle2Range{0, 6};
constexpr Range kJpegRange{0, 100};
constexpr Range kWindowPlaceRange{-32000, 32000};
constexpr Range kWindowSizeRange{100, 32000};
constexpr int32_t kLastSystemColour = 30;

int32_t fitColour(int32_t v) {
  const uint32_t u = uint32_t(v);
  if (u <= 0xFFFFFFu || (u >= 0x80000000u && u <= 0x80000000u + kLastSystemColour)) return v;
  return int32_t(u & 0xFFFFFFu);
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
  int32_t integer(const char* sec, const char* key, int32_t def, Range r) const {
    return r.clamp(integer(sec, key, def));
  }
  bool boolean(const char* sec, const char* key, bool def) const {
    return integer(sec, key, def ? 1 : 0) != 0;
  }
  // Items 1..count of the list into out[1..count]; the default list when the
  // value does not read.
  template <typename T, size_t N, typename Fit>
  void list(const char* sec, const char* key, const char* def, size_t count, std::array<T, N>& out,
            Fit fit) const {
    std::optional<std::string> v = ini_.get(sec, key);
    std::optional<std::vector<int32_t>> items;
    if (v) items = parseIntList(*v, count);
    if (!items) items = parseIntList(def, count);
    for (size_t i = 0; i < count; ++i) out[i + 1] = T(fit((*items)[i]));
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
const char* const kLineStyle2Default = "6,6,6,6,6,6,6,6";
const char* const kLineWidthDefault = "0,0,0,0,0,0,0,0";
const char* const kFontColorDefault = "0,0,0,0,0,0,0,0,0,0";
const char* const kFontStyleDefault = "00,00,00,00,00,00,00,00,00,00";
const char* const kScreenColorDefault =
    "16776960,16777215,65280,65535,16711935,16711680,255,0,0,0";

// [Line] Style2: the styles of types 11 .. 18 into out[11..18].
void readStyle2(const IniFile& ini, std::array<uint8_t, 19>& out) {
  std::optional<std::string> v = ini.get("Line", "Style2");
  std::optional<std::vector<int32_t>> items;
  if (v) items = parseIntList(*v, 8);
  if (!items) items = parseIntList(kLineStyle2Default, 8);
  for (size_t i = 0; i < 8; ++i) out[11 + i] = uint8_t(kLineStyle2Range((*items)[i]));
}

void readInto(TConvertSettings& s, const IniFile& ini) {
  Reader r(ini);
  s.CurrentDir = r.str("Files", "CurrentDir", s.ProgramDir);
  s.History1 = r.str("Files", "History1", "");
  s.History2 = r.str("Files", "History2", "");
  s.History3 = r.str("Files", "History3", "");
  s.History4 = r.str("Files", "History4", "");

  r.list("Line", "Color", kLineColorDefault, 8, s.LineColor, fitColour);
  r.list("Line", "Style", kLineStyleDefault, 10, s.LineStyle, kLineStyleRange);
  readStyle2(ini, s.LineStyle2);
  r.list("Line", "Width", kLineWidthDefault, 8, s.LineWidth, kLineWidthRange);

  // Face names go to the kernel's fonts, which take Shift-JIS.
  for (int k = 1; k <= 10; ++k) {
    std::optional<std::string> face = ini.get("Font", "FontName" + std::to_string(k));
    s.FontName[k] = face ? w32::utf8ToSjis(*face) : kDefaultFontName;
  }
  r.list("Font", "Color", kFontColorDefault, 10, s.FontColor, fitColour);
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
  r.list("kdVCL", "Color", kScreenColorDefault, 8, s.ScreenColor, fitColour);
  s.ScreenColor[0] = 0;

  s.JpegComp = r.integer("Export", "JpegComp", 80, kJpegRange);
  s.WordScale = r.boolean("Export", "WordScale", true);
  s.Points = r.boolean("Export", "Points", false);
  s.ViewToolBar = r.boolean("Window", "ViewToolBar", true);
  s.ViewButtonName = r.boolean("Window", "ViewButtonName", true);
  s.WindowTop = r.integer("Window", "Top", 0, kWindowPlaceRange);
  s.WindowLeft = r.integer("Window", "Left", 0, kWindowPlaceRange);
  s.WindowWidth = r.integer("Window", "Width", 640, kWindowSizeRange);
  s.WindowHeight = r.integer("Window", "Height", 480, kWindowSizeRange);
  s.Language = r.str("Window", "Language", "auto");
}

enum class IniRead { Read, Missing, Unreadable };

// Reads the file; *why says what kept an existing file from being read.
IniRead readIni(const std::string& path, IniFile& ini, w32::Status* why = nullptr) {
  struct stat st {};
  if (path.empty()) return IniRead::Missing;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // Missing, or a link to a file that does not exist yet.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return IniRead::Missing;
  }
  w32::ReadFile f(path);
  if (!f.ok()) {
    if (why) *why = f.status();
    return IniRead::Unreadable;
  }
  if (f.size() < 0 || size_t(f.size()) > kMaxIniBytes) {
    if (why) *why = w32::Status(w32::StatusCode::too_big, path, "larger than a settings file can be");
    return IniRead::Unreadable;
  }
  std::vector<uint8_t> bytes(size_t(f.size()));
  bytes.resize(f.read(bytes.data(), bytes.size()));
  ini.parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return IniRead::Read;
}

// True when file lies in the user's configuration folder.
bool inConfigFolder(const std::string& file) {
  const std::string config = w32::UserConfigFolder();
  return !config.empty() && file.compare(0, config.size() + 1, config + "/") == 0;
}

// Folders of the system, where no program of ours writes its settings even
// when a marker says the folder is portable.
bool systemFolder(const std::string& dir) {
  for (const char* p : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/etc/", "/boot/"})
    if (dir.compare(0, std::strlen(p), p) == 0) return true;
  return false;
}

// Face names are Shift-JIS in the record and UTF-8 in the file. A name the
// file has that gives the record's value is kept as the file has it, so that
// one that Shift-JIS cannot hold is not lost by a save.
void setFace(IniFile& ini, const std::string& key, const std::string& sjis) {
  std::optional<std::string> had = ini.get("Font", key);
  if (had && w32::utf8ToSjis(*had) == sjis) {
    ini.set("Font", key, *had);
    return;
  }
  ini.set("Font", key, w32::sjisToUtf8(sjis));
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

bool IsPortableFolder(const std::string& programDir) {
  std::string dir = programDir;
  if (dir.empty() || dir[0] != '/' || systemFolder(dir)) return false;
  if (dir.back() != '/') dir += '/';
  struct stat st {};
  return ::stat((dir + kPortableMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SettingsPath(const TConvertSettings& s) {
  std::string dir = s.ProgramDir.empty() ? ProgramDirectory() : s.ProgramDir;
  if (dir.back() != '/') dir += '/';
  if (IsPortableFolder(dir)) return dir + "ox.ini";
  std::string config = w32::UserConfigFolder();
  return config.empty() ? "" : config + "/ox.ini";
}

TConvertSettings DefaultSettings(const std::string& programDir) {
  TConvertSettings s;
  s.ProgramDir = programDir;
  readInto(s, IniFile{});
  return s;
}

void LoadSettings(TConvertSettings& s, const std::string& path) {
  const std::string file = path.empty() ? SettingsPath(s) : path;
  IniFile ini;
  // A configuration folder that is a link or another user's is not read.
  const bool allowed = !inConfigFolder(file) || w32::CheckUserConfigFolder(false).ok();
  if (!allowed || readIni(file, ini) != IniRead::Read) ini = IniFile{};
  readInto(s, ini);
}

w32::Status SaveSettings(const TConvertSettings& s, const std::string& path) {
  const std::string file = path.empty() ? SettingsPath(s) : path;
  if (file.empty())
    return w32::Status(w32::StatusCode::not_found, "ox.ini", "no home folder for the settings");
  if (inConfigFolder(file))
    if (w32::Status folder = w32::CheckUserConfigFolder(true); !folder.ok()) return folder;
  IniFile ini;
  w32::Status why;
  // What could not be read is not known, so it is not replaced: the user's
  // file stays as it is and this save is refused.
  if (readIni(file, ini, &why) == IniRead::Unreadable) return why;

  ini.set("Files", "CurrentDir", s.CurrentDir);
  // A recent file whose name cannot be written leaves its slot free.
  for (int i = 1; i <= 4; ++i) {
    const std::string& h = i == 1 ? s.History1 : i == 2 ? s.History2 : i == 3 ? s.History3 : s.History4;
    ini.set("Files", "History" + std::to_string(i), writable(h) ? h : "");
  }

  ini.set("Line", "Color", joinList(s.LineColor, 8));
  ini.set("Line", "Style", joinList(s.LineStyle, 10));
  std::string style2;
  for (int t = 11; t <= 18; ++t) {
    if (t > 11) style2 += ',';
    style2 += std::to_string(int32_t(s.LineStyle2[size_t(t)]));
  }
  ini.set("Line", "Style2", style2);
  ini.set("Line", "Width", joinList(s.LineWidth, 8));

  for (int k = 1; k <= 10; ++k) setFace(ini, "FontName" + std::to_string(k), s.FontName[k]);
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
  // Written once it is on, so that the files of those who never use it stay as they were.
  if (s.Points || ini.get("Export", "Points")) ini.set("Export", "Points", s.Points ? "1" : "0");
  ini.set("Window", "ViewToolBar", s.ViewToolBar ? "1" : "0");
  ini.set("Window", "ViewButtonName", s.ViewButtonName ? "1" : "0");
  ini.set("Window", "Top", std::to_string(s.WindowTop));
  ini.set("Window", "Left", std::to_string(s.WindowLeft));
  ini.set("Window", "Width", std::to_string(s.WindowWidth));
  ini.set("Window", "Height", std::to_string(s.WindowHeight));

  std::string text = ini.text();
  return w32::WriteFileAtomic(file, text.data(), text.size());
}

TConvertSettings& ConvertSettings() {
  static TConvertSettings s;
  return s;
}

}  // namespace ox
