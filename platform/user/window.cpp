// Windows, messages, painting, capture and the cursor clip.
#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "platform/user/window_table.h"

namespace w32 {
namespace user_detail {
namespace {

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// next is the handle counter, clip is nullopt while the cursor is free, and lastQueueStatus holds
// the kinds reported by earlier GetQueueStatus calls for its "arrived since" bits.
struct State {
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  HWND next = 0x00010000;
  HWND capture = 0;
  std::optional<RECT> clip;
  std::deque<Posted> posted;
  DWORD lastQueueStatus = 0;
};

// One instance without locking; everything runs on the user-interface thread.
State& state() {
  static State s;
  return s;
}

}  // namespace

HWND addWindow(std::shared_ptr<Window> w) {
  State& s = state();
  while (s.next == 0 || s.windows.count(s.next)) ++s.next;
  const HWND h = s.next++;
  w->handle = h;
  // The table owns one reference; removeWindow drops only that one, and callers of findWindow keep
  // theirs.
  s.windows.emplace(h, std::move(w));
  return h;
}

std::shared_ptr<Window> findWindow(HWND hwnd) {
  State& s = state();
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second;
}

void removeWindow(HWND hwnd) { state().windows.erase(hwnd); }

}  // namespace user_detail

using user_detail::findWindow;
using user_detail::state;
using user_detail::Window;

namespace {

RECT clientRect(const Window& w) { return RECT{0, 0, w.surface.width, w.surface.height}; }

// Zero or negative extent is empty, as intersect gives for disjoint rectangles.
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// A bounding box, not an exact union: (0,0,10,10) and (90,90,100,100) give (0,0,100,100).
RECT unite(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Each DC handed out is recorded so DestroyWindow can delete those never given back; a failed 0 is
// not recorded.
HDC takeDC(Window& w) {
  const HDC dc = CreateSurfaceDC(&w.surface);
  if (dc) w.dcs.push_back(dc);
  return dc;
}

// Gives the DC back; false when the window did not hand it out.
bool giveBackDC(Window& w, HDC dc) {
  // A DC not in the list is not deleted, so releasing twice or releasing a foreign DC does no harm
  // to others.
  auto it = std::find(w.dcs.begin(), w.dcs.end(), dc);
  if (it == w.dcs.end()) return false;
  w.dcs.erase(it);
  DeleteDC(dc);
  return true;
}

}  // namespace

// ---- Windows ---------------------------------------------------------------------

HWND CreateWindowHost(WNDPROC proc, int clientWidth, int clientHeight) {
  auto w = std::make_shared<Window>();
  w->proc = proc;
  // Negative sizes become 0.
  w->surface.resize(std::max(clientWidth, 0), std::max(clientHeight, 0));
  const HWND h = user_detail::addWindow(w);
  GetHost().WindowCreated(h, w->surface.width, w->surface.height);
  // The procedure may also destroy the window itself during WM_CREATE; IsWindow below covers that.
  if (SendMessageA(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return 0;
  }
  // Uses the surface's current size, which WM_CREATE may have changed.
  if (IsWindow(h)) SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->surface.width, w->surface.height));
  return IsWindow(h) ? h : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = findWindow(hwnd);
  // destroying stops re-entry: a DestroyWindow from the WM_DESTROY handler returns FALSE, and
  // GetDC and BeginPaint refuse from now on.
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  auto& s = state();
  // The capture is dropped without WM_CAPTURECHANGED to the dying window.
  if (s.capture == hwnd) {
    s.capture = 0;
    GetHost().CaptureChanged(0);
  }
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  // Runs after WM_DESTROY, so the procedure can still release its DCs there; only those left are
  // deleted.
  for (HDC dc : w->dcs) DeleteDC(dc);
  w->dcs.clear();
  // The window leaves the table after WM_DESTROY so the procedure still finds it; w keeps the
  // object alive to the end.
  user_detail::removeWindow(hwnd);
  if (!w->isDialog) GetHost().WindowDestroyed(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return findWindow(hwnd) ? TRUE : FALSE; }

BOOL SetClientSize(HWND hwnd, int clientWidth, int clientHeight) {
  auto w = findWindow(hwnd);
  // Dialogs have no host-sized client area.
  if (!w || w->isDialog) return FALSE;
  clientWidth = std::max(clientWidth, 0);
  clientHeight = std::max(clientHeight, 0);
  const bool changed = clientWidth != w->surface.width || clientHeight != w->surface.height;
  if (changed) {
    // The Surface object stays where it is (DCs point at it); its pixels are replaced.
    Surface next(clientWidth, clientHeight);
    // Only the common part is copied: 100x50 to 80x60 copies 80 pixels of rows 0 to 49, and the
    // rest stays as the new surface made it.
    const int cw = std::min(clientWidth, w->surface.width), ch = std::min(clientHeight, w->surface.height);
    for (int y = 0; y < ch; ++y) std::copy_n(w->surface.row(y), cw, next.row(y));
    w->surface = std::move(next);
    GetHost().SurfaceChanged(hwnd, clientRect(*w));
  }
  // The whole client area is invalidated even when the size did not change.
  InvalidateRect(hwnd, nullptr, TRUE);
  // IsWindow because the host callbacks above may have destroyed the window.
  if (changed && IsWindow(hwnd)) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientWidth, clientHeight));
  return TRUE;
}

BOOL SetWindowScreenPosition(HWND hwnd, int x, int y) {
  auto w = findWindow(hwnd);
  if (!w) return FALSE;
  w->screen = POINT{x, y};
  return TRUE;
}

Surface* GetWindowSurface(HWND hwnd) {
  auto w = findWindow(hwnd);
  return w && !w->isDialog ? &w->surface : nullptr;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  auto w = findWindow(hwnd);
  if (!w || !rect) return FALSE;
  *rect = clientRect(*w);
  return TRUE;
}

BOOL SetWindowUserData(HWND hwnd, void* data) {
  auto w = findWindow(hwnd);
  if (!w) return FALSE;
  w->userData = data;
  return TRUE;
}

void* GetWindowUserData(HWND hwnd) {
  auto w = findWindow(hwnd);
  return w ? w->userData : nullptr;
}

// ---- Messages ------------------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The copy keeps the window alive while its procedure runs, even if the
  // procedure destroys it.
  auto w = findWindow(hwnd);
  if (!w) return 0;
  // Dialogs go to their dialog procedure only, with no DefWindowProcA fallback.
  if (w->isDialog) return w->dlgProc ? LRESULT(w->dlgProc(hwnd, msg, wParam, lParam)) : 0;
  return w->proc ? w->proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages for unknown windows are refused, not queued.
  if (!IsWindow(hwnd)) return FALSE;
  state().posted.push_back({hwnd, msg, wParam, lParam});
  GetHost().MessagePosted();
  return TRUE;
}

int DispatchPostedMessages() {
  auto& q = state().posted;
  // The count is taken first, so messages posted by handlers wait for the next call; the empty
  // check covers a nested call from a handler that drained the queue.
  size_t n = q.size();
  int delivered = 0;
  while (n-- > 0 && !q.empty()) {
    const auto m = q.front();
    q.pop_front();
    // Dropped messages are not counted.
    if (!IsWindow(m.hwnd)) continue;
    SendMessageA(m.hwnd, m.msg, m.wParam, m.lParam);
    ++delivered;
  }
  return delivered;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Validating here is what stops UpdateWindow from sending WM_PAINT again and again.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

// ---- Painting --------------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
  auto w = findWindow(hwnd);
  if (!w || w->isDialog || w->destroying) return 0;
  return takeDC(*w);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto w = findWindow(hwnd);
  if (!w || !giveBackDC(*w, hdc)) return 0;
  // The host hears of the whole client area, not of what was drawn.
  GetHost().SurfaceChanged(hwnd, clientRect(*w));
  return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto w = findWindow(hwnd);
  if (!w || w->isDialog) return FALSE;
  // The rectangle is clipped to the client area; an empty result changes nothing and the host is
  // not told.
  const RECT area = rect ? intersect(*rect, clientRect(*w)) : clientRect(*w);
  if (isEmpty(area)) return TRUE;
  w->invalidRect = w->invalid ? unite(w->invalidRect, area) : area;
  w->invalid = true;
  // The erase request sticks until BeginPaint or ValidateRect clears it.
  w->erase = w->erase || erase;
  // The host gets the new area only, not the united box.
  GetHost().Invalidated(hwnd, area, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = findWindow(hwnd);
  if (!w) return FALSE;
  // A rectangle that does not cover the whole bounding box leaves everything invalid; invalidRect
  // is read only while invalid is set.
  if (!rect || (rect->left <= w->invalidRect.left && rect->top <= w->invalidRect.top &&
                rect->right >= w->invalidRect.right && rect->bottom >= w->invalidRect.bottom)) {
    w->invalid = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  auto w = findWindow(hwnd);
  if (!w) return FALSE;
  // The erase argument is ignored; rect is zeroed when nothing is invalid.
  if (rect) *rect = w->invalid ? w->invalidRect : RECT{};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = findWindow(hwnd);
  if (!w) return FALSE;
  if (w->invalid) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  auto w = findWindow(hwnd);
  if (!w || !ps || w->isDialog || w->destroying) return 0;
  const HDC dc = takeDC(*w);
  if (!dc) return 0;
  ps->hdc = dc;
  ps->fErase = w->erase ? TRUE : FALSE;
  // With nothing invalid rcPaint is empty, so the clip lets nothing be drawn.
  ps->rcPaint = w->invalid ? w->invalidRect : RECT{};
  IntersectClipRect(dc, ps->rcPaint.left, ps->rcPaint.top, ps->rcPaint.right, ps->rcPaint.bottom);
  // Validation happens at BeginPaint, so an InvalidateRect made during painting survives for the
  // next WM_PAINT.
  w->invalid = false;
  w->erase = false;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  auto w = findWindow(hwnd);
  if (!w || !ps || !giveBackDC(*w, ps->hdc)) return FALSE;
  // The host is told only of the painted area, and not at all when it was empty.
  if (!isEmpty(ps->rcPaint)) GetHost().SurfaceChanged(hwnd, ps->rcPaint);
  return TRUE;
}

// ---- Screen, cursor, capture, input ---------------------------------------------------------

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  auto w = findWindow(hwnd);
  if (!w || !pt) return FALSE;
  pt->x += w->screen.x;
  pt->y += w->screen.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  auto w = findWindow(hwnd);
  if (!w || !pt) return FALSE;
  pt->x -= w->screen.x;
  pt->y -= w->screen.y;
  return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
  auto& s = state();
  if (rect) {
    s.clip = *rect;
  } else {
    s.clip.reset();
  }
  // The host receives the caller's pointer, null when freed.
  GetHost().CursorClipped(rect);
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  auto& s = state();
  if (!s.clip || !rect) return FALSE;
  *rect = *s.clip;
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  auto& s = state();
  const HWND previous = s.capture;
  // For an unknown window the capture stays as it was and the host is not told.
  if (!IsWindow(hwnd)) return previous;
  s.capture = hwnd;
  GetHost().CaptureChanged(hwnd);
  // Sent after the state changed, with the new holder in lParam; setting the same window again
  // sends nothing.
  if (previous && previous != hwnd) SendMessageA(previous, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  return previous;
}

BOOL ReleaseCapture() {
  auto& s = state();
  const HWND previous = s.capture;
  s.capture = 0;
  // The host is told even when nothing held the capture.
  GetHost().CaptureChanged(0);
  if (previous) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return state().capture; }

DWORD GetQueueStatus(UINT flags) {
  auto& s = state();
  DWORD now = 0;
  if ((flags & QS_KEY) && GetHost().KeyboardInputWaiting()) now |= QS_KEY;
  if ((flags & QS_POSTMESSAGE) && !s.posted.empty()) now |= QS_POSTMESSAGE;
  if (flags & QS_PAINT) {
    for (const auto& [h, w] : s.windows)
      if (w->invalid) {
        now |= QS_PAINT;
        break;
      }
  }
  // fresh holds the kinds present now that were absent at the last report. With a key waiting, the
  // first QS_KEY call gives fresh 1 and returns 0x00010001; the next gives fresh 0 and returns
  // 0x00010000.
  const DWORD fresh = now & ~s.lastQueueStatus;
  // Only the asked kinds are updated; the others keep their last state.
  s.lastQueueStatus = (s.lastQueueStatus & ~flags) | now;
  return MAKELONG(int(fresh), int(now));
}

}  // namespace w32
