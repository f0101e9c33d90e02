// A JWW drawing into the kernel's instance: the parsed file (jww_model.h)
// becomes the same pools, header, layer block and names a JWC file fills,
// plus the solids and the texts' own styles that the DOS format lacks.
//
// Units: the instance's drawing units are paper millimetres here (the paper
// width P is the paper's width in millimetres), so the file's coordinates go
// in as they are. Block insertions are expanded into plain entities;
// dimensions become their lines, text and end marks; arc solids become
// filled polygons. What the model cannot hold is counted in the read report
// (JwwSummary) by name.
//
// The drawing's own entities may come as the parser reads them (JwwImport):
// each becomes records at once; an insertion is placed once the block
// definitions are read, its records going between those made before and
// after it; texts take their room in the text buffer and their styles in the
// drawing's order. The instance is the one the whole parsed drawing gives.
#include "kernel/data/jww_import.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "kernel/data/jww_model.h"
#include "kernel/data/text_lines.h"
#include "kernel/kdvcl1.h"
#include "platform/system/memory.h"

namespace kd {
namespace {

// Entities made from block insertions, beyond the file's own, at most: a
// drawing whose blocks nest into more is cut there (and says so).
constexpr int64_t kMaxExpanded = 1000000;
constexpr int kMaxBlockDepth = 32;

// An affine map of paper coordinates: (x, y) -> (a x + b y + e, c x + d y + f).
struct Xf {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  void apply(double x, double y, float& ox, float& oy) const {
    ox = toFloat(a * x + b * y + e);
    oy = toFloat(c * x + d * y + f);
  }
  // This map after placing a block: translate, rotate, scale.
  Xf then(double tx, double ty, double rot, double sx, double sy) const {
    const double cr = std::cos(rot), sr = std::sin(rot);
    // M = R(rot) * S(sx, sy)
    const double m00 = cr * sx, m01 = -sr * sy, m10 = sr * sx, m11 = cr * sy;
    Xf r;
    r.a = a * m00 + b * m10;
    r.b = a * m01 + b * m11;
    r.c = c * m00 + d * m10;
    r.d = c * m01 + d * m11;
    r.e = a * tx + b * ty + e;
    r.f = c * tx + d * ty + f;
    return r;
  }
  double det() const { return a * d - b * c; }
  static float toFloat(double v) {
    if (!std::isfinite(v)) return 0.0f;
    return float(std::clamp(v, -3.0e38, 3.0e38));
  }
};

// Two lanes of doubles, of their bits, of floats: the compiler's vector
// types, the same arithmetic two at a time.
using Double2 = double __attribute__((vector_size(16)));
using Bits2 = int64_t __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));
using Float4 = float __attribute__((vector_size(16)));

int32_t fixedDegrees(double radians) {
  if (!std::isfinite(radians)) return 0;
  double deg = std::fmod(radians * 180.0 / M_PI, 360.0);
  if (deg < 0) deg += 360.0;
  int64_t v = std::llround(deg * 65536.0);
  if (v >= 360LL * 65536) v -= 360LL * 65536;
  return int32_t(v);
}

// A layer code from a group and a layer of the file (each 0..15).
uint8_t layerCode(int group, int layer) { return uint8_t((group & 15) * 16 + (layer & 15)); }
uint8_t layerCode(const jww::Attr& a) { return layerCode(a.group, a.layer); }

// A line's ends (x1 y1, x2 y2) as floats, as Xf::toFloat makes each: the
// four at once where they are numbers no bigger than a float holds (what it
// only converts). kFinite: none is NaN (the ends of a record the parser found
// sound, moved), so the largest one tells.
template <bool kFinite>
[[gnu::always_inline]] inline Float4 floats(Double2 p1, Double2 p2) {
  const Bits2 abs = {INT64_MAX, INT64_MAX};
  const Double2 a1 = Double2(Bits2(p1) & abs), a2 = Double2(Bits2(p2) & abs);
  constexpr double kMost = 3.0e38;
  bool small;
  if constexpr (kFinite) {
    const Double2 m = a1 > a2 ? a1 : a2;
    small = (m[0] > m[1] ? m[0] : m[1]) <= kMost;
  } else {
    const Bits2 in = (a1 <= Double2{kMost, kMost}) & (a2 <= Double2{kMost, kMost});
    uint64_t lanes[2];
    std::memcpy(lanes, &in, sizeof lanes);
    small = (lanes[0] & lanes[1]) != 0;
  }
  if (small)
    return __builtin_shufflevector(__builtin_convertvector(p1, Float2), __builtin_convertvector(p2, Float2), 0, 1, 2, 3);
  return Float4{Xf::toFloat(p1[0]), Xf::toFloat(p1[1]), Xf::toFloat(p2[0]), Xf::toFloat(p2[1])};
}


int jwcPaper(int code) {
  switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 8: case 9: case 10: return code;
    default: return 10;
  }
}

// The paper's height in millimetres (its width is paperMM).
double paperHeightMM(int code) {
  switch (code) {
    case 0: return 841;
    case 1: return 594;
    case 2: return 420;
    case 3: return 297;
    case 4: return 210;
    case 8: return 1189;
    case 9: return 1682;
    default: return 2378;
  }
}

int32_t capOf(size_t count, int32_t reserve) {
  int64_t c = int64_t(count) + std::max(reserve, 0);
  return int32_t(std::min<int64_t>(c, INT32_MAX));
}

// The records of one pool as the import makes them, growing like a vector.
// Made ahead at the size the pool will have (a count known before the
// entities come), they sit in a block of the kernel's memory that becomes
// the pool itself; otherwise the pool is a copy.
template <typename Rec>
class PoolBuilder {
 public:
  PoolBuilder() = default;
  PoolBuilder(const PoolBuilder&) = delete;
  PoolBuilder& operator=(const PoolBuilder&) = delete;
  ~PoolBuilder() { release(); }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }

  void push_back(const Rec& r) {
    if (n_ == cap_) grow(n_ + 1);
    p_[n_++] = r;
  }
  // Room for n more records, which the caller fills: where they go.
  Rec* append(size_t n) {
    if (n > cap_ - n_) grow(n_ + n);
    n_ += n;
    return p_ + (n_ - n);
  }
  // Records [from, to) of another builder, after these.
  void append(const PoolBuilder& o, size_t from, size_t to) {
    if (to > from) std::memcpy(static_cast<void*>(append(to - from)), o.p_ + from, (to - from) * sizeof(Rec));
  }
  void swap(PoolBuilder& o) {
    std::swap(h_, o.h_);
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(cap_, o.cap_);
  }

  // Room for `cap` records in a block that becomes the pool when it is
  // taken at that size; nothing when the block cannot be had.
  void reserveBlock(size_t cap) {
    if (n_ || cap <= cap_ || cap > SIZE_MAX / sizeof(Rec)) return;
    HGLOBAL h = w32::GlobalAlloc(w32::GMEM_MOVEABLE, cap * sizeof(Rec));
    if (!h) return;
    release();
    h_ = h;
    p_ = static_cast<Rec*>(w32::GlobalLock(h));
    cap_ = cap;
  }

  // The pool of `cap` records (one at least): these, then zeros. 0 when it
  // cannot be allocated.
  HGLOBAL take(int32_t cap) {
    const size_t want = std::max<size_t>(1, size_t(std::max(cap, 0)));
    const size_t n = std::min(n_, want);
    HGLOBAL h = 0;
    Rec* q;
    if (h_ && cap_ == want) {
      h = h_;
      q = p_;
      h_ = 0;
      p_ = nullptr;
    } else {
      h = w32::GlobalAlloc(w32::GMEM_MOVEABLE, want * sizeof(Rec));
      if (!h) return 0;
      q = static_cast<Rec*>(w32::GlobalLock(h));
      if (n) std::memcpy(static_cast<void*>(q), p_, n * sizeof(Rec));
    }
    std::memset(static_cast<void*>(q + n), 0, (want - n) * sizeof(Rec));
    w32::GlobalUnlock(h);
    return h;
  }

 private:
  void grow(size_t least) {
    const size_t cap = std::max({size_t(64), cap_ * 2, least});
    Rec* q = static_cast<Rec*>(::operator new(cap * sizeof(Rec)));
    if (n_) std::memcpy(static_cast<void*>(q), p_, n_ * sizeof(Rec));
    release();
    p_ = q;
    cap_ = cap;
  }
  void release() {
    if (h_) {
      w32::GlobalUnlock(h_);
      w32::GlobalFree(h_);
    } else {
      ::operator delete(p_);
    }
    h_ = 0;
    p_ = nullptr;
    cap_ = 0;
  }

  HGLOBAL h_ = 0;  // the block made ahead for the pool, locked at p_
  Rec* p_ = nullptr;
  size_t n_ = 0, cap_ = 0;
};

// A builder's records as a pool of count + reserve records; a pool that
// cannot be had holds nothing (count and capacity 0).
template <typename Rec>
HGLOBAL takePool(PoolBuilder<Rec>& b, int32_t reserve, int32_t& count, int32_t& cap) {
  count = int32_t(std::min<size_t>(b.size(), INT32_MAX / 2));
  cap = capOf(b.size(), reserve);
  HGLOBAL h = b.take(cap);
  if (!h) count = cap = 0;
  return h;
}

// A text made as far as its geometry: its place in the text buffer (or its
// drop when the buffer is full) and its style depend on the texts before it,
// so they are given in the texts' final order (Importer::placeText).
struct PendingText {
  TextRec rec{};
  double w = 0, h = 0, s = 0;  // width, height, spacing in tenths of a paper millimetre
  int penColor = 1;
  std::string font, text;
};

// How far each pool (and the texts) had come: where an insertion of the
// drawing's list stands among its records.
struct Marks {
  size_t lines = 0, circles = 0, points = 0, solids = 0, texts = 0;
};

// Turns the drawing into records, the entities of its own list as the
// parser reads them (the sink) and the rest once the parse is done (run).
class Importer : public jww::EntitySink {
 public:
  // `d` gives the pools' reserves.
  Importer(const jww::Drawing& dr, JwwSummary& sum, const DrawingHeader& d)
      : dr_(dr), sum_(sum), reserves_{d.lineReserve, d.circleReserve, d.pointReserve} {}

  // Once the header is known: the file puts the paper's centre at 0, 0;
  // the kernel its lower left corner.
  void begin() {
    begun_ = true;
    const int paper = jwcPaper(dr_.paper);
    main_ = Xf{1, 0, 0, 1, paperMM(paper, 10) / 2.0, paperHeightMM(paper) / 2.0};
  }
  void header(const jww::Drawing&) override { begin(); }
  void listSize(uint32_t, size_t linesAtMost) override {
    lineRecs.reserveBlock(size_t(std::max(capOf(linesAtMost, reserves_.lines), 1)));
  }
  void lines(const jww::Line* l, size_t n) override {
    streamed_.lines += n;
    ownLines(l, n, main_);
  }
  void lines(const jww::LineRun& run) override {
    streamed_.lines += run.count;
    if (run.penWidth)
      ownLines(run, jww::LineRecord<true>{nullptr}, main_);
    else
      ownLines(run, jww::LineRecord<false>{nullptr}, main_);
  }
  void ownLines(const jww::Line* l, size_t n, const Xf& xf) {
    if (!translation(xf)) {
      for (size_t i = 0; i < n; ++i) line(l[i], xf, nullptr);
      return;
    }
    LineRec* out = lineRecs.append(n);
    const Double2 by = {xf.e, xf.f};
    for (size_t i = 0; i < n; ++i) {
      const jww::Line& li = l[i];
      moved(out[i], floats<false>(Double2{li.x1, li.y1} + by, Double2{li.x2, li.y2} + by), li.a.penStyle,
            li.a.penColor, layerCode(li.a));
    }
  }
  template <bool kWidth>
  void ownLines(const jww::LineRun& run, jww::LineRecord<kWidth>, const Xf& xf) {
    if (!translation(xf)) {
      for (size_t i = 0; i < run.count; ++i) line(run[i], xf, nullptr);
      return;
    }
    const size_t n = run.count, stride = run.stride;
    LineRec* out = lineRecs.append(n);
    const Double2 by = {xf.e, xf.f};
    const uint8_t* p = run.first;
    for (size_t i = 0; i < n; ++i, p += stride) {
      const jww::LineRecord<kWidth> r{p};
      Double2 p1, p2;
      std::memcpy(&p1, p + r.kCoords, sizeof p1);
      std::memcpy(&p2, p + r.kCoords + 16, sizeof p2);
      moved(out[i], floats<true>(p1 + by, p2 + by), r.penStyle(), r.penColor(), layerCode(r.group(), r.layer()));
    }
  }
  // The drawing's own list is only moved: for the finite coordinates the
  // parser lets through, x + e is exactly what 1 x + 0 y + e gives (e not 0).
  static bool translation(const Xf& xf) {
    return xf.a == 1 && xf.b == 0 && xf.c == 0 && xf.d == 1 && xf.e != 0 && xf.f != 0;
  }
  // A line of the drawing's own list as a record: its ends as floats.
  void moved(LineRec& r, Float4 ends, int penStyle, int penColor, uint8_t layer) {
    static_assert(offsetof(LineRec, x1) == 0 && offsetof(LineRec, y2) == 12);
    std::memcpy(static_cast<void*>(&r), &ends, sizeof ends);
    r.type = lineType(penStyle);
    r.color = color(penColor);
    r.layer = layer;
    r.b19 = r.flags = r.attr = 0;
  }

  void arc(const jww::Arc& a) override { take(streamed_.arcs, a, &Importer::arc); }
  void point(const jww::Point& p) override { take(streamed_.points, p, &Importer::point); }
  void text(const jww::Text& t) override { take(streamed_.texts, t, &Importer::text); }
  void solid(const jww::Solid& s) override { take(streamed_.solids, s, &Importer::solid); }
  void arcSolid(const jww::ArcSolid& s) override { take(streamed_.arcSolids, s, &Importer::arcSolid); }
  void dimension(const jww::Dimension& d) override { take(streamed_.dimensions, d, &Importer::dimension); }
  // An insertion is placed once the block definitions are read: for now,
  // where it stands among the records made.
  void block(const jww::BlockRef& b) override {
    ++streamed_.blocks;
    insertions_.push_back({marks(), b});
  }

  const jww::Drawing& drawing() const { return dr_; }
  JwwSummary& summary() { return sum_; }

  // The entities of the drawing's list that came through the sink.
  size_t streamed() const {
    const Counts& s = streamed_;
    return s.lines + s.arcs + s.points + s.texts + s.solids + s.arcSolids + s.dimensions + s.blocks;
  }

  // What the drawing holds besides: the rest of its list, with the blocks
  // it places; then the summary.
  void run() {
    if (!begun_) begin();
    const auto& e = dr_.entities;
    for (size_t i = 0; i < dr_.blockDefs.size(); ++i) blockIndex_.emplace(dr_.blockDefs[i].number, i);
    list(e, main_, nullptr, 0);
    if (!insertions_.empty()) placeInsertions();
    for (PendingText& t : texts_) placeText(t);
    auto count = [](size_t streamed, size_t kept) { return int32_t(streamed + kept); };
    sum_.version = dr_.version;
    sum_.lines = count(streamed_.lines, e.lines.size());
    sum_.arcs = count(streamed_.arcs, e.arcs.size());
    sum_.points = count(streamed_.points, e.points.size());
    sum_.texts = count(streamed_.texts, e.texts.size());
    sum_.solids = count(streamed_.solids, e.solids.size());
    sum_.arcSolids = count(streamed_.arcSolids, e.arcSolids.size());
    sum_.dimensions = count(streamed_.dimensions, e.dimensions.size());
    sum_.blockRefs = count(streamed_.blocks, e.blocks.size());
    sum_.blockDefs = int32_t(dr_.blockDefs.size());
    sum_.imagesSkipped = int32_t(dr_.images.size());
    sum_.unconvertedChars = int32_t(std::min<uint32_t>(dr_.unconvertedChars, INT32_MAX));
    sum_.settingsTexts = int32_t(std::min<size_t>(dr_.settings.size(), INT32_MAX));
  }

  PoolBuilder<LineRec> lineRecs;
  PoolBuilder<CircleRec> circleRecs;
  PoolBuilder<PointRec> pointRecs;
  PoolBuilder<TextRec> textRecs;
  PoolBuilder<SolidRec> solidRecs;
  std::string textBytes;
  std::vector<OwnTextStyle> styles;  // styles 11.. in order

 private:
  struct Counts {
    size_t lines = 0, arcs = 0, points = 0, texts = 0, solids = 0, arcSolids = 0, dimensions = 0, blocks = 0;
  };
  struct Insertion {
    Marks at;
    jww::BlockRef ref;
  };
  Marks marks() const {
    return {lineRecs.size(), circleRecs.size(), pointRecs.size(), solidRecs.size(), texts_.size()};
  }

  // The insertions of the drawing's list, placed now that the definitions
  // are known, in turn: each one's records go between those made before it
  // and those made after it, pool by pool, as if it had been placed where it
  // stands.
  void placeInsertions() {
    PoolBuilder<LineRec> ownLines;
    PoolBuilder<CircleRec> ownCircles;
    PoolBuilder<PointRec> ownPoints;
    PoolBuilder<SolidRec> ownSolids;
    std::vector<PendingText> ownTexts;
    ownLines.swap(lineRecs), ownCircles.swap(circleRecs), ownPoints.swap(pointRecs), ownSolids.swap(solidRecs);
    ownTexts.swap(texts_);
    std::vector<Marks> placed;
    for (const Insertion& in : insertions_) {
      block(in.ref, main_, nullptr, 0);
      placed.push_back(marks());
    }
    // Each pool made once, at the size it keeps (solids have no reserve).
    const auto cap = [](size_t n, int32_t reserve) { return size_t(std::max(capOf(n, reserve), 1)); };
    interleave(lineRecs, ownLines, &Marks::lines, placed, cap(lineRecs.size() + ownLines.size(), reserves_.lines));
    interleave(circleRecs, ownCircles, &Marks::circles, placed,
               cap(circleRecs.size() + ownCircles.size(), reserves_.circles));
    interleave(pointRecs, ownPoints, &Marks::points, placed,
               cap(pointRecs.size() + ownPoints.size(), reserves_.points));
    interleave(solidRecs, ownSolids, &Marks::solids, placed, solidRecs.size() + ownSolids.size());
    std::vector<PendingText> texts;
    texts.reserve(texts_.size() + ownTexts.size());
    size_t own = 0, made = 0;
    for (size_t i = 0; i < insertions_.size(); ++i) {
      for (; own < insertions_[i].at.texts; ++own) texts.push_back(std::move(ownTexts[own]));
      for (; made < placed[i].texts; ++made) texts.push_back(std::move(texts_[made]));
    }
    for (; own < ownTexts.size(); ++own) texts.push_back(std::move(ownTexts[own]));
    texts_.swap(texts);
  }
  // `pool` holds what the insertions made (up to placed[i] after insertion
  // i), `own` the list's own records (insertion i stands at its mark):
  // `pool` becomes the two in their order.
  template <typename Rec>
  void interleave(PoolBuilder<Rec>& pool, const PoolBuilder<Rec>& own, size_t Marks::*mark,
                  const std::vector<Marks>& placed, size_t cap) {
    PoolBuilder<Rec> all;
    if (pool.size() + own.size()) all.reserveBlock(cap);
    size_t from = 0, made = 0;
    for (size_t i = 0; i < insertions_.size(); ++i) {
      all.append(own, from, insertions_[i].at.*mark);
      all.append(pool, made, placed[i].*mark);
      from = insertions_[i].at.*mark, made = placed[i].*mark;
    }
    all.append(own, from, own.size());
    pool.swap(all);
  }

  // An entity of the drawing's list from the sink: counted, then made.
  template <class E>
  void take(size_t& count, const E& e, void (Importer::*make)(const E&, const Xf&, const jww::Attr*)) {
    ++count;
    (this->*make)(e, main_, nullptr);
  }

  // The layer an expanded block's entities go to: the insertion's own, so
  // that hiding the insertion's layer hides the whole block.
  uint8_t layerOf(const jww::Attr& a, const jww::Attr* outer) const {
    return layerCode(outer ? *outer : a);
  }

  // Pens 1 to 8 are ours too; the auxiliary colour 9 and the extended (SXF)
  // colours 100 and up go to the pen whose screen colour in the file is the
  // nearest to theirs; anything else to pen 1.
  uint8_t color(int c) {
    if (c >= 1 && c <= 8) return uint8_t(c);
    ++sum_.colorsMapped;
    uint32_t rgb;
    if (c == 9)
      rgb = dr_.penRgb[9];
    else if (c >= 100 && size_t(c - 100) < dr_.sxfRgb.size())
      rgb = dr_.sxfRgb[size_t(c - 100)];
    else
      return 1;
    auto channel = [](uint32_t v, int shift) { return int((v >> shift) & 0xFF); };
    int best = 1;
    long bestD = LONG_MAX;
    for (int pen = 1; pen <= 8; ++pen) {
      long d = 0;
      for (int shift : {0, 8, 16}) {
        const long e = channel(rgb, shift) - channel(dr_.penRgb[pen], shift);
        d += e * e;
      }
      if (d < bestD) bestD = d, best = pen;
    }
    return uint8_t(best);
  }
  uint8_t lineType(int t) {
    if (t >= 1 && t <= 9) return uint8_t(t);
    if (t >= 16 && t <= 18) return uint8_t(t);
    ++sum_.lineTypesMapped;
    return 1;
  }

  bool room(int64_t depth) {
    if (depth == 0) return true;
    if (expanded_ < kMaxExpanded) {
      ++expanded_;
      ++sum_.exploded;
      return true;
    }
    ++sum_.entitiesDropped;
    return false;
  }

  void list(const jww::EntityList& l, const Xf& xf, const jww::Attr* outer, int depth) {
    const size_t n = l.order.size();
    for (size_t k = 0; k < n; ++k) {
      const jww::EntityRef& r = l.order[k];
      if (depth == 0 && r.kind == jww::Kind::Line && r.index < l.lines.size()) {
        // A run of the drawing's own lines in their order: moved at once.
        size_t run = 1;
        while (k + run < n && l.order[k + run].kind == jww::Kind::Line && l.order[k + run].index == r.index + run &&
               r.index + run < l.lines.size())
          ++run;
        ownLines(&l.lines[r.index], run, xf);
        k += run - 1;
        continue;
      }
      switch (r.kind) {
        case jww::Kind::Line:
          if (r.index < l.lines.size() && room(depth)) line(l.lines[r.index], xf, outer);
          break;
        case jww::Kind::Arc:
          if (r.index < l.arcs.size() && room(depth)) arc(l.arcs[r.index], xf, outer);
          break;
        case jww::Kind::Point:
          if (r.index < l.points.size() && room(depth)) point(l.points[r.index], xf, outer);
          break;
        case jww::Kind::Text:
          if (r.index < l.texts.size() && room(depth)) text(l.texts[r.index], xf, outer);
          break;
        case jww::Kind::Solid:
          if (r.index < l.solids.size() && room(depth)) solid(l.solids[r.index], xf, outer);
          break;
        case jww::Kind::ArcSolid:
          if (r.index < l.arcSolids.size() && room(depth)) arcSolid(l.arcSolids[r.index], xf, outer);
          break;
        case jww::Kind::Dimension:
          if (r.index < l.dimensions.size() && room(depth)) dimension(l.dimensions[r.index], xf, outer);
          break;
        case jww::Kind::Block:
          if (r.index < l.blocks.size()) block(l.blocks[r.index], xf, outer, depth);
          break;
      }
    }
  }

  void block(const jww::BlockRef& b, const Xf& xf, const jww::Attr* outer, int depth) {
    if (expanded_ >= kMaxExpanded) {
      // The bound is reached: what this insertion holds is not expanded.
      ++sum_.entitiesDropped;
      return;
    }
    auto it = blockIndex_.find(b.number);
    if (it == blockIndex_.end() || depth >= kMaxBlockDepth ||
        std::find(open_.begin(), open_.end(), it->second) != open_.end()) {
      ++sum_.blocksNotExpanded;
      return;
    }
    open_.push_back(it->second);
    const Xf inner = xf.then(b.x, b.y, b.rotation, b.sx, b.sy);
    list(dr_.blockDefs[it->second].entities, inner, outer ? outer : &b.a, depth + 1);
    open_.pop_back();
  }

  void line(const jww::Line& l, const Xf& xf, const jww::Attr* outer) {
    LineRec r{};
    xf.apply(l.x1, l.y1, r.x1, r.y1);
    xf.apply(l.x2, l.y2, r.x2, r.y2);
    r.type = lineType(l.a.penStyle);
    r.color = color(l.a.penColor);
    r.layer = layerOf(l.a, outer);
    lineRecs.push_back(r);
  }

  // The image of an ellipse under the map: centre, then the 2x2 matrix of
  // its axes (tilt, radius, flatness) through the map's linear part, whose
  // singular values are the new radii and whose rotations give the new tilt
  // and the shift of the parameter angles.
  void arc(const jww::Arc& a, const Xf& xf, const jww::Attr* outer) {
    CircleRec c{};
    xf.apply(a.cx, a.cy, c.cx, c.cy);
    const double ct = std::cos(a.tilt), st = std::sin(a.tilt);
    const double f = std::isfinite(a.flatness) ? a.flatness : 1.0;
    const double r = std::isfinite(a.r) ? a.r : 0.0;
    // A = L * R(tilt) * diag(r, r f)
    const double u00 = ct * r, u01 = -st * r * f, u10 = st * r, u11 = ct * r * f;
    const double A00 = xf.a * u00 + xf.b * u10, A01 = xf.a * u01 + xf.b * u11;
    const double A10 = xf.c * u00 + xf.d * u10, A11 = xf.c * u01 + xf.d * u11;
    const bool mirrored = (A00 * A11 - A01 * A10) < 0;
    // With a mirror, take A * diag(1, -1) (parameter t -> -t) to get a rotation-only form.
    const double B00 = A00, B01 = mirrored ? -A01 : A01, B10 = A10, B11 = mirrored ? -A11 : A11;
    // B = R(theta) * diag(s1, s2) * R(-phi): the standard 2x2 decomposition.
    const double E = (B00 + B11) / 2, F = (B00 - B11) / 2, G = (B10 + B01) / 2, H = (B10 - B01) / 2;
    const double Q = std::hypot(E, H), R = std::hypot(F, G);
    const double s1 = Q + R, s2 = std::fabs(Q - R);
    const double a1 = std::atan2(G, F), a2 = std::atan2(H, E);
    // B has no mirror, so Q >= R: the radii are s1 >= s2 >= 0, the tilt theta.
    const double theta = (a2 + a1) / 2, phi = (a1 - a2) / 2;
    c.r = Xf::toFloat(s1);
    c.flat = int16_t(std::clamp(std::lround((s1 > 0 ? s2 / s1 : 1.0) * 10000.0), 0L, 10000L));
    // The new parameter is t' = t - phi (for the rotation form), or its mirror.
    double start = a.start, end = a.start + a.span;
    if (mirrored) std::tie(start, end) = std::make_pair(-end, -start);
    start -= phi;
    end -= phi;
    if (a.full) {
      c.start = c.end = 0;
    } else {
      c.start = fixedDegrees(start);
      c.end = fixedDegrees(end);
      if (c.start == c.end && std::fabs(a.span) < M_PI) c.end = c.start + 1;
    }
    c.tilt = fixedDegrees(theta);
    if (a.full && c.flat == 10000) c.tilt = 0;
    c.type = lineType(a.a.penStyle);
    c.color = color(a.a.penColor);
    c.layer = layerOf(a.a, outer);
    circleRecs.push_back(c);
  }

  void point(const jww::Point& p, const Xf& xf, const jww::Attr* outer) {
    if (p.code != 0) {
      mark(p, xf, outer);
      return;
    }
    PointRec r{};
    xf.apply(p.x, p.y, r.x, r.y);
    r.layer = layerOf(p.a, outer);
    r.attr = color(p.a.penColor);
    if (p.temporary) {
      r.flags = kTemporaryPoint;
      ++sum_.temporaryPoints;
    }
    pointRecs.push_back(r);
  }

  // A point with a code is an end mark (of a dimension, mostly): an arrow
  // of two strokes along its angle, sized by its scale.
  void mark(const jww::Point& p, const Xf& xf, const jww::Attr* outer) {
    const double len = 2.5 * (std::isfinite(p.scale) && p.scale > 0 ? std::min(p.scale, 1e3) : 1.0);
    const double spread = 15.0 * M_PI / 180.0;
    for (double side : {-spread, spread}) {
      const double t = p.angle + side;
      jww::Line l;
      l.a = p.a;
      l.a.penStyle = 1;
      l.x1 = p.x, l.y1 = p.y;
      l.x2 = p.x + len * std::cos(t), l.y2 = p.y + len * std::sin(t);
      line(l, xf, outer);
    }
  }

  uint8_t styleFor(const PendingText& t) {
    const double w = t.w, h = t.h, s = t.s;
    const int col = color(t.penColor);
    // One of the ten header styles when the text has exactly its size and colour.
    for (int k = 1; k <= 10 && dr_.hasTextStyles; ++k) {
      const jww::TextStyle& ts = dr_.textStyles[k];
      if (std::fabs(ts.width * 10 - w) < 1e-6 && std::fabs(ts.height * 10 - h) < 1e-6 &&
          std::fabs(ts.spacing * 10 - s) < 1e-6 && ts.color == col && t.font.empty())
        return uint8_t(k);
    }
    std::string face = t.font.substr(0, 31);
    auto key = std::make_tuple(float(w), float(h), float(s), col, face);
    if (auto it = styleIndex_.find(key); it != styleIndex_.end()) return it->second;
    if (styles.size() < size_t(kLastOwnStyle - kFirstOwnStyle + 1)) {
      OwnTextStyle o{};
      o.width = float(w), o.height = float(h), o.spacing = float(s), o.color = col;
      std::memcpy(o.face, face.data(), face.size());
      styles.push_back(o);
      const uint8_t style = uint8_t(kFirstOwnStyle + styles.size() - 1);
      styleIndex_.emplace(key, style);
      ++sum_.ownStyles;
      return style;
    }
    // Every own style taken: the nearest in size.
    ++sum_.stylesShared;
    size_t best = 0;
    double bestD = INFINITY;
    for (size_t i = 0; i < styles.size(); ++i) {
      double dd = std::fabs(styles[i].height - h) + std::fabs(styles[i].width - w) +
                  std::fabs(styles[i].spacing - s) + (styles[i].color == col ? 0 : 1e-3);
      if (dd < bestD) bestD = dd, best = i;
    }
    return uint8_t(kFirstOwnStyle + best);
  }

  void text(const jww::Text& t, const Xf& xf, const jww::Attr* outer) {
    if (t.text.empty()) return;
    PendingText& p = texts_.emplace_back();
    TextRec& r = p.rec;
    xf.apply(t.x1, t.y1, r.x1, r.y1);
    // The baseline's direction from the text's angle (its end point may be
    // missing or stale in a file); the length does not matter for drawing.
    const double len = std::max(1.0, std::hypot(t.x2 - t.x1, t.y2 - t.y1));
    const double ex = t.x1 + len * std::cos(t.angle), ey = t.y1 + len * std::sin(t.angle);
    xf.apply(ex, ey, r.x2, r.y2);
    // Sizes follow the map's stretch along and across the baseline.
    const double kx = std::hypot(xf.a * std::cos(t.angle) + xf.b * std::sin(t.angle),
                                 xf.c * std::cos(t.angle) + xf.d * std::sin(t.angle));
    const double det = std::fabs(xf.det());
    const double ky = kx > 0 ? det / kx : 1.0;
    p.w = t.width * kx * 10.0, p.h = t.height * ky * 10.0, p.s = t.spacing * kx * 10.0;
    p.penColor = t.a.penColor;
    p.font = t.font;
    p.text = t.text;
    r.layer = layerOf(t.a, outer);
    r.flags = t.vertical ? 0x20 : 0;
  }

  // A text's place in the text buffer, where there is room, and its style.
  void placeText(PendingText& t) {
    if (textBytes.size() + t.text.size() + 1 > size_t(kTextBufferSize - 1)) {
      ++sum_.entitiesDropped;
      return;
    }
    t.rec.style = styleFor(t);
    t.rec.pos = int32_t(textBytes.size());
    textBytes.append(t.text);
    textBytes.push_back(0);
    textRecs.push_back(t.rec);
  }

  void solid(const jww::Solid& s, const Xf& xf, const jww::Attr* outer) {
    SolidRec r{};
    for (int k = 0; k < 4; ++k) xf.apply(s.x[k], s.y[k], r.x[k], r.y[k]);
    fill(r, s.a, s.rgb, outer);
  }

  void fill(SolidRec& r, const jww::Attr& a, int64_t rgb, const jww::Attr* outer) {
    if (rgb >= 0) {
      r.ownColor = 1;
      r.rgb = uint32_t(rgb) & 0xFFFFFF;
      r.color = 1;
    } else {
      r.color = color(a.penColor);
    }
    r.layer = layerOf(a, outer);
    solidRecs.push_back(r);
  }

  // An arc solid as filled pieces along its sweep, in steps of at most 6
  // degrees: a sector or whole disc (fan from the centre), a ring between
  // two radii, a segment between the arc and its chord (fan from the arc's
  // start), or the area outside the arc up to the corner where the tangents
  // at its ends meet (fan from that corner). A band along the circumference
  // is drawn as the arc itself.
  void arcSolid(const jww::ArcSolid& s, const Xf& xf, const jww::Attr* outer) {
    const jww::Arc& a = s.arc;
    const int style = a.a.penStyle;
    if (style == 111) {
      jww::Arc line = a;
      line.a.penStyle = 1;
      arc(line, xf, outer);
      return;
    }
    ++sum_.arcSolidsFlattened;
    const double span = a.full ? 2 * M_PI : std::clamp(a.span, -2 * M_PI, 2 * M_PI);
    const int steps = std::clamp(int(std::ceil(std::fabs(span) / (6.0 * M_PI / 180.0))), 1, 60);
    const double ct = std::cos(a.tilt), st = std::sin(a.tilt);
    const double f = std::isfinite(a.flatness) ? a.flatness : 1.0;
    const double r = std::isfinite(a.r) ? a.r : 0.0;
    // A point at radius scale k (1: the arc) and parameter t, in the file's coordinates.
    auto at = [&](double k, double t, double& x, double& y) {
      const double u = r * k * std::cos(t), v = r * k * f * std::sin(t);
      x = a.cx + u * ct - v * st;
      y = a.cy + u * st + v * ct;
    };
    auto piece = [&](const double (&x)[4], const double (&y)[4]) {
      SolidRec rec{};
      for (int k = 0; k < 4; ++k) xf.apply(x[k], y[k], rec.x[k], rec.y[k]);
      fill(rec, a.a, s.rgb, outer);
    };
    auto param = [&](int i) { return a.start + span * i / steps; };
    const bool ring = style == 105 || style == 106;
    if (ring || a.full || s.shape == 0 || s.shape == 100 || (s.shape != 5 && s.shape != -1)) {
      const double inner = ring && r > 0 && std::isfinite(s.inner) ? std::clamp(s.inner / r, 0.0, 1.0) : 0.0;
      for (int i = 0; i < steps; ++i) {
        double x[4], y[4];
        at(1, param(i), x[0], y[0]);
        at(1, param(i + 1), x[1], y[1]);
        at(inner, param(i + 1), x[2], y[2]);
        at(inner, param(i), x[3], y[3]);
        piece(x, y);
      }
      return;
    }
    // The fan's apex: the arc's start for a segment, the tangents' corner for the outside.
    double px, py;
    at(1, param(0), px, py);
    if (s.shape == -1) {
      const double t0 = param(0), t1 = param(steps);
      // Tangent directions at the ends, and where the two tangent lines meet.
      auto dir = [&](double t, double& dx, double& dy) {
        const double u = -r * std::sin(t), v = r * f * std::cos(t);
        dx = u * ct - v * st, dy = u * st + v * ct;
      };
      double x0, y0, x1, y1, d0x, d0y, d1x, d1y;
      at(1, t0, x0, y0);
      at(1, t1, x1, y1);
      dir(t0, d0x, d0y);
      dir(t1, d1x, d1y);
      const double den = d0x * d1y - d0y * d1x;
      if (std::fabs(span) >= M_PI - 1e-6 || std::fabs(den) < 1e-12) return;
      const double k = ((x1 - x0) * d1y - (y1 - y0) * d1x) / den;
      px = x0 + k * d0x, py = y0 + k * d0y;
    }
    for (int i = 0; i < steps; ++i) {
      double x[4], y[4];
      x[0] = px, y[0] = py;
      at(1, param(i), x[1], y[1]);
      at(1, param(i + 1), x[2], y[2]);
      x[3] = x[2], y[3] = y[2];
      piece(x, y);
    }
  }

  void dimension(const jww::Dimension& d, const Xf& xf, const jww::Attr* outer) {
    line(d.line, xf, outer);
    if (!d.text.text.empty()) text(d.text, xf, outer);
    if (d.hasExtensions) {
      auto real = [](const jww::Line& l) { return l.x1 != l.x2 || l.y1 != l.y2; };
      if (real(d.ext1)) line(d.ext1, xf, outer);
      if (real(d.ext2)) line(d.ext2, xf, outer);
      for (const jww::Point& p : d.p)
        if (p.code != 0) mark(p, xf, outer);
    }
  }

  const jww::Drawing& dr_;
  JwwSummary& sum_;
  const struct {
    int32_t lines, circles, points;
  } reserves_;
  std::vector<Insertion> insertions_;  // of the drawing's list, from the sink
  std::vector<PendingText> texts_;     // in their order, to be placed
  Xf main_;  // of the drawing's own list
  bool begun_ = false;
  Counts streamed_;
  std::map<uint32_t, size_t> blockIndex_;
  std::vector<size_t> open_;
  int64_t expanded_ = 0;
  std::map<std::tuple<float, float, float, int, std::string>, uint8_t> styleIndex_;
};

// Copies a name into a fixed field: NUL-terminated when shorter, without a
// NUL when it fills the field, never cut inside a double-byte character.
bool putName(char* field, size_t size, const std::string& name) {
  std::memset(field, 0, size);
  std::string s = name.substr(0, std::min(name.size(), size + 1));
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back(0);
  cutSjis(buf.data(), size);
  std::memcpy(field, buf.data(), std::strlen(buf.data()));
  return std::strlen(buf.data()) < name.size();
}

}  // namespace

bool isJwwSignature(const uint8_t* bytes, size_t n) { return jww::hasSignature(bytes, n); }

struct JwwImport::Impl : Importer {
  Impl(const jww::Drawing& dr, DrawingHeader& d, JwwSummary& sum) : Importer(dr, sum, d), d(d) {}
  // A sound header: the read replaces the drawing, whose pools go now
  // rather than after the new ones are made.
  void header(const jww::Drawing& dr) override {
    kd_MemFree(&d);
    d.linePool = d.circlePool = d.textPool = d.textBuffer = d.pointPool = 0;
    d.lineCount = d.circleCount = d.textCount = d.pointCount = 0;
    d.lineCap = d.circleCap = d.textCap = d.pointCap = 0;
    d.textNext = d.textUsed = 0;
    Importer::header(dr);
  }
  DrawingHeader& d;
};

JwwImport::JwwImport(const jww::Drawing& dr, DrawingHeader& d, JwwSummary& sum)
    : impl_(std::make_unique<Impl>(dr, d, sum)) {}

JwwImport::~JwwImport() = default;

jww::EntitySink& JwwImport::sink() { return *impl_; }

size_t JwwImport::streamed() const { return impl_->streamed(); }

void importJww(const jww::Drawing& dr, DrawingHeader& d, uint8_t* headerImage, float* floatScales,
               LayerBlock& layers, Names& names, JwwSummary& sum) {
  JwwImport im(dr, d, sum);
  im.finish(d, headerImage, floatScales, layers, names);
}

void JwwImport::finish(DrawingHeader& d, uint8_t* headerImage, float* floatScales, LayerBlock& layers,
                       Names& names) {
  Importer& im = *impl_;
  const jww::Drawing& dr = im.drawing();
  JwwSummary& sum = im.summary();
  const int paper = jwcPaper(dr.paper);
  im.run();

  // The header: defaults as an empty text line gives them, then the file's.
  std::string c1, c2;
  parseLineC(d, "", c1, c2);
  parseLineB(d, "");
  parseLineA(d, "");
  std::memset(headerImage, 0, kHeaderImageSize);
  std::memcpy(headerImage, kIdFloat, 40);
  defaultTextStyles(headerImage);
  if (dr.hasTextStyles) {
    auto tenths = [](double mm) { return int16_t(std::clamp(std::lround(mm * 10.0), -32768L, 32767L)); };
    for (int k = 1; k <= 10; ++k) {
      const jww::TextStyle& ts = dr.textStyles[k];
      int16_t vals[4] = {int16_t(ts.color >= 1 && ts.color <= 8 ? ts.color : 1), tenths(ts.width),
                         tenths(ts.height), tenths(ts.spacing)};
      for (int table = 0; table < 4; ++table)
        std::memcpy(headerImage + kStyleTableOffset + table * 22 + k * 2, &vals[table], 2);
    }
  }
  {
    // The memo is one line in the DOS format: line breaks become spaces.
    std::string memo = dr.memo;
    for (char& ch : memo)
      if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    std::vector<char> buf(memo.begin(), memo.end());
    buf.resize(std::max<size_t>(buf.size(), 65) + 1, 0);
    copyCut(d.memo1, sizeof d.memo1, buf.data());
    const size_t first = std::strlen(d.memo1);
    copyCut(d.memo2, sizeof d.memo2, buf.data() + std::min(first, std::strlen(buf.data())));
  }
  d.paperSize = int16_t(paper);
  d.paperWidth = paperMM(paper, 10);
  d.floatScales = 1;
  const int wg = std::clamp(dr.writeGroup, 0, 15);
  for (int g = 0; g < 16; ++g) {
    const double s = dr.groups[g].scale;
    floatScales[g] = std::isfinite(s) && s > 0 && s <= kMaxScale ? float(s) : 1.0f;
  }
  d.scale = floatScales[wg];
  d.writeLayer = int16_t(wg * 16 + std::clamp(dr.groups[wg].writeLayer, 0, 15));
  d.textStyle = 1;
  d.penColor = 1;
  d.lineType = 1;

  for (int g = 0; g < 16; ++g) {
    const jww::Group& gr = dr.groups[g];
    layers.groupVisible[g] = gr.state > 0;
    layers.groupEdit[g] = gr.state >= 2;
    layers.groupWriteLayer[g] = uint8_t(std::clamp(gr.writeLayer, 0, 15));
    for (int l = 0; l < 16; ++l) {
      layers.layerVisible[g * 16 + l] = gr.layers[l].state > 0;
      layers.layerEdit[g * 16 + l] = gr.layers[l].state >= 2;
      if (putName(names.layer[g * 16 + l], sizeof names.layer[0], gr.layers[l].name)) ++sum.namesCut;
    }
    if (putName(names.group[g], sizeof names.group[0], gr.name)) ++sum.namesCut;
  }
  // The write layer and its group are always shown and editable.
  layers.groupVisible[wg] = layers.groupEdit[wg] = 1;
  const int wl = wg * 16 + layers.groupWriteLayer[wg];
  layers.layerVisible[wl] = layers.layerEdit[wl] = 1;

  // The pools, each of what the file gives plus the instance's reserve.
  d.linePool = takePool(im.lineRecs, d.lineReserve, d.lineCount, d.lineCap);
  d.circlePool = takePool(im.circleRecs, d.circleReserve, d.circleCount, d.circleCap);
  d.textPool = takePool(im.textRecs, d.textReserve, d.textCount, d.textCap);
  d.pointPool = takePool(im.pointRecs, d.pointReserve, d.pointCount, d.pointCap);
  d.textBuffer = w32::GlobalAlloc(w32::GHND, kTextBufferSize);
  if (d.textBuffer && !im.textBytes.empty()) {
    void* p = w32::GlobalLock(d.textBuffer);
    std::memcpy(p, im.textBytes.data(), im.textBytes.size());
    w32::GlobalUnlock(d.textBuffer);
  }
  d.textNext = d.textUsed = d.textBuffer ? int32_t(im.textBytes.size()) : 0;
  if (!d.textBuffer) d.textCount = 0;

  // Solids are never added to: no reserve, and no pool for a drawing without them.
  d.solidPool = im.solidRecs.empty() ? 0 : takePool(im.solidRecs, 0, d.solidCount, d.solidCap);
  if (!im.styles.empty()) {
    d.ownStyles = w32::GlobalAlloc(w32::GHND, sizeof(OwnTextStyle) * size_t(kLastOwnStyle + 1));
    if (d.ownStyles) {
      auto* p = static_cast<OwnTextStyle*>(w32::GlobalLock(d.ownStyles));
      std::memcpy(p + kFirstOwnStyle, im.styles.data(), im.styles.size() * sizeof(OwnTextStyle));
      w32::GlobalUnlock(d.ownStyles);
      d.ownStyleCount = int32_t(im.styles.size());
    }
  }
}

}  // namespace kd
