// Texts: size test and frame, pitch (natural, squeezed, spread), three fonts
// and the character layout with the in-text control codes.
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"
#include "platform/gdi/font.h"
#include "platform/system/codepage.h"

namespace kd {
namespace {

// "ＭＳ ゴシック" in Shift-JIS.
constexpr char kFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// Paper tenths of a millimetre to drawing units (paper codes up to 10).
struct Conv {
  // Drawing units per tenth of a millimetre of paper; 0 when the paper code gives no width, which
  // turns every converted length into 0.
  double k;
  explicit Conv(const DrawingHeader& h) {
    double w = paperMM(h.paperSize, 10);
    // With a paper 420 mm wide and paperWidth 518, k = 0.1 * 518 / 420 ≈ 0.123, so 35 tenths
    // become about 4.3 units.
    k = w > 0 ? 0.1 * h.paperWidth / w : 0.0;
  }
  double operator()(double tenths) const { return tenths * k; }
};

// Clamps to ±1e9 so the int conversion cannot overflow; a NaN fails the first test and gives the
// lower bound.
inline int trunc(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return int(v);
}

// True when byte i of s is the second byte of a double-byte character.
bool isTrailByte(std::string_view s, size_t i) {
  // Scans from the start, because a trail byte cannot be told from a lead byte on its own. A lead
  // byte that is the last byte counts as a single byte.
  for (size_t p = 0; p < s.size();) {
    size_t m = (w32::isSjisLead(uint8_t(s[p])) && p + 1 < s.size()) ? 2 : 1;
    if (i < p + m) return m == 2 && i == p + 1;
    p += m;
  }
  return false;
}

// The letters that make "^x" a control sequence in layout; any other letter leaves the caret as a
// plain character.
bool isCodeLetter(char c) {
  return c == 'B' || c == 'b' || c == 'c' || c == 'd' || c == 'n' || c == 'o' || c == 'u';
}

// Screen geometry of one text, filled by drawText and read by layout and put; the three fonts come
// from a TextFonts set and are not deleted here.
struct Layout {
  w32::HDC dc;
  double originX, originY;  // pixel position of the start point
  double cosPhi, sinPhi;    // baseline on screen
  double vx, vy;            // toward the foot of the characters
  double ex, ey;            // along the characters
  double pitchPx;           // pixels per cell
  double heightPx, cellPx;  // text height and cell width in pixels
  w32::HFONT full, half, small;
};

// Drawn instead of the characters when the text would be under 8 pixels high: the box from the
// start to the end point, raised hb along the normal, plus a line at a fifth of hb. Coinciding
// ends give a flat angle.
void frame(w32::HDC dc, const View& v, const TextRec& t, double hb) {
  double dx = double(t.x2) - t.x1, dy = double(t.y2) - t.y1;
  double theta = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx);
  double nx = std::cos(theta + M_PI / 2), ny = std::sin(theta + M_PI / 2);
  auto px = [&](double x, double y, int& X, int& Y) {
    X = trunc(x * v.scale - double(v.originX) * v.scale);
    Y = trunc(double(v.height) - (y * v.scale - double(v.originY) * v.scale));
  };
  const double pts[5][2] = {{t.x1, t.y1},
                            {t.x2, t.y2},
                            {t.x2 + hb * nx, t.y2 + hb * ny},
                            {t.x1 + hb * nx, t.y1 + hb * ny},
                            {t.x1, t.y1}};
  int X, Y;
  px(pts[0][0], pts[0][1], X, Y);
  w32::MoveToEx(dc, X, Y, nullptr);
  for (int i = 1; i < 5; ++i) {
    px(pts[i][0], pts[i][1], X, Y);
    w32::LineTo(dc, X, Y);
  }
  px(t.x1 + 0.2 * hb * nx, t.y1 + 0.2 * hb * ny, X, Y);
  w32::MoveToEx(dc, X, Y, nullptr);
  px(t.x2 + 0.2 * hb * nx, t.y2 + 0.2 * hb * ny, X, Y);
  w32::LineTo(dc, X, Y);
}

void put(const Layout& L, double cellX, double cellY, double offX, double offY, w32::HFONT font,
         const char* bytes, int n) {
  w32::SelectObject(L.dc, font);
  // The cell position is truncated before the offset is added, and the sum is truncated again, so
  // every character of a run sits on the same whole-pixel grid.
  int x = trunc(double(trunc(cellX)) + offX);
  int y = trunc(double(trunc(cellY)) + offY);
  w32::TextOutA(L.dc, x, y, bytes, n);
}

// column counts cells, a double-byte character taking two; previous is the column of the last
// plain character and lastLen its byte count, which the overstrike codes b, B, o and n place
// against.
void layout(const Layout& L, std::string_view s) {
  // A trailing "^m" is dropped and never drawn.
  if (s.size() >= 2 && s[s.size() - 2] == '^' && s[s.size() - 1] == 'm') s.remove_suffix(2);
  int column = 0, previous = 0, lastLen = 0;
  auto cell = [&](double k, double& X, double& Y) {
    X = L.originX + L.cosPhi * L.pitchPx * k;
    Y = L.originY + L.sinPhi * L.pitchPx * k;
  };
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const auto c = uint8_t(s[i]);
    double X, Y;
    if (c == '^' && i + 1 < n && isCodeLetter(s[i + 1])) {
      char code = s[i + 1];
      // B, b and o at the very start have no character to sit on, so they fall through with a
      // missing or caret subject and are drawn as plain text.
      bool overstrikeAtStart = i == 0 && (code == 'B' || code == 'b' || code == 'o');
      bool noSubject = i + 2 >= n;
      bool caretSubject = !noSubject && s[i + 2] == '^';
      if (!overstrikeAtStart && !noSubject && !caretSubject) {
        // The subject is one byte, or two for a lead byte that is not the last byte.
        size_t m = (w32::isSjisLead(uint8_t(s[i + 2])) && i + 3 < n) ? 2 : 1;
        const char* subject = s.data() + i + 2;
        // A double-byte subject uses the font of half height and half width, a single-byte one
        // only half height.
        w32::HFONT small = m == 2 ? L.small : L.half;
        switch (code) {
          case 'u':
          case 'c':
          case 'd': {
            // u raises the subject by half the text height, c by 0.3 and d not at all; each takes
            // one column.
            double lift = code == 'u' ? 0.5 : code == 'c' ? 0.3 : 0.0;
            cell(column, X, Y);
            put(L, X, Y, -L.vx * lift * L.heightPx, -L.vy * lift * L.heightPx, small, subject,
                int(m));
            previous = column;
            column += 1;
            break;
          }
          case 'b':
          case 'B': {
            double shift = code == 'b' ? 0.6 : 0.3;
            cell(previous, X, Y);
            put(L, X, Y, L.ex * shift * L.cellPx, L.ey * shift * L.cellPx, L.full, subject,
                int(m));
            // The column returns to just past the character overstruck, so the overstrike takes no
            // room of its own.
            column = previous + lastLen;
            break;
          }
          case 'o': {
            cell(previous + 0.3, X, Y);
            put(L, X, Y, -L.vx * 0.3 * L.heightPx, -L.vy * 0.3 * L.heightPx, small, subject,
                int(m));
            column = previous + lastLen;
            break;
          }
          case 'n': {
            cell(previous, X, Y);
            put(L, X, Y, L.ex * lastLen * L.cellPx, L.ey * lastLen * L.cellPx, L.full, subject,
                int(m));
            column = previous + lastLen;
            break;
          }
        }
        // Past the caret, the code letter and the subject.
        i += 2 + m;
        continue;
      }
      // Not a sequence: the caret is a plain character.
    }
    int m = (w32::isSjisLead(c) && i + 1 < n) ? 2 : 1;
    cell(column, X, Y);
    put(L, X, Y, 0, 0, L.full, s.data() + i, m);
    previous = column;
    column += m;
    lastLen = m;
    i += size_t(m);
  }
}

}  // namespace

// Gives the pitch in drawing units between cells and the string left to draw; k is a Conv factor.
TextPitch textPitch(double k, double a, double spacing, bool vertical, std::string_view text) {
  auto conv = [k](double tenths) { return tenths * k; };
  TextPitch out;
  std::string& str = out.drawn;
  str.assign(text.substr(0, 1024));  // cut to what a text line can reasonably hold
  const int O = kd32_strlen(str.c_str());
  // A "^d" suffix with digit d: Q = (O - d - 2) / 2 and the string's characters spread over the
  // length of Q cells. With O 12 and d 2, Q is 4 and L = conv(4a + 3 spacing). When Q is not
  // positive the suffix is still dropped and the rules below apply.
  if (str.size() >= 2 && str[str.size() - 2] == '^' && str.back() >= '1' && str.back() <= '9') {
    int d = str.back() - '0';
    double Q = double(O - d - 2) / 2.0;
    str.resize(str.size() - 2);
    if (Q > 0) {
      double L = conv(a * Q + spacing * (Q - 1));
      int m = vertical ? int(str.size()) : kd32_strlen(str.c_str());
      out.pitch = m > 0 ? L / m : 0.0;
      return out;
    }
  }
  int h = h_kintod(str.c_str());
  int len = int(str.size());
  int K = O - (len - h);
  // Fewer than 3 cells: the natural pitch, half of a plus spacing.
  if (K < 3) {
    out.pitch = conv(a + spacing) / 2.0;
    if (h >= 0) str.resize(size_t(h));
  } else {
    // F is the length of O cells. With a 30, spacing 0, O 10 and K 6 ending in a single byte, the
    // pitch is conv((300 - 30) / 5) / 2, that is conv(27). A last cell that is a trail byte
    // belongs to a two-cell character, so 2a and two cells come off instead.
    double F = a * O + spacing * (O - 1);
    out.pitch = isTrailByte(str, size_t(K - 1)) ? conv((F - 2 * a) / (K - 2)) / 2.0
                                                : conv((F - a) / (K - 1)) / 2.0;
    // K counts cells, h bytes: the K cells end where the trailing dots begin,
    // at byte h. Cutting at byte K would drop the subject of a control
    // sequence ("100m^u2" would lose its 2).
    if (h >= 0 && h < len) str.resize(size_t(h));
  }
  return out;
}

// Deletes the three fonts of every set; sets handed out by get are no longer usable after this.
void TextFonts::clear() {
  for (auto& [key, set] : map_) {
    w32::DeleteObject(set.full);
    w32::DeleteObject(set.half);
    w32::DeleteObject(set.small);
  }
  map_.clear();
}

const TextFonts::Set& TextFonts::get(const w32::LOGFONTA& lf) {
  // Only height, width, escapement and the vertical face form the key; drawText sets every other
  // field the same way each time.
  Key key{lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfFaceName[0] == '@'};
  if (auto it = map_.find(key); it != map_.end()) return it->second;
  // Bounded: a drawing of texts at every angle in every style keeps a few
  // thousand.
  if (map_.size() >= 4096) clear();
  Set set;
  set.full = w32::CreateFontIndirectA(&lf);
  w32::LOGFONTA h2 = lf;
  // half keeps the full width; small also halves the width (a width of 0 stays 0).
  h2.lfHeight = lf.lfHeight / 2;
  set.half = w32::CreateFontIndirectA(&h2);
  h2.lfWidth = lf.lfWidth / 2;
  set.small = w32::CreateFontIndirectA(&h2);
  return map_.emplace(key, set).first->second;
}

void drawText(w32::HDC dc, const DrawingHeader& hdr, const uint8_t* image, const ColorTable& colors,
              const View& v, const PenSet& pens, const TextRec& t, int mode,
              std::string_view text, TextFonts* fonts) {
  const StyleMetrics m = styleMetrics(hdr, image, t.style);
  const Conv conv(hdr);
  int slot;
  w32::COLORREF colour;
  // Mode 1 draws in the background colour, 2 in the highlight colour, anything else in the style's
  // colour.
  if (mode == 1) {
    slot = kBackgroundSlot;
    colour = colors.background;
  } else if (mode == 2) {
    slot = kHighlightSlot;
    colour = colors.color[kHighlightSlot];
  } else {
    slot = penSlot(int(m.color));
    colour = colors.color[slot];
  }
  w32::SelectObject(dc, pens.pens[slot]);
  w32::SetTextColor(dc, colour);

  const double width = m.width, height = m.height, spacing = m.spacing;
  const uint8_t flags = t.flags;
  if (conv(height) * v.scale < 8.0) {
    frame(dc, v, t, flags == 0x20 ? conv(width) : conv(height));
    return;
  }
  const bool vertical = (flags & 0x20) != 0;
  // For vertical text the roles swap: a is the advance along the text, across the font height; the
  // font cell is half of a wide.
  const double a = vertical ? height : width;
  const double across = vertical ? width : height;
  const double textHeight = conv(across), cellWidth = conv(a) / 2.0;

  TextPitch tp = textPitch(conv.k, a, spacing, vertical, text);
  const double pitch = tp.pitch;
  const std::string& str = tp.drawn;

  // The baseline angle by the kernel's angle rule: ends that agree to a
  // thousandth of a unit on one axis give exactly 0, 90, 180 or 270 degrees.
  double deg = moveAngle(t.x1, t.y1, t.x2, t.y2);
  // A NaN or out-of-range angle is drawn as 0 degrees.
  if (!(deg >= 0.0 && deg < 360.0)) deg = 0.0;
  const double theta = deg * M_PI / 180.0;

  w32::LOGFONTA lf{};
  lf.lfHeight = trunc(textHeight * v.scale);
  lf.lfWidth = trunc(cellWidth * v.scale);
  // Escapement is in tenths of a degree.
  lf.lfEscapement = trunc(deg * 10.0);
  lf.lfWeight = 400;
  lf.lfCharSet = 1;
  lf.lfOutPrecision = 7;
  if (vertical) {
    // The '@' prefix asks GDI for the vertical form of the face, and it is part of the cache key.
    lf.lfFaceName[0] = '@';
    std::memcpy(lf.lfFaceName + 1, kFace, sizeof kFace);
  } else {
    std::memcpy(lf.lfFaceName, kFace, sizeof kFace);
  }
  Layout L;
  L.dc = dc;
  // A cache that lives only for this call when the caller passes none.
  TextFonts own;
  const TextFonts::Set& set = (fonts ? *fonts : own).get(lf);
  L.full = set.full;
  L.half = set.half;
  L.small = set.small;

  // Negated because screen y grows downward while drawing y grows upward.
  const double phi = -theta;
  L.cosPhi = std::cos(phi);
  L.sinPhi = std::sin(phi);
  L.vx = std::cos(phi + M_PI / 2), L.vy = std::sin(phi + M_PI / 2);
  // Vertical characters advance along the baseline, but the overstrike direction ex is turned a
  // quarter turn from it.
  const double ePhi = vertical ? phi - M_PI / 2 : phi;
  L.ex = std::cos(ePhi), L.ey = std::sin(ePhi);
  L.originX = double(t.x1) * v.scale - double(v.originX) * v.scale;
  L.originY = double(v.height) - (double(t.y1) * v.scale - double(v.originY) * v.scale);
  L.pitchPx = pitch * v.scale;
  L.heightPx = textHeight * v.scale;
  L.cellPx = cellWidth * v.scale;
  layout(L, str);

  // The stock font goes back so the DC no longer holds a cached font that a later clear deletes.
  w32::SelectObject(dc, w32::GetStockObject(w32::SYSTEM_FIXED_FONT));
}

}  // namespace kd

using namespace kd;

extern "C" {

// Returns 0 whether or not it draws; a null text draws as an empty string, and mode goes to
// drawText unchanged.
KDAPI int32_t kd_Moji(KDHWND, KDHDC dc, void* header, void* headerImage, void*, void*, void*,
                      void* colors, void*, void* view, void*, void* textRec, int32_t mode,
                      const char* text) {
  if (!header || !headerImage || !colors || !view || !textRec) return 0;
  const auto& hdr = *static_cast<const DrawingHeader*>(header);
  const auto& ct = *static_cast<const ColorTable*>(colors);
  TextRec t;
  // Copied byte by byte, so the caller's record needs no alignment.
  std::memcpy(&t, textRec, sizeof t);
  PenSet pens;
  makePenSet(ct, pens);
  // Bottom-left alignment makes each position put computes the foot of its character.
  w32::SetTextAlign(dc, w32::TA_LEFT | w32::TA_BOTTOM);
  w32::SetBkMode(dc, w32::TRANSPARENT);
  drawText(dc, hdr, static_cast<const uint8_t*>(headerImage), ct, *static_cast<const View*>(view),
           pens, t, mode, text ? std::string_view(text) : std::string_view());
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
  releasePenSet(pens);
  return 0;
}

}  // extern "C"
