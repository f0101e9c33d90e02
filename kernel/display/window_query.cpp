/*
 * Hands back an empty client rectangle and false for any window.
 */
#include "kernel/data/window_bridge.h"

namespace kd {

bool clientRectOf(HWND, w32::RECT* rc) {
  *rc = w32::RECT{};
  return false;
}

}  // namespace kd
