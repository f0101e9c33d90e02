// The benchmark drawings, the mixed drawing and the sample house plan.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/jwwfixture/jwwfixture.h"

namespace jwwfix {

namespace {

// A 64-bit linear congruential generator, its high bits taken.
struct Random {
  // The whole generator state. Every draw advances it once, so a seed always yields the same
  // sequence.
  uint64_t s;
  // The seed is multiplied and offset by one, so seed 0 still starts from a nonzero state.
  explicit Random(uint32_t seed) : s(uint64_t(seed) * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // Only the upper 32 bits are returned, because the low bits of a power-of-two LCG repeat with
    // short periods.
    return uint32_t(s >> 32);
  }
  // Maps a draw onto 0..n-1 by taking the high word of the 64-bit product. For example, n = 16 and
  // a draw of 0x80000000 give 8; n = 0 gives 0.
  uint32_t below(uint32_t n) { return uint32_t((uint64_t(next()) * n) >> 32); }
  // The draw is scaled by 2^-32 into [0, 1) and then stretched over a..b.
  double range(double a, double b) { return a + (b - a) * (next() * (1.0 / 4294967296.0)); }
};

constexpr double kPi = std::numbers::pi;

// A3: the paper spans ±210 by ±148.5 mm around the origin.
constexpr double kHalfW = 210, kHalfH = 148.5, kMargin = 5;

// Paper code 3 is the sheet paperWidth and paperHeight give as 420 by 297, matching kHalfW and
// kHalfH. The grid origin goes at its lower left corner.
Drawing base(uint32_t version) {
  Drawing d;
  d.version = version;
  d.header.paper = 3;
  d.header.gridOriginX = -kHalfW, d.header.gridOriginY = -kHalfH;
  return d;
}

Line line(const Attr& a, double x1, double y1, double x2, double y2) {
  Line l;
  l.a = a;
  l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
  return l;
}

// The four sides of a rectangle.
void rectangle(EntityList& list, const Attr& a, double x1, double y1, double x2, double y2) {
  // Corners go in turn (x1,y1), (x2,y1), (x2,y2), (x1,y2), so the four lines close the loop.
  list.add(line(a, x1, y1, x2, y1));
  list.add(line(a, x2, y1, x2, y2));
  list.add(line(a, x2, y2, x1, y2));
  list.add(line(a, x1, y2, x1, y1));
}

// One scale s serves both axes, and the rotation is converted from degrees to radians.
BlockRef insert(const Attr& a, uint32_t number, double x, double y, double s = 1,
                double rotDeg = 0) {
  BlockRef b;
  b.a = a;
  b.number = number;
  b.x = x, b.y = y, b.sx = s, b.sy = s;
  b.rotation = rotDeg * kPi / 180;
  return b;
}

// The kinds of the mixed drawing, in turn.
constexpr Kind kCycle[16] = {Kind::Line,  Kind::Line,  Kind::Arc,   Kind::Line,
                             Kind::Point, Kind::Text,  Kind::Line,  Kind::Solid,
                             Kind::Line,  Kind::Arc,   Kind::Dimension, Kind::Line,
                             Kind::Text,  Kind::Point, Kind::Block, Kind::Line};

}  // namespace

// Each line starts inside the paper less kMargin and runs 2 to 20 mm at a random angle. Only the
// far end can leave the margin, and it is clamped to the paper edge.
Drawing makeLines(size_t n, uint32_t version, uint32_t seed) {
  Drawing d = base(version);
  d.entities.lines.reserve(n);
  d.entities.order.reserve(n);
  Random r(seed);
  for (size_t i = 0; i < n; ++i) {
    double x = r.range(-kHalfW + kMargin, kHalfW - kMargin);
    double y = r.range(-kHalfH + kMargin, kHalfH - kMargin);
    double len = r.range(2, 20), th = r.range(0, 2 * kPi);
    double x2 = std::clamp(x + std::cos(th) * len, -kHalfW, kHalfW);
    double y2 = std::clamp(y + std::sin(th) * len, -kHalfH, kHalfH);
    // Group 0..2, layer 0..15 and colour 1..8 are drawn after the geometry. Reordering any draw
    // changes every line for a given seed.
    d.entities.add(line(on(int(r.below(3)), int(r.below(16)), int(1 + r.below(8))), x, y, x2, y2));
  }
  return d;
}

// Counts each kind makeMix would produce, without building anything. Slot k gets n / 16 entities,
// plus one when k < n % 16. For n = 20, slots 0..3 get two and the rest one, so lines total 2+2+2
// (slots 0, 1, 3) + 4 = 10 and arcs 2 + 1 = 3.
MixCounts mixCounts(size_t n) {
  MixCounts c;
  for (size_t k = 0; k < 16; ++k) {
    size_t m = n / 16 + (k < n % 16 ? 1 : 0);
    switch (kCycle[k]) {
      case Kind::Line: c.lines += m; break;
      case Kind::Arc: c.arcs += m; break;
      case Kind::Point: c.points += m; break;
      case Kind::Text: c.texts += m; break;
      case Kind::Solid: c.solids += m; break;
      case Kind::Dimension: c.dimensions += m; break;
      case Kind::Block: c.blocks += m; break;
    }
  }
  return c;
}

// Each kind keeps its own counter (arcs, points, texts, ...) to pick its variant, so variants
// rotate independently of the random draws.
Drawing makeMix(size_t n, uint32_t version, uint32_t seed) {
  Drawing d = base(version);
  d.header.memo = "混在図面\r\nmixed drawing";
  static const double kScales[4] = {100, 50, 200, 1};
  static const char* const kGroupNames[4] = {"平面図", "詳細図", "配置図", "原寸"};
  // Group g gets scale kScales[g]. Dimensions below read the same table, so their values match
  // their group.
  for (int g = 0; g < 4; ++g) {
    d.header.groups[size_t(g)].scale = kScales[g];
    d.header.groups[size_t(g)].name = kGroupNames[g];
  }
  d.header.groups[0].layers[0].name = "壁";
  d.header.groups[0].layers[1].name = "建具";
  d.header.groups[0].layers[2].name = "寸法";
  d.header.groups[1].layers[0].name = "詳細";

  // Block definitions: a chair, a table with four chairs (nested), a door.
  Attr ba = on(0, 0, 2);
  // This holds only while kMixBlockDefs is at least the three definitions added here, since
  // addBlockDef appends with emplace_back.
  d.blockDefs.reserve(kMixBlockDefs);  // the references below stay valid
  // addBlockDef numbers one above the largest so far, giving chair 0, table 1 and door 2.
  BlockDef& chair = d.addBlockDef("椅子");
  rectangle(chair.entities, ba, -2, -2, 2, 2);
  chair.entities.add(makeArc(ba, 0, 0, 2.5, 45, 90));
  BlockDef& table = d.addBlockDef("テーブル");
  rectangle(table.entities, ba, -6, -4, 6, 4);
  // k = 0 and 1 put chairs at x = -3 and 3 on y = 7, unturned. k = 2 and 3 put them at the same x
  // on y = -7, turned 180 degrees.
  for (int k = 0; k < 4; ++k)
    table.entities.add(insert(ba, chair.number, k < 2 ? -3 + 6 * k : -3 + 6 * (k - 2),
                              k < 2 ? 7 : -7, 1, k < 2 ? 0 : 180));
  table.entities.add(makeText(ba, -3, -0.8, "食卓", 2, 2));
  BlockDef& door = d.addBlockDef("片開き戸");
  door.entities.add(line(ba, 0, 0, 8, 0));
  door.entities.add(makeArc(ba, 0, 0, 8, 0, 90));
  const uint32_t kInserted[3] = {table.number, door.number, chair.number};

  static const char* const kWords[] = {"洋室", "LDK", "寸法", "A-1", "浴室", "玄関ホール",
                                       "12.5", "通り芯", "W"};
  static const double kSizes[] = {2, 2.5, 3.5, 5, 7, 10};
  d.entities.order.reserve(n);
  Random r(seed);
  size_t arcs = 0, points = 0, texts = 0, solids = 0, blocks = 0;
  // Every entity first draws group, layer, colour, x and y, then its own values. x and y lie 20 mm
  // inside the paper: from x within ±190 and y within ±128.5, a 20 mm unclamped line still ends on
  // the sheet.
  for (size_t i = 0; i < n; ++i) {
    int group = int(r.below(4));
    Attr a = on(group, int(r.below(16)), int(1 + r.below(8)));
    double x = r.range(-kHalfW + 20, kHalfW - 20), y = r.range(-kHalfH + 20, kHalfH - 20);
    switch (kCycle[i % 16]) {
      case Kind::Line: {
        if (r.below(4) == 0) a.penStyle = uint8_t(2 + r.below(8));
        double len = r.range(2, 20), th = r.range(0, 2 * kPi);
        d.entities.add(line(a, x, y, x + std::cos(th) * len, y + std::sin(th) * len));
        break;
      }
      case Kind::Arc: {
        // The radius is drawn before the variant is chosen, so variant 0 makes no further draws.
        double rad = r.range(1, 15);
        // Variant 0 uses makeArc's defaults, 1 spans 10 to 350 degrees, 2 spans 360 (a full
        // ellipse of flatness 0.3..0.9), and 3 is an elliptical arc.
        switch (arcs++ % 4) {
          case 0: d.entities.add(makeArc(a, x, y, rad)); break;
          case 1: d.entities.add(makeArc(a, x, y, rad, r.range(0, 360), r.range(10, 350))); break;
          case 2: d.entities.add(makeArc(a, x, y, rad, 0, 360, r.range(0.3, 0.9), r.range(0, 180)));
            break;
          default:
            d.entities.add(makeArc(a, x, y, rad, r.range(0, 360), r.range(10, 350),
                                   r.range(0.3, 0.9), r.range(0, 180)));
        }
        break;
      }
      case Kind::Point: {
        Point p;
        p.a = a;
        p.x = x, p.y = y;
        size_t k = points++;
        p.temporary = k % 2;
        // For k = 3, 11, 19 the codes are 1, 3, 2. writeBody adds code, angle and scale only when
        // the pen style is kCodedPoint.
        if (k % 8 == 3) {  // a coded point: an arrow end
          p.a.penStyle = kCodedPoint;
          p.code = 1 + uint32_t(k % 3);
          p.angle = r.range(0, 2 * kPi);
          p.scale = 1;
        }
        d.entities.add(p);
        break;
      }
      case Kind::Text: {
        size_t k = texts++;
        const char* word = kWords[r.below(std::size(kWords))];
        bool vertical = k % 8 == 5;
        if (k % 3 == 0) {  // one of the header's text styles
          // Style s takes width, height and spacing from textStyles[s - 1] and is stored as the
          // text's kind.
          uint32_t style = 1 + r.below(10);
          const TextStyle& s = d.header.textStyles[style - 1];
          d.entities.add(makeText(a, x, y, word, s.width, s.height, s.spacing, 0, vertical, style));
        } else {
          double size = kSizes[r.below(std::size(kSizes))];
          // Only unstyled texts with k % 4 == 1 get a whole-degree angle.
          double angle = k % 4 == 1 ? std::floor(r.range(0, 360)) : 0;
          d.entities.add(makeText(a, x, y, word, size, size, size / 10, angle, vertical));
        }
        break;
      }
      case Kind::Solid: {
        Solid s;
        s.a = a;
        size_t k = solids++;
        // writeBody stores rgb only when the pen colour is kOwnColour. The mask keeps it to 24
        // bits.
        if (k % 2 == 0) {
          s.a.penColour = kOwnColour;
          s.rgb = r.next() & 0xFFFFFF;
        }
        double w = r.range(2, 15), h = r.range(2, 15);
        const double px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
        for (int c = 0; c < 4; ++c) s.x[c] = px[c], s.y[c] = py[c];
        // Every third solid repeats corner 3 as corner 4.
        if (k % 3 == 2) s.x[3] = s.x[2], s.y[3] = s.y[2];  // a triangle
        d.entities.add(s);
        break;
      }
      case Kind::Dimension: {
        double len = r.range(10, 60);
        bool vertical = r.below(2) == 0;
        Attr da = a;
        // Layer 2 is used whatever layer was drawn; its group 0 name is set above.
        da.layer = 2;
        d.entities.add(makeDimension(da, x, y, vertical ? x : x + len, vertical ? y + len : y,
                                     vertical ? -8 : 8, kScales[group]));
        break;
      }
      case Kind::Block: {
        size_t k = blocks++;
        // References cycle table, door, chair. Every fifth is half size, and rotation steps 0, 90,
        // 180, 270 degrees.
        d.entities.add(insert(a, kInserted[k % 3], x, y, k % 5 == 4 ? 0.5 : 1,
                              double(90 * (k % 4))));
        break;
      }
    }
  }
  return d;
}

Drawing sampleDrawing(uint32_t version) {
  Drawing d = base(version);
  Header& h = d.header;
  h.memo = "サンプル住宅\r\n1階平面図  S=1:100";
  h.groups[0].name = "1階平面図";
  h.groups[1].name = "配置図";
  h.groups[1].scale = 500;
  static const char* const kLayers[] = {"通り芯", "壁", "建具", "設備", "家具",
                                        "寸法",   "文字", "外構"};
  for (size_t i = 0; i < std::size(kLayers); ++i) h.groups[0].layers[i].name = kLayers[i];
  h.groups[1].layers[0].name = "敷地";
  // Group 0 layer 1, where the walls go, becomes the write layer. The previous one is demoted from
  // state 3 to 2.
  d.setWriteLayer(0, 1);

  // The plan: a 910 mm module, 12 by 8 modules, at 1:100 (9.1 mm a module).
  const double m = 9.1, x0 = -60, y0 = -30;
  // X(12) = -60 + 12 × 9.1 = 49.2 and Y(8) = 42.8, so the plan spans -60..49.2 by -30..42.8 mm.
  auto X = [&](double k) { return x0 + k * m; };
  auto Y = [&](double k) { return y0 + k * m; };
  EntityList& e = d.entities;

  Attr grid = on(0, 0, 1, 6);  // one-dot chain
  // Grid lines run 1.5 modules past the outer axes. The temporary points below mark their twelve
  // crossings.
  for (int k : {0, 4, 8, 12}) e.add(line(grid, X(k), Y(-1.5), X(k), Y(9.5)));
  for (int k : {0, 4, 8}) e.add(line(grid, X(-1.5), Y(k), X(13.5), Y(k)));
  Point tp;
  tp.a = on(0, 0, 1);
  tp.temporary = 1;
  for (int i : {0, 4, 8, 12})
    for (int j : {0, 4, 8}) {
      tp.x = X(i), tp.y = Y(j);
      e.add(tp);
    }

  // Walls: both faces 0.75 mm off the grid (150 mm walls).
  Attr wall = on(0, 1, 2);
  const double t = 0.75;
  // Outer walls are two rectangles t either side of the axes. Interior walls are line pairs that
  // stop at the inner face.
  rectangle(e, wall, X(0) - t, Y(0) - t, X(12) + t, Y(8) + t);
  rectangle(e, wall, X(0) + t, Y(0) + t, X(12) - t, Y(8) - t);
  e.add(line(wall, X(4) - t, Y(0) + t, X(4) - t, Y(8) - t));
  e.add(line(wall, X(4) + t, Y(0) + t, X(4) + t, Y(8) - t));
  e.add(line(wall, X(4) + t, Y(4) - t, X(12) - t, Y(4) - t));
  e.add(line(wall, X(4) + t, Y(4) + t, X(12) - t, Y(4) + t));
  e.add(line(wall, X(8) - t, Y(4) + t, X(8) - t, Y(8) - t));
  e.add(line(wall, X(8) + t, Y(4) + t, X(8) + t, Y(8) - t));

  // Openings: doors swing as quarter arcs, windows as three lines.
  Attr fit = on(0, 2, 3);
  // The swing runs 90 degrees from fromDeg about the hinge, and the leaf lies along fromDeg.
  auto door = [&](double hx, double hy, double r, double fromDeg) {
    e.add(makeArc(fit, hx, hy, r, fromDeg, 90));
    double th = fromDeg * std::numbers::pi / 180;
    e.add(line(fit, hx, hy, hx + std::cos(th) * r, hy + std::sin(th) * r));
  };
  door(X(4), Y(1), 7.3, 0);
  door(X(8), Y(5), 7.3, 180);
  door(X(4), Y(6), 7.3, 0);
  for (double wx : {X(1), X(6)}) {
    for (double off : {-t, 0.0, t}) e.add(line(fit, wx, Y(0) + off, wx + 2 * m, Y(0) + off));
  }
  for (double off : {-t, 0.0, t}) e.add(line(fit, X(12) + off, Y(1), X(12) + off, Y(3)));

  // Fittings: a bath, a basin, a toilet (an ellipse).
  Attr eq = on(0, 3, 5);
  rectangle(e, eq, X(9) + 1, Y(5) + 1, X(11.5), Y(7.5));
  e.add(makeArc(eq, X(10.25), Y(6.25), 6, 0, 360, 0.6));
  e.add(makeArc(eq, X(5.5), Y(7.2), 2.2));
  e.add(makeArc(eq, X(7), Y(7.3), 3, 0, 360, 0.65, 90));

  // Furniture: a dining set, itself a table with chairs.
  Attr fa = on(0, 4, 6);
  d.blockDefs.reserve(2);  // the references below stay valid
  BlockDef& chair = d.addBlockDef("椅子");
  rectangle(chair.entities, fa, -2.2, -2.2, 2.2, 2.2);
  chair.entities.add(line(fa, -2.2, 1.6, 2.2, 1.6));
  // The set, number 1, nests four references to chair 0, which must be defined first.
  BlockDef& set = d.addBlockDef("ダイニングセット");
  rectangle(set.entities, fa, -8, -4.5, 8, 4.5);
  for (double cx : {-4.0, 4.0}) {
    set.entities.add(insert(fa, chair.number, cx, 7));
    set.entities.add(insert(fa, chair.number, cx, -7, 1, 180));
  }
  e.add(insert(fa, set.number, X(8), Y(2)));
  e.add(insert(fa, chair.number, X(2), Y(5.5), 1, 90));

  // Dimensions below and to the left, at the group's scale.
  Attr dim = on(0, 5, 1);
  // Negative offsets put these below, at 6 and 14 mm. Scale 100 turns 4 modules (36.4 mm) into
  // 3,640 and 109.2 mm into 10,920.
  for (int k : {0, 4, 8}) e.add(makeDimension(dim, X(k), Y(-1.5), X(k + 4), Y(-1.5), -6, 100));
  e.add(makeDimension(dim, X(0), Y(-1.5), X(12), Y(-1.5), -14, 100));
  // These run upward, so a positive offset places them on the left.
  e.add(makeDimension(dim, X(-1.5), Y(0), X(-1.5), Y(4), 6, 100));
  e.add(makeDimension(dim, X(-1.5), Y(4), X(-1.5), Y(8), 6, 100));

  // Room names, a vertical note and the title.
  Attr txt = on(0, 6, 2);
  auto room = [&](const char* name, double cx, double cy) {
    // The probe is built only to measure the name's width for centring. Two double-width
    // characters at width 4 and spacing 0.5 span 8.5 mm, so the text starts 4.25 mm left of cx.
    Text probe = makeText(txt, 0, 0, name, 4, 4, 0.5);
    e.add(makeText(txt, cx - (probe.x2 - probe.x1) / 2, cy - 2, name, 4, 4, 0.5, 0, false, 4));
  };
  room("洋室", X(2), Y(2));
  room("和室", X(2), Y(6.5));
  room("ＬＤＫ", X(5.8), Y(2.6));
  room("浴室", X(10.25), Y(4.6));
  room("洗面所", X(6), Y(5.2));
  e.add(makeText(txt, X(13.5) + 6, Y(7), "北側道路", 5, 5, 1, 0, true));
  e.add(makeText(on(0, 6, 3), -200, -140, "サンプル住宅  1階平面図  S=1:100", 7, 7, 0.7));

  // A wooden terrace with its own colour, and a north arrow.
  Attr ext = on(0, 7, kOwnColour);
  Solid terrace;
  terrace.a = ext;
  terrace.rgb = 0x5A8CC8;  // 0x00BBGGRR: a light brown
  // One module deep, ending at the outer wall face Y(0) - t.
  const double tx[4] = {X(8), X(12), X(12), X(8)}, ty[4] = {Y(-1), Y(-1), Y(0) - t, Y(0) - t};
  std::copy(tx, tx + 4, terrace.x);
  std::copy(ty, ty + 4, terrace.y);
  e.add(terrace);
  Attr north = on(0, 7, 1);
  e.add(makeArc(north, 170, 110, 8));
  e.add(line(north, 170, 100, 170, 120));
  Solid arrow;
  arrow.a = north;
  // The last corner repeats the third, making a triangle.
  const double ax[4] = {170, 173, 170, 170}, ay[4] = {120, 110, 113, 113};
  std::copy(ax, ax + 4, arrow.x);
  std::copy(ay, ay + 4, arrow.y);
  e.add(arrow);
  e.add(makeText(north, 168.6, 123, "N", 4, 4));

  // The site at 1:500 in the corner.
  Attr site = on(1, 0, 4, 7);
  const double sx = 120, sy = -130;
  rectangle(e, site, sx, sy, sx + 30, sy + 24);
  // The 12 by 8 module house, 10920 by 7280 mm, becomes 21.84 by 14.56 mm at 1:500.
  rectangle(e, on(1, 0, 2), sx + 8, sy + 6, sx + 8 + 10.92 * 2, sy + 6 + 7.28 * 2);
  e.add(makeText(on(1, 0, 2), sx, sy - 6, "配置図 S=1:500", 3, 3, 0.3));
  return d;
}

}  // namespace jwwfix
