// JWW drawings through the kernel: the real drawings of tests/data/jww open
// like JWC ones, and the import's geometry (blocks placed with turns, scales
// and mirrors, arcs and ellipses through them, arc solids) lands where the
// file puts it.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/data/jww_import.h"
#include "kernel/data/jww_model.h"
#include "kernel/kdvcl1_jww.h"
#include "kernel_test_util.h"

namespace fs = std::filesystem;
using kdtest::Kernel;

namespace {

std::string dataDir() { return std::string(OX_SOURCE_DIR) + "/tests/data/jww"; }

std::vector<fs::path> realDrawings() {
  std::vector<fs::path> out;
  if (!fs::exists(dataDir())) return out;
  for (const auto& e : fs::recursive_directory_iterator(dataDir()))
    if (e.path().extension() == ".jww") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The point at parameter angle t (degrees) of a circle record, as the
// kernel's arc drawing places it.
void arcPoint(const kd::CircleRec& c, double tDeg, double& x, double& y) {
  const double t = tDeg * M_PI / 180.0, tilt = c.tilt / 65536.0 * M_PI / 180.0;
  const double u = c.r * std::cos(t), v = c.r * (c.flat * 1e-4) * std::sin(t);
  x = c.cx + u * std::cos(tilt) - v * std::sin(tilt);
  y = c.cy + u * std::sin(tilt) + v * std::cos(tilt);
}

// An instance's blocks filled by importJww from a hand-made drawing.
struct Imported {
  kd::DrawingHeader d{};
  uint8_t image[kd::kHeaderImageSize]{};
  float scales[16]{};
  kd::LayerBlock layers{};
  kd::Names names{};
  kd::JwwSummary sum{};
  explicit Imported(const kd::jww::Drawing& dr) {
    kd::importJww(dr, d, image, scales, layers, names, sum);
  }
  ~Imported() { kd_MemFree(&d); }
  template <typename Rec>
  std::vector<Rec> pool(w32::HGLOBAL h, int32_t n) const {
    std::vector<Rec> v(size_t(std::max(n, 0)));
    if (!v.empty()) {
      kd::PoolLock<Rec> p(h);
      std::copy(p.data(), p.data() + v.size(), v.begin());
    }
    return v;
  }
};

kd::jww::Drawing drawingWithBlock(const kd::jww::BlockRef& place) {
  kd::jww::Drawing dr;
  dr.version = 600;
  kd::jww::BlockDef def;
  def.number = 7;
  kd::jww::Arc arc;
  arc.cx = 10, arc.cy = 5, arc.r = 4, arc.flatness = 0.5, arc.tilt = 0.3;
  arc.start = 0.2, arc.span = 1.9, arc.full = false;
  def.entities.arcs.push_back(arc);
  def.entities.order.push_back({kd::jww::Kind::Arc, 0});
  kd::jww::Line line;
  line.x1 = 1, line.y1 = 2, line.x2 = 3, line.y2 = -4;
  def.entities.lines.push_back(line);
  def.entities.order.push_back({kd::jww::Kind::Line, 0});
  dr.blockDefs.push_back(def);
  dr.entities.blocks.push_back(place);
  dr.entities.order.push_back({kd::jww::Kind::Block, 0});
  return dr;
}

}  // namespace

TEST(JwwImport, RealDrawingsOpenWholeWithTheirContent) {
  const auto files = realDrawings();
  // The drawings ship with the project: none found is a fault, not a reason to skip.
  ASSERT_FALSE(files.empty()) << "no drawings in " << dataDir();
  EXPECT_EQ(files.size(), 13u);
  kdtest::MessageLog boxes;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    Kernel k(100);
    kdvcl_open(k.h, 0, f.c_str());
    k.with([&](kd::Instance& in) {
      const kd::ReadReport& r = in.lastRead;
      ASSERT_EQ(r.code, kd::kReadOk) << r.jwwReason;
      EXPECT_EQ(r.signature, 2);
      EXPECT_EQ(r.cut, kd::FilePart::None) << r.jwwReason;
      EXPECT_TRUE(r.jww.version == 600 || r.jww.version == 700);
      EXPECT_GT(in.hdr.lineCount + in.hdr.circleCount + in.hdr.textCount, 0);
      // Units are paper millimetres: the paper is as wide in units as in millimetres.
      EXPECT_EQ(in.hdr.paperWidth, kd::paperMM(in.hdr.paperSize, 10));
      EXPECT_GT(in.hdr.paperWidth, 0.0f);
      EXPECT_EQ(in.hdr.floatScales, 1);
      // Every text string lies inside the buffer.
      kd::PoolLock<kd::TextRec> t(in.hdr.textPool);
      kd::PoolLock<char> buf(in.hdr.textBuffer);
      for (int32_t i = 0; i < in.hdr.textCount; ++i)
        EXPECT_FALSE(kd::textString(buf.data(), in.hdr.textUsed, t[size_t(i)].pos).empty());
    });
    EXPECT_GT(kdvcl_GetJwwVersion(k.h), 0);
  }
  EXPECT_TRUE(boxes.messages.empty());
}

TEST(JwwImport, SampleHasOwnTextSizesAndItsDimensionText) {
  const std::string file = dataDir() + "/サンプル.jww";
  ASSERT_TRUE(fs::exists(file)) << "missing " << file;
  Kernel k(100);
  kdvcl_open(k.h, 0, file.c_str());
  bool found = false;
  k.with([&](kd::Instance& in) {
    EXPECT_GT(in.hdr.ownStyleCount, 0);
    kd::PoolLock<kd::TextRec> t(in.hdr.textPool);
    kd::PoolLock<char> buf(in.hdr.textBuffer);
    for (int32_t i = 0; i < in.hdr.textCount; ++i)
      found |= kd::textString(buf.data(), in.hdr.textUsed, t[size_t(i)].pos) == "16,000";
  });
  EXPECT_TRUE(found);
  // An own style answers with its size in paper millimetres.
  float rec[4] = {};
  ASSERT_EQ(kdvcl_GetTextStyle(k.h, kd::kFirstOwnStyle, rec), 1);
  EXPECT_GT(rec[1], 0.0f);
  EXPECT_EQ(kdvcl_GetTextStyle(k.h, kd::kLastOwnStyle, rec), 0);
}

// A block placed with a turn, unequal scales and (in the last rows) a mirror:
// its arc's points land where the placement puts the definition's points.
TEST(JwwImport, BlocksPlaceArcsAndLinesThroughTheirPlacement) {
  struct Case {
    double x, y, sx, sy, rot;
  } cases[] = {{0, 0, 1, 1, 0}, {100, -50, 2, 2, 0.7}, {5, 5, 3, 1, -1.2}, {0, 0, -1, 1, 0.4},
               {-20, 30, 1.5, -0.5, 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy << " " << c.rot);
    kd::jww::BlockRef b;
    b.x = c.x, b.y = c.y, b.sx = c.sx, b.sy = c.sy, b.rotation = c.rot, b.number = 7;
    kd::jww::Drawing dr = drawingWithBlock(b);
    Imported im(dr);
    ASSERT_EQ(im.d.circleCount, 1);
    ASSERT_EQ(im.d.lineCount, 1);
    EXPECT_EQ(im.sum.exploded, 2);
    // The file's paper centre (A3 here) becomes the kernel's 210, 148.5.
    auto place = [&](double x, double y, double& ox, double& oy) {
      const double u = x * c.sx, v = y * c.sy;
      ox = 210 + c.x + u * std::cos(c.rot) - v * std::sin(c.rot);
      oy = 148.5 + c.y + u * std::sin(c.rot) + v * std::cos(c.rot);
    };
    const kd::CircleRec rec = im.pool<kd::CircleRec>(im.d.circlePool, 1)[0];
    const kd::jww::Arc& a = dr.blockDefs[0].entities.arcs[0];
    // The ends and the middle of the sweep, each against the placed original.
    double s = rec.start / 65536.0, e = rec.end / 65536.0;
    if (e <= s) e += 360.0;
    for (double f : {0.0, 0.5, 1.0}) {
      const double t = a.start + a.span * (f);
      const double u = a.r * std::cos(t), v = a.r * a.flatness * std::sin(t);
      double px, py, qx, qy;
      place(a.cx + u * std::cos(a.tilt) - v * std::sin(a.tilt), a.cy + u * std::sin(a.tilt) + v * std::cos(a.tilt),
            px, py);
      // Mirrored placements run the sweep the other way.
      const bool mirrored = c.sx * c.sy < 0;
      arcPoint(rec, mirrored ? e - (e - s) * f : s + (e - s) * f, qx, qy);
      EXPECT_NEAR(px, qx, 2e-3);
      EXPECT_NEAR(py, qy, 2e-3);
    }
    const kd::LineRec l = im.pool<kd::LineRec>(im.d.linePool, 1)[0];
    double x1, y1;
    place(1, 2, x1, y1);
    EXPECT_NEAR(l.x1, x1, 1e-3);
    EXPECT_NEAR(l.y1, y1, 1e-3);
  }
}

TEST(JwwImport, SelfReferringAndMissingBlocksAreCountedNotExpanded) {
  kd::jww::BlockRef b;
  b.number = 7;
  kd::jww::Drawing dr = drawingWithBlock(b);
  // The definition inserts itself.
  kd::jww::BlockRef self;
  self.number = 7;
  dr.blockDefs[0].entities.blocks.push_back(self);
  dr.blockDefs[0].entities.order.push_back({kd::jww::Kind::Block, 0});
  kd::jww::BlockRef missing;
  missing.number = 99;
  dr.entities.blocks.push_back(missing);
  dr.entities.order.push_back({kd::jww::Kind::Block, 1});
  Imported im(dr);
  EXPECT_EQ(im.d.lineCount, 1);
  EXPECT_EQ(im.sum.blocksNotExpanded, 2);
}

TEST(JwwImport, NestedBlocksExpandWithinTheirBound) {
  // Ten levels, each inserting the one below ten times: 10^10 lines if all
  // were expanded; the import stops at its bound and says how many it dropped.
  kd::jww::Drawing dr;
  dr.version = 600;
  for (uint32_t level = 0; level < 10; ++level) {
    kd::jww::BlockDef def;
    def.number = level;
    if (level == 0) {
      def.entities.lines.push_back({});
      def.entities.order.push_back({kd::jww::Kind::Line, 0});
    } else {
      for (uint32_t i = 0; i < 10; ++i) {
        kd::jww::BlockRef r;
        r.number = level - 1;
        r.x = i;
        def.entities.blocks.push_back(r);
        def.entities.order.push_back({kd::jww::Kind::Block, i});
      }
    }
    dr.blockDefs.push_back(def);
  }
  kd::jww::BlockRef top;
  top.number = 9;
  dr.entities.blocks.push_back(top);
  dr.entities.order.push_back({kd::jww::Kind::Block, 0});
  Imported im(dr);
  EXPECT_EQ(im.d.lineCount, 1000000);
  EXPECT_GT(im.sum.entitiesDropped, 0);
}

TEST(JwwImport, OwnTextSizesBecomeSharedStylesAndArcSolidsFill) {
  kd::jww::Drawing dr;
  dr.version = 700;
  for (int i = 0; i < 300; ++i) {
    kd::jww::Text t;
    t.x1 = i, t.y1 = 0, t.x2 = i + 10, t.y2 = 0;
    t.width = t.height = 1.0 + i * 0.01;
    t.text = "A";
    dr.entities.texts.push_back(t);
    dr.entities.order.push_back({kd::jww::Kind::Text, uint32_t(i)});
  }
  // The CAD's settings, which the parser keeps apart from the texts: counted, not drawn.
  dr.settings.push_back("Printer_Orientation = 0");
  kd::jww::ArcSolid disc;
  disc.arc.r = 5;
  disc.arc.full = true;
  disc.rgb = 0x0000FF;
  dr.entities.arcSolids.push_back(disc);
  dr.entities.order.push_back({kd::jww::Kind::ArcSolid, 0});
  Imported im(dr);
  EXPECT_EQ(im.d.textCount, 300);
  EXPECT_EQ(im.d.ownStyleCount, kd::kLastOwnStyle - kd::kFirstOwnStyle + 1);
  EXPECT_EQ(im.sum.stylesShared, 300 - im.d.ownStyleCount);
  EXPECT_EQ(im.sum.settingsTexts, 1);
  // A text that shares takes the nearest in size: here the largest made.
  const auto texts = im.pool<kd::TextRec>(im.d.textPool, im.d.textCount);
  kd::OwnTextStyle o;
  ASSERT_TRUE(kd::ownStyle(im.d, texts[299].style, o));
  EXPECT_NEAR(o.height, (1.0 + (im.d.ownStyleCount - 1) * 0.01) * 10, 1e-3);
  // The disc: quadrilaterals around the centre covering its area.
  ASSERT_GT(im.d.solidCount, 8);
  double area = 0;
  for (const kd::SolidRec& s : im.pool<kd::SolidRec>(im.d.solidPool, im.d.solidCount)) {
    EXPECT_EQ(s.ownColor, 1);
    EXPECT_EQ(s.rgb, 0x0000FFu);
    for (int k = 0; k < 4; ++k) area += double(s.x[k]) * s.y[(k + 1) % 4] - double(s.x[(k + 1) % 4]) * s.y[k];
  }
  EXPECT_NEAR(std::fabs(area) / 2, M_PI * 25, M_PI * 25 * 0.01);
}

TEST(JwwImport, DamagedCopiesReadOrRefuseSoundly) {
  const std::string file = dataDir() + "/敷地図.jww";
  ASSERT_TRUE(fs::exists(file)) << "missing " << file;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kdtest::TempDir dir;
  kdtest::MessageLog boxes;
  const std::string cut = dir.file("cut.jww");
  for (size_t n : {size_t(8), size_t(12), size_t(100), bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(n);
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(n));
    Kernel k(10);
    kdvcl_open(k.h, 0, cut.c_str());
    k.with([&](kd::Instance& in) {
      const kd::ReadReport& r = in.lastRead;
      EXPECT_TRUE(r.code == kd::kReadOk || r.code == kd::kReadNotDrawing) << r.code;
      EXPECT_EQ(r.signature, 2);
      if (r.code == kd::kReadOk) {
        EXPECT_NE(r.cut, kd::FilePart::None);
        EXPECT_NE(r.jwwReason[0], 0);
      }
    });
  }
}

// A site of several kilometres at 1:1000: paper coordinates in the
// thousands of millimetres still tell a 1 mm detail (0.001 mm on paper) from
// its neighbour, to a few tenths of a millimetre in the real world.
TEST(JwwImport, FarCoordinatesKeepAMillimetreDetail) {
  kd::jww::Drawing dr;
  dr.version = 600;
  dr.groups[0].scale = 1000;
  for (double x0 : {3000.0, -4500.0, 7000.0}) {
    kd::jww::Line l;
    l.x1 = x0, l.y1 = x0 / 2, l.x2 = x0 + 0.001, l.y2 = x0 / 2 + 0.001;
    dr.entities.lines.push_back(l);
    dr.entities.order.push_back({kd::jww::Kind::Line, uint32_t(dr.entities.lines.size() - 1)});
  }
  Imported im(dr);
  ASSERT_EQ(im.d.lineCount, 3);
  EXPECT_EQ(im.scales[0], 1000.0f);
  for (const kd::LineRec& l : im.pool<kd::LineRec>(im.d.linePool, 3)) {
    // Real-world millimetres: paper millimetres times the scale.
    EXPECT_NEAR((double(l.x2) - l.x1) * 1000.0, 1.0, 0.5);
    EXPECT_NEAR((double(l.y2) - l.y1) * 1000.0, 1.0, 0.5);
  }
}
