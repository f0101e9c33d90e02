// Unit conversions between drawing units and millimetres.
#include <cmath>

#include "kernel/data/instance.h"
#include "kernel/data/units.h"
#include "kernel/kdvcl1.h"

namespace kd {

// Codes 0 to 4 and 8 to 12 give widths in millimetres. A caller passing upTo 10 gets 0 for codes
// 11 and 12. Every other code gives 0, and mul and div then return 0.
float paperMM(int code, int upTo) {
  switch (code) {
    case 0: return 1189.0f;
    case 1: return 841.0f;
    case 2: return 594.0f;
    case 3: return 420.0f;
    case 4: return 297.0f;
    case 8: return 1682.0f;
    case 9: return 2378.0f;
    case 10: return 3364.0f;
    case 11: return upTo >= 11 ? 4756.0f : 0.0f;
    case 12: return upTo >= 12 ? 6728.0f : 0.0f;
    default: return 0.0f;
  }
}

// Each group is a block of sixteen layer codes, so code 37 is in group 2. Codes below 0 or from
// 256 up give group 0.
int groupOfCode(int code) {
  int g = code / 16;
  return (g < 0 || g > 15) ? 0 : g;
}

// A float scale from a file may be anything: NaN, infinite, or beyond any
// integer a caller turns it into. Such a scale reads as 0, a drawing without a
// scale of its own (the table keeps the value, and a save writes it back).
float groupScale(const Instance& in, int group) {
  if (group < 0 || group > 15) group = 0;
  if (!in.hdr.floatScales) return float(in.intScales[group]);
  float s = in.floatScales[group];
  return std::isfinite(s) && std::fabs(s) <= kMaxScale ? s : 0.0f;
}

float currentGroupScale(const Instance& in) { return groupScale(in, groupOfCode(in.hdr.writeLayer)); }

// A zero divisor, or a quotient that is NaN or infinite, gives 0.
float safeQuotient(double num, double den) {
  if (den == 0.0) return 0.0f;
  double r = num / den;
  return std::isfinite(r) ? float(r) : 0.0f;
}

namespace {
// v * M / P * S, with 0 for a paper without width or a zero paper width.
float mul(float v, float m, float p, float s) {
  if (p == 0.0f) return 0.0f;
  // Works in double and checks only the final product: a NaN or infinite product gives 0.
  double r = double(v) * (double(m) / double(p)) * double(s);
  return std::isfinite(r) ? float(r) : 0.0f;
}
float div(float v, float m, float p, float s) {
  if (p == 0.0f) return 0.0f;
  return safeQuotient(double(v), (double(m) / double(p)) * double(s));
}
}  // namespace

// Refreshes hdr.scale from the current group first. For example, paper code 3 (420 mm), paperWidth
// 420 and scale 50 turn 10 into 500.
float toMM(Instance& in, float v) {
  in.hdr.scale = currentGroupScale(in);
  return mul(v, paperMM(in.hdr.paperSize, 12), in.hdr.paperWidth, in.hdr.scale);
}

// Does toMM's scale refresh and paper lookup once. operator() then repeats mul's arithmetic for
// each value, with zero_ standing in for mul's zero-width check.
MMConverter::MMConverter(Instance& in) {
  in.hdr.scale = currentGroupScale(in);
  const float m = paperMM(in.hdr.paperSize, 12), p = in.hdr.paperWidth;
  zero_ = p == 0.0f;
  q_ = double(m) / double(p);
  s_ = double(in.hdr.scale);
}

float toUnits(Instance& in, float v) {
  in.hdr.scale = currentGroupScale(in);
  return div(v, paperMM(in.hdr.paperSize, 12), in.hdr.paperWidth, in.hdr.scale);
}

// Uses scale 1 and leaves hdr.scale alone; codes 11 and 12 give 0 here.
float paperMMToUnits(const Instance& in, float mm) {
  return div(mm, paperMM(in.hdr.paperSize, 10), in.hdr.paperWidth, 1.0f);
}

float mmAtPaper(Instance& in, float v, int paper) {
  in.hdr.scale = currentGroupScale(in);
  return mul(v, paperMM(paper, 10), in.hdr.paperWidth, in.hdr.scale);
}

}  // namespace kd

using namespace kd;

extern "C" {

KDAPI float kdvcl_jw_cnv1(KDHANDLE h, float v) {
  Locked in(h);
  return in ? toMM(*in.get(), v) : 0.0f;
}
KDAPI float kdvcl_jw_cnv2(KDHANDLE h, float v) {
  Locked in(h);
  return in ? toUnits(*in.get(), v) : 0.0f;
}
// The p variants take an Instance pointer directly instead of a handle.
KDAPI float kdvcl_jw_cnv1p(void* p, float v) {
  return p ? toMM(*static_cast<Instance*>(p), v) : 0.0f;
}
KDAPI float kdvcl_jw_cnv2p(void* p, float v) {
  return p ? toUnits(*static_cast<Instance*>(p), v) : 0.0f;
}
KDAPI float kdvcl_jw_cnv11(KDHANDLE h, float v, int32_t paper) {
  Locked in(h);
  return in ? mmAtPaper(*in.get(), v, paper) : 0.0f;
}
KDAPI float kdvcl_jw_cnv21(KDHANDLE h, float v, int32_t paper) {
  Locked in(h);
  // Unlike kdvcl_jw_cnv11, this uses hdr.scale as it stands, without refreshing it from the
  // current group.
  return in ? div(v, paperMM(paper, 10), in->hdr.paperWidth, in->hdr.scale) : 0.0f;
}
KDAPI float kdvcl_wjv_cnv1p(void* p, float v, float s) {
  if (!p) return 0.0f;
  Instance& in = *static_cast<Instance*>(p);
  return mul(v, paperMM(in.hdr.paperSize, 10), in.hdr.paperWidth, s);
}
KDAPI float kdvcl_wjv_cnv2p(void* p, float v, float s) {
  if (!p) return 0.0f;
  Instance& in = *static_cast<Instance*>(p);
  return div(v, paperMM(in.hdr.paperSize, 10), in.hdr.paperWidth, s);
}
KDAPI float kdvcl_wjv_cnv1(KDHANDLE h, float v, float s) {
  Locked in(h);
  return in ? kdvcl_wjv_cnv1p(in.get(), v, s) : 0.0f;
}
KDAPI float kdvcl_wjv_cnv2(KDHANDLE h, float v, float s) {
  Locked in(h);
  return in ? kdvcl_wjv_cnv2p(in.get(), v, s) : 0.0f;
}

}  // extern "C"
