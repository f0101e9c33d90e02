// Mouse gestures: clicks, one-button drags in four directions, two-button
// gestures that zoom and pan, with their feedback and notifications.
#include <cmath>

#include "kernel/interaction/interaction.h"
#include "kernel/kdvcl1.h"
#include "platform/user/user.h"

namespace kd {

int directionClass(float angle) { return int((angle + 45.0f) / 90.0f) % 4; }

namespace {

constexpr char kLeft = 'L', kRight = 'R';

w32::POINT pointOf(int32_t lParam) {
  return {w32::LONG(uint32_t(lParam) & 0xFFFF), w32::LONG((uint32_t(lParam) >> 16) & 0xFFFF)};
}

float distance(w32::POINT a, w32::POINT b) {
  float dx = float(b.x - a.x), dy = float(b.y - a.y);
  return std::sqrt(dx * dx + dy * dy);
}

void send(HWND wnd, uint32_t msg, uint32_t wp, int32_t lp) { w32::SendMessageA(wnd, msg, wp, lp); }

void zoomRect(Instance& in, w32::HDC dc, w32::POINT corner) {
  w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, 0, in.gesture.feedbackColor);
  w32::HGDIOBJ old = w32::SelectObject(dc, pen);
  int oldRop = w32::SetROP2(dc, w32::R2_NOTXORPEN);
  w32::Rectangle(dc, in.gesture.press.x, in.gesture.press.y, corner.x, corner.y);
  w32::SetROP2(dc, oldRop);
  w32::SelectObject(dc, old);
  w32::DeleteObject(pen);
}

void confine(HWND wnd) {
  w32::RECT rc{};
  w32::GetClientRect(wnd, &rc);
  w32::POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  w32::ClientToScreen(wnd, &tl);
  w32::ClientToScreen(wnd, &br);
  w32::RECT screen{tl.x, tl.y, br.x, br.y};
  w32::ClipCursor(&screen);
  w32::SetCapture(wnd);
}

void release() {
  w32::ClipCursor(nullptr);
  w32::ReleaseCapture();
}

SavedView currentView(const Instance& in) { return {in.view.scale, in.view.originX, in.view.originY}; }
void setView(Instance& in, const SavedView& v) {
  in.view.scale = v.scale;
  in.view.originX = v.originX;
  in.view.originY = v.originY;
}

// The previous-view action: the two views change places. A previous view
// that was never set (scale 0) is taken as the whole paper.
void previousView(Instance& in) {
  SavedView prev = in.gesture.previous;
  if (prev.scale == 0) prev = in.gesture.fit;
  in.gesture.previous = currentView(in);
  setView(in, prev);
}

void evaluateTwoButton(Instance& in, HWND wnd) {
  GestureState& g = in.gesture;
  release();
  if (g.zoomCorner.x != -1) {
    if (w32::HDC dc = w32::GetDC(wnd)) {
      zoomRect(in, dc, g.zoomCorner);
      w32::ReleaseDC(wnd, dc);
    }
    g.zoomCorner.x = -1;
  }
  g.twoButton = 0;
  w32::RECT rc{};
  w32::GetClientRect(wnd, &rc);
  const int W = rc.right, H = rc.bottom;
  g.fit = {fitScale(float(W), float(H), in.hdr.paperWidth), 0.0f, 0.0f};
  const int xd = g.press.x, yd = g.press.y, xu = g.release.x, yu = g.release.y;
  int dx = xu - xd, dy = yu - yd;
  const float s = in.view.scale;
  // A press and release less than 2 pixels apart on both axes counts as a click and recentres the
  // view on it, with y flipped. For example, W=800, H=600, s=2 and a click at (500,100) add
  // 100/2=50 to originX and (500-300)/2=100 to originY.
  if (dx > -2 && dx < 2 && dy > -2 && dy < 2) {
    g.previous = currentView(in);
    if (s != 0) {
      in.view.originX += float(xd - W / 2) / s;
      in.view.originY += float((H - yd) - H / 2) / s;
    }
    w32::InvalidateRect(wnd, nullptr, w32::TRUE);
  } else {
    // This keeps sx and sy finite. A drag with xd == xu matches none of the branches below, so the
    // view stays unchanged.
    if (dx == 0) dx = 1;
    if (dy == 0) dy = 1;
    const float sx = (float(W) / float(dx)) * s, sy = (float(H) / float(dy)) * s;
    // Dragging up and to the right fits the whole paper, and the old view is kept for
    // previousView.
    if (xd < xu && yd > yu) {
      g.previous = currentView(in);
      setView(in, g.fit);
      redrawWindow(in, wnd);
    } else if (xd < xu && yd < yu) {
      g.previous = currentView(in);
      if (s != 0) {
        in.view.originX = float(xd) / s + in.view.originX;
        in.view.originY = float(H - yu) / s + in.view.originY;
      }
      float ns = sx < sy ? sx : sy;
      in.view.scale = ns > 1000.0f ? 1000.0f : ns;
      redrawWindow(in, wnd);
    } else if (xd > xu) {
      float ax = float(xd) + in.view.originX, ay = float(H - yd) + in.view.originY;
      float cx = float(xu) + in.view.originX, cy = float(H - yu) + in.view.originY;
      float dist = std::sqrt((ax - cx) * (ax - cx) + (ay - cy) * (ay - cy));
      // A left drag whose downward part exceeds its leftward part goes out as a trap message with
      // the release point.
      if (xd - xu < yu - yd) {
        send(wnd, kMsgDragTrap, uint32_t(w32::MAKELPARAM(xu, yu)), w32::MAKELPARAM(xu, yu));
      } else if (dist < 50.0f || yu > yd) {
        previousView(in);
        redrawWindow(in, wnd);
      } else {
        // A longer drag up and to the left zooms out to half the fitted scale, with the origin
        // shifted by a third of the window.
        g.previous = currentView(in);
        in.view.originX = float(-(W / 3));
        in.view.originY = float(-(H / 3));
        in.view.scale = g.fit.scale * 0.5f;
        redrawWindow(in, wnd);
      }
    }
  }
  // The band is refreshed after the view change so it matches the new coordinates.
  if (bandFollowsMouse(in.selection.state)) bandRefresh(in, wnd);
  send(wnd, kMsgZoomFinish, 0, 0);
}

// A press while the other button is held starts a two-button gesture. The press point stays where
// the first button went down, and the mouse is confined and captured. A lone press records the
// press point and hands it to the selection.
void buttonDown(KDHANDLE h, HWND wnd, uint32_t wp, int32_t lp, char button) {
  Locked lock(h);
  if (!lock) return;
  Instance& in = *lock.get();
  GestureState& g = in.gesture;
  uint8_t& mine = button == kLeft ? g.leftDown : g.rightDown;
  uint8_t other = button == kLeft ? g.rightDown : g.leftDown;
  if (other) {
    if (in.selection.state == kSelectAnchored) bandRemove(in, wnd);
    send(wnd, kMsgZoomStart, wp, lp);
    g.twoButton = 1;
    confine(wnd);
  } else {
    g.press = pointOf(lp);
    selectionPress(in, wnd, button);
  }
  mine = 1;
}

void dragRelease(Instance& in, HWND wnd, uint32_t wp, int32_t lp, char button) {
  int k = directionClass(moveAngle(float(in.gesture.press.x), float(in.gesture.press.y),
                                   float(in.gesture.release.x), float(in.gesture.release.y)));
  // The tables are indexed by directionClass, in the order right, down, left, up.
  static const uint32_t left[4] = {kMsgLRightDrag, kMsgLDownDrag, kMsgLLeftDrag, kMsgLUpDrag};
  static const uint32_t right[4] = {kMsgRRightDrag, kMsgRDownDrag, kMsgRLeftDrag, kMsgRUpDrag};
  if (button == kLeft) {
    int st = in.selection.state;
    // While the selection is between armed and shown, left drags go to the selection instead of
    // being announced.
    if (st >= kSelectArmed && st <= kSelectShown) selectionDrag(in, wnd, k);
    else send(wnd, left[k], wp, lp);
  } else {
    send(wnd, right[k], wp, lp);
  }
}

// A release for a button not recorded as down is ignored.
void buttonUp(KDHANDLE h, HWND wnd, uint32_t wp, int32_t lp, char button) {
  Locked lock(h);
  if (!lock) return;
  Instance& in = *lock.get();
  GestureState& g = in.gesture;
  uint8_t& mine = button == kLeft ? g.leftDown : g.rightDown;
  if (!mine) return;
  uint8_t other = button == kLeft ? g.rightDown : g.leftDown;
  w32::POINT at = pointOf(lp);
  // A two-button gesture is evaluated only when the last of its buttons goes up. Releasing the
  // first one just clears its flag.
  if (!other && g.twoButton) {
    g.release = at;
    g.twoButton = 0;
    evaluateTwoButton(in, wnd);
    release();
  } else if (!g.twoButton) {
    // The distance is truncated to whole pixels before it is compared with dragThreshold. Anything
    // at or below it is a click.
    if (int(distance(g.press, at)) > g.dragThreshold) {
      g.release = at;
      dragRelease(in, wnd, wp, lp, button);
      release();
    } else if (in.selection.state == kSelectOff) {
      send(wnd, button == kLeft ? kMsgLClick : kMsgRClick, wp, lp);
    } else if (in.selection.state >= kSelectArmed && in.selection.state <= kSelectSecondArea) {
      selectionClick(in, wnd, button, at);
    }
  }
  mine = 0;
}

}  // namespace
}  // namespace kd

using namespace kd;

extern "C" {

KDAPI int32_t kdvcl_WM_LBUTTONDOWN(KDHANDLE h, KDHWND wnd, uint32_t wp, int32_t lp) {
  buttonDown(h, wnd, wp, lp, kLeft);
  return 0;
}
KDAPI int32_t kdvcl_WM_RBUTTONDOWN(KDHANDLE h, KDHWND wnd, uint32_t wp, int32_t lp) {
  buttonDown(h, wnd, wp, lp, kRight);
  return 0;
}
KDAPI int32_t kdvcl_WM_LBUTTONUP(KDHANDLE h, KDHWND wnd, uint32_t wp, int32_t lp) {
  buttonUp(h, wnd, wp, lp, kLeft);
  return 0;
}
KDAPI int32_t kdvcl_WM_RBUTTONUP(KDHANDLE h, KDHWND wnd, uint32_t wp, int32_t lp) {
  buttonUp(h, wnd, wp, lp, kRight);
  return 0;
}

KDAPI int32_t kdvcl_WM_MOUSEMOVE(KDHANDLE h, KDHWND wnd, uint32_t wp, int32_t lp) {
  Locked lock(h);
  if (!lock) return 0;
  Instance& in = *lock.get();
  GestureState& g = in.gesture;
  // Moves are ignored while the application is deactivated (see kdvcl_WM_ACTIVATEAPP).
  if (g.inactive) return 0;
  w32::POINT at = pointOf(lp);
  bool down = g.leftDown || g.rightDown;
  if (down && g.twoButton) {
    float a = moveAngle(float(g.press.x), float(g.press.y), float(at.x), float(at.y));
    // The zoom feedback code is the quarter of the angle, except that 90 to 135 degrees gives 5.
    // The left quarter (2) within 50 pixels of the press gives 1.
    int c = int(a / 90.0f);
    if (a > 90.0f && a < 135.0f) c = 5;
    if (c == 2 && distance(g.press, at) < 50.0f) c = 1;
    send(wnd, kMsgZoomMove, uint32_t(c), 0);
    if (w32::HDC dc = w32::GetDC(wnd)) {
      // Redrawing the old rectangle with the XOR pen erases it before the new one is drawn.
      if (g.zoomCorner.x != -1) zoomRect(in, dc, g.zoomCorner);
      zoomRect(in, dc, at);
      w32::ReleaseDC(wnd, dc);
    }
    g.zoomCorner = at;
  } else if (down) {
    // Plain drags report their direction class continuously. The message depends on whether a
    // selection is active, and which button is held.
    int k = directionClass(moveAngle(float(g.press.x), float(g.press.y), float(at.x), float(at.y)));
    if (in.selection.state == kSelectOff)
      send(wnd, g.leftDown ? kMsgLDragMove : kMsgRDragMove, uint32_t(k), lp);
    else
      send(wnd, g.leftDown ? kMsgSelLMove : kMsgSelRMove, uint32_t(k), in.selection.state);
  } else if (bandFollowsMouse(in.selection.state)) {
    bandMove(in, wnd, at);
  } else if (g.drawTrap) {
    send(wnd, kMsgMouseMove, wp, lp);
  }
  return 0;
}

KDAPI int32_t kdvcl_WM_ACTIVATE(KDHANDLE h, KDHWND, uint32_t wp, int32_t) {
  Locked in(h);
  // A low word of zero in wp means deactivation, so only activation clears the inactive flag here.
  if (in && (wp & 0xFFFF) != 0) in->gesture.inactive = 0;
  return 0;
}

KDAPI int32_t kdvcl_WM_ACTIVATEAPP(KDHANDLE h, KDHWND wnd, uint32_t wp, int32_t) {
  Locked in(h);
  if (!in) return 0;
  if (wp != 0) {
    in->gesture.inactive = 0;
  } else {
    // When the application loses activation, mouse moves are suspended and an anchored band is
    // removed.
    in->gesture.inactive = 1;
    if (in->selection.state == kSelectAnchored) bandRemove(*in.get(), wnd);
  }
  return 0;
}

}  // extern "C"
