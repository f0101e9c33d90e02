// What the kernel's data functions need of windows and of the display.
#pragma once
#include "kernel/data/instance.h"

namespace kd {

// Client rectangle of a window; an unknown window gives an empty rectangle.
bool clientRectOf(HWND wnd, w32::RECT* rc);

// Draws one entity at once into a window with the instance's view.
enum class DrawMode { Normal = 0, Erase = 1, Highlight = 2 };
void drawLineNow(Instance& in, HWND wnd, const LineRec& rec, DrawMode mode);
void drawCircleNow(Instance& in, HWND wnd, const CircleRec& rec, DrawMode mode);
void drawTextNow(Instance& in, HWND wnd, const TextRec& rec, DrawMode mode);
void drawPointNow(Instance& in, HWND wnd, const PointRec& rec, DrawMode mode);

}  // namespace kd
