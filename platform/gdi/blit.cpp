// Bit-block transfers and device-independent bitmaps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/image/dib.h"
#include "platform/image/image.h"

namespace w32 {
using namespace gdi;

// A BITMAPINFO and its bits, through the one DIB decoder. Run-length data
// leaves the pixels it skips black, and data cut inside a delta or an
// absolute block is refused.
bool DecodeDib(const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize, Surface& out) {
  // Null pointers, or an info block too short for the fixed header, are refused before any field
  // is read.
  if (!info || !bits || infoSize < sizeof(BITMAPINFOHEADER)) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(info);
  DibHeader h;
  std::string err;
  // The header is parsed with kMaxImagePixels as its size cap. A header for which core() holds is
  // refused, so only info-header forms reach pixel decoding.
  if (!ReadDibHeader(p, infoSize, kMaxImagePixels, h, err) || h.core()) return false;
  // The colour table starts at h.tableAt inside info, so only the bytes from there on are passed
  // as table. RleGaps::Black makes pixels skipped by run-length data black.
  const DibStatus st = DecodeDibPixels(h, p + h.tableAt, infoSize - h.tableAt, static_cast<const uint8_t*>(bits),
                                       bitsSize, RleGaps::Black, out);
  // A decode that succeeds but reports cutInside still fails, so data cut inside a delta or
  // absolute block never reaches the caller.
  return st.ok() && !st.cutInside;
}

// Size of header plus colour table (and masks) of a DIB header.
static size_t dibInfoSize(const BITMAPINFOHEADER& h) {
  // The result starts from the header's own size. A 40-byte header with BI_BITFIELDS is followed
  // by three 4-byte masks, hence 12 more; headers of 52 bytes or more already include them.
  size_t n = h.biSize;
  if (h.biCompression == BI_BITFIELDS && h.biSize < 52) n += 12;
  // Depths up to 8 bits add their palette as 4-byte entries. Deeper images add biClrUsed entries
  // capped at 256: biClrUsed 300 gives 1024 bytes.
  if (h.biBitCount <= 8) n += size_t(DibColorCount(h)) * 4;
  else n += size_t(h.biClrUsed > 256 ? 256 : h.biClrUsed) * 4;
  return n;
}
static size_t dibBitsSize(const BITMAPINFOHEADER& h) {
  // Run-length data has no fixed row layout, so its size is the one the header states.
  if (h.biCompression == BI_RLE4 || h.biCompression == BI_RLE8) return h.biSizeImage;
  // A negative biHeight marks a top-down DIB. The row count is its magnitude, widened first so
  // negating the smallest LONG cannot overflow.
  long long rows = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  return DibRowBytes(h.biWidth, h.biBitCount) * size_t(rows);
}

bool DecodePackedDib(const void* packed, size_t size, Surface& out) {
  // 40 is the size of a BITMAPINFOHEADER. It is copied out with memcpy so a packed buffer at any
  // alignment can be read.
  if (!packed || size < 40) return false;
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), packed, sizeof h);
  if (h.biSize < 40 || h.biSize > size) return false;
  size_t info = dibInfoSize(h);
  // Pixel bits begin right after the header, masks and palette, and the rest of the buffer is
  // their size.
  if (info > size) return false;
  return DecodeDib(static_cast<const BITMAPINFO*>(packed), info, static_cast<const uint8_t*>(packed) + info,
                   size - info, out);
}

namespace {

// Result of ROP3 `code` for pattern p, source s and destination d, bit by bit.
inline Pixel rop3(unsigned code, Pixel p, Pixel s, Pixel d) {
  // Bit i of code stands for one combination of pattern (i & 4), source (i & 2) and destination (i
  // & 1). Each set bit ORs in the pixel bits where that combination holds. For 0xCC, bits 2, 3, 6
  // and 7 are set, and in each of them s is true, so the result is s.
  Pixel r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    Pixel m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= m;
  }
  // The complements set the top byte, so only the 24 colour bits are kept.
  return r & 0x00FFFFFF;
}

// Copies src rectangle (source pixels, w/h may be negative for mirroring)
// onto the device rectangle of dst.
bool blitSurface(Dc& dc, int dx0, int dy0, int dx1, int dy1, const Surface& src, double sx, double sy,
                 double sw, double sh, DWORD rop) {
  // A mirror is needed when exactly one of the two rectangles is reversed; two reversals cancel.
  // After this both rectangles are normalised.
  bool flipX = (dx1 < dx0) != (sw < 0), flipY = (dy1 < dy0) != (sh < 0);
  if (dx1 < dx0) std::swap(dx0, dx1);
  if (dy1 < dy0) std::swap(dy0, dy1);
  if (sw < 0) {
    sx += sw;
    sw = -sw;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
  }
  // An empty rectangle draws nothing and still counts as success.
  if (dx0 == dx1 || dy0 == dy1 || sw == 0 || sh == 0) return true;
  RECT c = clipRect(dc);
  int cx0 = std::max<int>(dx0, c.left), cx1 = std::min<int>(dx1, c.right);
  int cy0 = std::max<int>(dy0, c.top), cy1 = std::min<int>(dy1, c.bottom);
  if (cx0 >= cx1 || cy0 >= cy1) return true;
  double W = double(dx1) - dx0, H = double(dy1) - dy0;
  // xmap holds the source column for each destination column. Being thread_local, it keeps its
  // storage between calls without being shared across threads.
  static thread_local std::vector<int> xmap;
  xmap.resize(size_t(cx1 - cx0));
  for (int X = cx0; X < cx1; ++X) {
    // Pixel centres are sampled. With W 4, sw 2 and sx 0, the first column gives u 0.125, so
    // column 0; the third gives u 0.625, so column 1.
    double u = (double(X) - dx0 + 0.5) / W;
    if (flipX) u = 1 - u;
    xmap[size_t(X - cx0)] = int(std::floor(sx + u * sw));
  }
  // The ROP3 code is bits 16 to 23 of the raster operation.
  unsigned code = (rop >> 16) & 0xFF;
  // When the upper and lower halves of the truth table match, the result cannot depend on the
  // pattern, so no brush is prepared. 0xCC has halves C and C.
  bool usesP = ((code >> 4) & 0x0F) != (code & 0x0F);
  BrushPainter bp;
  if (usesP) makeBrushPainter(dc, dc.st.brush.get(), -1, bp);
  // Averaging is used only for a plain copy in HALFTONE mode whose source is shrunk by more than 1
  // percent in either direction.
  bool halftone = dc.st.stretchMode == HALFTONE && code == 0xCC && (sw > W * 1.01 || sh > H * 1.01);
  Surface& d = *dc.target;
  for (int Y = cy0; Y < cy1; ++Y) {
    double v = (double(Y) - dy0 + 0.5) / H;
    if (flipY) v = 1 - v;
    int syi = int(std::floor(sy + v * sh));
    // Destination rows that map outside the source are left unchanged.
    if (syi < 0 || syi >= src.height) continue;
    const Pixel* srow = src.row(syi);
    Pixel* drow = d.row(Y);
    if (halftone) {
      double v0 = (double(Y) - dy0) / H, v1 = (double(Y) - dy0 + 1) / H;
      if (flipY) {
        v0 = 1 - v0;
        v1 = 1 - v1;
        std::swap(v0, v1);
      }
      // Each destination pixel averages the source box it covers, clipped to the source and at
      // least one pixel tall and wide.
      int ya = std::max(0, int(std::floor(sy + v0 * sh))), yb = std::min(src.height, std::max(ya + 1, int(std::ceil(sy + v1 * sh))));
      for (int X = cx0; X < cx1; ++X) {
        double u0 = (double(X) - dx0) / W, u1 = (double(X) - dx0 + 1) / W;
        if (flipX) {
          u0 = 1 - u0;
          u1 = 1 - u1;
          std::swap(u0, u1);
        }
        int xa = std::max(0, int(std::floor(sx + u0 * sw))), xb = std::min(src.width, std::max(xa + 1, int(std::ceil(sx + u1 * sw))));
        if (xa >= xb || ya >= yb) continue;
        unsigned r = 0, g = 0, b = 0, n = 0;
        for (int yy = ya; yy < yb; ++yy) {
          const Pixel* q = src.row(yy);
          for (int xx = xa; xx < xb; ++xx) {
            r += (q[xx] >> 16) & 255;
            g += (q[xx] >> 8) & 255;
            b += q[xx] & 255;
            ++n;
          }
        }
        // Each channel is averaged with rounding: red values 10 and 11 with n 2 give (21 + 1) / 2
        // = 11.
        drow[X] = ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
      }
      continue;
    }
    for (int X = cx0; X < cx1; ++X) {
      int sxi = xmap[size_t(X - cx0)];
      // Columns outside the source keep the destination pixel.
      if (sxi < 0 || sxi >= src.width) continue;
      Pixel s = srow[sxi] & 0x00FFFFFF;
      Pixel& o = drow[X];
      // Common codes are applied directly. Any other code goes through rop3, with the brush tile
      // as the pattern.
      switch (code) {
        case 0xCC: o = s; break;
        case 0x88: o = (o & s) & 0x00FFFFFF; break;
        case 0xEE: o = (o | s) & 0x00FFFFFF; break;
        case 0x66: o = (o ^ s) & 0x00FFFFFF; break;
        case 0x33: o = ~s & 0x00FFFFFF; break;
        case 0x44: o = s & ~o & 0x00FFFFFF; break;
        case 0x11: o = ~(s | o) & 0x00FFFFFF; break;
        case 0xBB: o = (~s | o) & 0x00FFFFFF; break;
        default: {
          Pixel p = 0;
          if (usesP && !bp.null) {
            // The tile position wraps the distance from the brush origin into [0, size). Adding
            // the size before the second modulo handles negative offsets: Y - orgY of -1 with ph 8
            // gives 7.
            int ty = ((Y - bp.orgY) % bp.ph + bp.ph) % bp.ph, tx = ((X - bp.orgX) % bp.pw + bp.pw) % bp.pw;
            p = bp.colors[size_t(ty) * size_t(bp.pw) + size_t(tx)];
          }
          o = rop3(code, p, s, o);
        }
      }
    }
  }
  return true;
}

}  // namespace

BOOL StretchSurface(HDC hdc, int x, int y, int w, int h, const Surface& src, int xs, int ys, int ws, int hs,
                    DWORD rop) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  // A recorder, if present, gets the call in logical coordinates. A DC without a target only
  // records, and the call succeeds.
  if (dc->rec) dc->rec->onStretchBlt(x, y, w, h, &src, xs, ys, ws, hs, rop);
  if (!dc->target) return TRUE;
  // The far corner is summed in 64 bits and clamped to int before mapping.
  POINT a = toDevice(*dc, x, y), b = toDevice(*dc, clampToInt((long long)x + w), clampToInt((long long)y + h));
  return blitSurface(*dc, a.x, a.y, b.x, b.y, src, xs, ys, ws, hs, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop) {
  unsigned code = (rop >> 16) & 0xFF;
  // Bit 2 of the index is the source. If shifting by 2 inside mask 0x33 changes nothing, the
  // result ignores the source. For 0xF0, both sides give 0x30, so the call goes to PatBlt.
  bool usesS = ((code >> 2) & 0x33) != (code & 0x33);
  if (!usesS) return PatBlt(hdst, x, y, w, h, rop);
  Dc* dc = getDc(hdst);
  Dc* sdc = getDc(hsrc);
  if (!dc || !sdc || !sdc->target) return FALSE;
  // The source rectangle goes through the source DC's mapping, and the recorder gets it in those
  // device units.
  POINT sa = toDevice(*sdc, xs, ys), sb = toDevice(*sdc, clampToInt((long long)xs + ws), clampToInt((long long)ys + hs));
  const Surface& src = *sdc->target;
  if (dc->rec) dc->rec->onStretchBlt(x, y, w, h, &src, sa.x, sa.y, clampToInt((long long)sb.x - sa.x), clampToInt((long long)sb.y - sa.y), rop);
  if (!dc->target) return TRUE;
  POINT a = toDevice(*dc, x, y), b = toDevice(*dc, clampToInt((long long)x + w), clampToInt((long long)y + h));
  // When source and destination are one surface, a copy is blitted so reads never see pixels
  // already written by the same call.
  if (&src == dc->target) {
    Surface copy = src;  // overlapping source and destination
    return blitSurface(*dc, a.x, a.y, b.x, b.y, copy, sa.x, sa.y, double(sb.x) - sa.x, double(sb.y) - sa.y, rop) ? TRUE : FALSE;
  }
  return blitSurface(*dc, a.x, a.y, b.x, b.y, src, sa.x, sa.y, double(sb.x) - sa.x, double(sb.y) - sa.y, rop) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  // A stretch whose source size equals its destination size.
  return StretchBlt(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

int StretchDIBitsChecked(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                         const void* bits, size_t bitsSize, const BITMAPINFO* info, size_t infoSize,
                         UINT usage, DWORD rop) {
  Dc* dc = getDc(hdc);
  if (!dc || !info || infoSize < 40) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), info, sizeof h);
  long long rows = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  // A width of zero or less, a height of zero, or more rows than an int holds gives 0.
  if (h.biWidth <= 0 || rows <= 0 || rows > 0x7FFFFFFF) return 0;
  if (dc->rec) dc->rec->onStretchDIBits(xd, yd, wd, hd, xs, ys, ws, hs, info, infoSize, bits, bitsSize, usage, rop);
  // Success reports the number of rows in the DIB.
  if (!dc->target) return int(rows);
  // The decode buffer is thread_local and reused from call to call.
  static thread_local Surface img;
  if (!DecodeDib(info, infoSize, bits, bitsSize, img)) return 0;
  // Bottom-up DIBs count the source rectangle from the lower-left corner.
  double top = h.biHeight > 0 ? double(rows) - ys - hs : double(ys);
  POINT a = toDevice(*dc, xd, yd), b = toDevice(*dc, clampToInt((long long)xd + wd), clampToInt((long long)yd + hd));
  // For a bottom-up DIB, row ys counts from the bottom. With 100 rows, ys 10 and hs 20, the
  // surface rows start at 70.
  double sy = top, sh = hs;
  if (h.biHeight > 0 && hs < 0) {  // mirrored: rows counted the other way
    sy = double(rows) - ys;
    sh = hs;
  }
  blitSurface(*dc, a.x, a.y, b.x, b.y, img, xs, sy, ws, sh, rop);
  return int(rows);
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!info) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), info, sizeof h);
  // With no sizes given by the caller, both are derived from the header.
  if (h.biSize < 40) return 0;
  return StretchDIBitsChecked(hdc, xd, yd, wd, hd, xs, ys, ws, hs, bits, dibBitsSize(h), info, dibInfoSize(h),
                              usage, rop);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD hgt, int xs, int ys, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!info || w > 0x7FFFFFFF || hgt > 0x7FFFFFFF) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), info, sizeof h);
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0) return 0;
  long long rows = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  // A call covering every scan line draws unscaled with SRCCOPY, using the source size as the
  // destination size.
  if (startScan == 0 && scanLines >= rows) {
    return StretchDIBits(hdc, xd, yd, int(w), int(hgt), xs, ys, int(w), int(hgt), bits, info, usage, SRCCOPY);
  }
  // A band of scan lines: draw it as a DIB of its own.
  if (startScan >= rows || scanLines == 0) return 0;
  // The band is clamped to the rows left: 100 rows, startScan 90 and scanLines 20 give n = 10.
  UINT n = UINT(std::min<long long>(scanLines, rows - startScan));
  size_t infoSize = dibInfoSize(h);
  // Header and palette are copied, so the height can change without touching the caller's info.
  std::vector<uint8_t> hdr(infoSize);
  std::memcpy(hdr.data(), info, infoSize);
  BITMAPINFOHEADER bh = h;
  // The band keeps the sign of the DIB's direction.
  bh.biHeight = h.biHeight < 0 ? -LONG(n) : LONG(n);
  std::memcpy(hdr.data(), &bh, sizeof bh);
  auto* bi = reinterpret_cast<const BITMAPINFO*>(hdr.data());
  // Source rectangle rows within the band (counted like the DIB itself).
  int bys = ys - int(startScan);
  // The band's bits are given as exactly n rows.
  StretchDIBitsChecked(hdc, xd, yd, int(w), int(hgt), xs, bys, int(w), int(hgt), bits,
                       DibRowBytes(h.biWidth, h.biBitCount) * n, bi, infoSize, usage, SRCCOPY);
  // The result is the number of scan lines in the band.
  return int(n);
}

}  // namespace w32
