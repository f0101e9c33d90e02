// The conversion of drawing units to millimetres for runs of values: what the
// exchange records and the selected entities' copies are made with. Its form
// in registers, for x86-64 loops, is MMConverterSse2 (units_x86.h).
#pragma once
#include <cmath>

#include "kernel/data/instance.h"

namespace kd {

// toMM for a run of values: the current scale refreshed once, then the same
// arithmetic for every value.
class MMConverter {
 public:
  explicit MMConverter(Instance& in);
  float operator()(float v) const {
    if (zero_) return 0.0f;
    double r = double(v) * q_ * s_;
    return std::isfinite(r) ? float(r) : 0.0f;
  }
  // Four values at once, each exactly as operator() gives it.
  void four(const float* v, float* out) const {
    for (int i = 0; i < 4; ++i) out[i] = (*this)(v[i]);
  }

 private:
  friend class MMConverterSse2;
  double q_ = 0, s_ = 0;
  bool zero_ = true;
};

}  // namespace kd
