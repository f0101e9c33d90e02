#include "app/core/metafile_builder.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "app/core/metafile_builder_x86.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/system/codepage.h"

namespace ox {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kLineSize = sizeof(kd::LineX);
constexpr size_t kCircleSize = sizeof(kd::CircleX);
constexpr size_t kTextSize = sizeof(TkdStreamText);
constexpr size_t kTextField = sizeof(TkdStreamText::Text);
constexpr size_t kSolidSize = sizeof(kd::SolidX);
constexpr size_t kPointSize = sizeof(kd::PointX);

// Truncation toward zero and rounding half to even, both kept inside the
// 32-bit range (NaN gives 0).
int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
int32_t round32(double v) {
  // Within the range, adding and taking away 1.5 * 2^52 leaves v rounded in
  // the default mode (halves to even), as nearbyint does, without its call.
  constexpr double kShift = 6755399441055744.0;
  if (v > -2147483648.0 && v < 2147483647.0) return int32_t((v + kShift) - kShift);
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  return INT32_MIN;
}

// Windows colour value of a setting: plain colours as they are; system colours
// (high byte set) have no meaning in a picture and draw black.
w32::COLORREF colorOf(int32_t c) { return c < 0 ? 0 : w32::COLORREF(c) & 0x00FFFFFF; }

struct Box {
  bool any = false;
  float minx = 0, maxx = 0, miny = 0, maxy = 0;
  void add(double x, double y) {
    float fx = float(x), fy = float(y);
    if (!any) {
      minx = maxx = fx;
      miny = maxy = fy;
      any = true;
      return;
    }
    minx = std::min(minx, fx);
    maxx = std::max(maxx, fx);
    miny = std::min(miny, fy);
    maxy = std::max(maxy, fy);
  }
};

// Axis factors of a circle record: its tilt, snapped to the nearer axis,
// decides which axis the flatness shortens.
void axisFactors(const kd::CircleX& c, double& fx, double& fy) {
  double t = c.tilt / 65536.0;
  double f = c.flat / 10000.0;
  if ((t > 45 && t <= 135) || (t > 225 && t <= 315)) {
    fx = f;
    fy = 1;
  } else {
    fx = 1;
    fy = f;
  }
}

// Point of the ellipse at record angle a (degrees * 65536, tilt added).
void ellipsePoint(const kd::CircleX& c, double fx, double fy, int32_t a, double& px, double& py) {
  double alpha = (double(a) + double(c.tilt)) / 65536.0 * kPi / 180.0;
  px = double(c.cx) + double(c.r) * fx * std::cos(alpha);
  py = double(c.cy) + double(c.r) * fy * std::sin(alpha);
}

// Box of the arc as it is drawn: its two end points and every axis extreme
// of its ellipse that the counter-clockwise sweep from start to end passes.
// Start and end on the same radial (as 0 and 360) draw the whole ellipse.
void arcExtent(const kd::CircleX& c, double fx, double fy, Box& box) {
  double sx, sy, ex, ey;
  ellipsePoint(c, fx, fy, c.start, sx, sy);
  ellipsePoint(c, fx, fy, c.end, ex, ey);
  box.add(sx, sy);
  box.add(ex, ey);
  double a0 = (double(c.start) + double(c.tilt)) / 65536.0;
  double sweep = std::fmod((double(c.end) - double(c.start)) / 65536.0, 360.0);
  if (sweep <= 0) sweep += 360.0;
  if (!std::isfinite(a0) || !std::isfinite(sweep)) return;
  double first = std::ceil(a0 / 90.0) * 90.0;  // first axis direction at or after the start
  for (int k = 0; k < 4; ++k) {
    double axis = first + 90.0 * k;
    if (axis - a0 > sweep) break;
    switch (((int64_t(std::llround(axis / 90.0)) % 4) + 4) % 4) {
      case 0: box.add(double(c.cx) + double(c.r) * fx, c.cy); break;
      case 1: box.add(c.cx, double(c.cy) + double(c.r) * fy); break;
      case 2: box.add(double(c.cx) - double(c.r) * fx, c.cy); break;
      default: box.add(c.cx, double(c.cy) - double(c.r) * fy); break;
    }
  }
}

// Direction of the text from its start to its end point, in [0, 2 pi).
double textAngle(const kd::TextX& t) {
  double dx = double(t.x2) - double(t.x1), dy = double(t.y2) - double(t.y1);
  if (dy == 0) return dx >= 0 ? 0 : kPi;
  if (dx == 0) return dy > 0 ? kPi / 2 : 3 * kPi / 2;
  double a = std::atan(dy / dx);
  if (dx < 0) a += kPi;
  else if (dy < 0) a += 2 * kPi;
  return a;
}

void rotate(double vx, double vy, double angle, double& rx, double& ry) {
  double c = std::cos(angle), s = std::sin(angle);
  rx = vx * c - vy * s;
  ry = vx * s + vy * c;
}

int styleIndex(int32_t k) { return k >= 1 && k <= 10 ? k : 1; }
int penIndex(int32_t p) { return p >= 1 && p <= 8 ? p : 1; }
// The drawing's own style of a text (11 and up) as an index of OwnStyles; -1
// for a text of the ten styles, or of a style the drawing does not have.
int ownIndex(const TExportRecords& rec, int32_t k) {
  const int32_t i = k - kd::kFirstOwnStyle;
  return i >= 0 && size_t(i) < rec.OwnStyles.size() ? int(i) : -1;
}
const TkdTextStyle& styleOf(const TExportRecords& rec, const TTextStyles& styles, int32_t k) {
  const int own = ownIndex(rec, k);
  return own >= 0 ? rec.OwnStyles[size_t(own)].Style : styles[size_t(styleIndex(k))];
}

// A record copied out of its (possibly unaligned) place.
template <typename Rec>
Rec recordAt(const uint8_t* p) {
  Rec r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
const char* textChars(const uint8_t* rec) {
  return reinterpret_cast<const char*>(rec + sizeof(kd::TextX));
}

// Walks the records of one kind in order, from the array or through the
// reader's chunks in a buffer of a fixed size; gives how many there were.
constexpr int32_t kChunkRecords = 512;
template <typename Fn>
int32_t walkRecords(const uint8_t* array, int32_t count, const TRecordReader& read, size_t size,
                    Fn&& fn) {
  if (read) {
    std::vector<uint8_t> buf(size_t(kChunkRecords) * size);
    int32_t cursor = 0, total = 0;
    for (int32_t n; (n = read(&cursor, kChunkRecords, buf.data())) > 0;) {
      n = std::min(n, kChunkRecords);
      for (int32_t i = 0; i < n; ++i) fn(buf.data() + size_t(i) * size);
      total += n;
    }
    return total;
  }
  if (!array) return 0;
  for (int32_t i = 0; i < count; ++i) fn(array + size_t(i) * size);
  return std::max(count, 0);
}

// The same walk a chunk at a time: fn(records, n) for each run of records
// (the whole array at once).
template <typename Fn>
void walkChunks(const uint8_t* array, int32_t count, const TRecordReader& read, size_t size,
                Fn&& fn) {
  if (read) {
    std::vector<uint8_t> buf(size_t(kChunkRecords) * size);
    int32_t cursor = 0;
    for (int32_t n; (n = read(&cursor, kChunkRecords, buf.data())) > 0;)
      fn(static_cast<const uint8_t*>(buf.data()), std::min(n, kChunkRecords));
    return;
  }
  if (array && count > 0) fn(array, count);
}

// The string of a text as it is drawn and its advance per byte. Trailing
// middle dots, which pad a text to its run, are dropped and the remaining
// characters spread over the whole run.
struct PreparedText {
  int len = 0;     // bytes to draw
  double p = 0;    // advance per byte, logical units
};
// Letters of the control sequences: ^u, ^c and ^d a half-size character
// raised by half, three tenths or nothing of the text's height; ^o one raised
// by three tenths over the character before; ^b and ^B a full-size one struck
// over the character before; ^n one right after the character before, in the
// same cells.
bool isCodeLetter(char c) {
  return c == 'B' || c == 'b' || c == 'c' || c == 'd' || c == 'n' || c == 'o' || c == 'u';
}

// One step of a text laid out in cells, as the drawing view lays it out.
struct TextPiece {
  char code = 0;   // the control letter, 0 for a plain character
  int at = 0;      // first byte of the character drawn
  int bytes = 1;   // its length, 1 or 2
  int advance = 0; // bytes of the text the step takes
};

// The next step of s[i..n): a control sequence with its subject, or a plain
// character (a caret that starts no sequence stands for itself).
TextPiece nextPiece(const char* s, int i, int n) {
  TextPiece p;
  const auto c = uint8_t(s[i]);
  if (c == '^' && i + 1 < n && isCodeLetter(s[i + 1])) {
    const char code = s[i + 1];
    const bool overstrikeAtStart = i == 0 && (code == 'B' || code == 'b' || code == 'o');
    if (!overstrikeAtStart && i + 2 < n && s[i + 2] != '^') {
      p.code = code;
      p.at = i + 2;
      p.bytes = (w32::isSjisLead(uint8_t(s[i + 2])) && i + 3 < n) ? 2 : 1;
      p.advance = 2 + p.bytes;
      return p;
    }
  }
  p.at = i;
  p.bytes = (w32::isSjisLead(c) && i + 1 < n) ? 2 : 1;
  p.advance = p.bytes;
  return p;
}

// Cells the first n bytes of s take: a plain byte one, a half-size
// character one, an overstruck or following one none.
int textCells(const char* s, int n) {
  int column = 0, previous = 0, lastLen = 0;
  for (int i = 0; i < n;) {
    const TextPiece p = nextPiece(s, i, n);
    if (p.code == 'u' || p.code == 'c' || p.code == 'd') {
      previous = column;
      column += 1;
    } else if (p.code != 0) {
      column = previous + lastLen;
    } else {
      previous = column;
      column += p.bytes;
      lastLen = p.bytes;
    }
    i += p.advance;
  }
  return column;
}

PreparedText prepareText(const char* s, const TScaledStyle& st) {
  size_t n = strnlen(s, kTextField);
  // Character starts, so that a trail byte is never taken for a character.
  std::vector<size_t> starts;
  starts.reserve(n);
  for (size_t i = 0; i < n;) {
    starts.push_back(i);
    i += (w32::isSjisLead(uint8_t(s[i])) && i + 1 < n) ? 2 : 1;
  }
  size_t m = n;
  size_t count = starts.size();
  if (count > 0 && starts[count - 1] == m - 1 && uint8_t(s[m - 1]) == 0xA5) {
    m -= 1;
    --count;
  }
  while (count > 0 && starts[count - 1] == m - 2 && uint8_t(s[m - 2]) == 0x81 &&
         uint8_t(s[m - 1]) == 0x45) {
    m -= 2;
    --count;
  }
  PreparedText out;
  out.len = int(m);
  out.p = (double(st.Width) + double(st.Spacing)) / 2;
  // The stretch counts cells, as the view does: a half-size or overstruck
  // character of a control sequence takes one cell or none, not its bytes.
  const int cellsAll = textCells(s, int(n)), cellsKept = textCells(s, int(m));
  // With one cell left the stretch has no run to spread over: keep the advance.
  if (m < n && cellsKept > 1) out.p = double(cellsAll - 1) * out.p / double(cellsKept - 1);
  return out;
}

// The drawing view's own patterns of line types 1 to 18: 32 steps, the
// highest bit first, each step one pixel (three for types 16 and up) of a
// line; an arc takes a chord of about three pixels a step.
constexpr uint32_t kViewPatterns[19] = {
    0,          0xFFFFFFFF, 0xCCCCCCCC, 0xF0F0F0F0, 0xFF00FF00, 0xF99FF99F, 0xFFFCCFFF,
    0xE667E667, 0xFFE667FF, 0x80808080, 0xFFFFFFFF, 0xFFFD003F, 0xFFFD403F, 0xFFFD503F,
    0xFFFD543F, 0xFFFD553F, 0xFFFCCFFF, 0xFFE667FF, 0xFF00FF00};

// Style value of a type's own pattern (settings LineStyle2).
constexpr int kOwnPattern = 6;

// A dash pattern: lengths of its runs, the first drawn, then alternately
// left out and drawn, in steps of one pixel of the picture at its own size
// (1/96 inch of paper). Empty: solid.
using DashRuns = std::vector<double>;

DashRuns runsOfBits(uint32_t bits, double step) {
  DashRuns runs;
  if (bits == 0xFFFFFFFFu) return runs;
  if (bits == 0) return {0.0, 32 * step};
  bool on = true;
  double len = 0;
  for (int i = 31; i >= 0; --i) {
    const bool b = (bits >> i) & 1;
    if (b != on) {
      runs.push_back(len);
      on = b;
      len = 0;
    }
    len += step;
  }
  runs.push_back(len);
  if (runs.size() % 2) runs.push_back(0);
  return runs;
}

// The pattern of a pen style (1 to 4 the standard dashes, kOwnPattern the
// view's pattern of the line type); arcs walk the view's patterns a chord
// of three pixels a step.
DashRuns dashRuns(int style, int type, bool arc) {
  switch (style) {
    case 1: return {18, 6};
    case 2: return {3, 3};
    case 3: return {9, 6, 3, 6};
    case 4: return {9, 3, 3, 3, 3, 3};
    case kOwnPattern:
      if (type < 1 || type > 18) return {};
      return runsOfBits(kViewPatterns[type], arc ? 3.0 : type <= 15 ? 1.0 : 3.0);
    default: return {};
  }
}

// Walks a pattern along a path of points (logical units, not yet rounded),
// from its start: each drawn run goes to piece(points, n) as a polyline.
template <typename Piece>
void dashPath(const std::vector<std::pair<double, double>>& path, const DashRuns& runs,
              double unit, Piece&& piece) {
  if (path.size() < 2 || runs.empty()) return;
  double period = 0;
  for (double r : runs) period += r * unit;
  if (!(period > 0)) return;
  // Runs of no length are passed over: the runs on either side join.
  size_t run = 0;
  while (runs[run] <= 0) run = (run + 1) % runs.size();
  double left = runs[run] * unit;  // of the current run
  std::vector<std::pair<double, double>> cur;
  for (size_t k = 1; k < path.size(); ++k) {
    const double x0 = path[k - 1].first, y0 = path[k - 1].second;
    const double dx = path[k].first - x0, dy = path[k].second - y0;
    const double len = std::hypot(dx, dy);
    if (!(len > 0)) continue;
    double at = 0;
    while (at < len) {
      const bool on = run % 2 == 0;
      const double take = std::min(left, len - at);
      if (on) {
        if (cur.empty()) cur.emplace_back(x0 + dx * at / len, y0 + dy * at / len);
        cur.emplace_back(x0 + dx * (at + take) / len, y0 + dy * (at + take) / len);
      }
      at += take;
      left -= take;
      if (left <= 1e-9) {
        do run = (run + 1) % runs.size();
        while (runs[run] <= 0);
        left = runs[run] * unit;
        if (on != (run % 2 == 0)) {
          if (on && cur.size() >= 2) piece(cur);
          cur.clear();
        }
      }
    }
  }
  if (cur.size() >= 2) piece(cur);
}

// Pens, brushes and fonts of the canvas. Each is created once and selected again when
// a later entity needs the same one; the oldest unused one goes when too
// many are held, so that the handle table of the picture stays small.
class CanvasObjects {
 public:
  explicit CanvasObjects(w32::HDC dc) : dc_(dc) {}
  ~CanvasObjects() {
    w32::SelectObject(dc_, w32::GetStockObject(w32::BLACK_PEN));
    w32::SelectObject(dc_, w32::GetStockObject(w32::SYSTEM_FONT));
    for (const PenEntry& e : pens_) w32::DeleteObject(e.handle);
    for (const FontEntry& e : fonts_) w32::DeleteObject(e.handle);
    if (!brushes_.empty()) {
      w32::SelectObject(dc_, w32::GetStockObject(w32::NULL_BRUSH));
      for (const BrushEntry& e : brushes_) w32::DeleteObject(e.handle);
    }
  }
  // A solid brush of the colour; nullBrush() goes back to filling nothing.
  void brush(w32::COLORREF color) {
    if (curBrush_ < brushes_.size() && brushes_[curBrush_].color == color) return;
    for (size_t i = 0; i < brushes_.size(); ++i)
      if (brushes_[i].color == color) {
        select(brushes_, i, curBrush_);
        return;
      }
    brushes_.push_back({w32::CreateSolidBrush(color), color, 0});
    select(brushes_, brushes_.size() - 1, curBrush_);
    trim(brushes_, curBrush_, kMaxBrushes);
  }
  void nullBrush() {
    if (curBrush_ == SIZE_MAX) return;
    w32::SelectObject(dc_, w32::GetStockObject(w32::NULL_BRUSH));
    curBrush_ = SIZE_MAX;
  }
  void pen(int style, int width, w32::COLORREF color) {
    if (curPen_ < pens_.size()) {
      const PenEntry& c = pens_[curPen_];
      if (c.style == style && c.width == width && c.color == color) return;
    }
    for (size_t i = 0; i < pens_.size(); ++i)
      if (pens_[i].style == style && pens_[i].width == width && pens_[i].color == color) {
        select(pens_, i, curPen_);
        return;
      }
    w32::HPEN h = w32::CreatePen(style, width, color);
    pens_.push_back({h, style, width, color, 0});
    select(pens_, pens_.size() - 1, curPen_);
    trim(pens_, curPen_, kMaxPens);
  }
  void font(const w32::LOGFONTA& lf) {
    if (curFont_ < fonts_.size() && std::memcmp(&fonts_[curFont_].lf, &lf, sizeof lf) == 0) return;
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (std::memcmp(&fonts_[i].lf, &lf, sizeof lf) == 0) {
        select(fonts_, i, curFont_);
        return;
      }
    w32::HFONT h = w32::CreateFontIndirectA(&lf);
    fonts_.push_back({h, lf, 0});
    select(fonts_, fonts_.size() - 1, curFont_);
    trim(fonts_, curFont_, kMaxFonts);
  }
  void textColor(w32::COLORREF c) {
    if (hasTextColor_ && c == textColor_) return;
    w32::SetTextColor(dc_, c);
    textColor_ = c;
    hasTextColor_ = true;
  }

 private:
  static constexpr size_t kMaxPens = 64, kMaxFonts = 32, kMaxBrushes = 32;
  struct PenEntry {
    w32::HPEN handle;
    int style, width;
    w32::COLORREF color;
    uint64_t used;
  };
  struct FontEntry {
    w32::HFONT handle;
    w32::LOGFONTA lf;
    uint64_t used;
  };
  struct BrushEntry {
    w32::HBRUSH handle;
    w32::COLORREF color;
    uint64_t used;
  };
  template <typename E>
  void select(std::vector<E>& v, size_t i, size_t& cur) {
    w32::SelectObject(dc_, v[i].handle);
    v[i].used = ++clock_;
    cur = i;
  }
  // Deletes the least recently used object (never the selected one) while
  // more than `max` are held.
  template <typename E>
  void trim(std::vector<E>& v, size_t& cur, size_t max) {
    while (v.size() > max) {
      size_t victim = cur == 0 ? 1 : 0;
      for (size_t i = 0; i < v.size(); ++i)
        if (i != cur && v[i].used < v[victim].used) victim = i;
      w32::DeleteObject(v[victim].handle);
      v.erase(v.begin() + ptrdiff_t(victim));
      if (victim < cur) --cur;
    }
  }

  w32::HDC dc_;
  std::vector<PenEntry> pens_;
  std::vector<FontEntry> fonts_;
  std::vector<BrushEntry> brushes_;
  size_t curPen_ = SIZE_MAX, curFont_ = SIZE_MAX, curBrush_ = SIZE_MAX;
  uint64_t clock_ = 0;
  w32::COLORREF textColor_ = 0;
  bool hasTextColor_ = false;
};

// Face name into the 32-byte field, cut without splitting a double-byte character.
void copyFace(const std::string& name, char (&out)[w32::LF_FACESIZE]) {
  size_t n = 0;
  while (n < name.size()) {
    size_t step = (w32::isSjisLead(uint8_t(name[n])) && n + 1 < name.size()) ? 2 : 1;
    if (n + step > w32::LF_FACESIZE - 1) break;
    n += step;
  }
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), n);
}

// Bounding box of the records: solids by their corners, lines by their ends,
// circles by their axes, arcs by the curve they draw, texts by their rotated
// rectangle.
// The walk gives the counts of the records too.
Box recordsBox(const TExportRecords& rec, TBuildInfo& info, const TTextStyles& styles,
               double textScale) {
  Box box;
  if (rec.ReadLines && rec.LineBox) {
    // The box of every end is that of the least and the greatest.
    float b[4];
    info.NL = std::max(rec.LineBox(b), 0);
    if (info.NL > 0) {
      box.add(b[0], b[1]);
      box.add(b[2], b[3]);
    }
  } else {
    info.NL = walkRecords(rec.Lines, rec.LineCount, rec.ReadLines, kLineSize, [&](const uint8_t* p) {
      kd::LineX l = recordAt<kd::LineX>(p);
      box.add(l.x1, l.y1);
      box.add(l.x2, l.y2);
    });
  }
  info.NC = walkRecords(rec.Circles, rec.CircleCount, rec.ReadCircles, kCircleSize, [&](const uint8_t* p) {
    kd::CircleX c = recordAt<kd::CircleX>(p);
    double fx, fy;
    axisFactors(c, fx, fy);
    if (c.start == c.end) {
      box.add(c.cx - double(c.r) * fx, c.cy - double(c.r) * fy);
      box.add(c.cx + double(c.r) * fx, c.cy + double(c.r) * fy);
    } else {
      arcExtent(c, fx, fy, box);
    }
  });
  // Points only when they are drawn: otherwise the picture keeps its box.
  if (info.NP > 0)
    info.NP = walkRecords(rec.Points, info.NP, {}, kPointSize, [&](const uint8_t* p) {
      kd::PointX q = recordAt<kd::PointX>(p);
      box.add(q.x, q.y);
    });
  info.NT = walkRecords(rec.Texts, rec.TextCount, rec.ReadTexts, kTextSize, [&](const uint8_t* p) {
    kd::TextX t = recordAt<kd::TextX>(p);
    double h = double(styleOf(rec, styles, t.style).Height) * textScale;
    double theta = textAngle(t);
    if (theta == 0) {
      box.add(t.x1, t.y1);
      box.add(t.x2, double(t.y1) + h);
      return;
    }
    double L = std::hypot(double(t.x2) - double(t.x1), double(t.y2) - double(t.y1));
    double ax, ay, bx, by, cx, cy;
    rotate(L, 0, theta, ax, ay);
    rotate(0, h, theta, bx, by);
    rotate(L, h, theta, cx, cy);
    box.add(t.x1 + std::min({0.0, ax, bx, cx}), t.y1 + std::min({0.0, ay, by, cy}));
    box.add(t.x1 + std::max({0.0, ax, bx, cx}), t.y1 + std::max({0.0, ay, by, cy}));
  });
  info.NS = walkRecords(rec.Solids, rec.SolidCount, rec.ReadSolids, kSolidSize, [&](const uint8_t* p) {
    kd::SolidX s = recordAt<kd::SolidX>(p);
    for (int k = 0; k < 4; ++k) box.add(s.x[k], s.y[k]);
  });
  return box;
}

// The picture's extent: the box with one paper millimetre of margin on every
// side, its size in hundredths of a millimetre. False when it cannot be sized.
bool sizePicture(const Box& box, int32_t OutputScale, TBuildInfo& info) {
  info.minx = float(double(box.minx) - OutputScale);
  info.miny = float(double(box.miny) - OutputScale);
  info.maxx = float(double(box.maxx) + OutputScale);
  info.maxy = float(double(box.maxy) + OutputScale);
  double w = (double(info.maxx) - double(info.minx)) / OutputScale * 100;
  double hgt = (double(info.maxy) - double(info.miny)) / OutputScale * 100;
  if (!std::isfinite(w) || !std::isfinite(hgt) || w < 1 || hgt < 1 || w >= 2147483647.0 ||
      hgt >= 2147483647.0)
    return false;
  info.MMW = int32_t(w);
  info.MMH = int32_t(hgt);
  return true;
}

// Isotropic mapping, the longer side 8000 units (a side so much shorter that
// it truncates to 0 keeps one unit, which the mapping needs); then the size of
// a logical unit, the pen widths and the text styles in logical units.
void setMapping(w32::HDC dc, const TTextStyles& styles, const TOwnTextStyles& own,
                const TConvertSettings& set, double textScale, int32_t OutputScale,
                TBuildInfo& info) {
  const int dpiX = w32::GetDeviceCaps(dc, w32::LOGPIXELSX);
  const int dpiY = w32::GetDeviceCaps(dc, w32::LOGPIXELSY);
  const int64_t mmw = info.MMW, mmh = info.MMH;
  if (mmh <= mmw) {
    info.WindowExtX = 8000;
    info.WindowExtY = int32_t(std::max<int64_t>(1, mmh * 8000 / mmw));
  } else {
    info.WindowExtX = int32_t(std::max<int64_t>(1, mmw * 8000 / mmh));
    info.WindowExtY = 8000;
  }
  info.ViewportExtX = std::max(1, trunc32(double(mmw) / 100 / 25.4 * dpiX));
  info.ViewportExtY = std::max(1, trunc32(double(mmh) / 100 / 25.4 * dpiY));
  w32::SetMapMode(dc, w32::MM_ISOTROPIC);
  w32::SetWindowExtEx(dc, info.WindowExtX, info.WindowExtY, nullptr);
  w32::SetViewportExtEx(dc, info.ViewportExtX, info.ViewportExtY, nullptr);

  info.H = float(double(std::max(info.MMW, info.MMH)) / 8000 / 100 * OutputScale);
  const double H = info.H;
  for (int p = 1; p <= 8; ++p)
    info.PenWidthLU[p] = std::max(0, trunc32(double(set.LineWidth[p]) / 10 / H));
  auto scaled = [&](const TkdTextStyle& st) {
    return TScaledStyle{float(trunc32(double(st.Width) * textScale / H)),
                        float(trunc32(double(st.Height) * textScale / H)),
                        float(trunc32(double(st.Spacing) * textScale / H))};
  };
  for (int k = 1; k <= 10; ++k) info.ScaledStyles[k] = scaled(styles[k]);
  info.OwnScaledStyles.clear();
  for (const TOwnTextStyle& o : own) info.OwnScaledStyles.push_back(scaled(o.Style));
}

// A pen; dash is the style whose pattern the lines are cut into (0
// solid), with type the line type of a view's own pattern.
struct PenSpec {
  int style = 0, width = 0;
  w32::COLORREF color = 0;
  int dash = 0, type = 0;
  bool operator==(const PenSpec&) const = default;
  bool sameObject(const PenSpec& o) const {
    return style == o.style && width == o.width && color == o.color;
  }
};

// Draws the records on the mapped canvas: millimetres to logical units from
// the picture's top left corner, pens and fonts from the settings.
class RecordPainter {
 public:
  RecordPainter(w32::HDC dc, const TExportRecords& rec, const TConvertSettings& set,
                const TBuildInfo& info, int32_t outputScale)
      : dc_(dc), rec_(rec), set_(set), info_(info), objects_(dc),
        minx_(info.minx), maxy_(info.maxy), H_(info.H), outputScale_(outputScale) {
    w32::SelectObject(dc, w32::GetStockObject(w32::NULL_BRUSH));
    w32::SetBkMode(dc, w32::TRANSPARENT);
  }

  // Each solid is a polygon of its four corners (a triangle repeats one),
  // filled with its colour and outlined in it by a pen of one device pixel,
  // so that a solid thinner than a pixel still shows.
  void solids() {
    if (info_.NS <= 0) return;
    walkRecords(rec_.Solids, info_.NS, rec_.ReadSolids, kSolidSize, [&](const uint8_t* p) {
      kd::SolidX s = recordAt<kd::SolidX>(p);
      const w32::COLORREF c = s.rgb != 0xFFFFFFFFu ? w32::COLORREF(s.rgb & 0x00FFFFFF)
                                                   : colorOf(set_.LineColor[penIndex(s.color)]);
      usePen(PenSpec{int(w32::PS_SOLID), 0, c});
      objects_.brush(c);
      w32::POINT pts[4];
      for (int k = 0; k < 4; ++k) pts[k] = w32::POINT{X(s.x[k]), Y(s.y[k])};
      w32::Polygon(dc_, pts, 4);
    });
    objects_.nullBrush();  // circles and arcs are not filled
  }

  // Each line is a move to its start and a line to its end, handed to the
  // canvas a run of lines of one pen at a time.
  void lines() {
    penTable();
    walkChunks(rec_.Lines, info_.NL, rec_.ReadLines, kLineSize,
               [this](const uint8_t* recs, int32_t n) { lineChunk(recs, n); });
    flushLines();
    havePen_ = false;  // the circles look up their pens afresh
  }

  void circles() {
    walkRecords(rec_.Circles, info_.NC, rec_.ReadCircles, kCircleSize, [&](const uint8_t* p) {
      kd::CircleX c = recordAt<kd::CircleX>(p);
      if (!selectPen(c.type, c.color)) return;
      double fx, fy;
      axisFactors(c, fx, fy);
      if (selected_ && selected_->dash != 0) {
        dashedArc(c, fx, fy, *selected_);
        return;
      }
      const double rx = double(c.r) * fx, ry = double(c.r) * fy;
      int left = X(c.cx - rx), right = X(c.cx + rx);
      int y1 = Y(c.cy + ry), y2 = Y(c.cy - ry);
      if (c.start == c.end) {
        w32::Ellipse(dc_, left, y1, right, y2);
      } else {
        double sx, sy, ex, ey;
        ellipsePoint(c, fx, fy, c.start, sx, sy);
        ellipsePoint(c, fx, fy, c.end, ex, ey);
        w32::Arc(dc_, left, y1, right, y2, X(sx), Y(sy), X(ex), Y(ey));
      }
    });
  }

  // Each point as the drawing view draws it at the picture's own pixel size:
  // rings of radius 3, 2 and 1 pixels as many as the view's zoom gives (3 from
  // 16 pixels a drawing unit, 2 from 4, 1 from 2), then the point's pixel,
  // in the colour of its pen number.
  void points() {
    if (info_.NP <= 0) return;
    const double pixel = 25.4 / 96.0 * outputScale_ / H_;  // logical units
    const double zoom = 96.0 / 25.4 / outputScale_;        // pixels a drawing unit
    const int rings = zoom >= 16 ? 3 : zoom >= 4 ? 2 : zoom >= 2 ? 1 : 0;
    const int side = std::max(1, round32(pixel));
    walkRecords(rec_.Points, info_.NP, {}, kPointSize, [&](const uint8_t* p) {
      kd::PointX q = recordAt<kd::PointX>(p);
      const w32::COLORREF c = colorOf(set_.LineColor[penIndex(q.attr)]);
      usePen(PenSpec{int(w32::PS_SOLID), 0, c});
      const double x = (double(q.x) - minx_) / H_, y = (maxy_ - double(q.y)) / H_;
      for (int r = rings; r >= 1; --r)
        w32::Ellipse(dc_, round32(x - r * pixel), round32(y - r * pixel), round32(x + r * pixel),
                     round32(y + r * pixel));
      objects_.brush(c);
      w32::Rectangle(dc_, round32(x), round32(y), round32(x) + side, round32(y) + side);
      objects_.nullBrush();
    });
    havePen_ = false;  // the pen selected is a point's
  }

  void texts() {
    walkRecords(rec_.Texts, info_.NT, rec_.ReadTexts, kTextSize, [&](const uint8_t* p) { text(p); });
  }

 private:
  void flushLines() {
    if (pending_ > 0) w32::LineSegments(dc_, segments_, pending_);
    pending_ = 0;
  }

  int X(double x) const { return round32((x - minx_) / H_); }
  int Y(double y) const { return round32((maxy_ - y) / H_); }

  // The lines of one chunk. Their pens come from the table of penTable().
  void lineChunk(const uint8_t* recs, int32_t n) {
    const double minx = minx_, maxy = maxy_, H = H_;
    int cur = curPenId_, pending = pending_;
    w32::POINT* const seg = segments_;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* r = recs + size_t(i) * kLineSize;
      int32_t type, penNo;
      std::memcpy(&type, r + offsetof(kd::LineX, type), 4);
      std::memcpy(&penNo, r + offsetof(kd::LineX, color), 4);
      const int id =
          penIds_[unsigned(type - 1) < 18u ? type : 0][unsigned(penNo - 1) < 8u ? penNo : 0];
      if (id != cur) {
        if (id < 0) continue;  // a style that draws nothing
        pending_ = pending;
        flushLines();
        pending = 0;
        usePen(penSpecs_[size_t(id)]);
        curPenId_ = cur = id;
      }
      if (penSpecs_[size_t(id)].dash != 0) {
        pending_ = pending;
        dashedLine(r, penSpecs_[size_t(id)]);
        pending = pending_;
        continue;
      }
      w32::POINT* q = seg + 2 * pending;
#if defined(OX_METAFILE_LINES_X86)
      if (!mflines::endsSse2(r, minx, maxy, H, q))
#endif
      {
        float xy[4];
        std::memcpy(xy, r, sizeof xy);
        q[0] = w32::POINT{round32((xy[0] - minx) / H), round32((maxy - xy[1]) / H)};
        q[1] = w32::POINT{round32((xy[2] - minx) / H), round32((maxy - xy[3]) / H)};
      }
      if (++pending == kSegments) {
        pending_ = pending;
        flushLines();
        pending = 0;
      }
    }
    pending_ = pending;
  }

  // A dashed arc or ellipse: chords of about a step of the pattern from its
  // start round to its end (the whole turn from the start when they agree),
  // its dashes polylines along them.
  void dashedArc(const kd::CircleX& c, double fx, double fy, const PenSpec& ps) {
    const double unit = dashUnit();
    double s = c.start / 65536.0, e = c.end / 65536.0;
    if (c.start == c.end) {
      e = s + 360;
    } else {
      e = s + std::fmod(e - s, 360.0);
      if (e <= s) e += 360;
    }
    const double reach = std::abs(double(c.r)) * std::max(std::abs(fx), std::abs(fy)) / H_;
    const double length = reach * (e - s) * kPi / 180;
    if (!std::isfinite(length)) return;
    const int64_t chords = std::clamp<int64_t>(int64_t(length / unit) + 1, 8, 200000);
    std::vector<std::pair<double, double>> path;
    path.reserve(size_t(chords) + 1);
    for (int64_t j = 0; j <= chords; ++j) {
      const double a = (s + (e - s) * double(j) / double(chords) + c.tilt / 65536.0) * kPi / 180;
      const double px = double(c.cx) + double(c.r) * fx * std::cos(a);
      const double py = double(c.cy) + double(c.r) * fy * std::sin(a);
      path.emplace_back((px - minx_) / H_, (maxy_ - py) / H_);
    }
    std::vector<w32::POINT> pts;
    dashPath(path, dashRuns(ps.dash, ps.type, true), unit,
             [&](const std::vector<std::pair<double, double>>& piece) {
               pts.clear();
               for (const auto& [x, y] : piece) {
                 const w32::POINT q{round32(x), round32(y)};
                 if (pts.empty() || q.x != pts.back().x || q.y != pts.back().y) pts.push_back(q);
               }
               if (pts.size() == 1) pts.push_back(pts.back());
               w32::Polyline(dc_, pts.data(), int(pts.size()));
             });
  }

  // A dashed line: its dashes go into the run of segments.
  void dashedLine(const uint8_t* r, const PenSpec& ps) {
    float xy[4];
    std::memcpy(xy, r, sizeof xy);
    const std::vector<std::pair<double, double>> path = {
        {(double(xy[0]) - minx_) / H_, (maxy_ - double(xy[1])) / H_},
        {(double(xy[2]) - minx_) / H_, (maxy_ - double(xy[3])) / H_}};
    dashPath(path, dashRuns(ps.dash, ps.type, false), dashUnit(),
             [this](const std::vector<std::pair<double, double>>& pts) {
               segments_[2 * pending_] = w32::POINT{round32(pts.front().first), round32(pts.front().second)};
               segments_[2 * pending_ + 1] =
                   w32::POINT{round32(pts.back().first), round32(pts.back().second)};
               if (++pending_ == kSegments) flushLines();
             });
  }

  // One step of a dash pattern in logical units: a pixel of the picture at
  // its own size, so that the dashes follow the output scale; never below a
  // logical unit, which bounds the dashes of a line by the picture's size.
  double dashUnit() const { return std::max(1.0, 25.4 / 96.0 * outputScale_ / H_); }

  // Every line type (0: outside 1..10) and pen number (0: outside 1..8) to the
  // pen penOf gives, the same number for the same pen, -1 for a style that
  // draws nothing; the pen selected so far keeps its number.
  void penTable() {
    penSpecs_.clear();
    curPenId_ = -2;
    for (int t = 0; t <= 18; ++t)
      for (int n = 0; n <= 8; ++n) {
        const std::optional<PenSpec> ps = penOf(t, n);
        if (!ps) {
          penIds_[t][n] = -1;
          continue;
        }
        size_t id = 0;
        while (id < penSpecs_.size() && !(penSpecs_[id] == *ps)) ++id;
        if (id == penSpecs_.size()) penSpecs_.push_back(*ps);
        penIds_[t][n] = int(id);
        if (selected_ == ps) curPenId_ = int(id);
      }
  }

  // Pen of a line type and pen number; false when the style draws nothing.
  // Runs of entities with the same type and pen (the common case) keep theirs.
  // Entities whose type and pen number differ but come to the same pen (pen
  // numbers of one colour and width) keep it too.
  bool selectPen(int32_t type, int32_t penNo) {
    if (havePen_ && type == penType_ && penNo == penNo_) return penDraws_;
    havePen_ = true;
    penType_ = type;
    penNo_ = penNo;
    const std::optional<PenSpec> ps = penOf(type, penNo);
    if (ps) usePen(*ps);
    penDraws_ = ps.has_value();
    return penDraws_;
  }

  // The pen of a line type and pen number; none for a style that draws nothing.
  // Dashed styles draw their dashes as pieces of solid line (readers of the
  // picture each have their own idea of a styled pen's dashes, and some draw
  // them solid), at lengths that follow the output scale.
  std::optional<PenSpec> penOf(int32_t type, int32_t penNo) const {
    int style = (type >= 1 && type <= 10)    ? set_.LineStyle[type]
                : (type >= 11 && type <= 18) ? set_.LineStyle2[size_t(type)]
                                             : 0;
    if (style == int(w32::PS_NULL)) return std::nullopt;
    if (style > kOwnPattern) style = 0;
    if (style == kOwnPattern && dashRuns(style, type, false).empty()) style = 0;
    const int p = penIndex(penNo);
    return PenSpec{int(w32::PS_SOLID), info_.PenWidthLU[p], colorOf(set_.LineColor[p]), style,
                   style == kOwnPattern ? int(type) : 0};
  }
  // Hands a pen to the canvas unless it is the one selected already.
  void usePen(const PenSpec& ps) {
    if (selected_ == ps) return;
    if (!selected_ || !selected_->sameObject(ps)) objects_.pen(ps.style, ps.width, ps.color);
    selected_ = ps;
  }

  // One text, character by character along its baseline.
  void text(const uint8_t* rec) {
    kd::TextX t = recordAt<kd::TextX>(rec);
    const char* chars = textChars(rec);
    // A style of the drawing's own takes style 1's font settings.
    const int own = ownIndex(rec_, t.style);
    const int k = own >= 0 ? 1 : styleIndex(t.style);
    const TScaledStyle& st =
        own >= 0 ? info_.OwnScaledStyles[size_t(own)] : info_.ScaledStyles[k];
    const int32_t height = trunc32(st.Height);
    // Under one logical unit the text has no size; a zero height would ask
    // the font for its own size instead.
    if (height <= 0) return;
    PreparedText pt = prepareText(chars, st);
    if (pt.len == 0) return;
    const double theta = textAngle(t);
    double vx, vy;
    rotate(0, st.Height, theta, vx, vy);
    double x = (double(t.x1) - minx_) / H_ + vx;
    double y = (maxy_ - double(t.y1)) / H_ - vy;
    const double sx = std::cos(theta) * pt.p, sy = -std::sin(theta) * pt.p;

    w32::LOGFONTA lf{};
    lf.lfHeight = -height;
    int32_t esc = round32(theta * 180 / kPi * 10);
    if (t.flags & 0x20) esc += 900;
    lf.lfEscapement = esc;
    lf.lfOrientation = esc;
    lf.lfWeight = set_.FontBold[k] ? 700 : 400;
    lf.lfItalic = set_.FontItalic[k] ? 1 : 0;
    lf.lfCharSet = 128;  // SHIFTJIS_CHARSET
    copyFace(own >= 0 ? ownFace(own) : set_.FontName[k], lf.lfFaceName);
    objects_.font(lf);
    objects_.textColor(
        own >= 0 ? colorOf(set_.LineColor[penIndex(rec_.OwnStyles[size_t(own)].Style.PenColor)])
                 : colorOf(set_.FontColor[k]));

    int len = pt.len;
    if (len >= 2 && chars[len - 2] == '^' && chars[len - 1] == 'm') len -= 2;
    bool plain = true;
    for (int i = 0; i < len && plain;) {
      const TextPiece p = nextPiece(chars, i, len);
      plain = p.code == 0;
      i += p.advance;
    }
    if (plain) {
      for (int b = 0; b < len;) {
        int n = (w32::isSjisLead(uint8_t(chars[b])) && b + 1 < len) ? 2 : 1;
        w32::TextOutA(dc_, round32(x), round32(y), chars + b, n);
        x += n * sx;
        y += n * sy;
        b += n;
      }
      return;
    }
    // Half-size characters: a single-byte one keeps the width of a
    // half-width character, a double-byte one is halved both ways.
    w32::LOGFONTA half = lf, small = lf;
    half.lfHeight = small.lfHeight = -std::max(1, height / 2);
    half.lfWidth = std::max(1, height / 2);
    // Up the characters and along the baseline, one logical unit.
    const double ux = -std::sin(theta), uy = -std::cos(theta);
    const double ax = std::cos(theta), ay = -std::sin(theta);
    const double cell = st.Width / 2;  // a half-width character
    const double bx = x - ux * st.Height, by = y - uy * st.Height;  // start of the baseline
    // The character's top left corner from its cell, its shift along the
    // baseline and its lift, and the height of its font.
    auto put = [&](double column, double along, double lift, double fontHeight,
                   const w32::LOGFONTA& font, const char* bytes, int n) {
      const double up = fontHeight + lift * height;
      objects_.font(font);
      w32::TextOutA(dc_, round32(bx + column * sx + along * ax + up * ux),
                    round32(by + column * sy + along * ay + up * uy), bytes, n);
    };
    int column = 0, previous = 0, lastLen = 0;
    for (int i = 0; i < len;) {
      const TextPiece p = nextPiece(chars, i, len);
      const char* subject = chars + p.at;
      const w32::LOGFONTA& reduced = p.bytes == 2 ? small : half;
      switch (p.code) {
        case 'u':
        case 'c':
        case 'd':
          put(column, 0, p.code == 'u' ? 0.5 : p.code == 'c' ? 0.3 : 0.0, height / 2, reduced,
              subject, p.bytes);
          previous = column;
          column += 1;
          break;
        case 'b':
        case 'B':
          put(previous, (p.code == 'b' ? 0.6 : 0.3) * cell, 0, height, lf, subject, p.bytes);
          column = previous + lastLen;
          break;
        case 'o':
          put(previous + 0.3, 0, 0.3, height / 2, reduced, subject, p.bytes);
          column = previous + lastLen;
          break;
        case 'n':
          put(previous, lastLen * cell, 0, height, lf, subject, p.bytes);
          column = previous + lastLen;
          break;
        default:
          put(column, 0, 0, height, lf, subject, p.bytes);
          previous = column;
          column += p.bytes;
          lastLen = p.bytes;
      }
      i += p.advance;
    }
  }

  // The face of an own style: the one it names when the font layer has it,
  // else style 1's. Looked up once a style.
  const std::string& ownFace(int own) {
    if (ownFaceKnown_.empty()) ownFaceKnown_.assign(rec_.OwnStyles.size(), 0);
    const std::string& named = rec_.OwnStyles[size_t(own)].Face;
    int8_t& known = ownFaceKnown_[size_t(own)];
    if (known == 0) known = !named.empty() && w32::FaceResolves(w32::sjisToUtf16(named)) ? 1 : -1;
    return known > 0 ? named : set_.FontName[1];
  }

  w32::HDC dc_;
  const TExportRecords& rec_;
  const TConvertSettings& set_;
  const TBuildInfo& info_;
  CanvasObjects objects_;
  const double minx_, maxy_, H_;
  const double outputScale_;
  bool havePen_ = false, penDraws_ = false;
  int32_t penType_ = 0, penNo_ = 0;
  std::vector<PenSpec> penSpecs_;
  int penIds_[19][9] = {};
  int curPenId_ = -2;
  std::optional<PenSpec> selected_;  // the pen last handed to objects_
  std::vector<int8_t> ownFaceKnown_;  // [own style]: 1 its face, -1 style 1's, 0 not yet known
  static constexpr int kSegments = 512;
  w32::POINT segments_[2 * kSegments];
  int pending_ = 0;
};

// The records as readers that count what they hand out and stop when
// progress gives false; an array kind is read from its array.
TExportRecords withProgress(const TExportRecords& rec, const TBuildProgress& progress) {
  auto count = [](const uint8_t* array, int32_t n, const TRecordReader& read) -> int64_t {
    return read ? 0 : array ? std::max(n, 0) : 0;
  };
  struct Shared {
    TBuildProgress progress;
    int64_t done = 0, total = 0;
    bool stopped = false;
  };
  auto shared = std::make_shared<Shared>();
  shared->progress = progress;
  // Readers' totals are unknown before they are walked: at least the arrays'.
  shared->total = 2 * (count(rec.Lines, rec.LineCount, rec.ReadLines) +
                       count(rec.Circles, rec.CircleCount, rec.ReadCircles) +
                       count(rec.Texts, rec.TextCount, rec.ReadTexts) +
                       count(rec.Solids, rec.SolidCount, rec.ReadSolids));
  auto wrap = [&shared](const uint8_t* array, int32_t n, TRecordReader read, size_t size) -> TRecordReader {
    if (!read && !array) return {};
    return [shared, array, n, read, size](int32_t* cursor, int32_t max, uint8_t* dst) -> int32_t {
      if (shared->stopped || !shared->progress(shared->done, std::max(shared->total, shared->done))) {
        shared->stopped = true;
        return 0;
      }
      int32_t got = 0;
      if (read) {
        got = read(cursor, max, dst);
      } else {
        got = std::clamp(n - *cursor, 0, max);
        if (got > 0) std::memcpy(dst, array + size_t(*cursor) * size, size_t(got) * size);
        *cursor += got;
      }
      shared->done += got;
      return got;
    };
  };
  TExportRecords out;
  out.ReadLines = wrap(rec.Lines, rec.LineCount, rec.ReadLines, kLineSize);
  out.ReadCircles = wrap(rec.Circles, rec.CircleCount, rec.ReadCircles, kCircleSize);
  out.ReadTexts = wrap(rec.Texts, rec.TextCount, rec.ReadTexts, kTextSize);
  out.ReadSolids = wrap(rec.Solids, rec.SolidCount, rec.ReadSolids, kSolidSize);
  if (rec.ReadLines) out.LineBox = rec.LineBox;
  out.Points = rec.Points;
  out.PointCount = rec.PointCount;
  out.OwnStyles = rec.OwnStyles;
  return out;
}

}  // namespace

TBuildInfo BuildMetafileFromRecords(const TExportRecords& given, const TTextStyles& styles,
                                    const TConvertSettings& set, int32_t DrawingScale,
                                    int32_t OutputScale, w32::Metafile& mf,
                                    const TBuildProgress& progress) {
  // With progress wanted, every kind is read through a reader that reports
  // each chunk and ends the walk early once progress says stop.
  TExportRecords watched;
  if (progress) watched = withProgress(given, progress);
  const TExportRecords& rec = progress ? watched : given;
  TBuildInfo info;
  // Counts of arrays; records from readers are counted by the walk of the box.
  if (!rec.ReadLines) info.NL = rec.Lines ? std::max(rec.LineCount, 0) : 0;
  if (!rec.ReadCircles) info.NC = rec.Circles ? std::max(rec.CircleCount, 0) : 0;
  if (!rec.ReadTexts) info.NT = rec.Texts ? std::max(rec.TextCount, 0) : 0;
  if (!rec.ReadSolids) info.NS = rec.Solids ? std::max(rec.SolidCount, 0) : 0;
  if (set.Points) info.NP = rec.Points ? std::max(rec.PointCount, 0) : 0;
  if (OutputScale < 1) {
    info.Status = w32::Status(w32::StatusCode::unsupported, "", "The output scale must be 1 or more.");
    return info;
  }
  // A drawing without a scale of its own (0 or less) sizes its texts by the
  // output scale rather than shrinking them to nothing.
  info.TextScale = float(set.WordScale && DrawingScale >= 1 ? DrawingScale : OutputScale);
  const double textScale = info.TextScale;

  Box box = recordsBox(rec, info, styles, textScale);
  if (info.NL + info.NC + info.NT + info.NS + info.NP == 0 || !box.any) {
    info.Result = TBuildResult::Empty;
    return info;
  }
  if (!sizePicture(box, OutputScale, info)) {
    info.Status = w32::Status(w32::StatusCode::too_big, "",
                              "The selection cannot be sized as a picture at this scale.");
    return info;
  }

  mf.Clear();
  mf.SetMMWidth(info.MMW);
  mf.SetMMHeight(info.MMH);
  {
    w32::MetafileCanvas canvas(mf);
    // A line is at most a pen selection, a move and a line (44 bytes), an arc
    // at most a selection and an arc (52): the buffer is sized once.
    // A solid is at most a pen and a brush selection and a polygon (84).
    canvas.ReserveRecords(size_t(info.NL) * 44 + size_t(info.NC) * 52 + size_t(info.NS) * 84);
    w32::HDC dc = canvas.Handle();
    setMapping(dc, styles, rec.OwnStyles, set, textScale, OutputScale, info);
    RecordPainter paint(dc, rec, set, info, OutputScale);
    paint.solids();
    paint.lines();
    paint.circles();
    paint.points();
    paint.texts();
  }
  info.Result = TBuildResult::Built;
  return info;
}

}  // namespace ox
