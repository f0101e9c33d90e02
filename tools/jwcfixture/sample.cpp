// The sample drawing: ground-floor plan of a one-storey 2LDK house at 1:100 on
// an A3 sheet, with its site, the road, dimensions, room names, a line-type
// legend, notes and a title block.
//
// The house is laid out on the usual 910 mm module, 11 by 8 modules
// (10 010 by 7 280 mm). Walls are centred on the grid lines: outer walls
// 150 mm, inner walls 100 mm. Everything below is given in real-world
// millimetres with the origin at the south-west grid corner and converted to
// drawing units on the sheet at the end of each call.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/jwcfixture/jwcfixture.h"

namespace jwcfix {
namespace {

constexpr double G = 910.0;                            // module
constexpr double kUnitsPerMm = 518.0 / 420.0 / 100.0;  // real mm -> drawing units (A3, 1:100)
constexpr double OX = 100.0, OY = 175.0;               // sheet position of the grid origin

// Layer codes: group * 16 + layer.
enum : int {
  kOuterWall = 0x00, kInnerWall = 0x01, kFittings = 0x02, kGrid = 0x03, kColumns = 0x04,
  kEaves = 0x05,
  kFurniture = 0x10, kEquipment = 0x11, kTatami = 0x12,
  kRoomNames = 0x20, kDims = 0x21, kFrame = 0x22, kLegend = 0x23, kNotes = 0x24,
  kSite = 0x30, kRoad = 0x31,
  kDraft = 0x40,
};

struct Plan {
  Drawing d;

  static double ux(double x) { return OX + x * kUnitsPerMm; }
  static double uy(double y) { return OY + y * kUnitsPerMm; }
  static double ul(double len) { return len * kUnitsPerMm; }

  void line(double x1, double y1, double x2, double y2, int type, int colour, int layer) {
    d.addLine(ux(x1), uy(y1), ux(x2), uy(y2), type, colour, layer);
  }
  void chain(std::vector<XY> pts, bool closed, int type, int colour, int layer) {
    for (XY& p : pts) p = {ux(p.x), uy(p.y)};
    d.addChain(pts, closed, type, colour, layer);
  }
  void rect(double x1, double y1, double x2, double y2, int type, int colour, int layer) {
    chain({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, true, type, colour, layer);
  }
  void arc(double cx, double cy, double r, double s, double e, int colour, int layer) {
    d.addArc(ux(cx), uy(cy), ul(r), s, e, 1, colour, layer);
  }
  void circle(double cx, double cy, double r, int type, int colour, int layer) {
    d.addCircle(ux(cx), uy(cy), ul(r), type, colour, layer);
  }
  // Text centred on (cx, cy) in real mm, horizontal.
  void label(double cx, double cy, int style, int layer, const char* utf8) {
    std::string s = sjis(utf8);
    double len = d.textLength(style, s, false);
    double h = d.paperToUnits(d.styles.height[style] / 10.0);
    d.addTextAt(ux(cx) - len / 2, uy(cy) - h / 2, 0, style, layer, 0, s);
  }
  // Text at a sheet position in drawing units.
  void sheetText(double x, double y, int style, int layer, const char* utf8, double angle = 0) {
    d.addTextAt(x, y, angle, style, layer, 0, sjis(utf8));
  }

  // A straight wall of half thickness `half` along its centre line from a to b
  // (axis-aligned). The faces can be lengthened (positive) or shortened at
  // either end, left and right as seen walking from a to b. Openings are
  // intervals along the wall measured from a; their edges get jambs.
  struct End {
    double left = 0, right = 0;
  };
  struct Gap {
    double from, to;
  };
  void wall(XY a, XY b, double half, End ea, End eb, std::vector<Gap> gaps, int colour, int layer) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
    double nx = -dy, ny = dx;  // left normal
    auto at = [&](double t, double side) {
      return XY{a.x + dx * t + nx * side, a.y + dy * t + ny * side};
    };
    std::vector<std::pair<double, double>> pieces;
    double t = 0;
    for (const Gap& g : gaps) {
      if (g.from > t) pieces.push_back({t, g.from});
      t = g.to;
    }
    if (t < len) pieces.push_back({t, len});
    for (auto [t0, t1] : pieces) {
      bool startsAtA = t0 == 0, endsAtB = t1 == len;
      double l0 = startsAtA ? -ea.left : t0, l1 = endsAtB ? len + eb.left : t1;
      double r0 = startsAtA ? -ea.right : t0, r1 = endsAtB ? len + eb.right : t1;
      XY p = at(l0, half), q = at(l1, half);
      line(p.x, p.y, q.x, q.y, 1, colour, layer);
      p = at(r0, -half), q = at(r1, -half);
      line(p.x, p.y, q.x, q.y, 1, colour, layer);
      if (!startsAtA) {  // jamb at the edge of the opening before this piece
        p = at(t0, half), q = at(t0, -half);
        line(p.x, p.y, q.x, q.y, 1, colour, layer);
      }
      if (!endsAtB) {
        p = at(t1, half), q = at(t1, -half);
        line(p.x, p.y, q.x, q.y, 1, colour, layer);
      }
    }
  }

  // A swing door: hinge point, leaf width, and the directions of the closed
  // and the open leaf (degrees 0..360, a quarter turn apart). The leaf is drawn
  // open; its swing is the quarter arc between the two, counter-clockwise.
  void door(double hx, double hy, double width, double closedDeg, double openDeg) {
    double th = openDeg * std::numbers::pi / 180;
    line(hx, hy, hx + std::cos(th) * width, hy + std::sin(th) * width, 1, 1, kFittings);
    double s = std::fmod(openDeg - closedDeg + 360, 360) == 90 ? closedDeg : openDeg;
    arc(hx, hy, width, s, s + 90, 1, kFittings);
  }

  // Sliding window or fusuma: two panels along a wall, offset each side of
  // the centre line, overlapping in the middle.
  void slider(XY a, XY b, double offset, int colour, int layer) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
    double nx = -dy * offset, ny = dx * offset;
    double m1 = len * 0.55, m0 = len * 0.45;
    line(a.x + nx, a.y + ny, a.x + dx * m1 + nx, a.y + dy * m1 + ny, 1, colour, layer);
    line(a.x + dx * m0 - nx, a.y + dy * m0 - ny, b.x - nx, b.y - ny, 1, colour, layer);
  }

  // Dimension line between two points along x (horizontal, at height y) or
  // along y (vertical, at x); ticks at the ends, text above or left.
  void dimH(double x1, double x2, double y, double fromY, const char* text) {
    line(x1, y, x2, y, 1, 1, kDims);
    for (double x : {x1, x2}) {
      line(x - 120, y - 120, x + 120, y + 120, 1, 1, kDims);
      double dir = y < fromY ? -1 : 1;
      line(x, fromY + dir * 300, x, y + dir * 200, 1, 1, kDims);
    }
    label((x1 + x2) / 2, y + 180, 1, kDims, text);
  }
  void dimV(double y1, double y2, double x, double fromX, const char* text) {
    line(x, y1, x, y2, 1, 1, kDims);
    for (double y : {y1, y2}) {
      line(x - 120, y - 120, x + 120, y + 120, 1, 1, kDims);
      double dir = x < fromX ? -1 : 1;
      line(fromX + dir * 300, y, x + dir * 200, y, 1, 1, kDims);
    }
    std::string s = sjis(text);
    double len = d.textLength(1, s, false);
    d.addTextAt(ux(x - 80), uy((y1 + y2) / 2) - len / 2, 90, 1, kDims, 0, s);
  }
};

}  // namespace

Drawing sampleDrawing() {
  Plan p;
  Drawing& d = p.d;

  // Header: A3 (code 3), 1:100, writing on group 2 layer 0 with pen 2,
  // solid lines and text style 3.
  d.memo1 = sjis("山田邸 新築工事 1階平面図");
  d.memo2 = "S=1/100 A3 2026.12";
  d.lineA.textStyle = 3;
  d.lineA.scale = 100;
  d.lineA.writeLayer = kRoomNames;
  d.lineA.paperSize = 3;
  d.lineA.penColour = 2;
  d.lineA.lineType = 1;
  d.lineA.a17 = 5;
  d.lineA.a18 = 10;
  d.lineA.paperWidth = 518;
  d.lineB.b1to4 = {0.5f, 5.0f, 2.0f, 15.0f};
  d.lineB.b20to25 = {1000, 1000, 2000, 3000, 4000, 5000};
  d.lineC.c3to20[15] = 36.0f;     // C18
  d.lineC.c3to20[16] = -23.45f;   // C19
  d.lineC.c3to20[17] = 4.0f;      // C20
  d.lineC.c21to24 = {0, -1, 115, 0};
  d.textBase = 8192;

  // Groups and layers.
  static const char* const kGroupNames[] = {"躯体", "家具・設備", "文字・寸法", "外構", "下書き"};
  for (int g = 0; g < 5; ++g) d.setGroupName(g, sjis(kGroupNames[g]));
  struct {
    int code;
    const char* name;
  } const kLayerNames[] = {
      {kOuterWall, "外壁"}, {kInnerWall, "内壁"}, {kFittings, "建具"}, {kGrid, "通り芯"},
      {kColumns, "柱"}, {kEaves, "軒線"}, {kFurniture, "家具"}, {kEquipment, "設備"},
      {kTatami, "畳"}, {kRoomNames, "室名"}, {kDims, "寸法"}, {kFrame, "図枠"},
      {kLegend, "凡例"}, {kNotes, "注記"}, {kSite, "敷地"}, {kRoad, "道路"},
      {kDraft, "補助線"}};
  for (const auto& l : kLayerNames) d.setLayerName(l.code, sjis(l.name));
  for (int g = 0; g < 16; ++g) d.layers.writeLayer[g] = uint8_t(g * 16);
  d.layers.writeLayer[2] = kRoomNames;
  d.layers.setLayerState(kFrame, 1);  // the sheet frame is shown, not editable
  d.layers.setGroupState(4, 0);       // the draft group is hidden
  for (int g = 0; g < 16; ++g) d.setGroupScale(g, 100);

  // Outer walls: both faces as line chains around the house, broken at the
  // windows and the front door. Perimeter position s runs counter-clockwise
  // from the south-west corner.
  const double W = 11 * G, H = 8 * G, ow = 75;
  struct Opening {
    int side;  // 0 south, 1 east, 2 north, 3 west
    double a, b;
  };
  const std::vector<Opening> openings = {
      {0, 455, 2275},     {0, 2730, 4550},   {0, 6370, 7735}, {0, 8310, 9160},
      {1, 455, 1365},     {2, 910, 2730},    {2, 4095, 5005}, {2, 7280, 8645},
      {3, 910, 2730},     {3, 4550, 6370}};
  auto faceChains = [&](double inset) {
    double x0 = -ow + inset, y0 = -ow + inset, x1 = W + ow - inset, y1 = H + ow - inset;
    double w = x1 - x0, h = y1 - y0, per = 2 * (w + h);
    auto sOf = [&](int side, double v) {
      switch (side) {
        case 0: return v - x0;
        case 1: return w + (v - y0);
        case 2: return w + h + (x1 - v);
        default: return 2 * w + h + (y1 - v);
      }
    };
    auto pointAt = [&](double s) {
      s = std::fmod(s + per, per);
      if (s <= w) return XY{x0 + s, y0};
      if (s <= w + h) return XY{x1, y0 + (s - w)};
      if (s <= 2 * w + h) return XY{x1 - (s - w - h), y1};
      return XY{x0, y1 - (s - 2 * w - h)};
    };
    std::vector<std::pair<double, double>> gaps;
    for (const Opening& o : openings) {
      double s1 = sOf(o.side, o.a), s2 = sOf(o.side, o.b);
      gaps.push_back({std::min(s1, s2), std::max(s1, s2)});
    }
    std::sort(gaps.begin(), gaps.end());
    const double corners[] = {0, w, w + h, 2 * w + h};
    for (size_t i = 0; i < gaps.size(); ++i) {
      double from = gaps[i].second;
      double to = i + 1 < gaps.size() ? gaps[i + 1].first : gaps[0].first + per;
      std::vector<XY> pts{pointAt(from)};
      for (double base : {0.0, per})
        for (double c : corners)
          if (c + base > from && c + base < to) pts.push_back(pointAt(c + base));
      pts.push_back(pointAt(to));
      p.chain(pts, false, 1, 2, kOuterWall);
    }
  };
  faceChains(0);
  faceChains(2 * ow);
  for (const Opening& o : openings) {  // jambs across the wall
    for (double v : {o.a, o.b}) {
      if (o.side == 0) p.line(v, -ow, v, ow, 1, 2, kOuterWall);
      if (o.side == 2) p.line(v, H - ow, v, H + ow, 1, 2, kOuterWall);
      if (o.side == 1) p.line(W - ow, v, W + ow, v, 1, 2, kOuterWall);
      if (o.side == 3) p.line(-ow, v, ow, v, 1, 2, kOuterWall);
    }
  }
  // Windows: two sliding sashes in each wall opening but the front door.
  for (const Opening& o : openings) {
    if (o.side == 0 && o.a == 8310) continue;
    XY a, b;
    if (o.side == 0) a = {o.a, 0}, b = {o.b, 0};
    if (o.side == 2) a = {o.a, H}, b = {o.b, H};
    if (o.side == 1) a = {W, o.a}, b = {W, o.b};
    if (o.side == 3) a = {0, o.a}, b = {0, o.b};
    p.slider(a, b, 25, 1, kFittings);
  }
  p.door(8310, -ow, 850, 0, 270);  // front door, opens outward

  // Inner walls (100 mm).
  const double iw = 50;
  p.wall({ow, 4 * G}, {6 * G, 4 * G}, iw, {}, {-iw, iw}, {{2790 - ow, 3570 - ow}}, 2, kInnerWall);
  p.wall({6 * G, 4 * G}, {6 * G, H - ow}, iw, {-iw, iw}, {}, {{3710 - 4 * G, 4410 - 4 * G}}, 2,
         kInnerWall);
  p.wall({4 * G, 4 * G + iw}, {4 * G, H - ow}, iw, {}, {}, {}, 2, kInnerWall);
  p.wall({4 * G + iw, 6 * G}, {6 * G - iw, 6 * G}, iw, {}, {}, {{3760 - 4 * G - iw, 4410 - 4 * G - iw}},
         2, kInnerWall);
  p.wall({7 * G, 4 * G}, {7 * G, H - ow}, iw, {iw, -iw}, {}, {{4000 - 4 * G, 5300 - 4 * G}}, 2,
         kInnerWall);
  p.wall({7 * G, 4 * G}, {W - ow, 4 * G}, iw, {-iw, iw}, {}, {}, 2, kInnerWall);
  p.wall({9 * G, ow}, {9 * G, 4 * G - iw}, iw, {}, {}, {{250 - ow, 1650 - ow}}, 2, kInnerWall);
  p.wall({9 * G + iw, 2 * G}, {W - ow, 2 * G}, iw, {}, {},
         {{8270 - 9 * G - iw, 8970 - 9 * G - iw}, {9200 - 9 * G - iw, 9880 - 9 * G - iw}}, 2,
         kInnerWall);
  p.wall({10 * G, 2 * G + iw}, {10 * G, 4 * G - iw}, iw, {}, {}, {}, 2, kInnerWall);
  p.wall({10 * G, 4 * G + iw}, {10 * G, H - ow}, iw, {}, {},
         {{0, 5360 - 4 * G - iw}, {5560 - 4 * G - iw, H - ow - 4 * G - iw}}, 2, kInnerWall);
  p.wall({10 * G + iw, 6 * G}, {W - ow, 6 * G}, iw, {}, {}, {}, 2, kInnerWall);

  // Doors and sliding doors.
  p.door(2790, 4 * G + iw, 780, 0, 90);     // western room, opens north
  p.door(6 * G - iw, 3710, 700, 90, 180);   // washroom, opens west
  p.door(3760, 6 * G - iw, 650, 0, 270);    // bathroom, opens into the washroom
  p.door(8270, 2 * G - iw, 700, 0, 270);    // toilet, opens into the entrance
  p.door(9880, 2 * G - iw, 680, 180, 270);  // storage, opens into the entrance
  p.slider({7 * G, 4000}, {7 * G, 5300}, 20, 1, kFittings);                 // Japanese room
  p.slider({10 * G, 5560}, {10 * G, H - ow}, 20, 1, kFittings);             // closet fusuma
  p.line(10 * G, 4 * G + iw, 10 * G, 5360, 1, 1, kFittings);                // alcove edge
  p.line(9 * G + iw, 900, W - ow, 900, 1, 1, kFittings);                    // entrance step

  // Grid lines (one-dot chain) with their bubbles.
  const double xs[] = {0, 4 * G, 6 * G, 7 * G, 9 * G, 11 * G};
  const double ys[] = {0, 4 * G, 8 * G};
  const char* const xNames[] = {"X1", "X2", "X3", "X4", "X5", "X6"};
  const char* const yNames[] = {"Y1", "Y2", "Y3"};
  for (int i = 0; i < 6; ++i) {
    p.line(xs[i], -3000, xs[i], H + 3000, 6, 6, kGrid);
    p.circle(xs[i], H + 3350, 350, 1, 6, kGrid);
    p.label(xs[i], H + 3350, 2, kGrid, xNames[i]);
  }
  for (int i = 0; i < 3; ++i) {
    p.line(-3000, ys[i], W + 3000, ys[i], 6, 6, kGrid);
    p.circle(-3350, ys[i], 350, 1, 6, kGrid);
    p.label(-3350, ys[i], 2, kGrid, yNames[i]);
  }

  // Columns at the main wall crossings.
  const XY columns[] = {{0, 0},         {6 * G, 0},     {9 * G, 0},     {W, 0},
                        {0, 4 * G},     {4 * G, 4 * G}, {6 * G, 4 * G}, {7 * G, 4 * G},
                        {9 * G, 4 * G}, {W, 4 * G},     {9 * G, 2 * G}, {W, 2 * G},
                        {0, H},         {4 * G, H},     {6 * G, H},     {7 * G, H},
                        {10 * G, H},    {W, H}};
  for (const XY& c : columns) d.addPoint(Plan::ux(c.x), Plan::uy(c.y), kColumns, 4);

  // Eaves 600 mm beyond the outer face: a closed dashed chain.
  const double ev = ow + 600;
  p.rect(-ev, -ev, W + ev, H + ev, 3, 3, kEaves);

  // Furniture and equipment.
  p.rect(300, 800, 1100, 2600, 1, 3, kFurniture);                  // sofa
  p.rect(1100, 950, 1300, 2450, 1, 3, kFurniture);                 // sofa arm
  p.rect(2000, 1300, 2500, 2100, 1, 3, kFurniture);                // low table
  p.circle(3600, 1700, 550, 1, 3, kFurniture);                     // round dining table
  for (XY c : {XY{2800, 1700}, XY{4400, 1700}, XY{3600, 900}, XY{3600, 2500}})
    p.circle(c.x, c.y, 200, 1, 3, kFurniture);                      // stools
  p.rect(300, 4 * G + iw + 100, 1300, 4 * G + iw + 2100, 1, 3, kFurniture);  // bed
  p.rect(5600, ow, 8140, 725, 1, 3, kEquipment);                   // kitchen counter
  p.rect(6800, 150, 7600, 600, 1, 3, kEquipment);                  // sink
  for (XY c : {XY{5900, 300}, XY{6350, 300}, XY{6125, 550}})
    p.circle(c.x, c.y, 120, 1, 3, kEquipment);                      // burners
  p.line(5600, 425, 8140, 425, 2, 3, kEquipment);                   // wall cabinet above
  p.line(5600, ow, 5600, 425, 2, 3, kEquipment);
  // Washroom: vanity with an oval basin along the wall, washing machine.
  p.rect(4 * G + iw, 3900, 4 * G + iw + 550, 4700, 1, 3, kEquipment);
  d.addEllipse(Plan::ux(4 * G + iw + 275), Plan::uy(4300), Plan::ul(300), 6500, 0, 0, 90, 1, 3,
               kEquipment);
  p.rect(4700, 4700, 5340, 5340, 1, 3, kEquipment);
  p.circle(5020, 5020, 250, 1, 3, kEquipment);
  // Bath: tub with a rounded inner edge.
  {
    const double x0 = 4 * G + iw, x1 = 6 * G - iw, y0 = 6455, y1 = H - ow;
    p.rect(x0, y0, x1, y1, 1, 3, kEquipment);
    const double a0 = x0 + 80, a1 = x1 - 80, b0 = y0 + 80, b1 = y1 - 80, r = 150;
    p.line(a0 + r, b0, a1 - r, b0, 1, 3, kEquipment);
    p.line(a1, b0 + r, a1, b1 - r, 1, 3, kEquipment);
    p.line(a1 - r, b1, a0 + r, b1, 1, 3, kEquipment);
    p.line(a0, b1 - r, a0, b0 + r, 1, 3, kEquipment);
    p.arc(a1 - r, b0 + r, r, 270, 360, 3, kEquipment);
    p.arc(a1 - r, b1 - r, r, 0, 90, 3, kEquipment);
    p.arc(a0 + r, b1 - r, r, 90, 180, 3, kEquipment);
    p.arc(a0 + r, b0 + r, r, 180, 270, 3, kEquipment);
  }
  // Toilet: tank and bowl.
  p.rect(8450, 3350, 8850, 3590, 1, 3, kEquipment);
  d.addEllipse(Plan::ux(8650), Plan::uy(3020), Plan::ul(300), 7200, 0, 0, 90, 1, 3, kEquipment);

  // Tatami of the 6-mat room (no four corners meet).
  p.line(8 * G, 4 * G + iw, 8 * G, H - ow, 1, 1, kTatami);
  p.line(7 * G + iw, 6 * G, 8 * G, 6 * G, 1, 1, kTatami);
  p.line(8 * G, 5 * G, 10 * G - iw, 5 * G, 1, 1, kTatami);
  p.line(8 * G, 7 * G, 10 * G - iw, 7 * G, 1, 1, kTatami);
  p.line(9 * G, 5 * G, 9 * G, 7 * G, 1, 1, kTatami);

  // Room names and areas.
  p.label(2.5 * G, 6.2 * G, 5, kRoomNames, "洋室");
  p.label(2.5 * G, 5.6 * G, 2, kRoomNames, "(8帖)");
  p.label(2.95 * G, 3.3 * G, 4, kRoomNames, "リビング・ダイニング");
  p.label(2.95 * G, 2.85 * G, 2, kRoomNames, "(12帖)");
  p.label(7.5 * G, 2.4 * G, 5, kRoomNames, "台所");
  p.label(10 * G, 500, 5, kRoomNames, "玄関");
  p.label(5 * G, 6.5 * G, 4, kRoomNames, "浴室");
  p.label(4650, 4550, 2, kRoomNames, "洗面所");
  p.label(9.5 * G, 2.4 * G, 1, kRoomNames, "トイレ");
  p.label(10.5 * G, 3 * G, 2, kRoomNames, "収納");
  p.label(9 * G, 4200, 5, kRoomNames, "和室");
  p.label(9 * G, 6800, 2, kRoomNames, "(6帖)");
  p.label(10.5 * G, 5 * G, 2, kRoomNames, "床の間");
  p.label(6.5 * G, 6 * G, 2, kRoomNames, "廊下");
  // The closet name runs downward (vertical writing).
  {
    std::string s = sjis("押入");
    d.addTextAt(Plan::ux(10.5 * G) - d.paperToUnits(1.5), Plan::uy(7.6 * G), 270, 3, kRoomNames,
                kVertical, s);
  }
  p.label(1365, -500, 2, kRoomNames, "W^d1");
  p.label(3640, -500, 2, kRoomNames, "W^d2");

  // Dimensions.
  p.dimH(0, 6 * G, -1400, -ow, "5,460");
  p.dimH(6 * G, 9 * G, -1400, -ow, "2,730");
  p.dimH(9 * G, W, -1400, -ow, "1,820");
  p.dimH(0, W, -2200, -1400, "10,010");
  p.dimH(0, 4 * G, H + 1100, H + ow, "3,640");
  p.dimH(4 * G, 6 * G, H + 1100, H + ow, "1,820");
  p.dimH(6 * G, 7 * G, H + 1100, H + ow, "910");
  p.dimH(7 * G, W, H + 1100, H + ow, "3,640");
  p.dimV(0, 4 * G, -1400, -ow, "3,640");
  p.dimV(4 * G, H, -1400, -ow, "3,640");
  p.dimV(0, H, -2200, -1400, "7,280");
  p.dimV(0, 2 * G, W + 1400, W + ow, "1,820");
  p.dimV(2 * G, 4 * G, W + 1400, W + ow, "1,820");
  p.dimV(4 * G, H, W + 1400, W + ow, "3,640");
  p.dimV(0, H, W + 2200, W + 1400, "7,280");

  // Site boundary (two-dot chain) and the road in front.
  const double sx0 = -3900, sx1 = 14000, sy0 = -4000, sy1 = 11000;
  p.rect(sx0, sy0, sx1, sy1, 8, 5, kSite);
  p.line(-6000, -10000, 16500, -10000, 1, 7, kRoad);
  p.line(-6000, sy0, sx0, sy0, 1, 7, kRoad);
  p.line(sx1, sy0, 16500, sy0, 1, 7, kRoad);
  p.line(-6000, -7000, 16500, -7000, 18, 7, kRoad);
  p.label(5000, -8500, 8, kRoad, "前面道路 (幅員6.0m)");
  p.label(12000, 9800, 3, kSite, "敷地面積 268.50m^u2");
  p.rect(10400, -3600, 13000, -1100, 2, 5, kSite);  // parking space
  p.label(11700, -2350, 3, kSite, "駐車場");

  // Draft lines on the hidden group: the module grid at 910 mm.
  for (int i = 1; i < 11; ++i) p.line(i * G, 0, i * G, H, 9, 8, kDraft);
  for (int i = 1; i < 8; ++i) p.line(0, i * G, W, i * G, 9, 8, kDraft);

  // Sheet: frame, north arrow, title, legend, notes and title block.
  const double fm = d.paperToUnits(10), pw = 518, ph = 518.0 * 297 / 420;
  d.addChain({{fm, fm}, {pw - fm, fm}, {pw - fm, ph - fm}, {fm, ph - fm}}, true, 1, 2, kFrame);
  {
    const double nx = 300, ny = 300, r = 9;
    d.addCircle(nx, ny, r, 1, 1, kFrame);
    d.addChain({{nx, ny + r + 3}, {nx - 4, ny - r}, {nx, ny - r + 4}, {nx + 4, ny - r}}, true, 1,
               1, kFrame);
    p.sheetText(nx - 2.5, ny + r + 5, 6, kFrame, "N");
  }
  p.sheetText(30, 325, 10, kNotes, "平面図");
  p.sheetText(75, 325, 9, kNotes, "S=1/100");

  struct {
    int type;
    const char* text;
  } const legend[] = {{1, "実線    壁・建具"},      {2, "点線    吊戸棚"},
                      {3, "破線    軒線"},          {6, "一点鎖線  通り芯"},
                      {8, "二点鎖線  敷地境界線"}, {18, "長破線  道路中心線"}};
  double ly = 190;
  p.sheetText(330, ly + 8, 4, kLegend, "線種凡例");
  for (const auto& l : legend) {
    d.addLine(330, ly, 360, ly, l.type, 1, kLegend);
    p.sheetText(365, ly - 1.2, 2, kLegend, l.text);
    ly -= 8;
  }

  static const char* const notes[] = {
      "1. 寸法は通り芯押さえとする。",
      "2. 天井高 CH=2,400",
      "3. 延床面積 72.87m^u2 (22.04坪)",
      "4. 外壁 t=150  内壁 t=100",
      "5. 居室の換気は CO^d2 濃度 1000ppm 以下",
  };
  double ny = 290;
  p.sheetText(330, ny, 4, kNotes, "特記事項");
  for (const char* n : notes) {
    ny -= 8;
    p.sheetText(330, ny, 3, kNotes, n);
  }

  {  // title block, 120 by 36 mm in the lower right corner
    const double x1 = pw - fm, x0 = x1 - d.paperToUnits(120), y0 = fm,
                 y1 = y0 + d.paperToUnits(36), xm = x0 + d.paperToUnits(22);
    const double r1 = y0 + d.paperToUnits(12), r2 = y0 + d.paperToUnits(24);
    d.addChain({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, 1, 2, kFrame);
    d.addLine(x0, r1, x1, r1, 1, 1, kFrame);
    d.addLine(x0, r2, x1, r2, 1, 1, kFrame);
    d.addLine(xm, y0, xm, y1, 1, 1, kFrame);
    const double tx = x0 + d.paperToUnits(3), vx = xm + d.paperToUnits(3);
    p.sheetText(tx, r2 + d.paperToUnits(4), 3, kFrame, "工事名");
    p.sheetText(vx, r2 + d.paperToUnits(3), 6, kFrame, "山田邸 新築工事");
    p.sheetText(tx, r1 + d.paperToUnits(4), 3, kFrame, "図面名");
    p.sheetText(vx, r1 + d.paperToUnits(2.5), 7, kFrame, "1階平面図");
    p.sheetText(tx, y0 + d.paperToUnits(4), 3, kFrame, "縮尺");
    p.sheetText(vx, y0 + d.paperToUnits(4), 3, kFrame, "1/100 (A3)   2026.12.16   A-01");
  }
  return d;
}

}  // namespace jwcfix
