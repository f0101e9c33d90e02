// The view between drawing units and window pixels, repaint entry points,
// size changes, colours and the draw trap.
#include <cmath>
#include <cstdint>

#include "kernel/data/window_bridge.h"
#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"
#include "platform/user/user.h"

namespace kd {

// Degrees counterclockwise from the +x axis: P(0,0) to Q(1,1) gives 90 - atan(1/1) = 45, and to
// Q(1,-1) gives 270 - (-45) = 315.
float moveAngle(float px, float py, float qx, float qy) {
  // A point read from a damaged file may be no number at all: no direction.
  if (std::isnan(px) || std::isnan(py) || std::isnan(qx) || std::isnan(qy)) return 0.0f;
  if (px == qx && py == qy) return 0.0f;
  auto milli = [](float v) {
    double m = double(v) * 1000.0;
    // Doubles beyond the int64 range, infinities included, are clamped, because converting them
    // would be undefined.
    return m > 9e18 ? INT64_MAX : m < -9e18 ? INT64_MIN : int64_t(m);
  };
  // Truncated thousandths decide equality: x 1.0001 and 1.0009 both give 1000, so the move counts
  // as straight vertical; the horizontal check after it spares atan a zero divisor.
  if (milli(px) == milli(qx)) return qy > py ? 90.0f : 270.0f;
  if (milli(py) == milli(qy)) return px < qx ? 0.0f : 180.0f;
  double t = std::atan((double(qx) - px) / (double(qy) - py)) * 180.0 / M_PI;
  return float(qy > py ? 90.0 - t : 270.0 - t);
}

namespace {

float toPixelX(const Instance& in, float x) { return pixelX(in.view, x); }
float toPixelY(const Instance& in, float y) { return pixelY(in.view, y); }
// With a scale of 0 (a client area that had no size) pixels map to the origin.
float toDrawingX(const Instance& in, float px) {
  // Scale 2, originX 10, px 40 gives 40 / 2 + 10 = 30.
  return in.view.scale != 0 ? float(double(px) / in.view.scale + in.view.originX) : in.view.originX;
}
float toDrawingY(const Instance& in, float py) {
  // Pixel rows grow downward, so y is measured up from the client bottom: height 400, py 100,
  // scale 2, originY 0 gives (400 - 100) / 2 = 150.
  return in.view.scale != 0 ? float((double(in.view.height) - py) / in.view.scale + in.view.originY)
                            : in.view.originY;
}

// view.height is the client bottom that toDrawingY flips against, so this has to run before any
// conversion after a size change.
void storeClient(Instance& in, HWND wnd) {
  w32::RECT rc{};
  clientRectOf(wnd, &rc);
  in.client = {float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)};
  in.view.height = float(rc.bottom);
}

// Brush and pen both take the background colour, so the rectangle's border does not show; both are
// selected out of the DC before they are deleted, which leaves the stock black pen in it.
void fillBackground(w32::HDC dc, const Instance& in) {
  w32::HBRUSH brush = w32::CreateSolidBrush(in.colors.background);
  w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, 0, in.colors.background);
  w32::HGDIOBJ oldBrush = w32::SelectObject(dc, brush);
  w32::SelectObject(dc, pen);
  w32::Rectangle(dc, 0, 0, int(in.client.right), int(in.client.bottom));
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
  w32::SelectObject(dc, oldBrush);
  w32::DeleteObject(pen);
  w32::DeleteObject(brush);
}

void dispRun(HWND wnd, w32::HDC dc, Instance& in) {
  storeClient(in, wnd);  // the background needs the current client size
  fillBackground(dc, in);
  drawDrawing(dc, in, -1);
  // A second pass, with 0, happens only while the selection is past the anchored state.
  if (in.selection.state > kSelectAnchored) drawDrawing(dc, in, 0);
  // The fill erased any band drawn before, so the band counts as not shown.
  in.selection.bandShown = 0;
}

void dispAdjRun(HWND wnd, w32::HDC dc, Instance& in) {
  storeClient(in, wnd);
  fillBackground(dc, in);
  // The scale is refitted to the new client and paper width; the origins stay as they were.
  in.view.scale = fitScale(in.client.right, in.client.bottom, in.hdr.paperWidth);
  drawDrawing(dc, in, -1);
}

// Runs a repaint body on a DC from BeginPaint (inside WM_PAINT) or from GetDC.
int32_t repaint(uint32_t h, HWND wnd, bool inPaint, void (*body)(HWND, w32::HDC, Instance&)) {
  Locked in(h);
  if (!in) return 0;
  if (inPaint) {
    w32::PAINTSTRUCT ps{};
    // EndPaint runs even when BeginPaint gave no DC.
    if (w32::HDC dc = w32::BeginPaint(wnd, &ps)) body(wnd, dc, *in.get());
    w32::EndPaint(wnd, &ps);
  } else if (w32::HDC dc = w32::GetDC(wnd)) {
    body(wnd, dc, *in.get());
    w32::ReleaseDC(wnd, dc);
  }
  return 0;
}

}  // namespace
}  // namespace kd

using namespace kd;

extern "C" {

// The pointer forms take no lock; a null pointer gives 0.
KDAPI float data2dispxdll(void* inst, float x) {
  return inst ? toPixelX(*static_cast<Instance*>(inst), x) : 0.0f;
}
KDAPI float data2dispydll(void* inst, float y) {
  return inst ? toPixelY(*static_cast<Instance*>(inst), y) : 0.0f;
}
KDAPI float disp2dataxdll(void* inst, float px) {
  return inst ? toDrawingX(*static_cast<Instance*>(inst), px) : 0.0f;
}
KDAPI float disp2dataydll(void* inst, float py) {
  return inst ? toDrawingY(*static_cast<Instance*>(inst), py) : 0.0f;
}
// The handle forms lock the instance and pass real-world values through toUnits or toMM on the
// drawing side.
KDAPI float RealData2dispxdll(KDHANDLE h, float x) {
  Locked in(h);
  return in ? toPixelX(*in.get(), toUnits(*in.get(), x)) : 0.0f;
}
KDAPI float RealData2dispydll(KDHANDLE h, float y) {
  Locked in(h);
  return in ? toPixelY(*in.get(), toUnits(*in.get(), y)) : 0.0f;
}
KDAPI float disp2RealDataxdll(KDHANDLE h, float px) {
  Locked in(h);
  return in ? toMM(*in.get(), toDrawingX(*in.get(), px)) : 0.0f;
}
KDAPI float disp2RealDataydll(KDHANDLE h, float py) {
  Locked in(h);
  return in ? toMM(*in.get(), toDrawingY(*in.get(), py)) : 0.0f;
}

KDAPI int32_t kdvcl_disprun(KDHWND wnd, KDHDC dc, void* inst) {
  if (inst) dispRun(wnd, dc, *static_cast<Instance*>(inst));
  return 0;
}

KDAPI int32_t kdvcl_dispadjrun(KDHWND wnd, KDHDC dc, KDHANDLE h) {
  Locked in(h);
  if (in) dispAdjRun(wnd, dc, *in.get());
  return 0;
}

KDAPI int32_t kdvcl_disp_p(KDHANDLE h, KDHWND wnd) { return repaint(h, wnd, true, dispRun); }
KDAPI int32_t kdvcl_disp_d(KDHANDLE h, KDHWND wnd) { return repaint(h, wnd, false, dispRun); }
KDAPI int32_t kdvcl_dispadj_p(KDHANDLE h, KDHWND wnd) { return repaint(h, wnd, true, dispAdjRun); }
KDAPI int32_t kdvcl_dispadj_d(KDHANDLE h, KDHWND wnd) { return repaint(h, wnd, false, dispAdjRun); }

KDAPI int32_t kdvcl_WM_SIZE(KDHANDLE h, KDHWND wnd, uint32_t, int32_t) {
  Locked in(h);
  if (!in) return 0;
  Instance& i = *in.get();
  storeClient(i, wnd);
  // Only the fit is recorded, with zero origins; view.scale is left as it is.
  i.gesture.fit = {fitScale(i.client.right, i.client.bottom, i.hdr.paperWidth), 0.0f, 0.0f};
  // A band that follows the mouse restarts from its anchor's pixel, which the new client height
  // has moved.
  if (bandFollowsMouse(i.selection.state)) {
    i.selection.bandShown = 0;
    i.selection.anchorPixel.x = int(toPixelX(i, i.selection.anchorX));
    i.selection.anchorPixel.y = int(toPixelY(i, i.selection.anchorY));
  }
  return 0;
}

KDAPI uint32_t kdvcl_GetColor(KDHANDLE h, uint32_t index) {
  Locked in(h);
  if (!in) return 0;
  if (index == 0) return in->colors.background;
  // Index 0 is the background, 1 to 8 the pens; any other index reads 0.
  return index <= 8 ? in->colors.color[index] : 0;
}

KDAPI int32_t kdvcl_SetColor(KDHANDLE h, uint32_t index, uint32_t colour) {
  Locked in(h);
  if (!in) return 0;
  // Other indices are ignored; the result is always 0.
  if (index == 0) in->colors.background = colour;
  else if (index <= 8) in->colors.color[index] = colour;
  return 0;
}

KDAPI int32_t kdvcl_SetDrawTrap(KDHANDLE h, int32_t flag) {
  Locked in(h);
  if (in) in->gesture.drawTrap = uint8_t(flag & 0xFF);
  return 0;
}

KDAPI int32_t kdvcl_GetDrawTrap(KDHANDLE h) {
  Locked in(h);
  // Only the low byte is kept, and it is read back signed: a flag of 255 reads -1.
  return in ? int32_t(int8_t(in->gesture.drawTrap)) : 0;
}

}  // extern "C"
