// Windows: creation and size, synchronous and re-entrant messages,
// invalidation and painting, DCs, capture, cursor clip and the input probe.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

using namespace w32;

namespace {

struct Msg {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// What the test window procedure saw and does; one at a time.
struct Log {
  std::vector<Msg> msgs;
  PAINTSTRUCT lastPaint;
  bool destroySelfOnUser = false;
  bool refuseCreate = false;
};
Log* g_log = nullptr;

constexpr UINT WM_RECURSE = WM_USER + 1;
constexpr UINT WM_DESTROY_SELF = WM_USER + 2;

LRESULT testProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_log) g_log->msgs.push_back({msg, wp, lp});
  switch (msg) {
    case WM_CREATE:
      return g_log && g_log->refuseCreate ? -1 : 0;
    case WM_RECURSE:
      // Calls back into the layer while its own call is still running.
      return wp == 0 ? 0 : SendMessageA(h, WM_RECURSE, wp - 1, lp) + 1;
    case WM_DESTROY_SELF: {
      Surface* before = GetWindowSurface(h);
      DestroyWindow(h);
      // The window is gone, but this call is still safe to finish.
      return before != nullptr && GetWindowSurface(h) == nullptr && !IsWindow(h) ? 7 : -7;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      g_log->lastPaint = ps;
      RECT all;
      GetClientRect(h, &all);
      FillRect(dc, &all, GetStockObject(BLACK_BRUSH));  // the clip keeps it inside rcPaint
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    scoped = std::make_unique<ScopedHost>(&host);
    hwnd = CreateWindowHost(testProc, 200, 100);
    ASSERT_NE(hwnd, 0u);
    log.msgs.clear();
    host.clear();
  }
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    scoped.reset();
    g_log = nullptr;
  }
  size_t count(UINT msg) const {
    size_t n = 0;
    for (const Msg& m : log.msgs) n += m.msg == msg;
    return n;
  }

  Log log;
  HeadlessHost host;
  std::unique_ptr<ScopedHost> scoped;
  HWND hwnd = 0;
};

}  // namespace

TEST_F(Windows, CreationSendsCreateAndSizeAndCanBeRefused) {
  log.msgs.clear();
  const HWND h = CreateWindowHost(testProc, 64, 48);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(log.msgs.size(), 2u);
  EXPECT_EQ(log.msgs[0].msg, WM_CREATE);
  EXPECT_EQ(log.msgs[1].msg, WM_SIZE);
  EXPECT_EQ(log.msgs[1].lParam, MAKELPARAM(64, 48));
  EXPECT_EQ(host.created, std::vector<HWND>{h});
  RECT r;
  ASSERT_TRUE(GetClientRect(h, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 48);
  ASSERT_NE(GetWindowSurface(h), nullptr);
  EXPECT_EQ(GetWindowSurface(h)->at(63, 47), 0xFFFFFFu);
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_EQ(host.destroyed, std::vector<HWND>{h});
  EXPECT_FALSE(DestroyWindow(h));

  log.refuseCreate = true;
  EXPECT_EQ(CreateWindowHost(testProc, 10, 10), 0u);
}

TEST_F(Windows, SendMessageIsSynchronousAndReentrant) {
  EXPECT_EQ(SendMessageA(hwnd, WM_RECURSE, 40, 0), 40);
  EXPECT_EQ(count(WM_RECURSE), 41u);
  // A procedure may destroy its own window and still return normally.
  EXPECT_EQ(SendMessageA(hwnd, WM_DESTROY_SELF, 0, 0), 7);
  EXPECT_EQ(count(WM_DESTROY), 1u);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessageA(hwnd, WM_RECURSE, 3, 0), 0);  // gone: nothing is called
  EXPECT_EQ(GetWindowUserData(hwnd), nullptr);
}

TEST_F(Windows, UserDataCarriesAPointer) {
  int object = 0;
  EXPECT_TRUE(SetWindowUserData(hwnd, &object));
  EXPECT_EQ(GetWindowUserData(hwnd), &object);
}

TEST_F(Windows, ResizeKeepsPixelsSendsSizeAndInvalidates) {
  Surface* s = GetWindowSurface(hwnd);
  s->at(5, 5) = 0x123456;
  s->at(150, 50) = 0x654321;
  ASSERT_TRUE(SetClientSize(hwnd, 120, 90));
  EXPECT_EQ(GetWindowSurface(hwnd), s);  // the same surface object, resized
  EXPECT_EQ(s->width, 120);
  EXPECT_EQ(s->height, 90);
  EXPECT_EQ(s->at(5, 5), 0x123456u);
  ASSERT_EQ(count(WM_SIZE), 1u);
  EXPECT_EQ(log.msgs.back().wParam, SIZE_RESTORED);
  EXPECT_EQ(log.msgs.back().lParam, MAKELPARAM(120, 90));
  RECT u;
  ASSERT_TRUE(GetUpdateRect(hwnd, &u, FALSE));
  EXPECT_EQ(u.right, 120);
  EXPECT_EQ(u.bottom, 90);
  // The same size again: nothing to report.
  SetClientSize(hwnd, 120, 90);
  EXPECT_EQ(count(WM_SIZE), 1u);
  // A zero size is a valid, empty client area.
  SetClientSize(hwnd, 0, 90);
  EXPECT_EQ(s->pixels.size(), 0u);
  EXPECT_EQ(log.msgs.back().lParam, MAKELPARAM(0, 90));
}

TEST_F(Windows, InvalidationPaintsOnlyTheInvalidArea) {
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15}, outside{500, 500, 600, 600};
  host.clear();
  InvalidateRect(hwnd, &a, FALSE);
  InvalidateRect(hwnd, &b, TRUE);
  InvalidateRect(hwnd, &outside, TRUE);  // clipped away: not reported
  ASSERT_EQ(host.invalidations.size(), 2u);
  EXPECT_EQ(host.invalidations[1].area.left, 30);
  EXPECT_TRUE(host.invalidations[1].erase);
  EXPECT_NE(HIWORD(GetQueueStatus(QS_PAINT)), 0);

  ASSERT_TRUE(UpdateWindow(hwnd));
  ASSERT_EQ(count(WM_PAINT), 1u);
  const RECT& p = log.lastPaint.rcPaint;
  EXPECT_EQ(p.left, 10);
  EXPECT_EQ(p.top, 5);
  EXPECT_EQ(p.right, 40);
  EXPECT_EQ(p.bottom, 20);
  EXPECT_TRUE(log.lastPaint.fErase);
  const Surface* s = GetWindowSurface(hwnd);
  EXPECT_EQ(s->at(10, 5), 0u);
  EXPECT_EQ(s->at(39, 19), 0u);
  EXPECT_EQ(s->at(40, 19), 0xFFFFFFu);
  EXPECT_EQ(s->at(9, 10), 0xFFFFFFu);
  EXPECT_EQ(host.surfaceChanges, 1);

  // Now valid: no further WM_PAINT.
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
  UpdateWindow(hwnd);
  EXPECT_EQ(count(WM_PAINT), 1u);
  // Whole-window invalidation through DefWindowProc's WM_PAINT just validates.
  InvalidateRect(hwnd, nullptr, TRUE);
  EXPECT_EQ(DefWindowProcA(hwnd, WM_PAINT, 0, 0), 0);
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
}

TEST_F(Windows, GetDcDrawsOnTheWindowSurface) {
  const HDC dc = GetDC(hwnd);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(GetDCSurface(dc), GetWindowSurface(hwnd));
  SetPixel(dc, 3, 4, RGB(255, 0, 0));
  EXPECT_EQ(GetWindowSurface(hwnd)->at(3, 4), 0xFF0000u);
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  EXPECT_EQ(host.surfaceChanges, 1);
  EXPECT_EQ(ReleaseDC(hwnd, dc), 0);  // already given back

  // DCs still out when the window goes are deleted with it.
  const HDC left = GetDC(hwnd);
  DestroyWindow(hwnd);
  EXPECT_EQ(GetDCSurface(left), nullptr);
  EXPECT_EQ(GetDC(hwnd), 0u);
}

TEST_F(Windows, CaptureClipAndScreenPosition) {
  POINT p{10, 20};
  ClientToScreen(hwnd, &p);  // headless: the window sits at the screen's origin
  EXPECT_EQ(p.x, 10);
  SetWindowScreenPosition(hwnd, 100, 50);
  ClientToScreen(hwnd, &p);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 70);
  ScreenToClient(hwnd, &p);
  EXPECT_EQ(p.y, 20);

  RECT clip{100, 50, 300, 150}, got;
  ClipCursor(&clip);
  ASSERT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got.right, 300);
  ClipCursor(nullptr);
  EXPECT_FALSE(GetClipCursor(&got));
  ASSERT_EQ(host.cursorClips.size(), 2u);
  EXPECT_EQ(host.cursorClips[0]->left, 100);
  EXPECT_FALSE(host.cursorClips[1].has_value());

  const HWND other = CreateWindowHost(testProc, 10, 10);
  EXPECT_EQ(SetCapture(hwnd), 0u);
  EXPECT_EQ(GetCapture(), hwnd);
  log.msgs.clear();
  EXPECT_EQ(SetCapture(other), hwnd);
  ASSERT_EQ(count(WM_CAPTURECHANGED), 1u);  // sent to the window losing it
  EXPECT_EQ(log.msgs[0].lParam, LPARAM(other));
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(host.captures, (std::vector<HWND>{hwnd, other, 0}));
  SetCapture(other);
  DestroyWindow(other);  // destroying the captor frees the mouse
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(Windows, QueueStatusAsksTheHostForKeyboardInput) {
  EXPECT_EQ(GetQueueStatus(QS_KEY), 0u);
  host.keyboardWaiting = true;
  const DWORD first = GetQueueStatus(QS_KEY);
  EXPECT_EQ(HIWORD(first), QS_KEY);
  EXPECT_EQ(LOWORD(first), QS_KEY);  // new since the last call
  const DWORD second = GetQueueStatus(QS_KEY);
  EXPECT_EQ(HIWORD(second), QS_KEY);
  EXPECT_EQ(LOWORD(second), 0);
  int asked = 0;
  host.keyboardProbe = [&] { return ++asked >= 3; };
  EXPECT_EQ(GetQueueStatus(QS_KEY), 0u);
  EXPECT_EQ(GetQueueStatus(QS_KEY), 0u);
  EXPECT_NE(GetQueueStatus(QS_KEY), 0u);
  EXPECT_EQ(GetQueueStatus(QS_MOUSE), 0u);  // the probe is asked for keys only
  EXPECT_EQ(asked, 3);
}

TEST_F(Windows, PostedMessagesWaitForDispatch) {
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 7, 1, 2));
  const HWND other = CreateWindowHost(testProc, 10, 10);
  PostMessageA(other, WM_USER + 8, 0, 0);
  DestroyWindow(other);
  EXPECT_EQ(host.messagesPosted, 2);
  EXPECT_EQ(count(WM_USER + 7), 0u);
  EXPECT_NE(HIWORD(GetQueueStatus(QS_POSTMESSAGE)), 0);
  EXPECT_EQ(DispatchPostedMessages(), 1);  // the one to the destroyed window is dropped
  EXPECT_EQ(count(WM_USER + 7), 1u);
  EXPECT_EQ(DispatchPostedMessages(), 0);
  EXPECT_FALSE(PostMessageA(other, WM_USER, 0, 0));
}
