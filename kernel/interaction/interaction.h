// Shared pieces of the kernel's interaction: the selection machine as the
// gesture handlers call it, and the redraw helpers.
#pragma once
#include "kernel/data/instance.h"
#include "kernel/display/draw_common.h"

namespace kd {

// Notification messages sent to the host window.
enum : uint32_t {
  kMsgLClick = 0x05F4,
  kMsgRClick = 0x05F5,
  kMsgLUpDrag = 0x05F7,
  kMsgLDownDrag = 0x05F8,
  kMsgLLeftDrag = 0x05F9,
  kMsgLRightDrag = 0x05FA,
  kMsgRUpDrag = 0x05FB,
  kMsgRDownDrag = 0x05FC,
  kMsgRLeftDrag = 0x05FD,
  kMsgRRightDrag = 0x05FE,
  kMsgZoomFinish = 0x05FF,
  kMsgZoomStart = 0x0601,
  kMsgZoomMove = 0x0603,
  kMsgLDragMove = 0x0604,
  kMsgRDragMove = 0x0605,
  kMsgMouseMove = 0x0606,
  kMsgDragTrap = 0x0608,
  kMsgSelLMove = 0x0614,
  kMsgSelRMove = 0x0615,
};

// Direction class 0 right, 1 down, 2 left, 3 up.
int directionClass(float angle);

// Redraws the whole drawing on a DC of the window with the current view.
void redrawWindow(Instance& in, HWND wnd);

// Selection machine steps, called by the gesture handlers. button is 'L' or 'R'.
void selectionPress(Instance& in, HWND wnd, char button);
void selectionClick(Instance& in, HWND wnd, char button, w32::POINT at);
void selectionDrag(Instance& in, HWND wnd, int directionClass);
void bandMove(Instance& in, HWND wnd, w32::POINT cursor);
void bandRefresh(Instance& in, HWND wnd);
void bandRemove(Instance& in, HWND wnd);

}  // namespace kd
