// The PDF and SVG page: the back end of the EMF player that draws onto a
// Cairo context, and the PDF and SVG documents made with it.
//
// The player (emf_player.cpp) reads the records and keeps the mapping; this
// back end maps every logical coordinate to the page itself (record logical
// -> reference device pixels -> the frame stretched onto the page); Cairo's
// own transform stays the identity while a line is stroked, so pen widths
// are page lengths whatever the mapping. Curves are built under a temporary
// transform and stay curves in the document.
#include "platform/metafile/pdf_svg_page.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/gdi/clip_segment.h"
#include "platform/gdi/font.h"
#include "platform/gdi/font_vector.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/emf_mapping.h"
#include "platform/metafile/emf_player.h"
#include "platform/system/codepage.h"
#include "platform/system/file.h"

namespace w32 {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kStock = ENHMETA_STOCK_OBJECT;
constexpr uint32_t kMaxPoints = uint32_t(1) << 22;
// Dashes a page draws in all (see strokeBounded): past them, dashed lines are
// drawn solid, as a run of dashes shorter than a pixel of the raster shows.
constexpr double kPageDashes = double(1 << 20);
// Strokes a page makes one a line before it draws runs of lines as one
// stroke, and the most lines of such a run (see batchLine).
constexpr size_t kSoloStrokes = size_t(1) << 16;
constexpr size_t kBatchLines = 4096;
// Realised fonts are asked for at this em size, so that the cell metrics the
// engine rounds to whole pixels are exact enough for any page size.
constexpr double kReferenceEm = 1024;

using DPoint = EmfPoint;

enum class ObjKind { None, Pen, ExtPen, Brush, Font, Other };

struct VObject {
  ObjKind kind = ObjKind::None;
  UINT penStyle = PS_SOLID;
  double penWidth = 0;
  COLORREF color = 0;
  bool nullBrush = false;  // brush (or the pen's brush) draws nothing
  std::vector<DWORD> dashes;
  std::shared_ptr<LOGFONTW> font;
};

struct VState {
  COLORREF textColor = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int polyFill = ALTERNATE;
  int arcDir = AD_COUNTERCLOCKWISE;
  DPoint cur;
  uint32_t pen = kStock | BLACK_PEN;
  uint32_t brush = kStock | WHITE_BRUSH;
  uint32_t font = kStock | SYSTEM_FONT;
};

void setColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Cairo faces for font files, kept for the life of the process: Cairo's own
// caches hold on to them, and a document reuses a handful at most.
cairo_font_face_t* faceFor(const std::string& file, long index, bool bold) {
  static std::map<std::tuple<std::string, long, bool>, cairo_font_face_t*> faces;
  auto key = std::make_tuple(file, index, bold);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
  FcPatternAddInteger(p, FC_INDEX, int(index));
  if (bold) FcPatternAddBool(p, FC_EMBOLDEN, FcTrue);
  FcPatternAddBool(p, FC_HINTING, FcFalse);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(p);
  FcPatternDestroy(p);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    face = nullptr;
  }
  if (faces.size() < 256) faces.emplace(key, face);
  return face;
}

// One UTF-16 unit as UTF-8 (a lone surrogate becomes U+FFFD).
std::string utf8Of(char16_t c) {
  uint32_t u = c;
  if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
  std::string s;
  if (u < 0x80) {
    s += char(u);
  } else if (u < 0x800) {
    s += char(0xC0 | (u >> 6));
    s += char(0x80 | (u & 0x3F));
  } else {
    s += char(0xE0 | (u >> 12));
    s += char(0x80 | ((u >> 6) & 0x3F));
    s += char(0x80 | (u & 0x3F));
  }
  return s;
}

// The family of a font file's face, as fontconfig names it ("" when unknown).
std::string familyOf(const std::string& file, long index) {
  static std::map<std::pair<std::string, long>, std::string> families;
  auto key = std::make_pair(file, index);
  if (auto it = families.find(key); it != families.end()) return it->second;
  std::string family;
  int count = 0;
  if (FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), int(index), nullptr, &count)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &name) == FcResultMatch && name) family = reinterpret_cast<const char*>(name);
    FcPatternDestroy(p);
  }
  if (families.size() < 256) families.emplace(key, family);
  return family;
}

// Text for an XML attribute or element.
std::string xmlEscaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", std::fabs(v) < 5e-5 ? 0.0 : v);
  std::string s(b);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// A text of an SVG page as an SVG text element, kept apart while Cairo
// draws the page: Cairo draws its glyphs in a colour that names the text
// (kSvgTextOpacity marks them), and the finished document gets the element
// in their place (svgWithTextElements).
constexpr double kSvgTextOpacity = 0.5;
struct SvgTexts {
  std::vector<std::string> elements;
};

cairo_matrix_t toCairo(const Affine& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
  return c;
}

class PdfSvgPage final : public EmfBackEnd {
 public:
  PdfSvgPage(cairo_t* cr, const Metafile& mf, double width, double height, SvgTexts* svg = nullptr)
      : cr_(cr), mf_(mf), svg_(svg) {
    double pxX = 0, pxY = 0;
    EmfReferencePixelsPerMm(mf.Header(), &pxX, &pxY);
    RECT f = mf.Frame();
    double fl = f.left * pxX / 100, ft = f.top * pxY / 100;
    double fr = f.right * pxX / 100, fb = f.bottom * pxY / 100;
    ok_ = fr > fl && fb > ft && width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height);
    if (ok_) {
      double sx = width / (fr - fl), sy = height / (fb - ft);
      frameMap_ = Affine{sx, 0, 0, sy, -fl * sx, -ft * sy};
      // One pixel of the reference device on the page: the width of a
      // cosmetic pen and the unit of its dash patterns.
      devicePixel_ = std::sqrt(sx * sy);
      pageW_ = width;
      pageH_ = height;
      pageDiagonal_ = std::hypot(width, height);
    }
  }

  void play() {
    if (!ok_) return;
    cairo_save(cr_);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, fo);
    cairo_font_options_destroy(fo);
    cairo_new_path(cr_);
    PlayEmfRecords(mf_, *this);
    flushLines();
    flushText();
    while (depth_ > 0) cairo_restore(cr_), --depth_;
    cairo_restore(cr_);
  }

  // ---- state ------------------------------------------------------------------------------
  void setTransform(const Affine& logicalToReference) override {
    flushLines();  // the run's pen width was taken under the old transform
    toReference_ = logicalToReference;
    xfDirty_ = true;
  }
  void setTextColor(COLORREF c) override { st_.textColor = c; }
  void setBkColor(COLORREF c) override { st_.bkColor = c; }
  void setBkMode(int mode) override { st_.bkMode = mode; }
  void setTextAlign(UINT align) override { st_.textAlign = align; }
  void setROP2(int) override {
    // Skipped: a page only copies; what other raster operations make of the
    // pixels beneath has no vector form (see pdf_svg_page.h).
  }
  void setPolyFillMode(int mode) override { st_.polyFill = mode; }
  void setArcDirection(int dir) override { st_.arcDir = dir; }
  void setStretchBltMode(int) override {
    // Skipped: bitmaps are left out of a page.
  }
  void setBrushOrg(EmfPoint) override {
    // Skipped: brushes are plain colours on a page (patterns mid grey), so
    // they have no origin.
  }
  void saveDC() override {
    flushLines();
    flushText();
    stack_.push_back(st_);
    cairo_save(cr_);
    ++depth_;
  }
  // The player restores the mapping and then sets the transform.
  void restoreDC(size_t levels) override {
    flushLines();
    flushText();
    st_ = stack_[stack_.size() - levels];
    stack_.resize(stack_.size() - levels);
    for (size_t i = 0; i < levels && depth_ > 0; ++i) cairo_restore(cr_), --depth_;
  }

 private:
  // ---- transforms ---------------------------------------------------------------
  const Affine& xf() {
    if (xfDirty_) {
      xf_ = frameMap_.after(toReference_);
      if (!xf_.finite() || xf_.det() == 0) xf_ = frameMap_;
      xfDirty_ = false;
    }
    return xf_;
  }
  DPoint map(double x, double y) {
    const Affine& m = xf();
    return DPoint{m.mapX(x, y), m.mapY(x, y)};
  }
  static bool sane(DPoint p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9; }

  // ---- objects ----------------------------------------------------------------------
  VObject* object(uint32_t ih) { return ih < objects_.size() ? &objects_[ih] : nullptr; }
  void store(uint32_t ih, VObject o) {
    if (ih >= objects_.size()) objects_.resize(ih + 1);
    objects_[ih] = std::move(o);
  }
  void selectObject(uint32_t ih) override {
    flushLines();
    if (ih & kStock) {
      uint32_t idx = ih & 0x7FFFFFFF;
      if (idx <= NULL_BRUSH) st_.brush = ih;
      else if (idx >= WHITE_PEN && idx <= NULL_PEN) st_.pen = ih;
      else if (idx >= OEM_FIXED_FONT && idx <= DEFAULT_GUI_FONT && idx != DEFAULT_PALETTE) {
        if (st_.font != ih) flushText();
        st_.font = ih;
      }
      return;
    }
    VObject* o = object(ih);
    if (!o) return;
    switch (o->kind) {
      case ObjKind::Pen:
      case ObjKind::ExtPen: st_.pen = ih; break;
      case ObjKind::Brush: st_.brush = ih; break;
      case ObjKind::Font:
        if (st_.font != ih) flushText();  // another font starts another text
        st_.font = ih;
        break;
      default: break;
    }
  }

  // Sets the source, width and dashes of the current pen; false for no pen.
  bool applyPen() {
    COLORREF color = 0;
    double width = devicePixel_;
    std::vector<double> dashes;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    if (st_.pen & kStock) {
      uint32_t idx = st_.pen & 0x7FFFFFFF;
      if (idx == NULL_PEN) return false;
      color = idx == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
    } else {
      VObject* o = object(st_.pen);
      if (!o || (o->kind != ObjKind::Pen && o->kind != ObjKind::ExtPen)) {
        color = 0;
      } else {
        UINT kind = o->penStyle & PS_STYLE_MASK;
        if (kind == PS_NULL || o->nullBrush) return false;
        color = o->color;
        bool cosmeticExt = o->kind == ObjKind::ExtPen && (o->penStyle & PS_TYPE_MASK) != PS_GEOMETRIC;
        double w = cosmeticExt ? 1 : std::fabs(o->penWidth);
        bool plain = kind == PS_SOLID || kind == PS_INSIDEFRAME;
        double page = w * xf().lengthScale();
        bool geometric = (w > 1 || (w == 1 && plain && !cosmeticExt)) && page > devicePixel_;
        if (geometric) {
          // No wider than twice the page's diagonal: a stroke through the page
          // covers it then, and Cairo's pens grow with their width.
          width = std::min(page, 2 * pageDiagonal_);
          UINT endCap = o->penStyle & PS_ENDCAP_MASK, joinStyle = o->penStyle & PS_JOIN_MASK;
          cap = endCap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                : endCap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                             : CAIRO_LINE_CAP_ROUND;
          join = joinStyle == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                 : joinStyle == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                              : CAIRO_LINE_JOIN_ROUND;
          if (kind == PS_USERSTYLE)
            for (DWORD d : o->dashes)  // none under a pixel, as the raster draws them
              dashes.push_back(std::max(devicePixel_, std::max(1.0, double(d)) * xf().lengthScale()));
        } else if (w <= 1) {
          static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                              kDashDotDot[] = {9, 3, 3, 3, 3, 3}, kAlt[] = {1, 1};
          auto use = [&](const double* p, size_t n) {
            for (size_t i = 0; i < n; ++i) dashes.push_back(p[i] * devicePixel_);
          };
          switch (kind) {
            case PS_DASH: use(kDash, 2); break;
            case PS_DOT: use(kDot, 2); break;
            case PS_DASHDOT: use(kDashDot, 4); break;
            case PS_DASHDOTDOT: use(kDashDotDot, 6); break;
            case PS_ALTERNATE: use(kAlt, 2); break;
            case PS_USERSTYLE:
              for (DWORD d : o->dashes) dashes.push_back(std::clamp<double>(d, 1, 255) * devicePixel_);
              break;
            default: break;
          }
        }
      }
    }
    if (dashes.size() % 2) {
      size_t k = dashes.size();
      for (size_t i = 0; i < k; ++i) dashes.push_back(dashes[i]);
    }
    setColor(cr_, color);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, cap);
    cairo_set_line_join(cr_, join);
    cairo_set_dash(cr_, dashes.empty() ? nullptr : dashes.data(), int(dashes.size()), 0);
    penWidth_ = width;
    penMiter_ = join == CAIRO_LINE_JOIN_MITER;
    penDashes_ = std::move(dashes);
    return true;
  }

  // Sets the source of the current brush; false for a hollow brush.
  bool applyBrush() {
    COLORREF color = RGB(255, 255, 255);
    if (st_.brush & kStock) {
      static const uint8_t grey[] = {255, 192, 128, 64, 0};
      uint32_t idx = st_.brush & 0x7FFFFFFF;
      if (idx >= NULL_BRUSH) return false;
      color = RGB(grey[idx], grey[idx], grey[idx]);
    } else if (VObject* o = object(st_.brush); o && o->kind == ObjKind::Brush) {
      if (o->nullBrush) return false;
      color = o->color;
    }
    setColor(cr_, color);
    return true;
  }

  // Fills (closed shapes) and strokes the current path, which is in page units.
  void paint(bool fill) {
    flushText();
    if (fill && applyBrush()) {
      cairo_set_fill_rule(cr_, st_.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill_preserve(cr_);
    }
    if (applyPen()) strokeBounded();
    cairo_new_path(cr_);
  }

  // ---- strokes bounded by the page -------------------------------------------------------
  // Cairo makes every dash of a stroke, and its pens grow with their width,
  // whether they show or not. A stroke reaching farther than its pen beyond
  // the page is cut to the page first (its dashes keep their places), and a
  // page makes at most kPageDashes dashes: strokes past them are solid.
  // Strokes inside the page, dashed within the count, go to Cairo as they
  // are.
  void strokeBounded() {
    // A miter reaches ten half widths from its corner, a square cap a
    // diagonal of one.
    const double reach = penWidth_ / 2 * (penMiter_ ? 10 : 1.5) + devicePixel_;
    const Box box{-reach, -reach, pageW_ + reach, pageH_ + reach};
    double x0, y0, x1, y1;
    cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
    if (x1 < box.l || x0 > box.r || y1 < box.t || y0 > box.b) return;  // none of it shows
    const bool inside = box.holds(x0, y0) && box.holds(x1, y1);
    ++strokes_;
    if (inside && penDashes_.empty()) {
      cairo_stroke_preserve(cr_);
      return;
    }
    // The flattened figures, their parts inside the box, and the length of
    // those parts.
    std::vector<Part> parts;
    double visible = visibleParts(box, inside, parts);
    if (!penDashes_.empty()) {
      double period = 0;
      for (double d : penDashes_) period += d;
      double dashes = visible / period * double(penDashes_.size() / 2);
      if (!(dashes <= kPageDashes - dashesMade_)) {
        penDashes_.clear();
        cairo_set_dash(cr_, nullptr, 0, 0);
      } else {
        dashesMade_ += dashes;
      }
    }
    if (inside) {
      cairo_stroke_preserve(cr_);
      return;
    }
    cairo_new_path(cr_);
    if (parts.empty()) return;  // Cairo would keep even an empty stroke of a page
    for (const Part& part : parts) {
      if (!penDashes_.empty()) cairo_new_path(cr_);
      cairo_move_to(cr_, part.pts[0].x, part.pts[0].y);
      for (size_t i = 1; i < part.pts.size(); ++i) cairo_line_to(cr_, part.pts[i].x, part.pts[i].y);
      if (part.closed) cairo_close_path(cr_);
      if (!penDashes_.empty()) {
        cairo_set_dash(cr_, penDashes_.data(), int(penDashes_.size()), part.along);
        cairo_stroke(cr_);
      }
    }
    if (penDashes_.empty()) cairo_stroke(cr_);
  }

  struct Box {
    double l, t, r, b;
    bool holds(double x, double y) const { return x >= l && x <= r && y >= t && y <= b; }
  };
  // An open or closed run of a figure, and how far along its figure it
  // begins (a figure's dashes start at its first point).
  struct Part {
    std::vector<DPoint> pts;
    double along = 0;
    bool closed = false;
  };

  // The current path flattened, as parts inside box (whole figures when
  // inside says the path is); returns their length.
  double visibleParts(const Box& box, bool inside, std::vector<Part>& out) {
    cairo_path_t* path = cairo_copy_path_flat(cr_);
    double visible = 0;
    std::vector<DPoint> fig;
    auto figure = [&](bool closed) {
      if (fig.size() < 2 && !(fig.size() == 1 && closed)) return;
      if (inside) {
        for (size_t i = 1; i < fig.size(); ++i) visible += std::hypot(fig[i].x - fig[i - 1].x, fig[i].y - fig[i - 1].y);
        if (closed) visible += std::hypot(fig[0].x - fig.back().x, fig[0].y - fig.back().y);
        return;
      }
      bool whole = true;
      for (const DPoint& p : fig) whole = whole && box.holds(p.x, p.y);
      if (whole) {  // kept as it is, its corners and closing join too
        out.push_back(Part{fig, 0, closed});
        for (size_t i = 1; i < fig.size(); ++i) visible += std::hypot(fig[i].x - fig[i - 1].x, fig[i].y - fig[i - 1].y);
        if (closed) visible += std::hypot(fig[0].x - fig.back().x, fig[0].y - fig.back().y);
        return;
      }
      if (closed) fig.push_back(fig[0]);
      double along = 0;
      bool open = false;
      for (size_t i = 1; i < fig.size(); ++i) {
        DPoint a = fig[i - 1], b = fig[i];
        double len = std::hypot(b.x - a.x, b.y - a.y), t0, t1;
        if (clipSegment(a, b, box, t0, t1)) {
          DPoint p0 = t0 > 0 ? DPoint{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0} : a;
          DPoint p1 = t1 < 1 ? DPoint{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1} : b;
          if (!open || t0 > 0) out.push_back(Part{{p0}, along + t0 * len, false});
          out.back().pts.push_back(p1);
          visible += (t1 - t0) * len;
          open = t1 == 1;
        } else {
          open = false;
        }
        along += len;
      }
    };
    bool closed = false;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t& d = path->data[i];
      switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
          figure(closed);
          fig.assign(1, DPoint{path->data[i + 1].point.x, path->data[i + 1].point.y});
          closed = false;
          break;
        case CAIRO_PATH_LINE_TO:
          if (fig.empty()) fig.push_back(DPoint{path->data[i + 1].point.x, path->data[i + 1].point.y});
          fig.push_back(DPoint{path->data[i + 1].point.x, path->data[i + 1].point.y});
          break;
        case CAIRO_PATH_CLOSE_PATH:
          // Cairo goes on from the figure's first point after a close.
          figure(true);
          if (!fig.empty()) fig.assign(1, fig[0]);
          closed = false;
          break;
        default: break;  // no curves in a flattened path
      }
    }
    figure(closed);
    cairo_path_destroy(path);
    return visible;
  }

  static bool clipSegment(DPoint a, DPoint b, const Box& box, double& t0, double& t1) {
    return ClipSegment(a.x, a.y, b.x, b.y, box.l, box.t, box.r, box.b, t0, t1);
  }

  // ---- geometry --------------------------------------------------------------------
  void polyPath(std::span<const DPoint> pts, bool closed) {
    bool first = true;
    for (const DPoint& p : pts) {
      DPoint q = map(p.x, p.y);
      if (!sane(q)) return;
      if (first) cairo_move_to(cr_, q.x, q.y);
      else cairo_line_to(cr_, q.x, q.y);
      first = false;
    }
    if (closed) cairo_close_path(cr_);
  }


  void poly(EmfPoly kind, std::span<const DPoint> in) override {
    flushLines();
    if (in.empty() || in.size() > kMaxPoints) return;
    std::vector<DPoint> pts;
    switch (kind) {
      case EmfPoly::Polyline:
        polyPath(in, false);
        paint(false);
        break;
      case EmfPoly::Polygon:
        polyPath(in, true);
        paint(true);
        break;
      case EmfPoly::PolylineTo:
        pts.push_back(st_.cur);
        pts.insert(pts.end(), in.begin(), in.end());
        polyPath(pts, false);
        paint(false);
        st_.cur = pts.back();
        break;
      case EmfPoly::PolyBezier: bezier(in, false); break;
      case EmfPoly::PolyBezierTo:
        pts.push_back(st_.cur);
        pts.insert(pts.end(), in.begin(), in.end());
        bezier(pts, true);
        break;
    }
  }

  void bezier(std::span<const DPoint> pts, bool to) {
    if (pts.size() < 4) return;
    DPoint p = map(pts[0].x, pts[0].y);
    if (!sane(p)) return;
    cairo_move_to(cr_, p.x, p.y);
    size_t i = 1;
    for (; i + 2 < pts.size(); i += 3) {
      DPoint a = map(pts[i].x, pts[i].y), b = map(pts[i + 1].x, pts[i + 1].y),
             c = map(pts[i + 2].x, pts[i + 2].y);
      if (!sane(a) || !sane(b) || !sane(c)) break;
      cairo_curve_to(cr_, a.x, a.y, b.x, b.y, c.x, c.y);
    }
    paint(false);
    if (to) st_.cur = pts[i - 1];
  }


  void polyPoly(bool closed, std::span<const DPoint> pts, std::span<const uint32_t> counts) override {
    flushLines();
    if (counts.size() > kMaxPoints || pts.size() > kMaxPoints) return;
    size_t at = 0;
    for (uint32_t n : counts) {
      std::span<const DPoint> one = pts.subspan(at, n);
      at += n;
      if (!one.empty()) polyPath(one, closed);
    }
    paint(closed);
  }

  void polyDraw(std::span<const DPoint>, std::span<const uint8_t>) override {
    // Skipped, with angle arcs, paths, regions and flood fills: pictures of
    // ours hold none, and a page draws what they do.
  }

  bool ellipseTransform(const RECT& box) {
    double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    double rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0) return false;
    cairo_matrix_t m = toCairo(xf());
    cairo_matrix_translate(&m, (l + r) / 2, (t + b) / 2);
    cairo_matrix_scale(&m, rx, -ry);
    cairo_set_matrix(cr_, &m);
    return true;
  }

  // Angle on the unit circle of box's ellipse of the radial through p.
  static double angleOf(const RECT& box, DPoint p) {
    double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    return std::atan2((cy - p.y) / ry, (p.x - cx) / rx);
  }

  using Shape = EmfShape;
  void shape(const EmfShapeFields& f) override {
    flushLines();
    const Shape kind = f.kind;
    const RECT& box = f.box;
    const DPoint s = f.start, e = f.end;
    const SIZE corner = f.corner;
    if (kind == Shape::Rect || kind == Shape::RoundRect) {
      double l = box.left, t = box.top, r = box.right, b = box.bottom;
      double rx = std::min(std::fabs(corner.cx) / 2.0, std::fabs(r - l) / 2),
             ry = std::min(std::fabs(corner.cy) / 2.0, std::fabs(b - t) / 2);
      if (kind == Shape::Rect || rx <= 0 || ry <= 0) {
        const DPoint corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        polyPath(corners, true);
      } else {
        cairo_matrix_t m = toCairo(xf());
        cairo_set_matrix(cr_, &m);
        double x0 = std::min(l, r), x1 = std::max(l, r), y0 = std::min(t, b), y1 = std::max(t, b);
        auto corner = [&](double cx, double cy, double a0) {
          cairo_save(cr_);
          cairo_translate(cr_, cx, cy);
          cairo_scale(cr_, rx, ry);
          cairo_arc(cr_, 0, 0, 1, a0, a0 + kPi / 2);
          cairo_restore(cr_);
        };
        cairo_new_sub_path(cr_);
        corner(x1 - rx, y0 + ry, -kPi / 2);
        corner(x1 - rx, y1 - ry, 0);
        corner(x0 + rx, y1 - ry, kPi / 2);
        corner(x0 + rx, y0 + ry, kPi);
        cairo_close_path(cr_);
        cairo_identity_matrix(cr_);
      }
      paint(true);
      return;
    }
    if (!ellipseTransform(box)) {
      cairo_identity_matrix(cr_);
      return;
    }
    bool ccw = st_.arcDir != AD_CLOCKWISE;
    if (xf().det() < 0) ccw = !ccw;
    if (kind == Shape::Ellipse) {
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
      cairo_close_path(cr_);
      cairo_identity_matrix(cr_);
      paint(true);
      return;
    }
    double ts = angleOf(box, s), te = angleOf(box, e);
    if (ccw) {
      while (te <= ts) te += 2 * kPi;
    } else {
      while (te >= ts) te -= 2 * kPi;
    }
    if (kind == Shape::ArcTo) {
      DPoint c = map(st_.cur.x, st_.cur.y);
      cairo_identity_matrix(cr_);
      if (sane(c)) cairo_move_to(cr_, c.x, c.y);
      ellipseTransform(box);
      cairo_line_to(cr_, std::cos(ts), std::sin(ts));
    } else {
      cairo_new_sub_path(cr_);
    }
    if (ccw) cairo_arc(cr_, 0, 0, 1, ts, te);
    else cairo_arc_negative(cr_, 0, 0, 1, ts, te);
    if (kind == Shape::Pie) cairo_line_to(cr_, 0, 0);
    if (kind == Shape::Pie || kind == Shape::Chord) cairo_close_path(cr_);
    if (kind == Shape::ArcTo) {
      double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
      double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
      st_.cur = DPoint{(l + r) / 2 + (r - l) / 2 * std::cos(te), (t + b) / 2 - (b - t) / 2 * std::sin(te)};
    }
    cairo_identity_matrix(cr_);
    paint(kind == Shape::Pie || kind == Shape::Chord);
  }

  // ---- text ------------------------------------------------------------------------
  LOGFONTW currentFont() {
    LOGFONTW lf{};
    if (!(st_.font & kStock)) {
      if (VObject* o = object(st_.font); o && o->kind == ObjKind::Font && o->font) return *o->font;
    }
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
  }

  void text(const EmfText& t) override {
    flushLines();
    DPoint ref = t.ref;
    const uint32_t n = t.count, options = t.options;
    const RECT clip = t.clip;
    bool pdy = (options & ETO_PDY) != 0;
    std::vector<double> dx;
    if (!t.dx.empty()) {
      dx.resize(n);
      for (size_t i = 0; i < n; ++i) dx[i] = t.dx[pdy ? 2 * i : i];
    }
    std::u16string s(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = t.wide ? t.chars[i] : char16_t(uint8_t(t.bytes[i]));
    if (!t.wide) {
      LOGFONTW lf = currentFont();
      if (lf.lfCharSet == SHIFTJIS_CHARSET) {
        std::string bytes(t.bytes);
        s = sjisToUtf16(bytes);
        if (!dx.empty() && s.size() != n) {
          // Advances are per byte: a double-byte character takes both.
          std::vector<double> merged;
          size_t b = 0;
          for (char16_t c : s) {
            int len = (c >= 0x80 && !(c >= 0xFF61 && c <= 0xFF9F)) ? 2 : 1;
            double a = 0;
            for (int k = 0; k < len && b < dx.size(); ++k) a += dx[b++];
            merged.push_back(a);
          }
          dx = merged;
        }
      }
    }
    if (st_.textAlign & TA_UPDATECP) ref = st_.cur;

    LOGFONTW lf = currentFont();
    const Affine& m = xf();
    double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx == 0 || sy == 0) return;
    double height = lf.lfHeight;
    if (height == 0) height = 16 * devicePixel_ / sy;  // the default cell of 16 pixels
    double rot = std::atan2(-m.b, m.a) * 1800 / kPi;
    if (m.det() < 0) rot = std::atan2(m.b, m.a) * 1800 / kPi;
    if (std::fabs(rot) <= 0.5) rot = 0;
    double esc = (lf.lfEscapement + rot) / 10.0 * kPi / 180;

    // The engine's font at a large size; its pixels become page units by f.
    double k = kReferenceEm / std::fabs(height);
    LOGFONTW big = lf;
    big.lfHeight = LONG(std::lround(height * k));
    big.lfWidth = LONG(std::clamp(std::round(lf.lfWidth * k * sx / sy), -1e7, 1e7));
    big.lfEscapement = big.lfOrientation = 0;
    if (big.lfHeight == 0) return;
    auto font = RealizeFont(big);
    const double f = sy * std::fabs(height) / std::fabs(double(big.lfHeight));
    FontCell cell = CellOf(*font);
    double ascent = std::round(cell.ascent) * f, descent = std::round(cell.descent) * f;

    std::vector<GlyphSource> glyphs(s.size());
    std::vector<bool> known(s.size());
    std::vector<double> adv(s.size());
    double total = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      known[i] = DescribeGlyph(*font, s[i], glyphs[i]);
      adv[i] = i < dx.size() ? dx[i] * sx : glyphs[i].advance * f;
      total += adv[i];
    }
    const double ux = std::cos(esc), uy = -std::sin(esc);     // along the baseline
    const double upx = -std::sin(esc), upy = -std::cos(esc);  // towards the ascent
    DPoint p = map(ref.x, ref.y);
    if (!sane(p)) return;
    UINT al = st_.textAlign;
    double along = (al & TA_CENTER) == TA_CENTER ? -total / 2 : (al & TA_RIGHT) ? -total : 0;
    double vert = (al & TA_BASELINE) == TA_BASELINE ? 0 : (al & TA_BOTTOM) ? descent : -ascent;
    DPoint org{p.x + ux * along + upx * vert, p.y + uy * along + upy * vert};
    if (al & TA_UPDATECP) {
      double move = (al & TA_CENTER) == TA_CENTER ? 0 : (al & TA_RIGHT) ? -total : total;
      double logical = move / sx;
      double a = (lf.lfEscapement / 10.0) * kPi / 180;
      st_.cur = DPoint{ref.x + logical * std::cos(a), ref.y - logical * std::sin(a)};
    }

    // What is painted under or around these glyphs comes after the glyphs
    // drawn so far; a clipped text is a text of its own.
    const bool apart = (options & (ETO_OPAQUE | ETO_CLIPPED)) || st_.bkMode == OPAQUE ||
                       lf.lfUnderline || lf.lfStrikeOut;
    if (apart) flushText();
    ++textRecords_;
    cairo_save(cr_);
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
      DPoint a = map(clip.left, clip.top), b = map(clip.right, clip.bottom);
      if (sane(a) && sane(b) && a.x != b.x && a.y != b.y) {
        cairo_rectangle(cr_, std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
        if (options & ETO_OPAQUE) {
          setColor(cr_, st_.bkColor);
          cairo_fill_preserve(cr_);
        }
        if (options & ETO_CLIPPED) cairo_clip(cr_);
        cairo_new_path(cr_);
      }
    }
    if (st_.bkMode == OPAQUE && !(options & ETO_OPAQUE) && total > 0) {
      cairo_move_to(cr_, org.x + upx * ascent, org.y + upy * ascent);
      cairo_line_to(cr_, org.x + ux * total + upx * ascent, org.y + uy * total + upy * ascent);
      cairo_line_to(cr_, org.x + ux * total - upx * descent, org.y + uy * total - upy * descent);
      cairo_line_to(cr_, org.x - upx * descent, org.y - upy * descent);
      cairo_close_path(cr_);
      setColor(cr_, st_.bkColor);
      cairo_fill(cr_);
    }
    setColor(cr_, st_.textColor);
    double pen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const GlyphSource& g = glyphs[i];
      DPoint o{org.x + ux * pen, org.y + uy * pen};
      pen += adv[i];
      if (!known[i] || g.glyph == 0 || s[i] < 0x20) continue;
      cairo_font_face_t* face = faceFor(g.file, g.index, g.syntheticBold);
      if (!face) continue;
      // Glyph space (em units, y down) -> the engine's pixels, y up from the
      // baseline origin -> page. G is the engine's shaping of the outline.
      Affine flip{1, 0, 0, -1, 0, 0};
      Affine G = g.upright ? Affine{0, g.ppemY, -g.ppemX, 0, g.uprightX, g.uprightY}
                           : Affine{g.ppemX, 0, 0, g.ppemY, 0, 0};
      if (g.syntheticItalic) G = Affine{1, 0, 0.2126, 1, 0, 0}.after(G);
      Affine B{ux * f, uy * f, upx * f, upy * f, o.x, o.y};
      Affine full = B.after(G).after(flip);
      if (!full.finite()) continue;
      addGlyph(face, g, full, s[i], ux, uy, sy * std::fabs(height));
    }
    if (apart) flushText();
    // Underline and strike-out: bands along the baseline.
    if ((lf.lfUnderline || lf.lfStrikeOut) && total > 0) {
      auto band = [&](double above, double thick) {
        cairo_move_to(cr_, org.x + upx * above, org.y + upy * above);
        cairo_line_to(cr_, org.x + ux * total + upx * above, org.y + uy * total + upy * above);
        cairo_set_line_width(cr_, thick);
        cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_stroke(cr_);
      };
      double em = std::fabs(height) * sy;
      if (lf.lfUnderline) band(-em * 0.1, std::max(devicePixel_, em * 0.05));
      if (lf.lfStrikeOut) band(em * 0.3, std::max(devicePixel_, em * 0.05));
    }
    cairo_restore(cr_);
  }

  // ---- text runs -----------------------------------------------------------------------
  // The glyphs of one text go to the page together, though a text may come
  // as one record a character (a spread text, or a drawing's own layout):
  // a PDF carries them as one string for copy and search (Cairo marks the
  // glyphs with the whole string as their actual text), an SVG as one text
  // element. A run goes on while the glyphs share face, font matrix and
  // colour, each one further along the baseline of the one before; across
  // records, also while the glyphs keep the run's step per character cell
  // (a byte of Shift-JIS), so that texts side by side stay apart. Another
  // font, any other drawing, a clip or a saved state ends it.
  struct TextRun {
    cairo_font_face_t* face = nullptr;
    Affine m;  // the glyphs' font matrix (no translation)
    COLORREF color = 0;
    double ux = 1, uy = 0, em = 0;
    double cellStep = -1;  // along the baseline per cell; -1 until known
    uint64_t record = 0;   // the text record of the last glyph
    std::vector<cairo_glyph_t> glyphs;
    std::u16string chars;  // one a glyph
    std::string family;
  };

  void addGlyph(cairo_font_face_t* face, const GlyphSource& g, const Affine& full, char16_t c, double ux,
                double uy, double em) {
    TextRun& r = run_;
    if (!r.glyphs.empty()) {
      const cairo_glyph_t& last = r.glyphs.back();
      const double dx = full.e - last.x, dy = full.f - last.y;
      const double along = dx * r.ux + dy * r.uy, across = dy * r.ux - dx * r.uy;
      const char16_t before = r.chars.back();
      const double step = along / ((before < 0x80 || (before >= 0xFF61 && before <= 0xFF9F)) ? 1 : 2);
      auto same = [&](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a) + std::fabs(b)); };
      bool joins = r.face == face && r.color == st_.textColor && same(r.m.a, full.a) && same(r.m.b, full.b) &&
                   same(r.m.c, full.c) && same(r.m.d, full.d) && along > 0 && std::fabs(across) <= 0.5 * r.em;
      if (joins && r.record != textRecords_ && r.cellStep >= 0)
        joins = std::fabs(step - r.cellStep) <= 0.1 * r.em + devicePixel_;
      if (!joins) flushText();
      else if (r.cellStep < 0) r.cellStep = step;
    }
    if (r.glyphs.empty()) {
      r.face = face;
      r.m = Affine{full.a, full.b, full.c, full.d, 0, 0};
      r.color = st_.textColor;
      r.ux = ux, r.uy = uy, r.em = em;
      if (svg_) r.family = familyOf(g.file, g.index);
    }
    r.glyphs.push_back(cairo_glyph_t{g.glyph, full.e, full.f});
    r.chars.push_back(c);
    r.record = textRecords_;
  }

  void flushText() {
    TextRun& r = run_;
    if (r.glyphs.empty()) return;
    cairo_matrix_t fm = toCairo(r.m);
    cairo_set_font_face(cr_, r.face);
    cairo_set_font_matrix(cr_, &fm);
    std::string utf8;
    for (char16_t c : r.chars) utf8 += utf8Of(c);
    if (svg_ && svgTextElement(r)) {
      // The colour names the element: its index.
      const size_t id = svg_->elements.size() - 1;
      cairo_set_source_rgba(cr_, double(id >> 16 & 0xFF) / 255, double(id >> 8 & 0xFF) / 255,
                            double(id & 0xFF) / 255, kSvgTextOpacity);
    } else {
      setColor(cr_, r.color);
    }
    // One cluster: the whole string stands for all the glyphs.
    cairo_text_cluster_t cluster{int(utf8.size()), int(r.glyphs.size())};
    cairo_show_text_glyphs(cr_, utf8.data(), int(utf8.size()), r.glyphs.data(), int(r.glyphs.size()),
                           &cluster, 1, cairo_text_cluster_flags_t(0));
    r = TextRun{};
  }

  // Adds the run as an SVG text element: the font's size across the
  // baseline, the rest of its matrix (turn, width, slant) as the element's
  // transform, and each character at its own place in the element's space.
  // False when the matrix cannot be turned back.
  bool svgTextElement(const TextRun& r) {
    if (svg_->elements.size() >= 0xFFFFFF) return false;
    const double size = std::hypot(r.m.c, r.m.d);
    if (!(size > 0) || !std::isfinite(size)) return false;
    const Affine t{r.m.a / size, r.m.b / size, r.m.c / size, r.m.d / size, 0, 0};
    const double det = t.det();
    if (!(std::fabs(det) > 1e-9) || !std::isfinite(det)) return false;
    std::string xs, ys;
    for (const cairo_glyph_t& g : r.glyphs) {
      const double x = (t.d * g.x - t.c * g.y) / det, y = (-t.b * g.x + t.a * g.y) / det;
      xs += (xs.empty() ? "" : " ") + number(x);
      ys += (ys.empty() ? "" : " ") + number(y);
    }
    std::string text;
    for (char16_t c : r.chars) text += utf8Of(c);
    // The face the page drew with first; then the generic family of its
    // kind, for a reader without it.
    std::string families;
    if (!r.family.empty()) families = "'" + r.family + "', ";
    const bool serif = r.family.find("Mincho") != std::string::npos || r.family.find("Serif") != std::string::npos;
    families += serif ? "serif" : "sans-serif";
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", unsigned(GetRValue(r.color)), unsigned(GetGValue(r.color)),
                  unsigned(GetBValue(r.color)));
    std::string e = "<text xml:space=\"preserve\" font-family=\"" + xmlEscaped(families) + "\" font-size=\"" +
                    number(size) + "\" fill=\"" + colour + "\"";
    const bool plain = std::fabs(t.a - 1) < 1e-9 && std::fabs(t.b) < 1e-9 && std::fabs(t.c) < 1e-9 && std::fabs(t.d - 1) < 1e-9;
    if (!plain)
      e += " transform=\"matrix(" + number(t.a) + " " + number(t.b) + " " + number(t.c) + " " + number(t.d) + " 0 0)\"";
    e += " x=\"" + xs + "\" y=\"" + ys + "\">" + xmlEscaped(text) + "</text>";
    svg_->elements.push_back(std::move(e));
    return true;
  }

  // ---- clipping ----------------------------------------------------------------------
  void clipRect(const RECT& c, bool exclude) {
    flushText();
    std::vector<DPoint> corners = {{double(c.left), double(c.top)},
                                   {double(c.right), double(c.top)},
                                   {double(c.right), double(c.bottom)},
                                   {double(c.left), double(c.bottom)}};
    cairo_new_path(cr_);
    if (exclude) {
      cairo_rectangle(cr_, -1e7, -1e7, 2e7, 2e7);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    }
    polyPath(corners, true);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }


  // ---- slots a page leaves out ----------------------------------------------------------
  void selectClipRegion(int, std::span<const RECT>) override {
    // Skipped: a region's clip is not kept on a page, which shows the whole
    // picture; only going back to no clip (resetClip) is.
  }
  void resetClip() override {
    flushLines();
    flushText();
    cairo_reset_clip(cr_);
  }
  void offsetClipRegion(int, int) override {
    // Skipped: no region clip is kept (selectClipRegion).
  }
  void selectClipPath(int) override {
    // Skipped: paths are not built on a page (beginPath).
  }
  void beginPath() override {
    // Skipped: the figures inside a path bracket are drawn as they come;
    // pictures of ours hold no paths.
  }
  void endPath() override {}     // as beginPath
  void closeFigure() override {}  // as beginPath
  void abortPath() override {}   // as beginPath
  void drawPath(bool, bool) override {}  // as beginPath: the figures were drawn
  void angleArc(EmfPoint, double, double, double) override {
    // Skipped, as polyDraw.
  }
  void floodFill(EmfPoint, COLORREF, UINT) override {
    // Skipped: a page has no pixels to fill from.
  }
  void fillRegion(std::span<const RECT>, uint32_t) override {
    // Skipped, as polyDraw.
  }
  void paintRegion(std::span<const RECT>) override {
    // Skipped, as polyDraw.
  }
  void bitmap(const EmfBitmap&) override {
    // Skipped: bitmaps are left out of a page (see pdf_svg_page.h).
  }
  void patBlt(int, int, int, int, DWORD) override {
    // Skipped, as bitmap.
  }

  // ---- objects ----------------------------------------------------------------------------
  void createPen(const EmfPen& f) override {
    flushLines();  // it may take the place of the run's pen
    VObject o;
    o.kind = f.extended ? ObjKind::ExtPen : ObjKind::Pen;
    o.penStyle = f.style;
    o.penWidth = f.width;
    o.nullBrush = f.extended && f.brushStyle == BS_NULL;
    o.color = f.color;
    o.dashes = f.dashes;
    store(f.index, std::move(o));
  }
  void createBrush(const EmfBrush& f) override {
    VObject o;
    o.kind = ObjKind::Brush;
    o.nullBrush = f.style == BS_NULL;
    o.color = f.color;
    store(f.index, std::move(o));
  }
  // A pattern is drawn as mid grey: pictures of ours never hold one.
  void createPatternBrush(const EmfPatternBrush& b) override {
    VObject o;
    o.kind = ObjKind::Brush;
    o.color = RGB(128, 128, 128);
    store(b.index, std::move(o));
  }
  void createFont(uint32_t index, const LOGFONTW& lf) override {
    // Heights beyond any page would only make the engine work in vain.
    if (std::abs(int64_t(lf.lfHeight)) > (int64_t(1) << 24) || std::abs(int64_t(lf.lfWidth)) > (int64_t(1) << 24)) return;
    VObject o;
    o.kind = ObjKind::Font;
    o.font = std::make_shared<LOGFONTW>(lf);
    store(index, std::move(o));
  }
  void createPalette(uint32_t index) override {
    VObject o;
    o.kind = ObjKind::Other;
    store(index, std::move(o));
  }
  void deleteObject(uint32_t ih) override {
    flushLines();
    if (VObject* o = object(ih)) *o = VObject{};
  }

  // ---- clipping and drawing -------------------------------------------------------------------
  void intersectClipRect(const RECT& r) override {
    flushLines();
    clipRect(r, false);
  }
  void excludeClipRect(const RECT& r) override {
    flushLines();
    clipRect(r, true);
  }

  void moveTo(EmfPoint p) override { st_.cur = p; }
  void lineTo(EmfPoint to) override {
    if (batchLine(st_.cur, to)) {
      st_.cur = to;
      return;
    }
    flushLines();
    const DPoint line[2] = {st_.cur, to};
    polyPath(line, false);
    paint(false);
    st_.cur = to;
  }

  // ---- floods of lines --------------------------------------------------------------------
  // Cairo keeps every stroke of a document until it is written, about a
  // kilobyte each: a picture of millions of short lines (dashes drawn as
  // lines) would take gigabytes. Past kSoloStrokes strokes, a page draws
  // runs of solid lines of one pen inside the page as one stroke of many
  // figures (kBatchLines at most), which looks the same and costs what
  // their points do. Every slot that draws, clips or changes the pen first
  // ends the run (flushLines).
  bool batchLine(DPoint from, DPoint to) {
    if (strokes_ < kSoloStrokes) return false;
    DPoint a = map(from.x, from.y), b = map(to.x, to.y);
    if (!sane(a) || !sane(b)) return false;
    if (batched_ == 0) {
      flushText();
      cairo_new_path(cr_);
      if (!applyPen()) return true;  // no pen: nothing to draw
      if (!penDashes_.empty()) return false;
    }
    const double reach = penWidth_ / 2 * (penMiter_ ? 10 : 1.5) + devicePixel_;
    const Box box{-reach, -reach, pageW_ + reach, pageH_ + reach};
    if (!box.holds(a.x, a.y) || !box.holds(b.x, b.y)) {
      if (batched_ == 0) return false;
      flushLines();
      return batchLine(from, to);
    }
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    if (++batched_ == kBatchLines) flushLines();
    return true;
  }
  void flushLines() {
    if (batched_ == 0) return;
    cairo_stroke(cr_);
    ++strokes_;
    batched_ = 0;
  }

  void setPixel(EmfPoint at, COLORREF color) override {
    flushLines();
    flushText();
    DPoint p = map(at.x, at.y);
    if (!sane(p)) return;
    cairo_rectangle(cr_, p.x - devicePixel_ / 2, p.y - devicePixel_ / 2, devicePixel_, devicePixel_);
    setColor(cr_, color);
    cairo_fill(cr_);
  }

  cairo_t* cr_;
  const Metafile& mf_;
  bool ok_ = false;
  Affine frameMap_;
  Affine toReference_;
  Affine xf_;
  bool xfDirty_ = true;
  double devicePixel_ = 0.75;
  double pageW_ = 0, pageH_ = 0, pageDiagonal_ = 0;
  // The pen applyPen set last, for strokeBounded.
  double penWidth_ = 0.75;
  bool penMiter_ = true;
  std::vector<double> penDashes_;
  double dashesMade_ = 0;  // dashes of the strokes so far (see kPageDashes)
  size_t strokes_ = 0;     // strokes made so far (see kSoloStrokes)
  size_t batched_ = 0;     // lines of the run being drawn as one stroke
  VState st_;
  std::vector<VState> stack_;
  size_t depth_ = 0;
  std::vector<VObject> objects_;
  SvgTexts* svg_ = nullptr;
  TextRun run_;
  uint64_t textRecords_ = 0;  // text records so far
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool fail(std::string* err, const std::string& why) {
  if (err) *err = why;
  return false;
}

}  // namespace

bool VectorPageSize(const Metafile& mf, double* widthPt, double* heightPt) {
  if (mf.Empty() || mf.RecordCount() == 0) return false;
  RECT f = mf.Frame();
  double w = (double(f.right) - f.left) / 100.0 / 25.4 * 72.0;
  double h = (double(f.bottom) - f.top) / 100.0 / 25.4 * 72.0;
  // Cairo's documents hold pages up to about 14 400 pt (5 m) on a side in
  // PDF readers' eyes; larger is still written, but nothing below a point.
  if (!(w > 0 && h > 0) || w > 1e7 || h > 1e7) return false;
  if (widthPt) *widthPt = w;
  if (heightPt) *heightPt = h;
  return true;
}

// The SVG document with each text's glyphs (the groups Cairo filled in the
// colour that names the text) replaced by its text element, and the glyph
// outlines no group uses any more left out.
std::string svgWithTextElements(std::string_view svg, const SvgTexts& texts) {
  std::string out;
  out.reserve(svg.size());
  std::vector<bool> placed(texts.elements.size());
  static constexpr std::string_view kOpen = "<g style=\"fill:rgb(";
  char tail[48];
  std::snprintf(tail, sizeof tail, ");fill-opacity:%s;\">", number(kSvgTextOpacity).c_str());
  size_t at = 0;
  for (size_t p; (p = svg.find(kOpen, at)) != std::string_view::npos;) {
    const size_t close = svg.find(tail, p);
    const size_t end = svg.find("</g>", p);
    const size_t next = svg.find('>', p);
    double pct[3] = {0, 0, 0};
    bool ours = close != std::string_view::npos && end != std::string_view::npos && close < next + 1 &&
                svg.find('<', p + 1) > close;
    if (ours) {
      std::string rgb(svg.substr(p + kOpen.size(), close - p - kOpen.size()));
      ours = std::sscanf(rgb.c_str(), "%lf%%,%lf%%,%lf%%", &pct[0], &pct[1], &pct[2]) == 3;
    }
    size_t id = 0;
    for (double v : pct) id = id << 8 | size_t(std::clamp(std::lround(v * 2.55), 0L, 255L));
    if (!ours || id >= texts.elements.size()) {
      out.append(svg.substr(at, p + kOpen.size() - at));
      at = p + kOpen.size();
      continue;
    }
    out.append(svg.substr(at, p - at));
    if (!placed[id]) out += texts.elements[id] + "\n", placed[id] = true;
    at = end + 4;
    if (at < svg.size() && svg[at] == '\n') ++at;
  }
  out.append(svg.substr(at));
  // Outlines of glyphs nothing refers to any more.
  std::string kept;
  kept.reserve(out.size());
  static constexpr std::string_view kSymbol = "<symbol overflow=\"visible\" id=\"";
  at = 0;
  for (size_t p; (p = out.find(kSymbol, at)) != std::string::npos;) {
    const size_t idEnd = out.find('"', p + kSymbol.size());
    const size_t end = out.find("</symbol>", p);
    if (idEnd == std::string::npos || end == std::string::npos) break;
    const std::string ref = "#" + out.substr(p + kSymbol.size(), idEnd - p - kSymbol.size()) + "\"";
    kept.append(out, at, p - at);
    at = end + 9;
    if (out.find(ref) == std::string::npos) {
      if (at < out.size() && out[at] == '\n') ++at;
    } else {
      kept.append(out, p, at - p);
    }
  }
  kept.append(out, at);
  return kept;
}

void PlayEnhMetaFileCairo(cairo_t* cr, const Metafile& mf, double width, double height) {
  if (!cr || mf.RecordCount() == 0) return;
  PdfSvgPage page(cr, mf, width, height);
  page.play();
}

// The PDF's creation date set from SOURCE_DATE_EPOCH (seconds since 1970, as
// reproducible builds set it), so that the same picture gives the same
// bytes. Cairo dates the document by the clock; its own date setting writes
// no "D:" before the digits in the cairo of Debian 12, so the date it wrote
// is overwritten in place, digit for digit (no offset of the file moves).
namespace {
void fixCreationDate(std::vector<uint8_t>& pdf) {
  const char* v = std::getenv("SOURCE_DATE_EPOCH");
  if (!v || !*v || std::strlen(v) > 12 || std::strspn(v, "0123456789") != std::strlen(v)) return;
  const time_t t = time_t(std::strtoll(v, nullptr, 10));
  struct tm utc {};
  char date[16];
  if (!gmtime_r(&t, &utc) || std::strftime(date, sizeof date, "%Y%m%d%H%M%S", &utc) != 14) return;
  static const char kKey[] = "/CreationDate (D:";
  auto at = std::search(pdf.begin(), pdf.end(), kKey, kKey + sizeof kKey - 1);
  if (pdf.end() - at < ptrdiff_t(sizeof kKey - 1 + 14)) return;
  at += sizeof kKey - 1;
  if (!std::all_of(at, at + 14, [](uint8_t c) { return c >= '0' && c <= '9'; })) return;
  std::copy(date, date + 14, at);
}
}  // namespace

std::vector<uint8_t> EncodeVector(const Metafile& mf, VectorFormat format, std::string* err) {
  double w = 0, h = 0;
  if (!VectorPageSize(mf, &w, &h)) {
    fail(err, "The picture is empty or has no size.");
    return {};
  }
  std::vector<uint8_t> out;
  cairo_surface_t* surface = nullptr;
  if (format == VectorFormat::Pdf) {
    surface = cairo_pdf_surface_create_for_stream(appendBytes, &out, w, h);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ox");
  } else {
    surface = cairo_svg_surface_create_for_stream(appendBytes, &out, w, h);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
  }
  cairo_t* cr = cairo_create(surface);
  SvgTexts texts;
  {
    PdfSvgPage page(cr, mf, w, h, format == VectorFormat::Svg ? &texts : nullptr);
    page.play();
  }
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    fail(err, std::string(format == VectorFormat::Pdf ? "PDF: " : "SVG: ") + cairo_status_to_string(status));
    return {};
  }
  if (format == VectorFormat::Pdf) fixCreationDate(out);
  if (format == VectorFormat::Svg && !texts.elements.empty()) {
    std::string svg = svgWithTextElements(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()), texts);
    out.assign(svg.begin(), svg.end());
  }
  return out;
}

bool SaveMetafileAsVector(const Metafile& mf, VectorFormat format, const std::string& path,
                          std::string* err) {
  std::string why;
  std::vector<uint8_t> bytes = EncodeVector(mf, format, &why);
  if (bytes.empty()) return fail(err, why);
  return WriteFileAtomic(path, bytes.data(), bytes.size()).report(err);
}

}  // namespace w32
