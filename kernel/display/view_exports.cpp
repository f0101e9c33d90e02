// The view as a whole, for hosts that zoom and pan by wheel, keys and the
// middle button: the same state the two-button gestures change.
#include <cmath>

#include "kernel/data/window_bridge.h"
#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"

namespace kd {
namespace {

// The most the gestures magnify (pixels per drawing unit).
constexpr float kMostViewScale = 1000.0f;

bool usable(float v) { return std::isfinite(v); }

}  // namespace
}  // namespace kd

using namespace kd;

KDAPI int32_t kdvcl_GetView(KDHANDLE h, float* view) {
  Locked in(h);
  if (!in || !view) return 0;
  view[0] = in->view.scale;
  view[1] = in->view.originX;
  view[2] = in->view.originY;
  view[3] = in->view.height;
  return 1;
}

KDAPI int32_t kdvcl_SetView(KDHANDLE h, float scale, float originX, float originY) {
  Locked in(h);
  if (!in || !usable(scale) || !usable(originX) || !usable(originY) || scale <= 0) return 0;
  Instance& i = *in.get();
  i.gesture.previous = {i.view.scale, i.view.originX, i.view.originY};
  i.view.scale = scale > kMostViewScale ? kMostViewScale : scale;
  i.view.originX = originX;
  i.view.originY = originY;
  return 1;
}

KDAPI int32_t kdvcl_FitView(KDHANDLE h) {
  Locked in(h);
  if (!in) return 0;
  Instance& i = *in.get();
  i.gesture.previous = {i.view.scale, i.view.originX, i.view.originY};
  i.gesture.fit = {fitScale(i.client.right, i.client.bottom, i.hdr.paperWidth), 0.0f, 0.0f};
  i.view.scale = i.gesture.fit.scale;
  i.view.originX = 0.0f;
  i.view.originY = 0.0f;
  return 1;
}
