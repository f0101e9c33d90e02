// Faces: the FreeType library, the fontconfig configuration with our aliases,
// face look-up by family and style, and one open FT_Face per file and index.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/gdi/font_internal.h"

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace w32::font {
namespace {

constexpr const char* kAliasFile = "60-ox-ms-aliases.conf";

#ifndef OX_LIB_TO_DATA  // from lib/<multiarch>/ox to share/ox, set by the build
#define OX_LIB_TO_DATA "../../../share/ox"
#endif

// True only for a non-empty path that names a regular file; stat follows symbolic links, so a link
// to a file counts while a directory or a dangling link does not.
bool fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Everything before the last slash: "a/b/c" gives "a/b", a bare "c" gives ".", and "/c" gives the
// empty string.
std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder of the running program, empty when it cannot be told.
std::string programDir() {
  // readlink does not NUL-terminate, so the string is built from the returned length n; a failure
  // returns -1 and yields an empty folder.
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? dirOf(std::string(path, size_t(n))) : std::string();
}

// Where our alias file lives: an explicit override, share/ox/fonts beside the
// running program (bin/../share/ox, the build tree as installed), or the one
// that belongs with this library (another program using the kernel).
std::string aliasFilePath() {
  // The environment override wins only when it names an existing file; otherwise the search below
  // still runs.
  if (const char* env = std::getenv("OX_FONTCONFIG_FILE"); env && *env && fileExists(env))
    return env;
  std::vector<std::string> places;
  // First candidate: share/ox/fonts one level above the running program's folder.
  if (std::string dir = programDir(); !dir.empty()) places.push_back(dir + "/../share/ox/fonts/");
  Dl_info info{};
  // dladdr on a function defined here gives the file of the shared object or program that holds
  // this code, so the second candidate follows this library rather than the program; the string
  // literals join at compile time.
  if (dladdr(reinterpret_cast<void*>(&aliasFilePath), &info) && info.dli_fname)
    places.push_back(dirOf(info.dli_fname) + "/" OX_LIB_TO_DATA "/fonts/");
  // The first folder that holds the alias file wins; an empty result means only the system
  // configuration is used.
  for (const std::string& place : places)
    if (fileExists(place + kAliasFile)) return place + kAliasFile;
  return {};
}

FcConfig* config() {
  // Built once, on the first call, by this lambda.
  static FcConfig* cfg = [] {
    // The system configuration, or an empty configuration when it cannot be loaded.
    FcConfig* c = FcInitLoadConfig();
    if (!c) c = FcConfigCreate();
    std::string aliases = aliasFilePath();
    // Complain is FcFalse, so a file that fails to load is not reported and the configuration goes
    // on without it.
    if (!aliases.empty())
      FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(aliases.c_str()), FcFalse);
    // Runs after the aliases are parsed, so the font set is built under the full configuration.
    FcConfigBuildFonts(c);
    return c;
  }();
  return cfg;
}

// Three bytes per unit are always enough: a surrogate pair is two units and becomes four bytes.
std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one makes one code point; any other surrogate becomes
    // U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
      // bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes a NUL-terminated UTF-8 string; a stray continuation byte or a sequence cut short becomes
// U+FFFD.
std::u16string fromUtf8(const char* s) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    uint32_t c = *p++;
    int more = 0;
    if (c >= 0xF0) { c &= 0x07; more = 3; }
    else if (c >= 0xE0) { c &= 0x0F; more = 2; }
    else if (c >= 0xC0) { c &= 0x1F; more = 1; }
    else if (c >= 0x80) { c = 0xFFFD; }
    // Stops at the first byte that is not a continuation without consuming it, so that byte starts
    // the next character; NUL is never a continuation, so reading never passes the end.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (more > 0) c = 0xFFFD;
    // Code points above the BMP are split back into a surrogate pair.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// Compares face names as fontconfig does: case and blanks do not count.
std::u16string foldName(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u' ' || c == 0x3000) continue;
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c >= 0xFF21 && c <= 0xFF3A) c = char16_t(c - 0xFF21 + u'a');  // full-width capitals
    if (c >= 0xFF41 && c <= 0xFF5A) c = char16_t(c - 0xFF41 + u'a');
    out += c;
  }
  return out;
}

// The faces whose cell is their em box (ascent + descent = em): the IPA
// stand-ins take the split of their em box instead of their own wider cell, so
// that positive (cell) heights give characters of the same size.
bool isEmCellName(std::u16string_view name) {
  // Folded once, on the first call.
  static const std::u16string names[] = {
      foldName(u"ＭＳ ゴシック"), foldName(u"ＭＳ 明朝"), foldName(u"ＭＳ Ｐゴシック"),
      foldName(u"ＭＳ Ｐ明朝"),   foldName(u"MS Gothic"), foldName(u"MS Mincho"),
      foldName(u"MS PGothic"),   foldName(u"MS PMincho"), foldName(u"MS UI Gothic")};
  std::u16string f = foldName(name);
  for (const auto& n : names)
    if (n == f) return true;
  return false;
}

// No bounds checks here; Table checks offsets before calling these.
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Fills the face's metrics in font units from the OS/2, hhea and post tables, with FreeType's
// values or fixed fractions of the em where a table or value is absent.
void fillFaceMetrics(Face& f) {
  FT_Face ft = f.ft;
  // A zero em size is taken as 1000, so the fractions of em below stay meaningful.
  f.unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  const int em = f.unitsPerEm;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));

  // Descents are stored as positive distances below the baseline.
  int hAsc = hhea ? hhea->Ascender : ft->ascender;
  int hDesc = hhea ? -hhea->Descender : -ft->descender;
  // With neither ascent nor descent positive, the em is split 80/20: an em of 2048 gives 1638 and
  // 410.
  if (hAsc <= 0 && hDesc <= 0) {
    hAsc = em * 8 / 10;
    hDesc = em - hAsc;
  }
  // Both the cell split and the em split start from hhea; OS/2 then replaces each one separately,
  // and only when its values sum to more than zero.
  f.winAscent = hAsc;
  f.winDescent = hDesc;
  f.emAscent = hAsc;
  f.emDescent = hDesc;
  // FreeType reports version 0xFFFF when the face has no OS/2 table.
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      f.winAscent = os2->usWinAscent;
      f.winDescent = os2->usWinDescent;
    }
    if (os2->sTypoAscender - os2->sTypoDescender > 0) {
      f.emAscent = os2->sTypoAscender;
      f.emDescent = -os2->sTypoDescender;
    }
    f.avgCharWidth = os2->xAvgCharWidth;
    f.strikePos = os2->yStrikeoutPosition;
    f.strikeThickness = os2->yStrikeoutSize;
    f.firstChar = char16_t(os2->usFirstCharIndex);
    f.lastChar = char16_t(os2->usLastCharIndex);
    // The default and break characters exist from OS/2 version 2 on; a zero break character
    // becomes a space.
    if (os2->version >= 2) {
      f.defaultChar = char16_t(os2->usDefaultChar);
      f.breakChar = char16_t(os2->usBreakChar ? os2->usBreakChar : 0x20);
    }
    f.weight = os2->usWeightClass ? os2->usWeightClass : 400;
    // A PANOSE family kind of 2 with a serif style of 2 to 10 counts as serif.
    f.serif = os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10;
    // Bit 0 of fsSelection is the italic bit.
    f.italic = (os2->fsSelection & 1) != 0;
  } else {
    // Without OS/2, the style flags give only 700 or 400.
    f.weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    f.italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  }
  f.maxAdvance = hhea ? hhea->advance_Width_Max : ft->max_advance_width;
  // The post values are used only when their thickness is positive; otherwise the underline sits
  // em/10 below the baseline and is em/20 thick (-100 and 50 for an em of 1000).
  if (post && post->underlineThickness > 0) {
    f.underlinePos = post->underlinePosition;
    f.underlineThickness = post->underlineThickness;
  } else {
    f.underlinePos = -em / 10;
    f.underlineThickness = em / 20;
  }
  // A missing strike-out takes the underline thickness and sits 3/10 em above the baseline.
  if (f.strikeThickness <= 0) {
    f.strikeThickness = f.underlineThickness;
    f.strikePos = em * 3 / 10;
  }

  // An unscaled advance in font units, or -1 when the character has no glyph or the advance cannot
  // be read.
  auto adv = [&](char32_t c) -> long {
    FT_UInt g = FT_Get_Char_Index(ft, c);
    if (!g) return -1;
    FT_Fixed a = 0;
    if (FT_Get_Advance(ft, g, FT_LOAD_NO_SCALE, &a)) return -1;
    return long(a);
  };
  long ai = adv(U'i'), aw = adv(U'W');
  // Fixed pitch when FreeType says so, or when 'i' and 'W' share the same positive advance.
  f.fixedPitch = FT_IS_FIXED_WIDTH(ft) || (ai > 0 && ai == aw);
  // Without an OS/2 average, the advance of 'x' stands in, or half the em when there is no 'x'.
  if (f.avgCharWidth <= 0) {
    long ax = adv(U'x');
    f.avgCharWidth = ax > 0 ? int(ax) : em / 2;
  }
  // Japanese needs both a hiragana (U+3042) and a CJK ideograph (U+6F22) to map to glyphs.
  f.japanese = FT_Get_Char_Index(ft, 0x3042) != 0 && FT_Get_Char_Index(ft, 0x6F22) != 0;

  // Vertical alternates from the GSUB table.
  FT_ULong len = 0;
  // The first call, with a null buffer, only reports the table length; an empty table or one of 16
  // MiB or more is not read.
  if (FT_IS_SFNT(ft) && FT_Load_Sfnt_Table(ft, TTAG_GSUB, 0, nullptr, &len) == 0 && len > 0 &&
      len < (16u << 20)) {
    std::vector<uint8_t> buf(len);
    if (FT_Load_Sfnt_Table(ft, TTAG_GSUB, 0, buf.data(), &len) == 0) {
      f.vert = readVerticalAlternates(buf.data(), buf.size());
      // hasVertSubst is set only when at least one substitution was read.
      f.hasVertSubst = !f.vert.empty();
    }
  }
}

struct ChoiceKey {
  std::u16string family;
  bool bold, italic;
  BYTE charSet, pitchAndFamily;
  // std::tie compares the five fields in order, which gives the strict ordering that std::map
  // needs.
  bool operator<(const ChoiceKey& o) const {
    return std::tie(family, bold, italic, charSet, pitchAndFamily) <
           std::tie(o.family, o.bold, o.italic, o.charSet, o.pitchAndFamily);
  }
};

// Keyed by file and collection index; failed opens are kept as null entries. The map is allocated
// with new and never deleted, so it outlives static destruction and its faces are never closed.
std::map<std::pair<std::string, long>, std::unique_ptr<Face>>& faces() {
  static auto* m = new std::map<std::pair<std::string, long>, std::unique_ptr<Face>>();
  return *m;
}

FaceChoice lookUp(const std::u16string& family, bool bold, bool italic, BYTE charSet,
                  BYTE pitchAndFamily) {
  FaceChoice choice;
  FcPattern* pat = FcPatternCreate();
  std::string name = toUtf8(family);
  // With no name, a generic family follows the pitch and family byte: 0x12 (FF_ROMAN) gives serif,
  // 0x31 (FF_MODERN or fixed pitch) gives monospace, and anything else gives sans-serif.
  if (name.empty()) {
    BYTE fam = pitchAndFamily & 0xF0;
    if (fam == FF_ROMAN) name = "serif";
    else if (fam == FF_MODERN || (pitchAndFamily & 3) == FIXED_PITCH) name = "monospace";
    else name = "sans-serif";
  }
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Only scalable faces are asked for.
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Everything this program shows is Japanese: a face that is not installed
  // falls back to a Japanese-capable one. Known families still win.
  (void)charSet;
  // Every pattern asks for Japanese coverage.
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pat, FC_LANG, langs);
  FcLangSetDestroy(langs);

  FcConfig* cfg = config();
  // Configuration rules first, then defaults, then the match: the order fontconfig expects for a
  // pattern.
  FcConfigSubstitute(cfg, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(cfg, pat, &res);
  FcPatternDestroy(pat);
  // With no match, the choice has no face.
  if (!match) return choice;

  FcChar8* file = nullptr;
  int index = 0;
  // The index stays 0 when the match gives none, which is the first face of the file.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    choice.face = openFace(reinterpret_cast<const char*>(file), index);
  }
  if (choice.face) {
    // The face's own style decides (the match may already report the style
    // that a synthetic rule of the system configuration promises).
    choice.syntheticBold = bold && choice.face->weight < 600;
    choice.syntheticItalic = italic && !choice.face->italic;
    choice.emCell = isEmCellName(family);
  }
  FcPatternDestroy(match);
  return choice;
}

}  // namespace

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    // A failed init leaves the library null, and openFace then fails for every file.
    if (FT_Init_FreeType(&l)) l = nullptr;
    return l;
  }();
  return lib;
}

Face* openFace(const std::string& file, long index) {
  auto& m = faces();
  auto key = std::make_pair(file, index);
  if (auto it = m.find(key); it != m.end()) return it->second.get();
  FT_Library lib = library();
  FT_Face ft = nullptr;
  // The outcome for each file and index is cached, so a failed or rejected file is not opened
  // again.
  if (!lib || FT_New_Face(lib, file.c_str(), index, &ft) || !ft) {
    m.emplace(key, nullptr);  // remember the failure
    return nullptr;
  }
  // Bitmap-only faces are closed and rejected.
  if (!FT_IS_SCALABLE(ft)) {
    FT_Done_Face(ft);
    m.emplace(key, nullptr);
    return nullptr;
  }
  // The result is not checked: a face without a Unicode charmap keeps whatever charmap FreeType
  // selected.
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
  auto face = std::make_unique<Face>();
  face->ft = ft;
  face->file = file;
  face->index = index;
  if (ft->family_name) face->family = fromUtf8(ft->family_name);
  fillFaceMetrics(*face);
  // The pointer stays valid because the map owns the face and nothing here erases entries.
  Face* raw = face.get();
  m.emplace(key, std::move(face));
  return raw;
}

size_t openFaceCount() {
  size_t n = 0;
  // Null entries are remembered failures, so they are not counted.
  for (const auto& [k, v] : faces()) n += v != nullptr;
  return n;
}

FaceChoice chooseFace(const std::u16string& family, bool bold, bool italic, BYTE charSet,
                      BYTE pitchAndFamily) {
  // Face look-ups are few (a handful of names and styles per session) and kept.
  static auto* cache = new std::map<ChoiceKey, FaceChoice>();
  // The pitch and family byte is zeroed when a family is named, so requests for the same name with
  // different pitch and family bytes share one cache entry.
  ChoiceKey key{family, bold, italic, charSet, BYTE(family.empty() ? pitchAndFamily : 0)};
  if (auto it = cache->find(key); it != cache->end()) return it->second;
  FaceChoice c = lookUp(family, bold, italic, charSet, pitchAndFamily);
  // As the GDI font mapper does, the character set weighs more than the name:
  // a Shift-JIS font from a face without Japanese takes a Japanese face.
  if (!c.face || (charSet == SHIFTJIS_CHARSET && !c.face->japanese)) {
    BYTE fam = pitchAndFamily & 0xF0;
    const char16_t* stand = fam == FF_ROMAN ? u"IPAMincho" : u"IPAGothic";
    FaceChoice j = lookUp(stand, bold, italic, charSet, 0);
    if (j.face && (j.face->japanese || !c.face)) c = j;
  }
  // Once the cache holds more than 4096 entries it is emptied before the new entry goes in.
  if (cache->size() > 4096) cache->clear();
  cache->emplace(std::move(key), c);
  return c;
}

bool faceResolves(const std::u16string& family) {
  if (family.empty()) return false;
  static auto* cache = new std::map<std::u16string, bool>();
  if (auto it = cache->find(family); it != cache->end()) return it->second;
  const std::string name = toUtf8(family);
  const auto* asked = reinterpret_cast<const FcChar8*>(name.c_str());
  FcConfig* cfg = config();
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, asked);
  // Only the configuration rules are applied here, so the family list still shows the names the
  // rules put in front of the asked name.
  FcConfigSubstitute(cfg, pat, FcMatchPattern);
  // The name itself and the families the configuration puts in front of it
  // (its preferred stand-ins); what follows it is the fallback for any name.
  std::vector<std::string> served;
  FcChar8* s = nullptr;
  // Collects the families up to and including the asked name itself.
  for (int i = 0; FcPatternGetString(pat, FC_FAMILY, i, &s) == FcResultMatch; ++i) {
    served.emplace_back(reinterpret_cast<const char*>(s));
    if (FcStrCmpIgnoreCase(s, asked) == 0) break;
  }
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(cfg, pat, &res);
  FcPatternDestroy(pat);
  bool found = false;
  // The name resolves when any family of the matched font equals a collected name, ignoring case.
  for (int i = 0; match && !found && FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch;
       ++i)
    for (const std::string& f : served)
      if (FcStrCmpIgnoreCase(s, reinterpret_cast<const FcChar8*>(f.c_str())) == 0)
        found = true;
  if (match) FcPatternDestroy(match);
  if (cache->size() > 4096) cache->clear();
  cache->emplace(family, found);
  return found;
}

// ---- GSUB vertical alternates -------------------------------------------------

namespace {

// Reads big-endian values inside [data, data + size); every read is checked.
struct Table {
  const uint8_t* data;
  size_t size;
  bool u16(size_t off, uint16_t& v) const {
    // Checking off > size first keeps size - off from wrapping.
    if (off > size || size - off < 2) return false;
    v = be16(data + off);
    return true;
  }
  bool u32(size_t off, uint32_t& v) const {
    if (off > size || size - off < 4) return false;
    v = be32(data + off);
    return true;
  }
};

// Glyphs of a coverage table, in coverage order.
bool readCoverage(const Table& t, size_t off, std::vector<uint16_t>& glyphs) {
  // Glyphs are appended to the vector; an unknown format or a read out of bounds returns false.
  uint16_t format = 0, count = 0;
  if (!t.u16(off, format) || !t.u16(off + 2, count)) return false;
  if (format == 1) {
    for (size_t i = 0; i < count; ++i) {
      uint16_t g;
      if (!t.u16(off + 4 + 2 * i, g)) return false;
      glyphs.push_back(g);
    }
    return true;
  }
  if (format == 2) {
    for (size_t i = 0; i < count; ++i) {
      uint16_t start, end, startIndex;
      size_t r = off + 4 + 6 * i;
      if (!t.u16(r, start) || !t.u16(r + 2, end) || !t.u16(r + 4, startIndex)) return false;
      if (end < start) return false;
      // The total is capped at 65536 glyphs, so repeated or overlapping ranges cannot grow the
      // list without bound; a single range of 0 to 65535 just fits.
      if (glyphs.size() + (end - start + 1u) > 0x10000) return false;
      for (uint32_t g = start; g <= end; ++g) glyphs.push_back(uint16_t(g));
    }
    return true;
  }
  return false;
}

// The coverage offset is relative to the start of the subtable. emplace keeps the first mapping
// for a glyph, so earlier lookups and subtables win.
void readSingleSubst(const Table& t, size_t off, std::unordered_map<uint32_t, uint32_t>& out) {
  uint16_t format = 0, coverageOff = 0;
  if (!t.u16(off, format) || !t.u16(off + 2, coverageOff)) return;
  std::vector<uint16_t> glyphs;
  if (!readCoverage(t, off + coverageOff, glyphs)) return;
  if (format == 1) {
    uint16_t delta = 0;
    if (!t.u16(off + 4, delta)) return;
    // The sum wraps to 16 bits: glyph 100 with delta 0xFFFE becomes 98.
    for (uint16_t g : glyphs) out.emplace(g, uint16_t(g + delta));
  } else if (format == 2) {
    uint16_t count = 0;
    if (!t.u16(off + 4, count)) return;
    // Coverage index i takes substitute i, up to the shorter of the two lists.
    for (size_t i = 0; i < glyphs.size() && i < count; ++i) {
      uint16_t s;
      if (!t.u16(off + 6 + 2 * i, s)) return;
      out.emplace(glyphs[i], s);
    }
  }
}

}  // namespace

// Offsets follow the GSUB header: major version at 0, feature list at 6, lookup list at 8, each
// relative to the start of the table; anything malformed yields an empty or partial map.
std::unordered_map<uint32_t, uint32_t> readVerticalAlternates(const uint8_t* data, size_t size) {
  std::unordered_map<uint32_t, uint32_t> out;
  Table t{data, size};
  uint16_t major = 0, featureListOff = 0, lookupListOff = 0;
  if (!t.u16(0, major) || major != 1 || !t.u16(6, featureListOff) || !t.u16(8, lookupListOff))
    return out;
  uint16_t featureCount = 0, lookupCount = 0;
  if (!t.u16(featureListOff, featureCount) || !t.u16(lookupListOff, lookupCount)) return out;

  // Lookups of every 'vert' feature, or of 'vrt2' when there is no 'vert'.
  std::vector<uint16_t> lookups[2];
  for (size_t i = 0; i < featureCount; ++i) {
    // Each feature record is 6 bytes, a 4-byte tag then a 2-byte offset; a feature table has its
    // lookup count at 2 and its indices from 4.
    size_t rec = featureListOff + 2 + 6 * size_t(i);
    uint32_t tag = 0;
    uint16_t featOff = 0;
    if (!t.u32(rec, tag) || !t.u16(rec + 4, featOff)) return out;
    int which = tag == FT_MAKE_TAG('v', 'e', 'r', 't') ? 0
                : tag == FT_MAKE_TAG('v', 'r', 't', '2') ? 1
                                                         : -1;
    if (which < 0) continue;
    size_t feat = featureListOff + size_t(featOff);
    uint16_t n = 0;
    if (!t.u16(feat + 2, n)) return out;
    for (size_t k = 0; k < n; ++k) {
      uint16_t li;
      if (!t.u16(feat + 4 + 2 * k, li)) return out;
      // Indices outside the lookup list and duplicates are dropped.
      if (li < lookupCount && std::find(lookups[which].begin(), lookups[which].end(), li) ==
                                  lookups[which].end())
        lookups[which].push_back(li);
    }
  }
  // The 'vrt2' lookups are used only when no 'vert' lookup was found.
  const auto& chosen = lookups[0].empty() ? lookups[1] : lookups[0];
  for (uint16_t li : chosen) {
    uint16_t lookupOff = 0;
    if (!t.u16(lookupListOff + 2 + 2 * size_t(li), lookupOff)) continue;
    size_t lookup = lookupListOff + size_t(lookupOff);
    uint16_t type = 0, subCount = 0;
    // A lookup table has its type at 0, its flags at 2, its subtable count at 4 and its subtable
    // offsets from 6.
    if (!t.u16(lookup, type) || !t.u16(lookup + 4, subCount)) continue;
    for (size_t s = 0; s < subCount; ++s) {
      uint16_t subOff = 0;
      if (!t.u16(lookup + 6 + 2 * s, subOff)) break;
      size_t sub = lookup + subOff;
      // Only single substitution (type 1) and extensions that wrap type 1 are read; other types
      // are skipped.
      if (type == 1) {
        readSingleSubst(t, sub, out);
      } else if (type == 7) {  // extension: 32-bit offset to the real subtable
        uint16_t fmt = 0, extType = 0;
        uint32_t extOff = 0;
        // extOff <= size - min(size, sub) keeps sub + extOff within the table without overflow;
        // readSingleSubst checks every read after that.
        if (t.u16(sub, fmt) && fmt == 1 && t.u16(sub + 2, extType) && extType == 1 &&
            t.u32(sub + 4, extOff) && extOff <= size - std::min(size, sub))
          readSingleSubst(t, sub + extOff, out);
      }
    }
  }
  return out;
}

// Below U+0370, only the eight listed signs are full-width. From U+0370 on, everything is
// full-width except the half-width forms and the surrogates: U+3042 gives true, while 'A' and
// U+FF71 give false.
bool isFullWidth(char16_t c) {
  if (c < 0x0370) return c == 0x00A7 || c == 0x00A8 || c == 0x00B0 || c == 0x00B1 ||
                         c == 0x00B4 || c == 0x00B6 || c == 0x00D7 || c == 0x00F7;
  if (c >= 0xFF61 && c <= 0xFFDC) return false;  // half-width kana and hangul
  if (c >= 0xFFE8 && c <= 0xFFEE) return false;  // half-width symbols
  if (c >= 0xD800 && c < 0xE000) return false;   // surrogates
  return true;
}

}  // namespace w32::font
