// Windows as the kernel and the component see them: a window procedure, a
// client area backed by a pixel surface that this layer owns, messages sent
// synchronously into the procedure, painting, mouse capture and the cursor
// clip, and the keyboard-input probe of long redraws.
//
// The real window belongs to the host (the Qt application, or the headless
// host of tests and command-line tools, see host.h): the host tells the layer
// the client size, and the layer tells the host what to show and what it
// asks of the mouse. Everything runs on the one user-interface thread.
#pragma once
#include <cstdint>

#include "platform/gdi/surface.h"
#include "platform/system/w32types.h"

namespace w32 {

using WNDPROC = LRESULT (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Messages ------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;

// Mouse-message key state (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE low word of wParam.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND wParam.
constexpr WPARAM SC_CLOSE = 0xF060;

// GetQueueStatus flags.
constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
constexpr UINT QS_ALLINPUT = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;

constexpr WPARAM MAKEWPARAM(int lo, int hi) { return WPARAM(WORD(lo)) | (WPARAM(WORD(hi)) << 16); }
constexpr DWORD MAKELONG(int lo, int hi) { return DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16); }
// Signed client coordinates of a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM lp) { return int(SHORT(WORD(DWORD(lp) & 0xFFFF))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return int(SHORT(WORD(DWORD(lp) >> 16))); }

struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = FALSE;  // the invalidation asked for the background to be erased
  RECT rcPaint;         // the area to paint, in client coordinates
};

// ---- Windows -------------------------------------------------------------------
// Creates a window with a client area of the given size (a white surface),
// tells the host, then sends WM_CREATE (lParam 0; a result of -1 refuses the
// window, which is destroyed again and 0 returned) and WM_SIZE.
HWND CreateWindowHost(WNDPROC proc, int clientWidth, int clientHeight);
// Sends WM_DESTROY, releases the capture if the window holds it, deletes DCs
// still taken from it with GetDC/BeginPaint, tells the host. Safe to call
// from inside the window's own procedure.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// The host reports a new client size: the surface is resized (pixels in the
// common part kept, new parts white), the whole client area invalidated and,
// when the size changed, WM_SIZE sent with SIZE_RESTORED and MAKELPARAM(w, h).
BOOL SetClientSize(HWND hwnd, int clientWidth, int clientHeight);
// The host reports where the client area's top-left corner is on the screen.
BOOL SetWindowScreenPosition(HWND hwnd, int x, int y);

// The pixels of the client area; valid until DestroyWindow.
Surface* GetWindowSurface(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)

// A pointer of the window's owner (the 32-bit GWL_USERDATA slot cannot hold one).
BOOL SetWindowUserData(HWND hwnd, void* data);
void* GetWindowUserData(HWND hwnd);

// ---- Messages ---------------------------------------------------------------------
// Calls the window procedure at once and returns its result; handlers may send
// further messages and call back into the caller (re-entrant). 0 for a
// window that does not exist.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message; DispatchPostedMessages delivers it. The host is told
// (Host::MessagePosted) so that it can schedule the delivery.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers the messages queued so far, in order (those posted meanwhile wait
// for the next call); returns how many were delivered. Messages to destroyed
// windows are dropped.
int DispatchPostedMessages();
// WM_PAINT: validates the window (BeginPaint/EndPaint); WM_CLOSE: destroys it.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Painting ---------------------------------------------------------------------
// A DC on the window's surface in its default state; give it back with
// ReleaseDC, which tells the host that the surface changed.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
// Adds the rectangle (null: the whole client area) to the window's invalid
// area and asks the host for a later WM_PAINT.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);  // null: all; else removes it when it covers the area
// The invalid area's bounding box; FALSE when nothing is invalid.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when part of the window is invalid.
BOOL UpdateWindow(HWND hwnd);
// A DC clipped to the invalid area, which becomes valid (with nothing
// invalid, nothing can be drawn); EndPaint deletes the DC and tells the host
// that the surface changed.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// ---- Screen, cursor, capture, input ---------------------------------------------------------
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// Confines the cursor to a rectangle in screen coordinates (null: frees it).
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);  // FALSE (rect unchanged) when the cursor is free
// Mouse capture: returns the window that held it before (0 for none). The
// window losing the capture gets WM_CAPTURECHANGED; the host hears of every call.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// HIWORD: the kinds of input waiting; LOWORD: the kinds that arrived since the
// last call. Keyboard input is what the host reports; posted messages are ours.
DWORD GetQueueStatus(UINT flags);

}  // namespace w32
