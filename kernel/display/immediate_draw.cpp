// Immediate drawing of single entities into a window. The display pipeline
// supplies the real drawing; until then these only accept the call.
#include "kernel/data/window_bridge.h"

namespace kd {

void drawLineNow(Instance&, HWND, const LineRec&, DrawMode) {}
void drawCircleNow(Instance&, HWND, const CircleRec&, DrawMode) {}
void drawTextNow(Instance&, HWND, const TextRec&, DrawMode) {}
void drawPointNow(Instance&, HWND, const PointRec&, DrawMode) {}

}  // namespace kd
