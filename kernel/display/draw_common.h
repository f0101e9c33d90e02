// Shared pieces of the kernel's drawing: pen sets, pixel conversion, the
// visible-layer mask, and the per-entity procedures used by the redraw loop
// and by the immediate drawing of single entities.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/data/instance.h"
#include "kernel/display/line_pixels.h"
#include "platform/gdi/gdi.h"

namespace kd {

constexpr int kPenSetSize = 201;
constexpr int kHighlightSlot = 8;
constexpr int kBackgroundSlot = 200;

struct PenSet {
  w32::HPEN pens[kPenSetSize];
};

void makePenSet(const ColorTable& colors, PenSet& set);
void releasePenSet(PenSet& set);

// Pen colour numbers outside 1..8 have no pen of their own: they draw in pen 2.
inline int penSlot(int colourNumber) { return (colourNumber >= 1 && colourNumber <= 8) ? colourNumber : 2; }

// Drawing units to pixels with a view, as floats.
inline float pixelX(const View& v, float x) {
  return float(double(x) * v.scale - double(v.originX) * v.scale);
}
inline float pixelY(const View& v, float y) {
  return float(double(v.height) - (double(y) * v.scale - double(v.originY) * v.scale));
}

// PixelMap and pixelInt, the same conversion for loops: line_pixels.h.

// The visible window in drawing units.
struct DrawWindow {
  float left, right, top, bottom;
};
DrawWindow visibleWindow(const ClientRectF& client, const View& v);

// 256 entries, non-zero for layers that are visible in a visible group.
void visibleMask(const LayerBlock& layers, uint8_t mask[256]);

// The whole drawing on a DC at the instance's view: overlay -1 everything,
// 0 the selected entities highlighted, 1 the selected ones in their colours.
void drawDrawing(w32::HDC dc, Instance& in, int overlay);

// Angle of the movement p -> q in degrees [0, 360), y growing down the screen
// (ends that agree to a thousandth on one axis give exactly 0, 90, 180 or 270).
float moveAngle(float px, float py, float qx, float qy);

// Line variants: colour (0 own, 1 highlight, 2 erase) and continued or plain.
enum class Tone { Own, Highlight, Erase };
// A redraw loop that draws many lines keeps the last pen selected between
// them (the pixels are the same; the loop selects the stock pen at its end).
struct PenInUse {
  int slot = -1;
};
// Lines, dashes and single pixels of a redraw handed to the DC many at a
// time: the same calls in the same order as one by one (w32::DrawLineSegments).
class LineBatch {
 public:
  explicit LineBatch(w32::HDC dc) : dc_(dc) {}
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;
  ~LineBatch() { flush(); }
  void add(const w32::LineSegment& s) {
    if (select_) {
      if (s.select) flush();  // two selections in a row: both made
      else {
        segs_[n_] = s;
        segs_[n_++].select = select_;
        select_ = 0;
        if (n_ == kSize) flush();
        return;
      }
    }
    segs_[n_++] = s;
    if (n_ == kSize) flush();
  }
  w32::HDC dc() const { return dc_; }
  // Selects pen with the next entry (or at the flush, when none follows).
  void select(w32::HPEN pen) {
    if (select_) flush();
    select_ = pen;
  }
  void flush() {
    if (n_) w32::DrawLineSegments(dc_, segs_, n_);
    n_ = 0;
    if (select_) w32::SelectObject(dc_, select_);
    select_ = 0;
  }

 private:
  static constexpr size_t kSize = 512;
  w32::HDC dc_;
  size_t n_ = 0;
  w32::HPEN select_ = 0;
  w32::LineSegment segs_[kSize];
};
// A solid line of a redraw (or one that is a single pixel at the view's
// scale) into the batch, as drawLine draws it; false for patterned lines
// (batchPatternedLine).
inline bool batchLine(LineBatch& batch, PenInUse& inUse, const LineRec& line, const PixelMap& m,
                      const PenSet& pens, const ColorTable& colors, int slot) {
  const LinePixels ends = linePixels(line, m);
  if (!ends.dot && line.type > 1 && line.type <= 31) return false;  // patterned: drawLine
  w32::LineSegment seg{ends.x1, ends.y1, ends.x2, ends.y2, 0, 0};
  if (ends.dot) {
    seg.x2 = seg.y2 = 0;
    seg.pixel = slot == kBackgroundSlot ? colors.background : colors.color[slot];
    batch.add(seg);
    return true;
  }
  // Types above 31 have no pattern: they are drawn solid.
  seg.select = inUse.slot != slot ? pens.pens[slot] : 0;
  seg.pixel = w32::CLR_INVALID;
  inUse.slot = slot;
  batch.add(seg);
  return true;
}
// A patterned line of a redraw (batchLine said false): its dashes into the
// batch after the pen.
void batchPatternedLine(LineBatch& batch, PenInUse& inUse, const LineRec& line, const View& v,
                        const PenSet& pens, LineTypeState& lt, int slot, bool continued);
// A line straight to the DC (the redraw batches with batchLine and
// batchPatternedLine instead, to the same pixels).
void drawLine(w32::HDC dc, const LineRec& line, const View& v, const PenSet& pens,
              LineTypeState& lt, const ColorTable& colors, Tone tone, bool continued,
              PenInUse* inUse = nullptr);
void drawArc(w32::HDC dc, const CircleRec& c, const ClientRectF& client, const View& v,
             const PenSet& pens, LineTypeState& lt, int slot);
// mode 0 normal, 1 erase, 2 highlight
void drawPoint(w32::HDC dc, int mode, const PointRec& p, const View& v, const ClientRectF& client,
               const ColorTable& colors, const PenSet& pens);
// The three fonts of texts (full, half height, small) for the texts of one
// redraw: made once for each size, angle and writing direction met, and
// deleted together when the redraw ends, rather than made and deleted for
// every text.
class TextFonts {
 public:
  struct Set {
    w32::HFONT full = 0, half = 0, small = 0;
  };
  TextFonts() = default;
  TextFonts(const TextFonts&) = delete;
  TextFonts& operator=(const TextFonts&) = delete;
  ~TextFonts() { clear(); }
  // The fonts for the full font lf (its height, width, escapement and face).
  const Set& get(const w32::LOGFONTA& lf);
  void clear();

 private:
  struct Key {
    int32_t height, width, escapement;
    bool vertical;
    bool operator==(const Key& o) const {
      return height == o.height && width == o.width && escapement == o.escapement &&
             vertical == o.vertical;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = uint64_t(uint32_t(k.height)) * 0x9E3779B97F4A7C15ull;
      h ^= (uint64_t(uint32_t(k.width)) << 32 | uint32_t(k.escapement)) + (h << 6) + (h >> 2);
      return size_t(h ^ uint64_t(k.vertical));
    }
  };
  std::unordered_map<Key, Set, KeyHash> map_;
};

// mode 0 normal, 1 erase, 2 highlight. fonts: where the redraw keeps the fonts
// of its texts (null: this text makes and deletes its own).
void drawText(w32::HDC dc, const DrawingHeader& hdr, const uint8_t* headerImage,
              const ColorTable& colors, const View& v, const PenSet& pens, const TextRec& t,
              int mode, std::string_view text, TextFonts* fonts = nullptr);

void loadPattern(LineTypeState& lt, int type);

// Advance per cell (drawing units) and the string that is drawn, for a text
// whose along size is a and spacing sp (tenths of a millimetre); k converts
// tenths of a millimetre on paper to drawing units.
struct TextPitch {
  double pitch = 0;
  std::string drawn;
};
TextPitch textPitch(double k, double a, double sp, bool vertical, std::string_view text);

// Estimated box of a circle or arc in drawing units (elliptic arcs sampled
// about every four pixels at the scale).
struct Box {
  float minX, minY, maxX, maxY;
};
Box arcBox(const CircleRec& c, float scale);
// Whether an arc's estimated box meets the visible window.
bool arcInSight(const CircleRec& c, const ClientRectF& client, const View& v);

}  // namespace kd
