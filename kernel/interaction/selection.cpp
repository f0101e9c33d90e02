// Selection mode: the state machine, area selection, toggles by click, the
// rubber band, and the hit searches.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/interaction/interaction.h"
#include "kernel/interaction/selection_vector.h"
#include "kernel/kdvcl1.h"
#include "platform/system/messagebox.h"
#include "platform/user/user.h"

namespace kd {
namespace {

// Sets bit 0x02 when the low bit of v is 1 and clears it otherwise, keeping every other bit. For
// example, flags 0x41 with v 1 gives 0x43, and with v 2 it gives 0x41, because only bit 0 of v
// counts.
inline uint8_t withSelected(uint8_t flags, int v) {
  return (v & 1) ? uint8_t(flags | 0x02) : uint8_t(flags & ~0x02);
}
// A closed box in drawing coordinates, so points on an edge count as inside. inside expects x0 <=
// x1 and y0 <= y1, which selectionRect provides.
struct Rect {
  float x0, y0, x1, y1;
  bool inside(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Orders the two area corners into a Rect. Anchor (5,2) and second corner (1,8) give x0 1, y0 2,
// x1 5, y1 8.
Rect selectionRect(const Instance& in) {
  const SelectionState& s = in.selection;
  return {std::min(s.anchorX, s.secondX), std::min(s.anchorY, s.secondY),
          std::max(s.anchorX, s.secondX), std::max(s.anchorY, s.secondY)};
}

// Pixel to drawing x: px / scale + originX, and just originX when the scale is 0. With scale 2,
// origin 10 and px 40 this gives 30.
float drawingX(const Instance& in, float px) {
  return in.view.scale != 0 ? float(double(px) / in.view.scale + in.view.originX) : in.view.originX;
}
// Pixel y grows down and drawing y grows up, so the pixel is measured from the bottom (height -
// py). With height 100, py 20, scale 2 and originY 0 this gives 40.
float drawingY(const Instance& in, float py) {
  return in.view.scale != 0 ? float((double(in.view.height) - py) / in.view.scale + in.view.originY)
                            : in.view.originY;
}

// Draws the band outline with an XOR pen and a hollow brush. Drawing the same rectangle twice
// restores the pixels, which is how the band is erased. The pen is selected out again before it is
// deleted.
void bandRect(Instance& in, w32::HDC dc, w32::POINT corner) {
  w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, 0, in.gesture.feedbackColor);
  w32::HGDIOBJ oldPen = w32::SelectObject(dc, pen);
  w32::HGDIOBJ oldBrush = w32::SelectObject(dc, w32::GetStockObject(w32::NULL_BRUSH));
  int oldRop = w32::SetROP2(dc, w32::R2_XORPEN);
  w32::Rectangle(dc, in.selection.anchorPixel.x, in.selection.anchorPixel.y, corner.x, corner.y);
  w32::SetROP2(dc, oldRop);
  w32::SelectObject(dc, oldBrush);
  w32::SelectObject(dc, oldPen);
  w32::DeleteObject(pen);
}

// Runs f with the window's DC and releases the DC afterwards. If no DC can be got, f does not run,
// but the caller's code after withDC still does.
template <typename F>
void withDC(HWND wnd, F f) {
  w32::HDC dc = w32::GetDC(wnd);
  if (!dc) return;
  f(dc);
  w32::ReleaseDC(wnd, dc);
}

// Segment hit of (x1,y1)-(x2,y2) by the perpendicular through (x, y); distance or -1.
double segmentHit(double x1, double y1, double x2, double y2, double x, double y, double tol) {
  // Quick reject: both ends lie beyond the tolerance on the same side of the square around (x, y).
  if ((x1 < x - tol && x2 < x - tol) || (x1 > x + tol && x2 > x + tol) ||
      (y1 < y - tol && y2 < y - tol) || (y1 > y + tol && y2 > y + tol))
    return -1;
  // Builds a probe segment of length 2 * tol through (x, y), across the direction of the entity's
  // segment.
  double a = std::atan2(y2 - y1, x2 - x1);
  double px1 = x + tol * std::cos(a - M_PI / 2), py1 = y + tol * std::sin(a - M_PI / 2);
  double px2 = x + tol * std::cos(a + M_PI / 2), py2 = y + tol * std::sin(a + M_PI / 2);
  // Intersection of the two infinite lines.
  double d1x = x2 - x1, d1y = y2 - y1, d2x = px2 - px1, d2y = py2 - py1;
  // den is 0 when the lines are parallel, which includes a zero-length entity segment (d1x and d1y
  // both 0), so such a segment never hits.
  double den = d1x * d2y - d1y * d2x;
  if (den == 0) return -1;
  // t is the parameter of the crossing along the entity segment, from (x1,y1) at 0 to (x2,y2) at
  // 1.
  double t = ((px1 - x1) * d2y - (py1 - y1) * d2x) / den;
  double cx = x1 + t * d1x, cy = y1 + t * d1y;
  // Slack for rounding, so a crossing right at an endpoint still counts.
  const double e = 0.001;
  auto within = [&](double ax, double ay, double bx, double by) {
    return cx >= std::min(ax, bx) - e && cx <= std::max(ax, bx) + e &&
           cy >= std::min(ay, by) - e && cy <= std::max(ay, by) + e;
  };
  // The crossing lies on both lines, so a bounding-box check is enough to keep it on both
  // segments.
  if (!within(x1, y1, x2, y2) || !within(px1, py1, px2, py2)) return -1;
  // Distance from the click to the foot of the perpendicular. Segment (0,0)-(10,0), click (5,1)
  // and tol 2 cross at (5,0), giving 1.
  double d = std::hypot(cx - x, cy - y);
  return d <= tol ? d : -1;
}

// Angle of p -> q in degrees [0, 360) with y growing up (drawing coordinates).
double drawingAngle(double px, double py, double qx, double qy) {
  return moveAngle(float(px), float(py), float(qx), float(qy));
}

// Non-finite angles become 0. Values above 360 are brought into (0, 360], and values at or below
// 360, negatives included, are left as they are. For example, 725 becomes 360 + 5 = 365 and then
// 5, while 720 stays 360.
double reduceDeg(double deg) {
  if (!std::isfinite(deg)) return 0;
  if (deg > 360.0) deg = 360.0 + std::fmod(deg - 360.0, 360.0);
  while (deg > 360.0) deg -= 360.0;
  return deg;
}

// Finds the nearest segment of a visible layer within the tolerance. Texts are tested by their
// x1,y1-x2,y2 line. On equal distance the later record wins, because the test is d <= bestD. The
// result goes to textCursor or lineCursor, and the return is 1 for a hit.
int32_t searchLines(Instance& in, int px, int py, bool texts) {
  if (in.view.scale == 0) {
    (texts ? in.textCursor : in.lineCursor) = -1;
    return 0;
  }
  double x = drawingX(in, float(px)), y = drawingY(in, float(py));
  // The tolerance is in pixels and becomes drawing units here. For example, 4 pixels at scale 2
  // gives 2 drawing units.
  double tol = double(in.selection.tolerance) / in.view.scale;
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  int32_t best = -1;
  double bestD = 0;
  auto consider = [&](int32_t i, float x1, float y1, float x2, float y2) {
    double d = segmentHit(x1, y1, x2, y2, x, y, tol);
    if (d >= 0 && (best < 0 || d <= bestD)) best = i, bestD = d;
  };
  if (texts) {
    PoolLock<TextRec> p(in.hdr.textPool);
    // The pool lock is tested in the loop condition, so a pool that cannot be locked is scanned as
    // empty and the cursor becomes -1.
    for (int32_t i = 0; p && i < counted(in.hdr.textCount, in.hdr.textCap); ++i)
      if (mask[p[i].layer]) consider(i, p[i].x1, p[i].y1, p[i].x2, p[i].y2);
    in.textCursor = best;
  } else {
    PoolLock<const LineRec> p(in.hdr.linePool);
    for (int32_t i = 0; p && i < counted(in.hdr.lineCount, in.hdr.lineCap); ++i)
      if (mask[p[i].layer]) consider(i, p[i].x1, p[i].y1, p[i].x2, p[i].y2);
    in.lineCursor = best;
  }
  return best >= 0 ? 1 : 0;
}

// The cursor is cleared first, even when the scale is 0. Unlike the line search, the first of
// equally near points wins (strict <).
int32_t searchPoints(Instance& in, int px, int py) {
  in.pointCursor = -1;
  if (in.view.scale == 0) return 0;
  double x = drawingX(in, float(px)), y = drawingY(in, float(py));
  double tol = double(in.selection.tolerance) / in.view.scale;
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  double bestD = 0;
  PoolLock<const PointRec> p(in.hdr.pointPool);
  for (int32_t i = 0; p && i < counted(in.hdr.pointCount, in.hdr.pointCap); ++i) {
    if (!mask[p[i].layer]) continue;
    double d = std::hypot(p[i].x - x, p[i].y - y);
    if (d <= tol && (in.pointCursor < 0 || d < bestD)) in.pointCursor = i, bestD = d;
  }
  return in.pointCursor >= 0 ? 1 : 0;
}

// Returns the first visible arc whose outline passes within the tolerance and whose angle range
// covers the click, not the nearest one. circleCursor is left unchanged when nothing is hit.
int32_t searchCircles(Instance& in, int px, int py) {
  if (in.view.scale == 0) return 0;
  double x = drawingX(in, float(px)), y = drawingY(in, float(py));
  double tol = double(in.selection.tolerance) / in.view.scale;
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  PoolLock<const CircleRec> p(in.hdr.circlePool);
  for (int32_t i = 0; p && i < counted(in.hdr.circleCount, in.hdr.circleCap); ++i) {
    const CircleRec& c = p[i];
    // A flat of 0 is skipped, since it would divide by zero below.
    if (!mask[c.layer] || c.flat == 0) continue;
    // start, end and tilt are stored with 16 fraction bits and are used as degrees after dividing
    // by 65536.
    double s = reduceDeg(c.start / 65536.0), e = reduceDeg(c.end / 65536.0);
    double t = reduceDeg(c.tilt / 65536.0);
    // The click's angle measured from the tilt axis, kept in (0, 360].
    double phi = drawingAngle(c.cx, c.cy, x, y) - t;
    while (phi <= 0) phi += 360.0;
    while (phi > 360.0) phi -= 360.0;
    double D = std::hypot(x - c.cx, y - c.cy);
    // flat is in units of 1/10000, so 5000 gives 0.5. Dividing y by f stretches the flattened
    // ellipse back to a circle of radius r, and D2 is the click's distance on that circle.
    double f = c.flat * 0.0001;
    double qx = c.cx + D * std::cos(phi * M_PI / 180), qy = c.cy + D * std::sin(phi * M_PI / 180) / f;
    double D2 = std::hypot(qx - c.cx, qy - c.cy);
    // The click counts only when r lies within the tolerance of the stretched distance.
    if (!(c.r > D2 - tol && c.r < D2 + tol)) continue;
    double psi = drawingAngle(c.cx, c.cy, qx, qy);
    // When start is not below end, the range wraps through 0. For example, s 300 and e 60 accept
    // psi 350 and psi 30.
    bool angleOk = s < e ? (s <= psi && psi <= e) : (psi >= s || psi <= e);
    if (angleOk) {
      in.circleCursor = i;
      return 1;
    }
  }
  return 0;
}

// Erases a shown band by XORing it again, takes the release point as the second corner and applies
// the area. From Anchored, the old selection is cleared and the area is selected. Otherwise the
// area is added or removed according to addFlag. An area begun with the right button also covers
// texts.
void areaFinish(Instance& in, HWND wnd, w32::POINT at) {
  withDC(wnd, [&](w32::HDC dc) {
    if (in.selection.bandShown) {
      bandRect(in, dc, in.selection.bandCorner);
      in.selection.bandShown = 0;
    }
    // Copy mode for the redraws that follow, whatever mode the DC was left in.
    w32::SetROP2(dc, w32::R2_COPYPEN);
    in.selection.secondX = drawingX(in, float(at.x));
    in.selection.secondY = drawingY(in, float(at.y));
    bool texts = in.selection.firstButton == 'R';
    if (in.selection.state == kSelectAnchored) {
      kdvcl_ResetSelectExe(&in);
      kdvcl_AriaSelectExe(&in, texts, 1);
    } else {
      kdvcl_AriaSelectExe(&in, texts, in.selection.addFlag);
      // Removed entities lose their highlight: the drawing is drawn afresh.
      if (in.selection.addFlag == 0) kdvcl_disprun(wnd, dc, &in);
    }
    // Mode 0 here, while kdvcl_selectExec/Cancel pass 1 to draw a shown selection in its own
    // colours.
    drawDrawing(dc, in, 0);
  });
  // The state becomes Shown on both paths, even when no DC was got and nothing was applied.
  in.selection.state = kSelectShown;
}

// The right button toggles a text. The left button tries a point, then a line, then a circle, and
// the first hit wins, so a point hides a line at the same spot. The entity is drawn in its new
// tone and written back.
void toggleByClick(Instance& in, HWND wnd, char button, w32::POINT at) {
  withDC(wnd, [&](w32::HDC dc) {
    PenSet pens;
    makePenSet(in.colors, pens);
    if (button == 'R') {
      if (searchLines(in, at.x, at.y, true)) {
        TextRec t;
        kdvcl_GetText(&in, &t);
        t.flags ^= 0x02;
        PoolLock<char> buf(in.hdr.textBuffer);
        w32::SetTextAlign(dc, w32::TA_LEFT | w32::TA_BOTTOM);
        w32::SetBkMode(dc, w32::TRANSPARENT);
        drawText(dc, in.hdr, in.headerImage, in.colors, in.view, pens, t, (t.flags & 2) ? 2 : 0,
                 textString(buf.data(), in.hdr.textUsed, t.pos));
        kdvcl_SetText(&in, &t);
      }
    } else if (searchPoints(in, at.x, at.y)) {
      PointRec p;
      kdvcl_GetRealpoint(&in, &p);
      p.flags ^= 0x02;
      drawPoint(dc, (p.flags & 2) ? 2 : 0, p, in.view, in.client, in.colors, pens);
      kdvcl_SetRealpoint(&in, &p);
    } else if (searchLines(in, at.x, at.y, false)) {
      LineRec l;
      kdvcl_GetLine(&in, &l);
      // Lines that belong to a chain (any bit of 0xC0 set) are not toggled by a click. Chains
      // change only as a whole, by area.
      if (!(l.flags & 0xC0)) {
        l.flags ^= 0x02;
        drawLine(dc, l, in.view, pens, in.lineTypes, in.colors,
                 (l.flags & 2) ? Tone::Highlight : Tone::Own, false);
        kdvcl_SetLine(&in, &l);
      }
    } else if (searchCircles(in, at.x, at.y)) {
      CircleRec c;
      kdvcl_GetCircle(&in, &c);
      c.flags ^= 0x02;
      drawArc(dc, c, in.client, in.view, pens, in.lineTypes,
              (c.flags & 2) ? kHighlightSlot : penSlot(c.color));
      kdvcl_SetCircle(&in, &c);
    }
    // The stock pen is selected first, so no pen of the set is still in the DC when the set is
    // released.
    w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
    releasePenSet(pens);
  });
}

}  // namespace

// The portable form of the search in selection_vector.h.
int32_t selectloop::nextInsidePortable(const LineRec* rec, int32_t i, int32_t n,
                                       const uint8_t* visible, const float* box) {
  // Returns the first index from i on whose line is on a visible layer and has both ends inside
  // box, or n when there is none. box holds x0, y0, x1, y1.
  const Rect r{box[0], box[1], box[2], box[3]};
  for (; i < n; ++i) {
    const LineRec& l = rec[i];
    if (visible[l.layer] && r.inside(l.x1, l.y1) && r.inside(l.x2, l.y2)) return i;
  }
  return n;
}

void redrawWindow(Instance& in, HWND wnd) {
  withDC(wnd, [&](w32::HDC dc) { kdvcl_disprun(wnd, dc, &in); });
}

// The selection machine. The gesture handlers (gestures.cpp) call
// selectionPress on a one-button press, selectionClick on a release within
// the drag threshold and selectionDrag on a left drag (k: 0 right, 1 down,
// 2 left, 3 up); the host switches the mode with kdvcl_selectExec/Cancel.
//
//   any state --kdvcl_selectCancel--> Off        any state --kdvcl_selectExec--> Armed
//   (both first redraw a shown selection in its own colours; the selected bits stay)
//
//                      click (anchor set on press)
//         +-------+  ----------------------------->  +----------+
//         | Armed |                                   | Anchored |  band follows the mouse
//         +-------+                                   +----------+
//          |     |  left drag up                           | click: reset, select area
//          |     +----------------------+                  v        (areaFinish)
//          |                            +-------------> +-------+  click L: toggle point/line/circle
//          | left drag down                             | Shown |  click R: toggle text
//          |                        +-----------------> +-------+  (toggleByClick)
//          |                        | click: add or      |     |
//          |                        | remove the area    |     | left drag right (add)
//          |                        | (areaFinish)       |     | or down (remove)
//          |                  +------------+  <----------+     |
//          |                  | SecondArea |  band follows     | left drag up
//          v                  +------------+  the mouse        v
//      +-------+  <-----------------------------------------------+
//      | Fixed |  clicks do nothing; drags are reported to the host
//      +-------+
//
// In Off, clicks and drags are reported to the host (gestures.cpp); in the
// other states one-button moves are reported as selection moves. The redraw
// (view.cpp) draws the selection overlay in Shown, SecondArea and Fixed.
void selectionPress(Instance& in, HWND, char button) {
  // In Armed and Shown, the press becomes the anchor, kept both in pixels (to draw the band) and
  // in drawing coordinates (to apply the area). The button is recorded only in Armed, so later
  // areas keep the first area's choice of texts.
  SelectionState& s = in.selection;
  w32::POINT p = in.gesture.press;
  if (s.state == kSelectArmed || s.state == kSelectShown) {
    s.anchorPixel = p;
    s.anchorX = drawingX(in, float(p.x));
    s.anchorY = drawingY(in, float(p.y));
    if (s.state == kSelectArmed) s.firstButton = button;
  } else if (bandFollowsMouse(s.state)) {
    s.secondX = drawingX(in, float(p.x));
    s.secondY = drawingY(in, float(p.y));
  }
}

// A click in Armed only anchors, and the release button overrides the one recorded on the press.
// Clicks in Fixed and Off do nothing here.
void selectionClick(Instance& in, HWND wnd, char button, w32::POINT at) {
  SelectionState& s = in.selection;
  switch (s.state) {
    case kSelectArmed:
      s.state = kSelectAnchored;
      s.firstButton = button;
      break;
    case kSelectAnchored:
    case kSelectSecondArea: areaFinish(in, wnd, at); break;
    case kSelectShown: toggleByClick(in, wnd, button, at); break;
    default: break;
  }
}

// k is the direction class of the drag. In Armed, down fixes and up shows, each after a redraw. In
// Shown, right starts an area to add, down starts an area to remove, and up fixes. All other cases
// are ignored.
void selectionDrag(Instance& in, HWND wnd, int k) {
  SelectionState& s = in.selection;
  if (s.state == kSelectArmed) {
    if (k == 1 || k == 3) {
      withDC(wnd, [&](w32::HDC dc) { drawDrawing(dc, in, 0); });
      s.state = k == 1 ? kSelectFixed : kSelectShown;
    }
  } else if (s.state == kSelectShown) {
    if (k == 0 || k == 1) {
      s.addFlag = k == 0 ? 1 : 0;
      s.state = kSelectSecondArea;
      // No band of the second area has been drawn yet, so the first bandMove must not XOR an old
      // one.
      s.bandShown = 0;
    } else if (k == 3) {
      s.state = kSelectFixed;
    }
  }
}

// Erases the previous band, if one is shown, then draws the new one. The corner is kept so the
// next move or a removal can erase it.
void bandMove(Instance& in, HWND wnd, w32::POINT cursor) {
  withDC(wnd, [&](w32::HDC dc) {
    if (in.selection.bandShown) bandRect(in, dc, in.selection.bandCorner);
    bandRect(in, dc, cursor);
  });
  in.selection.bandShown = 1;
  in.selection.bandCorner = cursor;
}

// Puts the anchor pixel back on the anchor's drawing point for the current view, then draws the
// band to the release point. No previous band is erased, so the window is expected to have been
// drawn afresh.
void bandRefresh(Instance& in, HWND wnd) {
  SelectionState& s = in.selection;
  s.anchorPixel.x = int(pixelX(in.view, s.anchorX));
  s.anchorPixel.y = int(pixelY(in.view, s.anchorY));
  withDC(wnd, [&](w32::HDC dc) { bandRect(in, dc, in.gesture.release); });
  s.bandShown = 1;
  s.bandCorner = in.gesture.release;
}

void bandRemove(Instance& in, HWND wnd) {
  if (in.selection.bandShown) withDC(wnd, [&](w32::HDC dc) { bandRect(in, dc, in.selection.bandCorner); });
  in.selection.bandShown = 0;
}

}  // namespace kd

using namespace kd;

extern "C" {

KDAPI int32_t kdvcl_selectExec(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  if (!in) return 0;
  // With a selection in progress, the drawing is redrawn in own colours first. The selected bits
  // are kept, and the call always returns 0.
  if (in->selection.state > kSelectOff) withDC(wnd, [&](w32::HDC dc) { drawDrawing(dc, *in.get(), 1); });
  in->selection.state = kSelectArmed;
  in->selection.bandShown = 0;
  return 0;
}

KDAPI int32_t kdvcl_selectCancel(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  if (!in) return 0;
  if (in->selection.state > kSelectOff) withDC(wnd, [&](w32::HDC dc) { drawDrawing(dc, *in.get(), 1); });
  in->selection.state = kSelectOff;
  in->selection.bandShown = 0;
  return 0;
}

// Returns the machine state, or 0 for a handle that cannot be locked.
KDAPI int32_t kdvcl_selectStat(KDHANDLE h) {
  Locked in(h);
  return in ? int32_t(in->selection.state) : 0;
}

// Clears bit 0x02 on every line, circle, point, text and solid. A pool that cannot be locked is
// skipped.
KDAPI int32_t kdvcl_ResetSelectExe(void* inst) {
  if (!inst) return 0;
  Instance& in = *static_cast<Instance*>(inst);
  DrawingHeader& d = in.hdr;
  if (PoolLock<LineRec> p(d.linePool); p)
    for (int32_t i = 0; i < counted(d.lineCount, d.lineCap); ++i) p[i].flags &= uint8_t(~0x02);
  if (PoolLock<CircleRec> p(d.circlePool); p)
    for (int32_t i = 0; i < counted(d.circleCount, d.circleCap); ++i) p[i].flags &= uint8_t(~0x02);
  if (PoolLock<PointRec> p(d.pointPool); p)
    for (int32_t i = 0; i < counted(d.pointCount, d.pointCap); ++i) p[i].flags &= uint8_t(~0x02);
  if (PoolLock<TextRec> p(d.textPool); p)
    for (int32_t i = 0; i < counted(d.textCount, d.textCap); ++i) p[i].flags &= uint8_t(~0x02);
  if (PoolLock<SolidRec> p(d.solidPool); p)
    for (int32_t i = 0; i < counted(d.solidCount, d.solidCap); ++i) p[i].flags &= uint8_t(~0x02);
  return 0;
}

KDAPI int32_t kdvcl_ResetSelect(KDHANDLE h) {
  Locked in(h);
  return in ? kdvcl_ResetSelectExe(in.get()) : 0;
}

// Sets or clears the selected bit, from the low bit of value, on every entity of a visible layer
// that lies wholly inside the area. Texts are included only when includeTexts is nonzero. Returns
// 0.
KDAPI int32_t kdvcl_AriaSelectExe(void* inst, int32_t includeTexts, int32_t value) {
  if (!inst) return 0;
  Instance& in = *static_cast<Instance*>(inst);
  DrawingHeader& d = in.hdr;
  const Rect r = selectionRect(in);
  const int v = value & 0xFF;
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  if (PoolLock<LineRec> p(d.linePool); p) {
    int32_t n = counted(d.lineCount, d.lineCap);
    const float box[4] = {r.x0, r.y0, r.x1, r.y1};
#if defined(OX_SELECT_X86)
    auto nextInside = selectloop::nextInsideSse2;
#else
    auto nextInside = selectloop::nextInsidePortable;
#endif
    for (int32_t i = nextInside(p.data(), 0, n, mask, box); i < n;
         i = nextInside(p.data(), i + 1, n, mask, box)) {
      LineRec& l = p[i];
      // Chain bits: 0 is a single line and 0x40 starts a chain. A chain is selected whole, through
      // its start, when the box of all its lines up to the record marked 0xC0 is inside. Other
      // chain lines found on their own are skipped.
      uint8_t chain = l.flags & 0xC0;
      if (chain == 0) {
        l.flags = withSelected(l.flags, v);
      } else if (chain == 0x40) {
        float x0 = l.x1, x1 = l.x1, y0 = l.y1, y1 = l.y1;
        int32_t end = -1;
        for (int32_t j = i; j < n; ++j) {
          const LineRec& m = p[j];
          if (j > i && (m.flags & 0xC0) == 0) break;  // the chain breaks off: leave it
          x0 = std::min({x0, m.x1, m.x2}), x1 = std::max({x1, m.x1, m.x2});
          y0 = std::min({y0, m.y1, m.y2}), y1 = std::max({y1, m.y1, m.y2});
          if (j > i && (m.flags & 0xC0) == 0xC0) {
            end = j;
            break;
          }
        }
        // A chain with no 0xC0 end before an unchained line, or before the pool ends, is left
        // unchanged. After a match, the scan resumes past the chain's end.
        if (end >= 0 && r.inside(x0, y0) && r.inside(x1, y1)) {
          for (int32_t j = i; j <= end; ++j) p[j].flags = withSelected(p[j].flags, v);
          i = end;
        }
      }
    }
  }
  if (PoolLock<CircleRec> p(d.circlePool); p) {
    for (int32_t i = 0; i < counted(d.circleCount, d.circleCap); ++i) {
      CircleRec& c = p[i];
      if (!mask[c.layer]) continue;
      // The arc's bounding box depends on the view scale, as the call passes it.
      Box b = arcBox(c, in.view.scale);
      if (r.inside(b.minX, b.minY) && r.inside(b.maxX, b.maxY)) c.flags = withSelected(c.flags, v);
    }
  }
  if (PoolLock<PointRec> p(d.pointPool); p)
    for (int32_t i = 0; i < counted(d.pointCount, d.pointCap); ++i)
      if (mask[p[i].layer] && r.inside(p[i].x, p[i].y)) p[i].flags = withSelected(p[i].flags, v);
  // A solid with every corner inside, like a line with both ends.
  if (PoolLock<SolidRec> p(d.solidPool); p)
    for (int32_t i = 0; i < counted(d.solidCount, d.solidCap); ++i) {
      SolidRec& s = p[i];
      if (mask[s.layer] && r.inside(s.x[0], s.y[0]) && r.inside(s.x[1], s.y[1]) &&
          r.inside(s.x[2], s.y[2]) && r.inside(s.x[3], s.y[3]))
        s.flags = withSelected(s.flags, v);
    }
  if (includeTexts) {
    if (PoolLock<TextRec> p(d.textPool); p)
      for (int32_t i = 0; i < counted(d.textCount, d.textCap); ++i)
        if (mask[p[i].layer] && r.inside(p[i].x1, p[i].y1) && r.inside(p[i].x2, p[i].y2))
          p[i].flags = withSelected(p[i].flags, v);
  }
  return 0;
}

KDAPI int32_t kdvcl_AriaSelect(KDHANDLE h, int32_t includeTexts, int32_t value) {
  Locked in(h);
  return in ? kdvcl_AriaSelectExe(in.get(), includeTexts, value) : 0;
}

// These forms take the instance itself, without a lock. The handle forms below lock the handle
// first and return 0 when it cannot be locked.
KDAPI int32_t kdvcl_serchLinerun(void* inst, int32_t x, int32_t y) {
  return inst ? searchLines(*static_cast<Instance*>(inst), x, y, false) : 0;
}
KDAPI int32_t kdvcl_serchTextrun(void* inst, int32_t x, int32_t y) {
  return inst ? searchLines(*static_cast<Instance*>(inst), x, y, true) : 0;
}
KDAPI int32_t kdvcl_serchRealpointrun(void* inst, int32_t x, int32_t y) {
  return inst ? searchPoints(*static_cast<Instance*>(inst), x, y) : 0;
}
KDAPI int32_t kdvcl_serchCirclerun(void* inst, int32_t x, int32_t y) {
  return inst ? searchCircles(*static_cast<Instance*>(inst), x, y) : 0;
}
KDAPI int32_t kdvcl_serchLine(KDHANDLE h, int32_t x, int32_t y) {
  Locked in(h);
  return in ? kdvcl_serchLinerun(in.get(), x, y) : 0;
}
KDAPI int32_t kdvcl_serchText(KDHANDLE h, int32_t x, int32_t y) {
  Locked in(h);
  return in ? kdvcl_serchTextrun(in.get(), x, y) : 0;
}
KDAPI int32_t kdvcl_serchRealpoint(KDHANDLE h, int32_t x, int32_t y) {
  Locked in(h);
  return in ? kdvcl_serchRealpointrun(in.get(), x, y) : 0;
}
KDAPI int32_t kdvcl_serchCircle(KDHANDLE h, int32_t x, int32_t y) {
  Locked in(h);
  return in ? kdvcl_serchCirclerun(in.get(), x, y) : 0;
}

// Shows the window handle and the instance's owner, both cut to 32 bits, in a message box. The
// owner is 0 for a handle that cannot be locked.
KDAPI int32_t kdvcl_Test(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  char text[64];
  std::snprintf(text, sizeof text, "hW %d VCL %d", int32_t(wnd), in ? int32_t(in->owner) : 0);
  w32::MessageBoxA(wnd, text, "Test", w32::MB_OK);
  return 0;
}

}  // extern "C"
