// Coordinate state of an EMF stream: mapping mode, window and viewport, and
// world transform, turning logical coordinates into reference-device pixels.
// Shared by the player, the WMF writer and the recording canvas (bounds).
#pragma once
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"

namespace w32 {

// x' = a*x + c*y + e ; y' = b*x + d*y + f
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine fromXform(const XFORM& x) {
    return Affine{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  }
  double mapX(double x, double y) const { return a * x + c * y + e; }
  double mapY(double x, double y) const { return b * x + d * y + f; }
  // this applied after o: (this * o)(p) = this(o(p))
  Affine after(const Affine& o) const {
    return Affine{a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                  b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  bool axisAligned() const { return std::fabs(b) < 1e-12 && std::fabs(c) < 1e-12; }
  double det() const { return a * d - b * c; }
  // Length a logical distance gets (the mean of the two axes' scales).
  double lengthScale() const {
    return std::sqrt(std::fabs(det()));
  }
  bool finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
  }
};

struct EmfMapping {
  int mode = MM_TEXT;
  double wox = 0, woy = 0, wex = 1, wey = 1;
  double vox = 0, voy = 0, vex = 1, vey = 1;
  Affine world;
  // Reference device: pixels per millimetre, for the metric modes.
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;

  void setMapMode(int m) {
    if (m < MM_TEXT || m > MM_ANISOTROPIC) return;
    if (m == mode && (m == MM_ISOTROPIC || m == MM_ANISOTROPIC)) return;  // extents stay
    mode = m;
    double units = 0;  // logical units per millimetre
    switch (m) {
      case MM_TEXT: wex = wey = vex = vey = 1; return;
      case MM_LOMETRIC: units = 10; break;
      case MM_HIMETRIC: units = 100; break;
      case MM_LOENGLISH: units = 100 / 25.4; break;
      case MM_HIENGLISH: units = 1000 / 25.4; break;
      case MM_TWIPS: units = 1440 / 25.4; break;
      case MM_ISOTROPIC:  // GDI starts these from the MM_LOMETRIC extents
        wex = wey = 10;
        vex = pxPerMmX;
        vey = -pxPerMmY;
        return;
      default: return;
    }
    wex = wey = units;
    vex = pxPerMmX;
    vey = -pxPerMmY;
  }
  bool extentsFixed() const { return mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC; }
  void setWindowExt(double x, double y) {
    if (extentsFixed() || x == 0 || y == 0) return;
    wex = x;
    wey = y;
  }
  void setViewportExt(double x, double y) {
    if (extentsFixed() || x == 0 || y == 0) return;
    vex = x;
    vey = y;
  }
  void scaleWindowExt(int xn, int xd, int yn, int yd) {
    if (xd == 0 || yd == 0) return;
    setWindowExt(wex * xn / xd, wey * yn / yd);
  }
  void scaleViewportExt(int xn, int xd, int yn, int yd) {
    if (xd == 0 || yd == 0) return;
    setViewportExt(vex * xn / xd, vey * yn / yd);
  }
  void setWorld(const XFORM& x) { world = Affine::fromXform(x); }
  void modifyWorld(const XFORM& x, DWORD how) {
    Affine m = Affine::fromXform(x);
    if (how == MWT_IDENTITY) world = Affine{};
    else if (how == MWT_LEFTMULTIPLY) world = world.after(m);   // m applied first
    else if (how == MWT_RIGHTMULTIPLY) world = m.after(world);
    else if (how == 4) world = m;                                // MWT_SET
  }

  // Page transform: world space -> reference device pixels.
  Affine page() const {
    double sx = 1, sy = 1;
    if (mode != MM_TEXT) {
      sx = vex / wex;
      sy = vey / wey;
      if (mode == MM_ISOTROPIC) {
        double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = sx < 0 ? -m : m;
        sy = sy < 0 ? -m : m;
      }
    }
    return Affine{sx, 0, 0, sy, vox - wox * sx, voy - woy * sy};
  }
  // Logical -> reference device pixels.
  Affine toDevice() const { return page().after(world); }
};

}  // namespace w32
