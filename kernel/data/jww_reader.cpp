// Reading JWW drawings (the CAD's Windows format) into the plain model of
// jww_model.h.
//
// A JWW file is an MFC archive: the signature, the version DWORD, a header
// of fixed order (some fields only from a given version), the entity list,
// the block definitions, and from version 700 the embedded images. The lists
// are MFC object lists: a count, then for each object a tag that brings a
// new class (0xFFFF, schema, name), names a class already seen
// (0x8000 | index) or refers back to an object already read (index); 0x7FFF
// brings a 32-bit tag for big indexes. Classes and objects share one table
// of indexes, 0 being the null object.
//
// The file is parsed whole in memory, or as it is read through a window on
// it: then the entities of the drawing's own list go to a sink as they come,
// so that a big drawing is never held twice. Every read is bounded by the file; counts and lengths are checked
// against the bytes left before anything is sized by them. A fault stops the
// parse where it happened: what was read stays in the drawing.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/data/jww_model.h"

namespace kd::jww {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kFirstVersion = 230;
constexpr uint32_t kLastVersion = 9999;  // above this a version is taken for garbage

// Where and why the parse stopped.
struct Stop {
  uint64_t offset;
  std::string reason;
};

// Little-endian reads of a file, either held whole in memory or read piece
// by piece from a Source into a window that slides along it. A read that
// the window cannot serve brings the next bytes in; a read past the end of
// the file fails where it starts.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : d_(data), n_(size), size_(size) {}
  Cursor(Source& src, uint64_t size) : size_(size), src_(&src) {}

  uint64_t pos() const { return base_ + p_; }
  uint64_t left() const { return size_ - pos(); }
  // Bytes from here that the window holds: at least the k of a need(k).
  size_t have() const { return n_ - p_; }
  const uint8_t* here() const { return d_ + p_; }
  // Steps over bytes the window holds.
  void advance(size_t k) { p_ += k; }
  // What is being read, for the reason of a fault ("header", "CDataMoji record").
  void context(const char* what) { what_ = what; }
  const char* context() const { return what_; }

  [[noreturn]] void fail(std::string reason) const { throw Stop{pos(), std::move(reason)}; }
  void need(size_t k) {
    if (k > n_ - p_) fill(k);
  }

  uint8_t u8() {
    need(1);
    return d_[p_++];
  }
  uint16_t u16() {
    need(2);
    uint16_t v = uint16_t(d_[p_] | d_[p_ + 1] << 8);
    p_ += 2;
    return v;
  }
  uint32_t u32() {
    need(4);
    uint32_t v = uint32_t(d_[p_]) | uint32_t(d_[p_ + 1]) << 8 | uint32_t(d_[p_ + 2]) << 16 |
                 uint32_t(d_[p_ + 3]) << 24;
    p_ += 4;
    return v;
  }
  double f64() {
    need(8);
    double v;
    std::memcpy(&v, d_ + p_, 8);
    p_ += 8;
    return v;
  }
  void skip(uint64_t k) {
    if (k <= n_ - p_)
      p_ += size_t(k);
    else
      skipFar(k);
  }

 private:
  static constexpr size_t kWindow = size_t(256) << 10;

  [[noreturn]] void ends() const { fail(std::string("the file ends inside the ") + what_); }
  // Reads from the source into the window behind its n_ bytes, at most `room`.
  size_t pull(size_t room) {
    size_t want = size_t(std::min<uint64_t>(room, size_ - (base_ + n_)));
    size_t got = want ? src_->read(buf_.get() + n_, want) : 0;
    // The file ended before its size said: it ends here.
    if (got < want) size_ = base_ + n_ + got;
    return got;
  }
  // Makes the window hold k bytes from here, keeping those it holds.
  void fill(size_t k) {
    if (!src_ || k > left()) ends();
    const size_t keep = n_ - p_;
    if (std::max(k, kWindow) > cap_) {
      cap_ = std::max(k, kWindow);
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap_]);
      if (keep) std::memcpy(bigger.get(), d_ + p_, keep);
      buf_ = std::move(bigger);
    } else if (keep) {
      std::memmove(buf_.get(), d_ + p_, keep);
    }
    d_ = buf_.get();
    base_ += p_;
    p_ = 0;
    n_ = keep;
    while (n_ < k) {
      size_t got = pull(cap_ - n_);
      if (!got) ends();
      n_ += got;
    }
  }
  // Steps over more bytes than the window holds, reading them to nowhere.
  void skipFar(uint64_t k) {
    if (!src_ || k > left()) ends();
    if (cap_ < kWindow) {
      cap_ = kWindow;
      buf_.reset(new uint8_t[cap_]);
    }
    k -= n_ - p_;
    base_ += n_;
    d_ = buf_.get();
    p_ = n_ = 0;
    while (k > 0) {
      size_t got = pull(size_t(std::min<uint64_t>(k, cap_)));
      if (!got) ends();
      base_ += got;
      k -= got;
    }
  }

  const uint8_t* d_ = nullptr;  // the window: file bytes [base_, base_ + n_)
  size_t n_ = 0;
  size_t p_ = 0;                // read position in the window
  uint64_t base_ = 0;
  uint64_t size_;               // of the file
  Source* src_ = nullptr;       // null: the whole file is in the window
  std::unique_ptr<uint8_t[]> buf_;
  size_t cap_ = 0;
  const char* what_ = "file";
};

// UTF-16 to Shift-JIS (code page 932). The descriptor is opened on the first
// UTF-16 string of a parse and closed with it.
class Utf16ToSjis {
 public:
  ~Utf16ToSjis() {
    if (open_) iconv_close(cd_);
  }

  // Converts `units` UTF-16LE code units at p; a character the code page
  // lacks (or a lone surrogate) becomes '?' and is counted in `lost`.
  std::string convert(const uint8_t* p, size_t units, uint32_t& lost) {
    std::string out;
    out.reserve(units);
    bool ascii = true;
    for (size_t i = 0; i < units && ascii; ++i) ascii = p[2 * i + 1] == 0 && p[2 * i] < 0x80;
    if (ascii) {
      for (size_t i = 0; i < units; ++i) out.push_back(char(p[2 * i]));
      return out;
    }
    if (!open_) {
      cd_ = iconv_open("CP932", "UTF-16LE");
      open_ = true;
      if (cd_ == reinterpret_cast<iconv_t>(-1)) broken_ = true;
    }
    if (broken_) {  // no converter: keep ASCII, the rest becomes '?'
      for (size_t i = 0; i < units; ++i) {
        uint16_t u = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
        if (u >= 0xDC00 && u < 0xE000 && i > 0) {
          uint16_t prev = uint16_t(p[2 * i - 2] | p[2 * i - 1] << 8);
          if (prev >= 0xD800 && prev < 0xDC00) continue;
        }
        if (u < 0x80) {
          out.push_back(char(u));
        } else {
          out.push_back('?');
          ++lost;
        }
      }
      return out;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(p));
    size_t srcLeft = units * 2;
    char buf[512];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &room);
      out.append(buf, size_t(dst - buf));
      if (r != size_t(-1) || errno == E2BIG) continue;
      // A character the code page lacks, or a broken surrogate: one '?'.
      size_t step = 2;
      uint16_t u = uint16_t(uint8_t(src[0]) | uint8_t(src[1]) << 8);
      if (u >= 0xD800 && u < 0xDC00 && srcLeft >= 4) {
        uint16_t lo = uint16_t(uint8_t(src[2]) | uint8_t(src[3]) << 8);
        if (lo >= 0xDC00 && lo < 0xE000) step = 4;
      }
      out.push_back('?');
      ++lost;
      src += step;
      srcLeft -= step;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_{};
  bool open_ = false;
  bool broken_ = false;
};

// The classes a JWW archive holds.
enum class Cls : uint8_t { Sen, Enko, Ten, Moji, Solid, Sunpou, Block, List };

bool classOf(std::string_view name, Cls& c) {
  static const struct {
    const char* name;
    Cls cls;
  } table[] = {{"CDataSen", Cls::Sen},     {"CDataEnko", Cls::Enko},     {"CDataTen", Cls::Ten},
               {"CDataMoji", Cls::Moji},   {"CDataSolid", Cls::Solid},   {"CDataSunpou", Cls::Sunpou},
               {"CDataBlock", Cls::Block}, {"CDataList", Cls::List}};
  for (const auto& t : table) {
    if (name == t.name) {
      c = t.cls;
      return true;
    }
  }
  return false;
}

const char* recordName(Cls c) {
  switch (c) {
    case Cls::Sen: return "CDataSen record";
    case Cls::Enko: return "CDataEnko record";
    case Cls::Ten: return "CDataTen record";
    case Cls::Moji: return "CDataMoji record";
    case Cls::Solid: return "CDataSolid record";
    case Cls::Sunpou: return "CDataSunpou record";
    case Cls::Block: return "CDataBlock record";
    case Cls::List: return "CDataList record";
  }
  return "record";
}

// A program setting kept as a text: no length, at (0, -1000), "Name = value".
bool isSetting(const Text& t) {
  if (t.x1 != 0 || t.x2 != 0 || t.y1 != -1000 || t.y2 != -1000) return false;
  size_t i = 0;
  const std::string& s = t.text;
  auto word = [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
  };
  while (i < s.size() && word(s[i])) ++i;
  return i > 0 && s.compare(i, 3, " = ") == 0;
}

// The drawing's list refers back to an entity that went to the sink.
struct Repeat {};

// One entry of the archive's index table: a class, or an object with the
// list it belongs to (0 the drawing's, 1 + n block definition n's) and its
// place there; -1 for a block definition itself, -2 for what is no entity
// (the null object, a picture's or a setting's text).
struct MapEntry {
  bool isClass;
  Cls cls;
  int32_t list = 0;
  Kind kind = Kind::Line;
  uint32_t index = 0;
};

// Two doubles at once, in the compiler's vector type.
using Double2 = double __attribute__((vector_size(16)));

// Whether the line record at p (after its tag) is sound: layer and group in
// range, its four numbers finite.
template <bool kWidth>
[[gnu::always_inline]] inline bool soundLine(const uint8_t* p) {
  const LineRecord<kWidth> r{p};
  Double2 p1, p2;
  std::memcpy(&p1, p + r.kCoords, sizeof p1);
  std::memcpy(&p2, p + r.kCoords + 16, sizeof p2);
  // v - v is 0 for a finite v and not a number otherwise: the four at once.
  const Double2 zero = (p1 - p1) + (p2 - p2);
  return (r.layer() | r.group()) <= 15 && zero[0] + zero[1] == 0;
}

class Parser {
 public:
  Parser(const uint8_t* data, size_t size, Drawing& out) : c_(data, size), d_(out) {}
  Parser(Source& src, uint64_t size, Drawing& out, EntitySink& sink)
      : c_(src, size), d_(out), sink_(&sink), mapBase_(1) {}

  ParseResult run();
  bool repeated() const { return repeated_; }

 private:
  // Header
  void header();
  std::string str();

  // Objects and lists
  uint32_t count();
  void entityList(EntityList& list, int32_t listId);
  void blockList();
  void images();
  // Reads one tag; returns true with the class of a new object in `cls`, or
  // false for a reference to the object `ref`.
  bool tag(Cls& cls, uint32_t& ref);
  // The index the next class or object takes.
  uint32_t nextIndex() const { return mapBase_ + uint32_t(map_.size()); }
  void newClass(Cls cls);

  // Records
  void base(Attr& a);
  double num();  // a finite double
  void line(Line& l) {
    if (!lineAtOnce(l)) {
      base(l.a);
      l.x1 = num();
      l.y1 = num();
      l.x2 = num();
      l.y2 = num();
    }
  }
  // A sound line record the window holds, read with one check; false (the
  // cursor where it was) for anything else, which the field reads then
  // take with their precise fault.
  bool lineAtOnce(Line& l) {
    if (c_.have() < lineBytes_) return false;
    const uint8_t* p = c_.here();
    if (lineBytes_ == LineRecord<true>::kSize) {
      if (!soundLine<true>(p)) return false;
      LineRecord<true>{p}.read(l);
    } else {
      if (!soundLine<false>(p)) return false;
      LineRecord<false>{p}.read(l);
    }
    c_.advance(lineBytes_);
    return true;
  }
  // Line records that follow one another in a list, each tagged with the
  // line class and held whole by the window, straight to the batch (or
  // into the list kept); stops at anything else. Returns how many, `most`
  // at most.
  uint32_t lineRun(EntityList& list, int32_t listId, uint32_t most) {
    return lineBytes_ == LineRecord<true>::kSize ? lineRun<true>(list, listId, most)
                                                 : lineRun<false>(list, listId, most);
  }
  template <bool kWidth>
  uint32_t lineRun(EntityList& list, int32_t listId, uint32_t most);
  void arc(Arc& a);
  void point(Point& p);
  void text(Text& t);
  void solid(EntityList& list);
  void dimension(Dimension& dm);
  void block(BlockRef& b);
  void readEntity(Cls cls, EntityList& list, int32_t listId);
  void readFields(Cls cls, EntityList& list, int32_t listId);

  void textRecord(EntityList& list, int32_t listId);

  template <class T>
  void push(std::vector<T>& v, Kind kind, EntityList& list, T&& item) {
    if (streaming_) {
      give(item);
      return;
    }
    list.order.push_back({kind, uint32_t(v.size())});
    v.push_back(std::move(item));
  }
  // An entity of the drawing's list to the sink.
  void give(const Line& l) { sink_->lines(&l, 1); }
  void give(const Arc& a) { sink_->arc(a); }
  void give(const Point& p) { sink_->point(p); }
  void give(const Text& t) { sink_->text(t); }
  void give(const Solid& so) { sink_->solid(so); }
  void give(const ArcSolid& so) { sink_->arcSolid(so); }
  void give(const Dimension& dm) { sink_->dimension(dm); }
  void give(const BlockRef& b) { sink_->block(b); }
  template <class T>
  void record(std::vector<T>& v, Kind kind, void (Parser::*read)(T&), EntityList& list) {
    T item;
    (this->*read)(item);
    push(v, kind, list, std::move(item));
  }

  Cursor c_;
  Drawing& d_;
  Section section_ = Section::Signature;
  Utf16ToSjis utf16_;
  uint32_t lineBytes_ = 0;  // of a line record after its tag

  // The index table: map_[i] is index mapBase_ + i. The indexes below
  // mapBase_ went to the sink (and 0 is the null object); the classes among
  // them are in sunkClasses_, by index.
  std::vector<MapEntry> map_;
  EntitySink* sink_ = nullptr;
  uint32_t mapBase_ = 0;
  std::vector<std::pair<uint32_t, Cls>> sunkClasses_;
  uint32_t lastTag_ = 0x10000;  // a class tag and its class, as the last one read said
  Cls lastCls_ = Cls::Sen;
  uint32_t lineTag_ = 0x10000;  // a class tag that names the line class
  bool streaming_ = false;  // the drawing's entities go to the sink
  bool repeated_ = false;
};

// MFC CString: a BYTE length, 0xFF then a WORD, 0xFFFF then a DWORD; before
// the length, 0xFF 0xFFFE marks UTF-16 (the length then counts characters).
std::string Parser::str() {
  bool wide = false;
  uint64_t n = c_.u8();
  if (n == 0xFF) {
    n = c_.u16();
    if (n == 0xFFFE) {
      wide = true;
      n = c_.u8();
      if (n == 0xFF) n = c_.u16();
    }
    if (n == 0xFFFF) {
      n = c_.u32();
      if (n == 0xFFFFFFFF) c_.fail("a string length of 64 bits");
    }
  }
  uint64_t bytes = wide ? n * 2 : n;
  if (bytes > c_.left())
    c_.fail("string length " + std::to_string(n) + " beyond the end of the file");
  c_.need(size_t(bytes));
  const uint8_t* p = c_.here();
  c_.advance(size_t(bytes));
  if (!wide) return std::string(reinterpret_cast<const char*>(p), size_t(n));
  return utf16_.convert(p, size_t(n), d_.unconvertedChars);
}

void Parser::header() {
  Cursor& c = c_;
  const uint32_t v = d_.version;
  c.context("header");
  d_.memo = str();
  uint32_t paper = c.u32();
  d_.paper = (paper <= 4 || (paper >= 8 && paper <= 14)) ? int(paper) : 3;
  uint32_t wg = c.u32();
  d_.writeGroup = wg < 16 ? int(wg) : 0;
  auto state = [](uint32_t s) { return s <= 3 ? int(s) : 2; };
  for (int g = 0; g < 16; ++g) {
    Group& gr = d_.groups[g];
    gr.state = state(c.u32());
    uint32_t wl = c.u32();
    gr.writeLayer = wl < 16 ? int(wl) : 0;
    gr.scale = c.f64();
    if (!std::isfinite(gr.scale) || gr.scale <= 0)
      c.fail("group " + std::to_string(g) + " has no usable scale");
    gr.protect = int(c.u32() & 0xFFFF);
    for (Layer& l : gr.layers) {
      l.state = state(c.u32());
      l.protect = int(c.u32() & 0xFFFF);
    }
  }
  c.skip(14 * 4 + 5 * 4 + 4);  // unused words, the dimension settings, an unused word
  d_.maxDrawWidth = int32_t(c.u32());
  // Printer origin and scale, print settings, grid mode, grid spacing and origin.
  c.skip(3 * 8 + 2 * 4 + 5 * 8);
  for (Group& g : d_.groups)
    for (Layer& l : g.layers) l.name = str();
  for (Group& g : d_.groups) g.name = str();
  c.skip(2 * 8 + 4 + 8);  // shadow study: level, latitude, 9-15 h flag, wall level
  if (v >= 300) c.skip(2 * 8);  // sky view: level, radius
  c.skip(4 + 6 * 8);            // 2.5D unit; saved view and range: scale, origin
  c.skip(v >= 300 ? 8 * (3 * 8 + 4) : 4 * 3 * 8);  // mark jumps
  if (v >= 300) c.skip(6 * 8 + 2 * 4);             // unused, text background
  c.skip(11 * 8);                                  // parallel line spacings
  for (int i = 0; i < 10; ++i) {
    d_.penRgb[i] = c.u32() & 0xFFFFFF;
    d_.penScreenWidth[i] = c.u32();
  }
  c.skip(10 * (4 + 4 + 8));            // printer colours, widths, point radii
  c.skip((8 * 4 + 5 * 5 + 4 * 4) * 4);  // line type patterns: plain, random, double
  c.skip(11 * 4);                      // drawing and printing flags
  c.skip(5 * 4 + 5 * 8);               // drawing time, 2.5D eye settings
  c.skip(4 * 8);                       // last lengths, box, radius
  d_.solidAnyColor = c.u32() != 0;
  d_.solidDefaultRgb = c.u32() & 0xFFFFFF;
  if (v >= 420) {
    d_.sxfRgb.resize(257);
    for (uint32_t& rgb : d_.sxfRgb) {
      rgb = c.u32() & 0xFFFFFF;
      c.skip(4);  // screen width
    }
    for (int i = 0; i < 257; ++i) {
      str();               // colour name
      c.skip(4 + 4 + 8);  // printer colour, width, point radius
    }
    c.skip(33 * 4 * 4);  // SXF line type patterns
    for (int i = 0; i < 33; ++i) {
      str();               // line type name
      c.skip(4 + 10 * 8);  // segments, pitches
    }
  }
  for (int i = 1; i <= 10; ++i) {
    TextStyle& s = d_.textStyles[i];
    s.width = c.f64();
    s.height = c.f64();
    s.spacing = c.f64();
    s.color = int(c.u32() & 0xFFFF);
  }
  d_.hasTextStyles = true;
  c.skip(3 * 8 + 2 * 4);  // the text being written: size, spacing, colour, style
  c.skip(2 * 8 + 4);      // text arranging: line spacing, count; offset flag
  c.skip(6 * 8);          // base point offsets
}

uint32_t Parser::count() {
  uint32_t n = c_.u16();
  if (n == 0xFFFF) {
    n = c_.u32();
    if (n == 0xFFFFFFFF) c_.fail("a count of 64 bits");
  }
  // Every item takes two bytes at least (an object reference).
  if (n > c_.left() / 2)
    c_.fail("count " + std::to_string(n) + " more than the rest of the file can hold");
  return n;
}

void Parser::newClass(Cls cls) {
  if (streaming_) {
    sunkClasses_.push_back({mapBase_++, cls});
    return;
  }
  map_.push_back({true, cls});
}

bool Parser::tag(Cls& cls, uint32_t& ref) {
  c_.context("object tag");
  uint16_t w = c_.u16();
  if (w == lastTag_) {
    cls = lastCls_;
    return true;
  }
  uint32_t t = w == 0x7FFF ? c_.u32() : (uint32_t(w & 0x8000) << 16 | (w & 0x7FFF));
  if (!(t & 0x80000000u)) {
    ref = t;
    return false;
  }
  if (w == 0xFFFF) {
    c_.context("class name");
    c_.skip(2);  // schema
    uint16_t len = c_.u16();
    if (len == 0 || len >= 64) c_.fail("class name length " + std::to_string(len));
    c_.need(len);
    std::string_view name(reinterpret_cast<const char*>(c_.here()), len);
    if (!classOf(name, cls)) {
      std::string shown;
      for (char ch : name) shown.push_back(ch >= 0x20 && ch < 0x7F ? ch : '?');
      c_.fail("unknown class " + shown);
    }
    c_.skip(len);
    newClass(cls);
    return true;
  }
  uint32_t i = t & 0x7FFFFFFF;
  if (i == 0 || i >= nextIndex()) c_.fail("class index " + std::to_string(i) + " out of range");
  if (i < mapBase_) {
    auto it = std::lower_bound(sunkClasses_.begin(), sunkClasses_.end(), std::make_pair(i, Cls::Sen));
    if (it == sunkClasses_.end() || it->first != i)
      c_.fail("class index " + std::to_string(i) + " names an object");
    cls = it->second;
  } else {
    const MapEntry& e = map_[i - mapBase_];
    if (!e.isClass) c_.fail("class index " + std::to_string(i) + " names an object");
    cls = e.cls;
  }
  if (w != 0x7FFF) {
    lastTag_ = w, lastCls_ = cls;
    if (cls == Cls::Sen) lineTag_ = w;
  }
  return true;
}

void Parser::entityList(EntityList& list, int32_t listId) {
  c_.context("entity count");
  uint32_t n = count();
  if (sink_ && listId == 0) {
    const uint64_t mostLines = c_.left() / (2 + lineBytes_);
    sink_->listSize(n, size_t(std::min<uint64_t>(n, mostLines)));
    streaming_ = true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if ((i += lineRun(list, listId, n - i)) == n) break;
    uint64_t at = c_.pos();
    Cls cls;
    uint32_t ref;
    if (!tag(cls, ref)) {
      // The same object again: only an entity of this list can be.
      if (ref == 0 || ref >= nextIndex()) {
        c_.fail("object reference " + std::to_string(ref) + " out of range");
      }
      if (ref < mapBase_) {
        // A class, or what went to the sink (or was no entity) and is gone.
        auto it = std::lower_bound(sunkClasses_.begin(), sunkClasses_.end(), std::make_pair(ref, Cls::Sen));
        if (listId == 0 && (it == sunkClasses_.end() || it->first != ref)) throw Repeat{};
        throw Stop{at, "object reference " + std::to_string(ref) + " is not an entity of this list"};
      }
      const MapEntry& e = map_[ref - mapBase_];
      if (e.isClass || e.list != listId) {
        throw Stop{at, "object reference " + std::to_string(ref) + " is not an entity of this list"};
      }
      list.order.push_back({e.kind, e.index});
      continue;
    }
    if (cls == Cls::List) throw Stop{at, "a block definition inside an entity list"};
    readEntity(cls, list, listId);
  }
  streaming_ = false;
}

// An entity's fields by its class, into the list (or to the sink).
void Parser::readFields(Cls cls, EntityList& list, int32_t listId) {
  switch (cls) {
    case Cls::Sen: record(list.lines, Kind::Line, &Parser::line, list); break;
    case Cls::Enko: record(list.arcs, Kind::Arc, &Parser::arc, list); break;
    case Cls::Ten: record(list.points, Kind::Point, &Parser::point, list); break;
    case Cls::Moji: textRecord(list, listId); break;
    case Cls::Solid: solid(list); break;
    case Cls::Sunpou: record(list.dimensions, Kind::Dimension, &Parser::dimension, list); break;
    case Cls::Block: record(list.blocks, Kind::Block, &Parser::block, list); break;
    case Cls::List: break;  // not reached: callers take block definitions apart
  }
}

void Parser::readEntity(Cls cls, EntityList& list, int32_t listId) {
  if (streaming_) {
    ++mapBase_;  // the entity's index, with nothing behind it
    c_.context(recordName(cls));
    readFields(cls, list, listId);
    return;
  }
  // The object's index is taken before its fields are read; it names an
  // entity of this list only once it is one.
  const size_t slot = map_.size();
  map_.push_back({false, cls, -2});
  c_.context(recordName(cls));
  const size_t before = list.order.size();
  readFields(cls, list, listId);
  if (list.order.size() > before) {
    map_[slot].list = listId;
    map_[slot].kind = list.order.back().kind;
    map_[slot].index = list.order.back().index;
  }
}

// A text, or what the CAD keeps in a text: a picture, a program setting.
void Parser::textRecord(EntityList& list, int32_t listId) {
  Text t;
  text(t);
  if (isSetting(t)) {
    d_.settings.push_back(std::move(t.text));
    return;
  }
  if (t.text.compare(0, 4, "^@BM") != 0) {
    push(list.texts, Kind::Text, list, std::move(t));
    return;
  }
  // "^@BM" path "," width "," height ...
  ImageRef im;
  im.blockDef = listId - 1;
  im.a = t.a;
  im.x = t.x1;
  im.y = t.y1;
  im.angle = t.angle;
  std::string_view rest(t.text);
  rest.remove_prefix(4);
  size_t comma = rest.find(',');
  im.path = std::string(rest.substr(0, comma));
  if (comma != std::string_view::npos) {
    im.params = std::string(rest.substr(comma));
    const char* p = im.params.data();
    const char* end = p + im.params.size();
    for (double* val : {&im.width, &im.height}) {
      if (p >= end || *p != ',') break;
      ++p;
      while (p < end && *p == ' ') ++p;
      double x = 0;
      auto r = std::from_chars(p, end, x);
      if (r.ec != std::errc() || !std::isfinite(x)) break;
      *val = x;
      p = r.ptr;
    }
  }
  d_.images.push_back(std::move(im));
}

template <bool kWidth>
uint32_t Parser::lineRun(EntityList& list, int32_t listId, uint32_t most) {
  constexpr size_t bytes = 2 + LineRecord<kWidth>::kSize;
  const uint32_t tag = lineTag_;
  const uint8_t* p = c_.here();
  const uint8_t* const start = p;
  const uint8_t* const end = p + c_.have();
  uint32_t k = 0;
  while (k < most && size_t(end - p) >= bytes && uint32_t(p[0] | p[1] << 8) == tag && soundLine<kWidth>(p + 2)) {
    p += bytes;
    ++k;
  }
  if (!k) return 0;
  c_.advance(size_t(p - start));
  if (streaming_) {
    mapBase_ += k;  // the lines' indexes
    sink_->lines(LineRun{start + 2, k, bytes, kWidth});
    return k;
  }
  // As readEntity keeps a line: its index names it in this list.
  for (const uint8_t* q = start + 2; q < p; q += bytes) {
    const uint32_t index = uint32_t(list.lines.size());
    LineRecord<kWidth>{q}.read(list.lines.emplace_back());
    list.order.push_back({Kind::Line, index});
    map_.push_back({false, Cls::Sen, listId, Kind::Line, index});
  }
  return k;
}

void Parser::base(Attr& a) {
  a.curve = c_.u32();
  a.penStyle = c_.u8();
  a.penColor = c_.u16();
  a.penWidth = d_.version >= 351 ? c_.u16() : 0;
  uint16_t layer = c_.u16();
  uint16_t group = c_.u16();
  if (layer > 15 || group > 15) {
    c_.fail("layer " + std::to_string(group) + "-" + std::to_string(layer) + " out of range");
  }
  a.layer = layer;
  a.group = group;
  a.flags = c_.u16();
}

double Parser::num() {
  double v = c_.f64();
  if (!std::isfinite(v)) {
    c_.fail(std::string("a number that is not finite in a ") + c_.context());
  }
  return v;
}

void Parser::arc(Arc& a) {
  base(a.a);
  a.cx = num();
  a.cy = num();
  a.r = num();
  a.start = num();
  a.span = num();
  a.tilt = num();
  a.flatness = num();
  a.full = c_.u32() != 0;
}

void Parser::point(Point& p) {
  base(p.a);
  p.x = num();
  p.y = num();
  p.temporary = c_.u32() != 0;
  if (p.a.penStyle == 100) {
    p.code = int(c_.u32() & 0x7FFFFFFF);
    p.angle = num();
    p.scale = num();
  }
}

void Parser::text(Text& t) {
  base(t.a);
  t.x1 = num();
  t.y1 = num();
  t.x2 = num();
  t.y2 = num();
  t.kind = int(c_.u32() & 0x7FFFFFFF);
  t.width = num();
  t.height = num();
  t.spacing = num();
  t.angle = num() * kPi / 180.0;
  t.vertical = (t.a.flags & 0x20) != 0;
  t.font = str();
  t.text = str();
}

void Parser::solid(EntityList& list) {
  Attr a;
  base(a);
  double v[8];
  for (double& x : v) x = num();
  int64_t rgb = a.penColor == 10 ? int64_t(c_.u32() & 0xFFFFFF) : -1;
  if (a.penStyle < 101) {
    Solid s;
    s.a = a;
    // The file's order is p1 p4 p2 p3.
    const int at[4] = {0, 4, 6, 2};
    for (int k = 0; k < 4; ++k) {
      s.x[k] = v[at[k]];
      s.y[k] = v[at[k] + 1];
    }
    s.rgb = rgb;
    push(list.solids, Kind::Solid, list, std::move(s));
    return;
  }
  // A circle solid in the solid's corners: centre; radius, flatness; tilt,
  // start; span, shape (or the inner radius of a ring).
  ArcSolid s;
  s.arc.a = a;
  s.arc.cx = v[0];
  s.arc.cy = v[1];
  s.arc.r = v[2];
  s.arc.flatness = v[3];
  s.arc.tilt = v[4];
  s.arc.start = v[5];
  s.arc.span = v[6];
  s.rgb = rgb;
  const double last = v[7];
  auto whole = [](double span) { return std::fabs(span) >= 2 * kPi - 1e-9; };
  if (a.penStyle == 105 || a.penStyle == 106) {
    s.inner = last;
    s.arc.full = whole(s.arc.span);
  } else {
    s.shape = int(std::fmax(-1e9, std::fmin(1e9, last)));
    s.arc.full = s.shape == 100;
  }
  push(list.arcSolids, Kind::ArcSolid, list, std::move(s));
}

void Parser::dimension(Dimension& dm) {
  base(dm.a);
  line(dm.line);
  text(dm.text);
  if (d_.version >= 420) {
    dm.sxfMode = c_.u16();
    line(dm.ext1);
    line(dm.ext2);
    for (Point& p : dm.p) point(p);
    dm.hasExtensions = true;
  }
}

void Parser::block(BlockRef& b) {
  base(b.a);
  b.x = num();
  b.y = num();
  b.sx = num();
  b.sy = num();
  b.rotation = num();
  b.number = c_.u32();
}

void Parser::blockList() {
  c_.context("block definition count");
  uint32_t n = count();
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t at = c_.pos();
    Cls cls;
    uint32_t ref;
    if (!tag(cls, ref)) throw Stop{at, "object reference " + std::to_string(ref) + " among the block definitions"};
    if (cls != Cls::List) throw Stop{at, std::string("a ") + recordName(cls) + " among the block definitions"};
    map_.push_back({false, cls, -1, Kind::Block, uint32_t(d_.blockDefs.size())});
    c_.context("CDataList record");
    BlockDef& b = d_.blockDefs.emplace_back();
    base(b.a);
    b.number = c_.u32();
    b.referenced = c_.u32() != 0;
    b.created = c_.u32();
    b.name = str();
    static constexpr std::string_view kFlag = "@@SfigorgFlag@@";
    size_t f = b.name.find(kFlag);
    if (f != std::string::npos) {
      std::string_view digits = std::string_view(b.name).substr(f + kFlag.size());
      int kind = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), kind);
      b.figureKind = r.ec == std::errc() ? kind : 0;
      b.name.resize(f);
    }
    entityList(b.entities, int32_t(d_.blockDefs.size()));
  }
}

void Parser::images() {
  c_.context("image count");
  uint32_t n = c_.u32();
  // Each image takes five bytes at least: an empty name and its size.
  if (n > c_.left() / 5)
    c_.fail("image count " + std::to_string(n) + " more than the rest of the file can hold");
  for (uint32_t i = 0; i < n; ++i) {
    c_.context("embedded image");
    EmbeddedImage im;
    im.name = str();
    im.size = c_.u32();
    if (im.size > c_.left())
      c_.fail("image size " + std::to_string(im.size) + " beyond the end of the file");
    im.offset = c_.pos();
    c_.skip(im.size);
    d_.embeddedImages.push_back(std::move(im));
  }
}

ParseResult Parser::run() {
  ParseResult r;
  try {
    c_.context("signature");
    if (c_.left() >= 8) c_.need(8);
    if (c_.left() < 8 || std::memcmp(c_.here(), "JwwData.", 8) != 0) {
      r.code = ParseResult::NotJww;
      r.section = Section::Signature;
      r.reason = "no JwwData. signature";
      return r;
    }
    c_.skip(8);
    section_ = Section::Version;
    c_.context("version");
    d_.version = c_.u32();
    if (d_.version < kFirstVersion || d_.version > kLastVersion) {
      r.code = ParseResult::BadVersion;
      r.section = Section::Version;
      r.offset = 8;
      r.reason = "version " + std::to_string(d_.version) + " is not one this reader knows";
      return r;
    }
    if (!sink_) map_.push_back({false, Cls::Sen, -2});  // index 0: the null object
    section_ = Section::Header;
    header();
    lineBytes_ = d_.version >= 351 ? 15 + 32 : 13 + 32;
    if (sink_) sink_->header(d_);
    section_ = Section::Entities;
    entityList(d_.entities, 0);
    section_ = Section::Blocks;
    blockList();
    if (d_.version >= 700) {
      section_ = Section::Images;
      images();
    }
  } catch (const Repeat&) {
    repeated_ = true;
    return r;
  } catch (const Stop& s) {
    r.code = section_ <= Section::Header ? ParseResult::BadHeader : ParseResult::Partial;
    r.section = section_;
    r.offset = s.offset;
    r.reason = s.reason;
    return r;
  }
  r.code = ParseResult::Ok;
  r.section = Section::None;
  r.offset = c_.pos();
  if (c_.left() > 0) r.reason = std::to_string(c_.left()) + " bytes after the end of the drawing";
  return r;
}

}  // namespace

ParseResult parse(const uint8_t* data, size_t size, Drawing& out) {
  out = Drawing{};
  if (!data) size = 0;
  static const uint8_t none = 0;
  Parser p(data ? data : &none, size, out);
  return p.run();
}

bool parse(Source& src, uint64_t size, Drawing& out, EntitySink& sink, ParseResult& result) {
  out = Drawing{};
  Parser p(src, size, out, sink);
  result = p.run();
  return !p.repeated();
}

bool hasSignature(const uint8_t* data, size_t size) {
  return data && size >= 8 && std::memcmp(data, "JwwData.", 8) == 0;
}

}  // namespace kd::jww
