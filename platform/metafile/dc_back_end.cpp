// The raster back end of the EMF player: the records drawn onto a device
// context (PlayEnhMetaFile).
//
// The player (emf_player.cpp) reads the records and keeps the mapping state;
// this back end turns every logical coordinate into a logical coordinate of
// the target: record logical -> reference device pixels -> the frame
// rectangle stretched onto the target rectangle. The target therefore only
// ever sees integer operations in its own space; shapes under a rotating or
// shearing transform are flattened into polygons.
//
// Playback onto pixels has a work budget, so that a small file cannot ask for
// hours of drawing: what a record covers of the target's drawable area (or
// the length of its lines) is counted in target pixels, and the whole
// playback may cover that area kBudgetPictures times over, plus a small share
// of it per record. A fill or blit over the whole picture is fine, but not
// thousands of them: once the budget is spent, drawing records that would
// cost more than what is left are skipped (their state changes still apply).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/emf_mapping.h"
#include "platform/metafile/emf_player.h"
#include "platform/metafile/metafile.h"

namespace w32 {

namespace {

using DPoint = EmfPoint;

constexpr size_t kMaxPathPoints = size_t(1) << 22;  // a path larger than this stops growing
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kStock = ENHMETA_STOCK_OBJECT;
constexpr double kBudgetPictures = 16;        // whole-area coverings per playback
constexpr double kBudgetPerRecord = 1.0 / 256;  // and this much of the area per record
constexpr double kBudgetFloor = double(1 << 20);  // work too small to matter (tiny targets)
constexpr double kDashRowCost = 32;   // a row of a wide dash's piece, in pixels' work
constexpr double kDashCost = 256;     // making a wide dash and its pieces

// Target coordinates are rounded and kept within +-2^26: far beyond any
// surface, small enough that the back end's own arithmetic cannot overflow.
int toInt(double v) {
  constexpr double kLimit = double(1 << 26);
  if (!(v == v)) return 0;
  if (v > kLimit) return 1 << 26;
  if (v < -kLimit) return -(1 << 26);
  return int(std::floor(v + 0.5));
}

enum class ObjKind { None, Pen, ExtPen, Brush, Font, Other };

struct EmfObject {
  ObjKind kind = ObjKind::None;
  // Pens.
  UINT penStyle = PS_SOLID;
  double penWidth = 0;
  COLORREF penColor = 0;
  UINT penBrushStyle = BS_SOLID;
  std::vector<DWORD> dashes;
  // Brushes: created on the target when the record arrives.
  HBRUSH brush = 0;
  // Fonts.
  std::shared_ptr<LOGFONTW> font;
  // The target object made for the current transform (pens and fonts).
  HGDIOBJ realized = 0;
  int realizedKey[3] = {0, 0, 0};
};

struct PlayState {
  COLORREF textColor = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  int polyFill = ALTERNATE;
  int arcDir = AD_COUNTERCLOCKWISE;
  int stretchMode = BLACKONWHITE;
  int textExtra = 0;
  DPoint cur;  // logical
  uint32_t pen = kStock | BLACK_PEN;
  uint32_t brush = kStock | WHITE_BRUSH;
  uint32_t font = kStock | SYSTEM_FONT;
};

// A path under construction, in target coordinates.
struct Figure {
  std::vector<DPoint> pts;
  bool closed = false;
};

class DcBackEnd final : public EmfBackEnd {
 public:
  DcBackEnd(HDC dc, const Metafile& mf, const RECT& rect) : dc_(dc), mf_(mf) {
    EmfReferencePixelsPerMm(mf.Header(), &pxPerMmX_, &pxPerMmY_);
    RECT f = mf.Frame();
    double fl = f.left * pxPerMmX_ / 100, ft = f.top * pxPerMmY_ / 100;
    double fr = f.right * pxPerMmX_ / 100, fb = f.bottom * pxPerMmY_ / 100;
    ok_ = fr > fl && fb > ft;
    if (ok_) {
      double sx = (double(rect.right) - rect.left) / (fr - fl);
      double sy = (double(rect.bottom) - rect.top) / (fb - ft);
      frameMap_ = Affine{sx, 0, 0, sy, rect.left - fl * sx, rect.top - ft * sy};
    }
  }

  bool ok() const { return ok_; }

  void play() {
    startBudget();
    baseLevel_ = SaveDC(dc_);
    applyAttributes();
    selectOnTarget(GetStockObject(BLACK_PEN), curPen_);
    selectOnTarget(GetStockObject(WHITE_BRUSH), curBrush_);
    PlayEmfRecords(mf_, *this);
    if (baseLevel_ > 0) RestoreDC(dc_, baseLevel_);
    for (HGDIOBJ o : owned_) DeleteObject(o);
  }

  // ---- state ------------------------------------------------------------------------------
  void setTransform(const Affine& logicalToReference) override {
    toReference_ = logicalToReference;
    xfDirty_ = true;
  }
  void setTextColor(COLORREF c) override { SetTextColor(dc_, st_.textColor = c); }
  void setBkColor(COLORREF c) override { SetBkColor(dc_, st_.bkColor = c); }
  void setBkMode(int mode) override { SetBkMode(dc_, st_.bkMode = mode); }
  void setTextAlign(UINT align) override {
    st_.textAlign = align;
    SetTextAlign(dc_, st_.textAlign & ~TA_UPDATECP);
  }
  void setROP2(int rop2) override { SetROP2(dc_, st_.rop2 = rop2); }
  void setPolyFillMode(int mode) override { SetPolyFillMode(dc_, st_.polyFill = mode); }
  void setArcDirection(int dir) override { SetArcDirection(dc_, st_.arcDir = dir); }
  void setStretchBltMode(int mode) override { SetStretchBltMode(dc_, st_.stretchMode = mode); }
  void setBrushOrg(EmfPoint p) override {
    POINT q = mapI(p.x, p.y);
    SetBrushOrgEx(dc_, q.x, q.y, nullptr);
  }
  void saveDC() override {
    stack_.push_back(st_);
    SaveDC(dc_);
  }
  // The player restores the mapping and then sets the transform.
  void restoreDC(size_t levels) override {
    st_ = stack_[stack_.size() - levels];
    stack_.resize(stack_.size() - levels);
    RestoreDC(dc_, -int(levels));
    curPen_ = curBrush_ = curFont_ = 0;
    applyAttributes();
    selectBrushOnTarget();
  }

 private:
  // ---- the work budget ----------------------------------------------------
  // The drawable area of the target (logical units) and what a logical unit
  // of area costs in device pixels. A recording target is not rasterised:
  // it gets no budget.
  void startBudget() {
    RECT box{};
    limited_ = GetDeviceCaps(dc_, TECHNOLOGY) != DT_METAFILE &&
               GetClipBox(dc_, &box) != ERROR && box.right > box.left && box.bottom > box.top;
    if (!limited_) return;
    canvas_ = box;
    POINT p[2] = {{box.left, box.top}, {box.right, box.bottom}};
    LPtoDP(dc_, p, 2);
    double dev = std::fabs(double(p[1].x) - p[0].x) * std::fabs(double(p[1].y) - p[0].y);
    double log = (double(box.right) - box.left) * (double(box.bottom) - box.top);
    devPerLogArea_ = log > 0 ? dev / log : 1;
    devPerLogLen_ = std::sqrt(devPerLogArea_);
    budget_ = std::max(dev, 1.0) * (kBudgetPictures + kBudgetPerRecord * double(mf_.RecordCount())) +
              kBudgetFloor;
  }
  // Takes cost (device pixels) from the budget; false, and nothing taken,
  // when less than that is left.
  bool afford(double cost) {
    if (!limited_) return true;
    if (!(cost <= budget_)) return false;
    budget_ -= cost;
    return true;
  }
  // Device pixels of the logical box [x0,x1]x[y0,y1] inside the drawable area.
  double areaCost(double x0, double y0, double x1, double y1) const {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    double w = std::min<double>(x1, canvas_.right) - std::max<double>(x0, canvas_.left);
    double h = std::min<double>(y1, canvas_.bottom) - std::max<double>(y0, canvas_.top);
    if (!(w > 0 && h > 0)) return 1;
    return (w + 1) * (h + 1) * devPerLogArea_;
  }
  template <typename P>
  double boxCost(std::span<const P> pts) const {
    if (pts.empty()) return 0;
    double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const P& p : pts) {
      x0 = std::min<double>(x0, p.x), x1 = std::max<double>(x1, p.x);
      y0 = std::min<double>(y0, p.y), y1 = std::max<double>(y1, p.y);
    }
    return areaCost(x0, y0, x1, y1);
  }
  // Device pixels of a stroke from a to b (logical): its length within the
  // area (at most that of the box where its bounds meet the area) times the
  // pen's width; a stroke wholly outside costs next to nothing.
  double lineCost(double ax, double ay, double bx, double by) const {
    double pen = std::max(1, penPixels_);
    double grow = pen / (devPerLogLen_ > 0 ? devPerLogLen_ : 1);
    double w = std::min(std::max(ax, bx) + grow, double(canvas_.right)) -
               std::max(std::min(ax, bx) - grow, double(canvas_.left));
    double h = std::min(std::max(ay, by) + grow, double(canvas_.bottom)) -
               std::max(std::min(ay, by) - grow, double(canvas_.top));
    if (!(w >= 0 && h >= 0)) return 1;
    double len = std::min(std::hypot(bx - ax, by - ay), std::hypot(w, h));
    if (!(len >= 0)) len = std::hypot(w, h);
    return (len + 1) * devPerLogLen_ * pen * dashFactor_;
  }
  template <typename P>
  double strokeCost(std::span<const P> pts, bool closed) const {
    double c = 0;
    for (size_t i = 1; i < pts.size(); ++i) c += lineCost(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    if (closed && pts.size() > 2) c += lineCost(pts.back().x, pts.back().y, pts[0].x, pts[0].y);
    return c;
  }

  // ---- transforms --------------------------------------------------------
  const Affine& xf() {
    if (xfDirty_) {
      xf_ = frameMap_.after(toReference_);
      if (!xf_.finite()) xf_ = frameMap_;
      xfDirty_ = false;
      penRealized_ = false;
      textScaleKnown_ = false;
    }
    return xf_;
  }
  // What the transform does to text: the scale along x and y and the turn it
  // adds to the escapement (tenths of a degree, as seen, counter-clockwise);
  // worked out once for each transform, not for every text.
  struct TextScale {
    double sx = 1, sy = 1, turn = 0;
  };
  const TextScale& textScale() {
    const Affine& m = xf();
    if (!textScaleKnown_) {
      textScale_.sx = std::hypot(m.a, m.b);
      textScale_.sy = std::hypot(m.c, m.d);
      textScale_.turn = (m.det() < 0 ? std::atan2(m.b, m.a) : std::atan2(-m.b, m.a)) * 1800 / kPi;
      textScaleKnown_ = true;
    }
    return textScale_;
  }
  DPoint map(double x, double y) {
    const Affine& m = xf();
    return DPoint{m.mapX(x, y), m.mapY(x, y)};
  }
  POINT mapI(double x, double y) {
    DPoint p = map(x, y);
    return POINT{toInt(p.x), toInt(p.y)};
  }

  // ---- objects ------------------------------------------------------------
  EmfObject* object(uint32_t ih) {
    if (ih >= objects_.size()) return nullptr;
    return &objects_[ih];
  }
  bool storeObject(uint32_t ih, EmfObject o) {
    if (ih >= objects_.size()) objects_.resize(ih + 1);
    release(objects_[ih]);
    objects_[ih] = std::move(o);
    return true;
  }
  HGDIOBJ own(HGDIOBJ o) {
    if (o) owned_.insert(o);
    return o;
  }
  // Frees the target objects of an EMF object once nothing can select them
  // again (no saved state holds them and they are not selected now).
  void release(EmfObject& o) {
    for (HGDIOBJ h : {o.realized, HGDIOBJ(o.brush)}) {
      if (!h || h == curPen_ || h == curBrush_ || h == curFont_ || !stack_.empty()) continue;
      if (owned_.erase(h)) DeleteObject(h);
    }
    o = EmfObject{};
  }
  void selectOnTarget(HGDIOBJ h, HGDIOBJ& current) {
    if (!h || h == current) return;
    SelectObject(dc_, h);
    current = h;
  }

  void realizePen() {
    xf();
    if (penRealized_) return;
    penRealized_ = true;
    penPixels_ = 1;
    dashFactor_ = 1;
    HGDIOBJ pen = 0;
    if (st_.pen & kStock) {
      uint32_t idx = st_.pen & 0x7FFFFFFF;
      pen = (idx == WHITE_PEN || idx == BLACK_PEN || idx == NULL_PEN) ? GetStockObject(int(idx))
                                                                        : GetStockObject(BLACK_PEN);
    } else if (EmfObject* o = object(st_.pen); o && (o->kind == ObjKind::Pen || o->kind == ObjKind::ExtPen)) {
      UINT style = o->penStyle & PS_STYLE_MASK;
      int width = o->penWidth <= 0 ? 0 : std::max(1, toInt(o->penWidth * xf_.lengthScale()));
      penPixels_ = width;
      if (o->kind == ObjKind::ExtPen && (o->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC &&
          style == PS_USERSTYLE && width >= 2 && !o->dashes.empty()) {
        // Each dash of a wide pen is drawn as pieces (its body and caps) made
        // and walked row by row, as many rows as the pen is wide or the
        // target high: it costs kDashRowCost a row of each and kDashCost on
        // top of the pixels its length covers.
        double period = 0;
        for (DWORD d : o->dashes) period += std::max(1, toInt(d * xf_.lengthScale()));
        double dashesPerPixel = double(o->dashes.size()) / (2 * period);
        double rows = std::min<double>(width, (double(canvas_.bottom) - canvas_.top) * devPerLogLen_ + 1);
        dashFactor_ = 1 + dashesPerPixel * (3 * kDashRowCost * rows + kDashCost) / width;
      }
      int dash = o->dashes.empty() ? 0 : toInt(o->dashes[0] * xf_.lengthScale());
      if (o->realized && o->realizedKey[0] == width && o->realizedKey[1] == dash) {
        selectOnTarget(o->realized, curPen_);
        return;
      }
      if (style == PS_NULL) {
        pen = GetStockObject(NULL_PEN);
      } else if (o->kind == ObjKind::ExtPen && (o->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC) {
        LOGBRUSH lb;
        lb.lbStyle = o->penBrushStyle == BS_NULL ? BS_NULL : BS_SOLID;
        lb.lbColor = o->penColor;
        std::vector<DWORD> dashes = o->dashes;
        for (DWORD& d : dashes) d = DWORD(std::max(1, toInt(d * xf_.lengthScale())));
        DWORD s = o->penStyle;
        if (style == PS_USERSTYLE && dashes.empty()) s = (s & ~PS_STYLE_MASK) | PS_SOLID;
        pen = own(ExtCreatePen(s, DWORD(std::max(width, 1)), &lb, DWORD(dashes.size()),
                               dashes.empty() ? nullptr : dashes.data()));
      } else {
        if (style == PS_USERSTYLE || style == PS_ALTERNATE) style = PS_DOT;
        if (style > PS_INSIDEFRAME) style = PS_SOLID;
        pen = own(CreatePen(int(style), width, o->penColor));
      }
      if (pen && style != PS_NULL) {
        HGDIOBJ old = o->realized;
        o->realized = pen;
        o->realizedKey[0] = width;
        o->realizedKey[1] = dash;
        selectOnTarget(pen, curPen_);
        if (old && stack_.empty() && owned_.erase(old)) DeleteObject(old);
        return;
      }
    } else {
      pen = GetStockObject(BLACK_PEN);
    }
    selectOnTarget(pen, curPen_);
  }

  void selectBrushOnTarget() {
    HGDIOBJ b = 0;
    if (st_.brush & kStock) {
      uint32_t idx = st_.brush & 0x7FFFFFFF;
      b = idx <= NULL_BRUSH ? GetStockObject(int(idx)) : GetStockObject(WHITE_BRUSH);
    } else if (EmfObject* o = object(st_.brush); o && o->kind == ObjKind::Brush && o->brush) {
      b = o->brush;
    }
    selectOnTarget(b, curBrush_);
  }

  HBRUSH brushFor(uint32_t ih) {
    if (ih & kStock) {
      uint32_t idx = ih & 0x7FFFFFFF;
      return idx <= NULL_BRUSH ? HBRUSH(GetStockObject(int(idx))) : 0;
    }
    EmfObject* o = object(ih);
    return o && o->kind == ObjKind::Brush ? o->brush : 0;
  }

  // Selects a font for the current transform; returns false when none.
  bool realizeFont(double& escapementOut) {
    LOGFONTW lf{};
    EmfObject* owner = nullptr;
    if (st_.font & kStock) {
      lf.lfHeight = -12;
      lf.lfWeight = 400;
      lf.lfCharSet = 1;
    } else if (EmfObject* o = object(st_.font); o && o->kind == ObjKind::Font && o->font) {
      lf = *o->font;
      owner = o;
    } else {
      lf.lfHeight = -12;
      lf.lfWeight = 400;
    }
    const TextScale& ts = textScale();
    lf.lfHeight = toInt(lf.lfHeight * ts.sy);
    if (lf.lfHeight == 0) lf.lfHeight = -1;
    lf.lfWidth = toInt(lf.lfWidth * ts.sx);
    // Rotation of the transform adds to the escapement.
    const double rot = ts.turn;
    if (std::fabs(rot) > 0.5) {
      lf.lfEscapement = toInt(lf.lfEscapement + rot);
      lf.lfOrientation = toInt(lf.lfOrientation + rot);
    }
    escapementOut = lf.lfEscapement;
    EmfObject& cache = owner ? *owner : stockFont_;
    if (cache.realized && cache.realizedKey[0] == lf.lfHeight &&
        cache.realizedKey[1] == lf.lfWidth && cache.realizedKey[2] == lf.lfEscapement) {
      selectOnTarget(cache.realized, curFont_);
      return true;
    }
    HFONT f = CreateFontIndirectW(&lf);
    if (!f) return false;
    own(f);
    HGDIOBJ old = cache.realized;
    cache.realized = f;
    cache.realizedKey[0] = lf.lfHeight;
    cache.realizedKey[1] = lf.lfWidth;
    cache.realizedKey[2] = lf.lfEscapement;
    selectOnTarget(f, curFont_);
    if (old && stack_.empty() && owned_.erase(old)) DeleteObject(old);
    return true;
  }

  void applyAttributes() {
    SetTextColor(dc_, st_.textColor);
    SetBkColor(dc_, st_.bkColor);
    SetBkMode(dc_, st_.bkMode);
    SetTextAlign(dc_, st_.textAlign & ~TA_UPDATECP);
    SetROP2(dc_, st_.rop2);
    SetPolyFillMode(dc_, st_.polyFill);
    SetArcDirection(dc_, st_.arcDir);
    SetStretchBltMode(dc_, st_.stretchMode);
  }

  // ---- geometry -------------------------------------------------------------
  // Points of the arc of the ellipse in box from the radial through s to the
  // radial through e, in logical coordinates, in the drawing direction.
  std::vector<DPoint> arcPoints(const RECT& box, DPoint s, DPoint e, bool full) {
    double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    std::vector<DPoint> out;
    if (rx <= 0 || ry <= 0) return out;
    double ts = std::atan2((cy - s.y) / ry, (s.x - cx) / rx);
    double te = std::atan2((cy - e.y) / ry, (e.x - cx) / rx);
    bool ccw = st_.arcDir != AD_CLOCKWISE;
    if (xf().det() < 0) ccw = !ccw;
    double sweep;
    if (full) {
      sweep = 2 * kPi;
    } else if (ccw) {
      sweep = te - ts;
      while (sweep <= 0) sweep += 2 * kPi;
    } else {
      sweep = te - ts;
      while (sweep >= 0) sweep -= 2 * kPi;
    }
    double pixR = std::max(rx, ry) * xf().lengthScale();
    int n = int(std::clamp(std::fabs(sweep) * std::sqrt(std::max(pixR, 1.0)) * 2, 8.0, 1024.0));
    out.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
      double a = ts + sweep * i / n;
      out.push_back(DPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return out;
  }

  static void bezierPoints(std::vector<DPoint>& out, DPoint p0, DPoint p1, DPoint p2, DPoint p3,
                           double scale) {
    double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                 std::hypot(p3.x - p2.x, p3.y - p2.y);
    int n = int(std::clamp(len * scale / 4, 2.0, 64.0));
    for (int i = 1; i <= n; ++i) {
      double t = double(i) / n, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      out.push_back(DPoint{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                           a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
  }

  std::vector<POINT> mapAll(std::span<const DPoint> pts) {
    std::vector<POINT> out;
    out.reserve(pts.size());
    for (const DPoint& p : pts) out.push_back(mapI(p.x, p.y));
    return out;
  }

  // ---- path ------------------------------------------------------------------
  void pathMoveTo(DPoint p) {
    if (pathPoints_ >= kMaxPathPoints) return;
    ++pathPoints_;
    path_.push_back(Figure{{map(p.x, p.y)}, false});
  }
  void pathLineTo(DPoint p) {
    if (pathPoints_ >= kMaxPathPoints) return;
    if (path_.empty() || path_.back().closed) pathMoveTo(st_.cur);
    if (path_.empty()) return;
    ++pathPoints_;
    path_.back().pts.push_back(map(p.x, p.y));
  }
  void pathFigure(std::span<const DPoint> logical, bool closed) {
    if (logical.empty() || pathPoints_ + logical.size() > kMaxPathPoints) return;
    pathPoints_ += logical.size();
    Figure f;
    f.closed = closed;
    for (const DPoint& p : logical) f.pts.push_back(map(p.x, p.y));
    path_.push_back(std::move(f));
  }
  void clearPath() {
    path_.clear();
    pathPoints_ = 0;
  }

  // Fills and/or strokes the path, which is used up.
  void paintPath(bool stroke, bool fill) {
    if (fill) {
      std::vector<DPoint> all;
      for (const Figure& f : path_) all.insert(all.end(), f.pts.begin(), f.pts.end());
      if (!afford(boxCost<DPoint>(all))) fill = false;
    }
    if (stroke) {
      realizePen();
      double c = 0;
      for (const Figure& f : path_) c += strokeCost<DPoint>(f.pts, f.closed);
      if (!afford(c)) stroke = false;
    }
    if (fill) {
      std::vector<POINT> pts;
      std::vector<INT> counts;
      for (const Figure& f : path_) {
        if (f.pts.size() < 3) continue;
        for (const DPoint& p : f.pts) pts.push_back(POINT{toInt(p.x), toInt(p.y)});
        counts.push_back(INT(f.pts.size()));
      }
      if (!counts.empty()) {
        selectBrushOnTarget();
        selectOnTarget(GetStockObject(NULL_PEN), curPen_);
        PolyPolygon(dc_, pts.data(), counts.data(), int(counts.size()));
        penRealized_ = false;
      }
    }
    if (stroke) {
      realizePen();
      for (const Figure& f : path_) {
        if (f.pts.size() < 2) continue;
        std::vector<POINT> pts;
        pts.reserve(f.pts.size() + 1);
        for (const DPoint& p : f.pts) pts.push_back(POINT{toInt(p.x), toInt(p.y)});
        if (f.closed) pts.push_back(pts.front());
        Polyline(dc_, pts.data(), int(pts.size()));
      }
    }
    clearPath();
  }

  // ---- drawing helpers ----------------------------------------------------------
  // A polyline or polygon given in logical coordinates.
  void drawPoly(std::span<const DPoint> logical, bool closed) {
    if (inPath_) {
      pathFigure(logical, closed);
      return;
    }
    std::vector<POINT> pts = mapAll(logical);
    if (pts.size() < 2) return;
    realizePen();
    if (closed) {
      if (!afford(boxCost<POINT>(pts) + strokeCost<POINT>(pts, true))) return;
      selectBrushOnTarget();
      Polygon(dc_, pts.data(), int(pts.size()));
    } else {
      if (!afford(strokeCost<POINT>(pts, false))) return;
      Polyline(dc_, pts.data(), int(pts.size()));
    }
  }

  void lineTo(DPoint p) override {
    if (inPath_) {
      pathLineTo(p);
    } else {
      realizePen();
      POINT a = mapI(st_.cur.x, st_.cur.y), b = mapI(p.x, p.y);
      if (afford(lineCost(a.x, a.y, b.x, b.y))) {
        MoveToEx(dc_, a.x, a.y, nullptr);
        LineTo(dc_, b.x, b.y);
      }
    }
    st_.cur = p;
  }

  // Rectangle, ellipse, round rectangle, arcs.
  using Shape = EmfShape;
  void shape(const EmfShapeFields& f) override {
    const Shape kind = f.kind;
    const RECT& box = f.box;
    const DPoint s = f.start, e = f.end;
    const SIZE corner = f.corner;
    const Affine& m = xf();
    DPoint p1 = map(box.left, box.top), p2 = map(box.right, box.bottom);
    // Shapes far larger than any surface are flattened here: the back end
    // would walk every row of them.
    constexpr double kHuge = 1 << 16;
    bool huge = std::fabs(p2.x - p1.x) > kHuge || std::fabs(p2.y - p1.y) > kHuge;
    if (!inPath_ && m.axisAligned() && !huge) {
      int l = toInt(std::min(p1.x, p2.x)), r = toInt(std::max(p1.x, p2.x));
      int t = toInt(std::min(p1.y, p2.y)), b = toInt(std::max(p1.y, p2.y));
      POINT ps = mapI(s.x, s.y), pe = mapI(e.x, e.y);
      realizePen();
      if (kind != Shape::ArcTo) {
        double outline = 2 * (lineCost(l, t, r, t) + lineCost(l, t, l, b));
        double cost = kind == Shape::Arc ? outline : outline + areaCost(l, t, r, b);
        if (!afford(cost)) return;
      }
      if (kind != Shape::Arc && kind != Shape::ArcTo) selectBrushOnTarget();
      switch (kind) {
        case Shape::Rect: Rectangle(dc_, l, t, r, b); break;
        case Shape::Ellipse: Ellipse(dc_, l, t, r, b); break;
        case Shape::RoundRect:
          RoundRect(dc_, l, t, r, b, toInt(std::fabs(corner.cx * m.a)),
                    toInt(std::fabs(corner.cy * m.d)));
          break;
        case Shape::Arc: Arc(dc_, l, t, r, b, ps.x, ps.y, pe.x, pe.y); break;
        case Shape::ArcTo: {
          std::vector<DPoint> arc = arcPoints(box, s, e, false);
          if (!arc.empty()) {
            lineTo(arc.front());
            for (size_t i = 1; i < arc.size(); ++i) lineTo(arc[i]);
          }
          return;
        }
        case Shape::Chord: Chord(dc_, l, t, r, b, ps.x, ps.y, pe.x, pe.y); break;
        case Shape::Pie: Pie(dc_, l, t, r, b, ps.x, ps.y, pe.x, pe.y); break;
      }
      return;
    }
    // Flattened form (paths, rotated or sheared transforms).
    std::vector<DPoint> pts;
    bool closed = true;
    switch (kind) {
      case Shape::Rect:
      case Shape::RoundRect:
        pts = {{double(box.left), double(box.top)},
               {double(box.right), double(box.top)},
               {double(box.right), double(box.bottom)},
               {double(box.left), double(box.bottom)}};
        break;
      case Shape::Ellipse: {
        DPoint p{double(box.right), (double(box.top) + box.bottom) / 2};
        pts = arcPoints(box, p, p, true);
        break;
      }
      case Shape::Arc:
        pts = arcPoints(box, s, e, false);
        closed = false;
        break;
      case Shape::ArcTo: {
        pts = arcPoints(box, s, e, false);
        for (const DPoint& p : pts) lineTo(p);
        return;
      }
      case Shape::Chord: pts = arcPoints(box, s, e, false); break;
      case Shape::Pie:
        pts = arcPoints(box, s, e, false);
        pts.push_back(DPoint{(double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2});
        break;
    }
    drawPoly(pts, closed);
  }

  // An angle arc: a line to the start of the arc, then the arc, as lines.
  void angleArc(EmfPoint center, double rad, double a0, double sw) override {
    const double cx = center.x, cy = center.y;
    if (rad > 1e8) return;
    sw = std::clamp(sw, -3600.0, 3600.0);
    int n = std::clamp(int(std::fabs(sw) / 5) + 2, 2, 720);
    for (int i = 0; i <= n; ++i) {
      double a = (a0 + sw * i / n) * kPi / 180;
      lineTo(DPoint{cx + rad * std::cos(a), cy - rad * std::sin(a)});
    }
  }


  // ---- poly records ------------------------------------------------------------------
  void poly(EmfPoly kind, std::span<const DPoint> pts) override {
    switch (kind) {
      case EmfPoly::Polyline: drawPoly(pts, false); break;
      case EmfPoly::Polygon: drawPoly(pts, true); break;
      case EmfPoly::PolylineTo:
        for (const DPoint& p : pts) lineTo(p);
        break;
      case EmfPoly::PolyBezier: {
        if (pts.empty()) return;
        std::vector<DPoint> flat{pts[0]};
        for (size_t i = 1; i + 2 < pts.size(); i += 3)
          bezierPoints(flat, flat.back(), pts[i], pts[i + 1], pts[i + 2], xf().lengthScale());
        if (inPath_) {
          pathMoveTo(pts[0]);
          for (size_t i = 1; i < flat.size(); ++i) pathLineTo(flat[i]);
        } else {
          drawPoly(flat, false);
        }
        break;
      }
      case EmfPoly::PolyBezierTo: {
        std::vector<DPoint> flat;
        DPoint start = st_.cur;
        for (size_t i = 0; i + 2 < pts.size(); i += 3) {
          bezierPoints(flat, start, pts[i], pts[i + 1], pts[i + 2], xf().lengthScale());
          start = pts[i + 2];
        }
        for (const DPoint& p : flat) lineTo(p);
        st_.cur = start;
        break;
      }
    }
  }

  void polyPoly(bool closed, std::span<const DPoint> pts, std::span<const uint32_t> counts) override {
    if (closed && !inPath_) {
      std::vector<POINT> ipts = mapAll(pts);
      std::vector<INT> icounts;
      for (uint32_t c : counts) icounts.push_back(INT(c));
      realizePen();
      if (!afford(boxCost<POINT>(ipts) + strokeCost<POINT>(ipts, false))) return;
      selectBrushOnTarget();
      PolyPolygon(dc_, ipts.data(), icounts.data(), int(icounts.size()));
      return;
    }
    size_t at = 0;
    for (uint32_t c : counts) {
      drawPoly(pts.subspan(at, c), closed);
      at += c;
    }
  }

  void polyDraw(std::span<const DPoint> pts, std::span<const uint8_t> types) override {
    const size_t n = pts.size();
    DPoint figureStart = st_.cur;
    for (size_t i = 0; i < n; ++i) {
      uint8_t t = types[i] & ~1u;
      if (t == 6) {  // PT_MOVETO
        st_.cur = figureStart = pts[i];
        if (inPath_) pathMoveTo(pts[i]);
      } else if (t == 4 && i + 2 < n) {  // PT_BEZIERTO
        std::vector<DPoint> flat;
        bezierPoints(flat, st_.cur, pts[i], pts[i + 1], pts[i + 2], xf().lengthScale());
        for (const DPoint& p : flat) lineTo(p);
        i += 2;
      } else {
        lineTo(pts[i]);
      }
      if (types[i] & 1) {  // PT_CLOSEFIGURE
        if (inPath_ && !path_.empty()) path_.back().closed = true;
        else lineTo(figureStart);
      }
    }
  }

  // ---- paths --------------------------------------------------------------------------------
  void beginPath() override {
    clearPath();
    inPath_ = true;
  }
  void endPath() override { inPath_ = false; }
  void closeFigure() override {
    if (inPath_ && !path_.empty()) path_.back().closed = true;
  }
  void abortPath() override {
    inPath_ = false;
    clearPath();
  }
  void drawPath(bool stroke, bool fill) override {
    inPath_ = false;
    paintPath(stroke, fill);
  }

  void moveTo(EmfPoint p) override {
    st_.cur = p;
    if (inPath_) pathMoveTo(st_.cur);
  }

  // ---- regions and clipping ------------------------------------------------------------------
  // Rectangles of a region (device units of the reference device), mapped
  // to target logical units.
  std::vector<RECT> mapRegion(std::span<const RECT> rects) const {
    std::vector<RECT> out;
    for (const RECT& d : rects) {
      DPoint a{frameMap_.mapX(d.left, d.top), frameMap_.mapY(d.left, d.top)};
      DPoint b{frameMap_.mapX(d.right, d.bottom), frameMap_.mapY(d.right, d.bottom)};
      out.push_back(RECT{toInt(std::min(a.x, b.x)), toInt(std::min(a.y, b.y)),
                         toInt(std::max(a.x, b.x)), toInt(std::max(a.y, b.y))});
    }
    return out;
  }

  static RECT boxOf(const std::vector<RECT>& rs) {
    RECT b = rs.front();
    for (const RECT& r : rs) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
  }

  // Target logical rectangle -> a clip region in target device units.
  void clipToLogicalRect(RECT r, int mode) {
    POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc_, pts, 2);
    HRGN rgn = CreateRectRgn(std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y),
                             std::max(pts[0].x, pts[1].x), std::max(pts[0].y, pts[1].y));
    if (!rgn) return;
    ExtSelectClipRgn(dc_, rgn, mode);
    DeleteObject(rgn);
  }

  void intersectClipRect(const RECT& c) override {
    DPoint a = map(c.left, c.top), b = map(c.right, c.bottom);
    RECT t{toInt(std::min(a.x, b.x)), toInt(std::min(a.y, b.y)), toInt(std::max(a.x, b.x)),
           toInt(std::max(a.y, b.y))};
    IntersectClipRect(dc_, t.left, t.top, t.right, t.bottom);
  }
  void excludeClipRect(const RECT&) override {
    // Skipped: the device context's clip is one rectangle and a rectangle
    // taken out of it is not one; pictures of ours never exclude.
  }
  // Only the bounding box of a region is used, so RGN_DIFF and RGN_XOR (not
  // one rectangle) are ignored.
  void selectClipRegion(int mode, std::span<const RECT> deviceRects) override {
    std::vector<RECT> rects = mapRegion(deviceRects);
    if (rects.empty()) return;
    if (mode == RGN_DIFF || mode == RGN_XOR) return;  // not expressible with one rectangle
    clipToLogicalRect(boxOf(rects), mode == RGN_OR ? RGN_OR : mode);
  }
  // Back to the clip the target had when playing began.
  void resetClip() override {
    RestoreDC(dc_, baseLevel_);
    baseLevel_ = SaveDC(dc_);
    for (size_t i = 0; i < stack_.size(); ++i) SaveDC(dc_);
    curPen_ = curBrush_ = curFont_ = 0;
    applyAttributes();
    selectBrushOnTarget();
    penRealized_ = false;
  }
  void offsetClipRegion(int dx, int dy) override {
    const Affine& m = xf();
    OffsetClipRgn(dc_, toInt(dx * m.a + dy * m.c), toInt(dx * m.b + dy * m.d));
  }
  // The bounding box of the path becomes the clip; the path is used up.
  void selectClipPath(int mode) override {
    if (path_.empty() || mode < RGN_AND || mode > RGN_COPY || mode == RGN_DIFF ||
        mode == RGN_XOR) {
      clearPath();
      return;
    }
    double l = 1e18, t = 1e18, rr = -1e18, b = -1e18;
    for (const Figure& f : path_)
      for (const DPoint& p : f.pts) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        rr = std::max(rr, p.x);
        b = std::max(b, p.y);
      }
    clearPath();
    if (l <= rr) clipToLogicalRect(RECT{toInt(l), toInt(t), toInt(rr), toInt(b)}, mode);
  }

  // ---- pixels and areas (never into a path) ------------------------------------------------------
  void setPixel(EmfPoint p, COLORREF color) override {
    if (inPath_) return;
    POINT q = mapI(p.x, p.y);
    SetPixelV(dc_, q.x, q.y, color);
  }
  void floodFill(EmfPoint p, COLORREF color, UINT mode) override {
    if (inPath_) return;
    POINT q = mapI(p.x, p.y);
    if (!afford(areaCost(canvas_.left, canvas_.top, canvas_.right, canvas_.bottom))) return;
    selectBrushOnTarget();
    ExtFloodFill(dc_, q.x, q.y, color, mode);
  }
  // Regions filled with a brush of their own or with the current brush.
  void fillRegion(std::span<const RECT> deviceRects, uint32_t brush) override {
    fillRects(deviceRects, brushFor(brush));
  }
  void paintRegion(std::span<const RECT> deviceRects) override {
    fillRects(deviceRects, brushFor(st_.brush));
  }
  void fillRects(std::span<const RECT> deviceRects, HBRUSH b) {
    if (inPath_ || !b) return;
    for (const RECT& rc : mapRegion(deviceRects))
      if (afford(areaCost(rc.left, rc.top, rc.right, rc.bottom))) FillRect(dc_, &rc, b);
  }

  // ---- bitmaps -------------------------------------------------------------------------
  // Draws a DIB held in the record onto the logical destination rectangle.
  void bitmap(const EmfBitmap& bm) override {
    if (inPath_) return;
    DPoint a = map(bm.x, bm.y), b = map(bm.x + bm.w, bm.y + bm.h);
    int x = toInt(a.x), y = toInt(a.y), w = toInt(b.x) - x, h = toInt(b.y) - y;
    if (w == 0 || h == 0) return;
    if (!afford(areaCost(a.x, a.y, b.x, b.y))) return;
    // Copy the header so that it is aligned for the gdi structure.
    const EmfDib& d = bm.dib;
    std::vector<uint8_t> info(std::max<size_t>(d.infoSize, sizeof(BITMAPINFO)), 0);
    std::memcpy(info.data(), d.info, d.infoSize);
    StretchDIBitsChecked(dc_, x, y, w, h, bm.xSrc, bm.ySrc, bm.wSrc, bm.hSrc, d.bits, d.bitsSize,
                         reinterpret_cast<const BITMAPINFO*>(info.data()), d.infoSize,
                         d.usage == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, bm.rop);
  }

  // No source: a pattern operation with the current brush.
  void patBlt(int xd, int yd, int wd, int hd, DWORD rop) override {
    if (inPath_) return;
    DPoint a = map(xd, yd), b = map(double(xd) + wd, double(yd) + hd);
    int x = toInt(std::min(a.x, b.x)), y = toInt(std::min(a.y, b.y));
    int w = toInt(std::max(a.x, b.x)) - x, h = toInt(std::max(a.y, b.y)) - y;
    if (!afford(areaCost(a.x, a.y, b.x, b.y))) return;
    selectBrushOnTarget();
    PatBlt(dc_, x, y, w, h, rop);
  }

  // ---- text ------------------------------------------------------------------------------
  void text(const EmfText& t) override {
    if (inPath_) return;
    DPoint ref = t.ref;
    const uint32_t n = t.count, options = t.options;
    const RECT clip = t.clip;
    bool pdy = (options & ETO_PDY) != 0;
    size_t dxCount = size_t(n) * (pdy ? 2 : 1);
    const std::span<const int32_t> dx = t.dx;
    if (st_.textAlign & TA_UPDATECP) ref = st_.cur;

    double esc = 0;
    if (!realizeFont(esc)) return;
    POINT at = mapI(ref.x, ref.y);
    const TextScale& ts = textScale();
    const double sx = ts.sx, sy = ts.sy;
    {
      // The glyphs lie within a square around the reference point as wide as
      // the text could run; what they cover is at most n glyph boxes.
      double em = 12;
      EmfObject* o = (st_.font & kStock) ? nullptr : object(st_.font);
      if (o && o->font)
        em = std::max(std::fabs(double(o->font->lfHeight)), std::fabs(double(o->font->lfWidth)));
      em = std::max(1.0, em * std::max(sx, sy));
      double reach = em * (double(n) + 1) * 2;
      double cover = std::min(double(n) * em * em * devPerLogArea_,
                              areaCost(at.x - reach, at.y - reach, at.x + reach, at.y + reach));
      if (!afford(cover > 1 ? cover + 16.0 * n : 1)) return;
    }
    // The advances go into a vector kept for the whole playback.
    std::vector<INT>& idx = textIdx_;
    idx.clear();
    double advance = 0;
    if (!dx.empty()) {
      idx.resize(dxCount);
      // Round the running sum so that rounding errors do not add up.
      double run = 0, prev = 0;
      for (size_t i = 0; i < n; ++i) {
        double v = pdy ? dx[2 * i] : dx[i];
        run += v * sx;
        double next = std::floor(run + 0.5);
        if (pdy) {
          idx[2 * i] = toInt(next - prev);
          idx[2 * i + 1] = toInt(dx[2 * i + 1] * sy);
        } else {
          idx[i] = toInt(next - prev);
        }
        prev = next;
        advance += v;
      }
    }
    RECT rc{};
    UINT opts = options & (ETO_OPAQUE | ETO_CLIPPED | ETO_PDY);
    if (opts & (ETO_OPAQUE | ETO_CLIPPED)) {
      DPoint a = map(clip.left, clip.top), b = map(clip.right, clip.bottom);
      rc = RECT{toInt(std::min(a.x, b.x)), toInt(std::min(a.y, b.y)), toInt(std::max(a.x, b.x)),
                toInt(std::max(a.y, b.y))};
      if (rc.left == rc.right || rc.top == rc.bottom) opts &= ~(ETO_OPAQUE | ETO_CLIPPED);
    }
    const RECT* prc = (opts & (ETO_OPAQUE | ETO_CLIPPED)) ? &rc : nullptr;
    const INT* pdx = idx.empty() ? nullptr : idx.data();
    if (t.wide) {
      ExtTextOutW(dc_, at.x, at.y, opts, prc, t.chars.data(), n, pdx);
    } else {
      const char* bytes = t.bytes.data();
      if (currentCharset() == 128) {
        ExtTextOutA(dc_, at.x, at.y, opts, prc, bytes, n, pdx);
      } else {
        std::u16string s(n, u'\0');
        for (uint32_t i = 0; i < n; ++i) s[i] = char16_t(uint8_t(bytes[i]));
        ExtTextOutW(dc_, at.x, at.y, opts, prc, s.data(), n, pdx);
      }
    }
    if (st_.textAlign & TA_UPDATECP) {
      double a = esc * kPi / 1800;
      st_.cur = DPoint{ref.x + advance * std::cos(a), ref.y - advance * std::sin(a)};
    }
  }

  int currentCharset() {
    if (st_.font & kStock) return 0;
    EmfObject* o = object(st_.font);
    return o && o->font ? o->font->lfCharSet : 0;
  }

  // ---- objects -------------------------------------------------------------------------------
  void createPatternBrush(const EmfPatternBrush& b) override {
    const EmfDib& d = b.dib;
    std::vector<uint8_t> packed(size_t(d.infoSize) + d.bitsSize);
    std::memcpy(packed.data(), d.info, d.infoSize);
    if (d.bitsSize) std::memcpy(packed.data() + d.infoSize, d.bits, d.bitsSize);
    EmfObject o;
    o.kind = ObjKind::Brush;
    o.brush = HBRUSH(own(CreateDIBPatternBrushFromData(packed.data(), packed.size(),
                                                       d.usage == 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS)));
    if (!o.brush) o.brush = HBRUSH(own(CreateSolidBrush(RGB(128, 128, 128))));
    storeObject(b.index, std::move(o));
  }

  void createPen(const EmfPen& f) override {
    EmfObject o;
    o.kind = f.extended ? ObjKind::ExtPen : ObjKind::Pen;
    o.penStyle = f.style;
    o.penWidth = f.width;
    o.penBrushStyle = f.brushStyle;
    o.penColor = f.color;
    o.dashes = f.dashes;
    storeObject(f.index, std::move(o));
  }

  // Solid, hollow and hatched brushes; any other style is drawn solid.
  void createBrush(const EmfBrush& f) override {
    LOGBRUSH lb;
    lb.lbStyle = f.style;
    lb.lbColor = f.color;
    lb.lbHatch = f.hatch;
    if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
      lb.lbStyle = BS_SOLID;
    if (lb.lbStyle == BS_HATCHED && lb.lbHatch > HS_DIAGCROSS) lb.lbStyle = BS_SOLID;
    EmfObject o;
    o.kind = ObjKind::Brush;
    o.brush = HBRUSH(own(CreateBrushIndirect(&lb)));
    storeObject(f.index, std::move(o));
  }

  void createFont(uint32_t index, const LOGFONTW& lf) override {
    EmfObject o;
    o.kind = ObjKind::Font;
    o.font = std::make_shared<LOGFONTW>(lf);
    storeObject(index, std::move(o));
  }

  // A palette takes its slot; colours come from the records themselves.
  void createPalette(uint32_t index) override {
    EmfObject o;
    o.kind = ObjKind::Other;
    storeObject(index, std::move(o));
  }

  void selectObject(uint32_t ih) override {
    if (ih & kStock) {
      uint32_t idx = ih & 0x7FFFFFFF;
      if (idx <= NULL_BRUSH) {
        st_.brush = ih;
        selectBrushOnTarget();
      } else if (idx <= NULL_PEN) {
        st_.pen = ih;
        penRealized_ = false;
      } else {
        st_.font = ih;
      }
      return;
    }
    EmfObject* o = object(ih);
    if (!o) return;
    switch (o->kind) {
      case ObjKind::Pen:
      case ObjKind::ExtPen:
        st_.pen = ih;
        penRealized_ = false;
        break;
      case ObjKind::Brush:
        st_.brush = ih;
        selectBrushOnTarget();
        break;
      case ObjKind::Font: st_.font = ih; break;
      default: break;
    }
  }

  void deleteObject(uint32_t ih) override {
    if (EmfObject* o = object(ih)) release(*o);
  }

  HDC dc_;
  const Metafile& mf_;
  bool ok_ = false;
  double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
  Affine frameMap_;
  Affine toReference_;
  Affine xf_;
  bool xfDirty_ = true;
  bool penRealized_ = false;
  TextScale textScale_;
  bool textScaleKnown_ = false;
  std::vector<INT> textIdx_;
  PlayState st_;
  std::vector<PlayState> stack_;
  std::vector<EmfObject> objects_;
  std::unordered_set<HGDIOBJ> owned_;
  EmfObject stockFont_;
  HGDIOBJ curPen_ = 0, curBrush_ = 0, curFont_ = 0;
  std::vector<Figure> path_;
  size_t pathPoints_ = 0;
  bool inPath_ = false;
  int baseLevel_ = 0;
  // The work budget (see startBudget).
  bool limited_ = false;
  RECT canvas_{};
  double devPerLogArea_ = 1, devPerLogLen_ = 1, budget_ = 0;
  int penPixels_ = 1;
  double dashFactor_ = 1;  // what a wide pen's dashes add to its lines' cost
};

}  // namespace

BOOL PlayEnhMetaFile(HDC dc, const Metafile& mf, const RECT& rect) {
  if (mf.RecordCount() == 0 && mf.MMWidth() == 0 && mf.MMHeight() == 0) return FALSE;
  DcBackEnd p(dc, mf, rect);
  if (!p.ok()) return FALSE;
  p.play();
  return TRUE;
}

}  // namespace w32
