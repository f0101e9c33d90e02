// DXF export: the file byte for byte, entities, texts, the header template,
// failures, and the files read back by an independent DXF reader (ezdxf).
#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "../kernel_data/kernel_test_util.h"
#include "platform/system/codepage.h"
#include "platform/system/registry.h"
#include "tests/oracle.h"
#include "tests/support/files.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tools/jwwfixture/jwwfixture.h"
#include "kernel/kdvcl1_jww.h"

using kdtest::Kernel;
using kdtest::MessageLog;
using kdtest::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKd32Key = "Software\\Office_Kestrel\\kd32\\";

void setKdPath(const std::string& value) {
  int32_t k = kd_reg_open(kKd32Key, "ViewOption");
  ASSERT_NE(k, -1);
  ASSERT_EQ(mRegSetStr(k, "kd_path", value.c_str()), 0);
  w32::RegCloseKey(w32::HKEY(k));
}

std::string kdPathValue() {
  int32_t k = kd_reg_open(kKd32Key, "ViewOption");
  char buf[256] = "<none>";
  w32::DWORD size = sizeof buf, type = 0;
  w32::RegQueryValueExA(w32::HKEY(k), "kd_path", &type, reinterpret_cast<w32::BYTE*>(buf), &size);
  w32::RegCloseKey(w32::HKEY(k));
  return buf;
}

// One entity of the ENTITIES section: its type and its groups in order.
struct Entity {
  std::string type;
  std::vector<std::pair<int, std::string>> groups;
  std::string get(int code) const {
    for (const auto& g : groups)
      if (g.first == code) return g.second;
    return "<missing " + std::to_string(code) + ">";
  }
  double num(int code) const { return std::stod(get(code)); }
};

// The ENTITIES section of a file we wrote (groups on CR LF lines).
std::vector<Entity> entitiesOf(const std::string& dxf) {
  std::vector<Entity> out;
  const std::string start = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  size_t p = dxf.find(start);
  if (p == std::string::npos) return out;
  p += start.size();
  auto next = [&](std::string& line) {
    size_t e = dxf.find("\r\n", p);
    if (e == std::string::npos) return false;
    line = dxf.substr(p, e - p);
    p = e + 2;
    return true;
  };
  std::string code, value;
  while (next(code) && next(value)) {
    int c = std::stoi(code);
    if (c == 0) {
      if (value == "ENDSEC") break;
      out.push_back({value, {}});
    } else if (!out.empty()) {
      out.back().groups.push_back({c, value});
    }
  }
  return out;
}

std::string fmt(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%f", v);
  return b;
}

// The ezdxf oracle: Debian's python3-ezdxf, by whichever python3 has it.
const std::string& ezdxfPython() {
  static const std::string python = [] {
    for (const char* p : {"/usr/bin/python3", "python3"}) {
      std::string cmd = std::string(p) + " -c \"import ezdxf\" >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) return std::string(p);
    }
    return std::string();
  }();
  return python;
}

struct Readback {
  std::vector<std::string> rows;
};

// Reads the files with ezdxf in one run; false (with ezdxf's complaints in
// `errors`) when a file could not be read or its audit found errors.
bool readWithEzdxf(const std::vector<std::string>& dxfs, const TempDir& tmp,
                   std::vector<Readback>& out, std::string& errors) {
  std::string err = tmp.file("ezdxf.err");
  std::string cmd = ezdxfPython() + " '" + DXF_CHECK_SCRIPT + "'";
  for (size_t i = 0; i < dxfs.size(); ++i)
    cmd += " '" + dxfs[i] + "' '" + tmp.file("ezdxf" + std::to_string(i) + ".txt") + "'";
  cmd += " 2>'" + err + "'";
  int s = std::system(cmd.c_str());
  errors = oxtest::ReadText(err);
  out.assign(dxfs.size(), {});
  for (size_t i = 0; i < dxfs.size(); ++i) {
    std::ifstream in(tmp.file("ezdxf" + std::to_string(i) + ".txt"));
    for (std::string line; std::getline(in, line);) out[i].rows.push_back(line);
  }
  return WIFEXITED(s) && WEXITSTATUS(s) == 0;
}

// A registry in a temporary folder whose "kd_path" points into the folder of
// our header template, and a record of message boxes.
class Dxf : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    saved_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", tmp_.path.c_str(), 1);
    setKdPath(std::string(DXF_TEMPLATE_DIR) + "/kd32.exe");
    templateBytes_ = oxtest::ReadText(std::string(DXF_TEMPLATE_DIR) + "/dxf_hdrs.dat");
    ASSERT_FALSE(templateBytes_.empty());
    // The LTYPE table the export writes in front of the template (its
    // content is LineTypesOfTheWindowInTheLtypeTable's).
    Kernel k;
    TempDir own;
    ASSERT_EQ(kdvcl_kdDXFout(k.h, own.file("ltype.dxf").c_str()), 0);
    const std::string out = oxtest::ReadText(own.file("ltype.dxf"));
    const std::string from = "TABLES\r\n", to = "0\r\nENDTAB\r\n";
    const size_t a = out.find(from), b = out.find(to, a);
    ASSERT_NE(b, std::string::npos);
    ltypeTable_ = out.substr(a + from.size(), b + to.size() - a - from.size());
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  // A kernel holding the drawing, read from a JWC file.
  void load(Kernel& k, const jwcfix::Drawing& d) {
    std::string path = tmp_.file("in.jwc");
    ASSERT_TRUE(jwcfix::writeFile(path, d));
    kdvcl_open(k.h, 0, path.c_str());
  }
  std::string exportOf(Kernel& k, const std::string& name = "out.dxf") {
    std::string path = tmp_.file(name);
    EXPECT_EQ(kdvcl_kdDXFout(k.h, path.c_str()), 0);
    return oxtest::ReadText(path);
  }

  // A4 paper 594 drawing units wide: one unit is one millimetre on paper and
  // 100 mm in the world at 1:100, so coordinates come out as round numbers.
  static jwcfix::Drawing plain() {
    jwcfix::Drawing d;
    d.lineA.paperSize = 2;
    d.lineA.paperWidth = 594.0f;
    return d;
  }

  std::string head(const char* ltscale) const {
    return std::string("0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$LTSCALE\r\n40\r\n") + ltscale +
           "\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n9\r\n$DWGCODEPAGE\r\n3\r\nANSI_932"
           "\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nTABLES\r\n" + ltypeTable_ + templateBytes_ +
           layerTable() +
           "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  }
  static std::string layerTable() {
    std::string s = "0\r\nTABLE\r\n2\r\nLAYER\r\n70\r\n2\r\n";
    auto entry = [&](const std::string& name) {
      s += "0\r\nLAYER\r\n2\r\n" + name + "\r\n70\r\n64\r\n62\r\n7\r\n6\r\nCONTINUOUS\r\n";
    };
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j) {
        char n[8];
        std::snprintf(n, sizeof n, "%X-%X", i, j);
        entry(n);
      }
    entry("ADDLINE");
    return s + "0\r\nENDTAB\r\n0\r\nENDSEC\r\n";
  }
  static constexpr const char* kTail = "0\r\nENDSEC\r\n0\r\nEOF\n\r";

  TempDir tmp_;
  MessageLog log_;
  std::string templateBytes_;
  std::string ltypeTable_;
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(Dxf, EmptyDrawingIsHeaderTablesAndAnEmptyEntitiesSection) {
  Kernel k;
  std::string got = exportOf(k);
  EXPECT_EQ(got, head("100.000000") + kTail);
  size_t layers = 0;
  for (size_t p = 0; (p = got.find("0\r\nLAYER\r\n", p)) != std::string::npos; ++p) ++layers;
  EXPECT_EQ(layers, 257u);
  EXPECT_TRUE(log_.messages.empty());
}

TEST_F(Dxf, EntitiesByteForByte) {
  jwcfix::Drawing d = plain();
  d.addLine(1, 2, 3.5, -4, 2, 7, 0x2A);
  d.addLine(9, 9, 8, 8, 9, 1, 0);  // line type 9 is left out
  d.addCircle(10, 20, 1.5, 3, 12, 0x01);
  d.addArc(0, 0, 2, 30, 90, 1, 1, 0x10).tilt = jwcfix::fixedDegrees(10);
  d.addPoint(-1, 0.25, 0xF0, 5);
  d.addText(0, 0, 1, 1, 2, 0x3C, 0, "AB12");
  d.addText(5, 5, 5, 3, 3, 0, 0, jwcfix::sjis("図A"));
  Kernel k;
  load(k, d);
  const std::string wideAB12 = "\x82\x60\x82\x61\x82\x50\x82\x51";
  std::string want = head("100.000000") +
      "0\r\nLINE\r\n8\r\nA-2\r\n6\r\nDASHED1\r\n62\r\n1\r\n"
      "10\r\n100.000000\r\n20\r\n200.000000\r\n11\r\n350.000000\r\n21\r\n-400.000000\r\n"
      "0\r\nCIRCLE\r\n8\r\n1-0\r\n6\r\nDASHED2\r\n62\r\n1\r\n"
      "10\r\n1000.000000\r\n20\r\n2000.000000\r\n40\r\n150.000000\r\n"
      "0\r\nARC\r\n8\r\n0-1\r\n6\r\nCONTINUOUS\r\n62\r\n4\r\n"
      "10\r\n0.000000\r\n20\r\n0.000000\r\n40\r\n200.000000\r\n50\r\n40.000000\r\n51\r\n100.000000\r\n"
      "0\r\nPOINT\r\n8\r\n0-F\r\n62\r\n6\r\n10\r\n-100.000000\r\n20\r\n25.000000\r\n"
      // style 2: height 25, width 25, spacing 0; single-byte text widened, width factor halved
      "0\r\nTEXT\r\n8\r\nC-3\r\n10\r\n0.000000\r\n20\r\n0.000000\r\n11\r\n100.000000\r\n"
      "21\r\n100.000000\r\n40\r\n250.000000\r\n41\r\n0.415000\r\n50\r\n45.000000\r\n1\r\n" +
      wideAB12 +
      "\r\n"
      // style 3: height 30, width 30, spacing 5; mixed text as it is; pointing down
      "0\r\nTEXT\r\n8\r\n0-0\r\n10\r\n500.000000\r\n20\r\n500.000000\r\n11\r\n500.000000\r\n"
      "21\r\n300.000000\r\n40\r\n300.000000\r\n41\r\n0.968333\r\n50\r\n270.000000\r\n1\r\n" +
      jwcfix::sjis("図A") + "\r\n" + kTail;
  EXPECT_EQ(exportOf(k), want);
}

TEST_F(Dxf, LineTypesColoursAndLayers) {
  jwcfix::Drawing d = plain();
  for (int type = 0; type <= 20; ++type) d.addLine(0, 0, 1, 0, type, type % 13, type * 13 % 256);
  Kernel k;
  load(k, d);
  const char* names[] = {"CONTINUOUS",   "CONTINUOUS",   "DASHED1",      "DASHED2",
                         "DASHED3",      "CENTER1",      "CENTER2",      "PHANTOM1",
                         "PHANTOM2",     nullptr,        "DOT",          "JW_RANDOM_F1",
                         "JW_RANDOM_F2", "JW_RANDOM_F3", "JW_RANDOM_F4", "JW_RANDOM_F5",
                         "CENTERX2",     "PHANTOMX2",    "DASHEDX2",     "CONTINUOUS",
                         "CONTINUOUS"};
  const int colours[13] = {0, 4, 7, 3, 2, 6, 5, 1, 1, 1, 1, 1, 1};
  std::vector<Entity> es = entitiesOf(exportOf(k));
  ASSERT_EQ(es.size(), 20u);
  size_t i = 0;
  for (int type = 0; type <= 20; ++type) {
    if (!names[type]) continue;
    SCOPED_TRACE(type);
    const Entity& e = es[i++];
    EXPECT_EQ(e.type, "LINE");
    EXPECT_EQ(e.get(6), names[type]);
    EXPECT_EQ(e.get(62), std::to_string(colours[type % 13]));
    char layer[8];
    int code = type * 13 % 256;
    std::snprintf(layer, sizeof layer, "%X-%X", code & 15, code >> 4);
    EXPECT_EQ(e.get(8), layer);
  }
}

TEST_F(Dxf, CirclesArcsAndAngles) {
  struct Case {
    double start, end, tilt;
    const char* kind;
    double g50, g51;
  } cases[] = {
      {0, 0, 0, "CIRCLE", 0, 0},
      {0, 360, 0, "ARC", 0, 360},       // a whole circle stored 0..360 stays an arc
      {0, 360, 15, "ARC", 15, 375},     // the tilt is added and not reduced again
      {400, 30, 0, "ARC", 40, 30},      // start above 360 is reduced
      {720, 0, 0, "ARC", 360, 0},       // reduced while above 360: 720 -> 360
      {-90, 45, 0, "ARC", -90, 45},     // negative angles stay as they are
      {370, 10, 5, "CIRCLE", 0, 0},     // equal after the reduction
  };
  jwcfix::Drawing d = plain();
  for (const Case& c : cases) {
    jwcfix::Circle& r = d.addCircle(1, 1, 1);
    r.start = jwcfix::fixedDegrees(c.start);
    r.end = jwcfix::fixedDegrees(c.end);
    r.tilt = jwcfix::fixedDegrees(c.tilt);
  }
  d.addCircle(0, 0, 1, 9);  // line type 9: left out
  Kernel k;
  load(k, d);
  std::vector<Entity> es = entitiesOf(exportOf(k));
  ASSERT_EQ(es.size(), std::size(cases));
  for (size_t i = 0; i < es.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(es[i].type, cases[i].kind);
    EXPECT_EQ(es[i].get(40), "100.000000");
    if (es[i].type == "ARC") {
      EXPECT_EQ(es[i].get(50), fmt(cases[i].g50));
      EXPECT_EQ(es[i].get(51), fmt(cases[i].g51));
    }
  }
}

// Ellipse chains: the points lie on the ellipse, each line starts where the
// last ended, the first has zero length and the last ends at the end angle.
TEST_F(Dxf, EllipsesBecomeChainsOfLines) {
  struct Case {
    double r;
    int flat;
    double start, end, tilt;
    size_t minLines, maxLines;
  } cases[] = {
      // 200 mm at 1:100: chords within 0.05 mm take 2 acos(1 - 0.05 / 200) = 2.5624
      // degrees (not the 0.2866 degrees of one unit of the circumference): 141 steps
      // and the closing line
      {2, 5000, 0, 0, 30, 141, 142},
      {2, 5000, 0, 90, 0, 36, 37},
      {2, 5000, 300, 30, 0, 36, 37},  // start after end: the end goes round once more
      // 1 mm: the step of one unit of the circumference (57.3 degrees) is kept
      {0.01, 5000, 0, 0, 0, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    jwcfix::Drawing d = plain();
    d.addEllipse(10, 5, c.r, c.flat, c.start, c.end, c.tilt, 5, 3, 0x12);
    Kernel k;
    load(k, d);
    std::vector<Entity> es = entitiesOf(exportOf(k));
    ASSERT_GE(es.size(), c.minLines);
    ASSERT_LE(es.size(), c.maxLines);
    const double cx = 1000, cy = 500, a = c.r * 100, b = a * c.flat / 10000.0;
    const double t = c.tilt * M_PI / 180;
    auto onEllipse = [&](double x, double y) {
      double u = (x - cx) * std::cos(t) + (y - cy) * std::sin(t);
      double w = -(x - cx) * std::sin(t) + (y - cy) * std::cos(t);
      return std::fabs(u * u / (a * a) + w * w / (b * b) - 1) < 1e-3;
    };
    EXPECT_EQ(es[0].get(10), es[0].get(11));
    EXPECT_EQ(es[0].get(20), es[0].get(21));
    for (size_t i = 0; i < es.size(); ++i) {
      ASSERT_EQ(es[i].type, "LINE");
      ASSERT_EQ(es[i].get(8), "2-1");
      ASSERT_EQ(es[i].get(6), "CENTER1");
      ASSERT_EQ(es[i].get(62), "3");
      ASSERT_TRUE(onEllipse(es[i].num(11), es[i].num(21))) << i;
      if (i) ASSERT_EQ(es[i].get(10), es[i - 1].get(11)) << i;
      if (i) ASSERT_EQ(es[i].get(20), es[i - 1].get(21)) << i;
    }
    double e = c.end * M_PI / 180;
    double ex = cx + a * std::cos(e) * std::cos(t) - b * std::sin(e) * std::sin(t);
    double ey = cy + a * std::cos(e) * std::sin(t) + b * std::sin(e) * std::cos(t);
    EXPECT_NEAR(es.back().num(11), ex, 1e-2);
    EXPECT_NEAR(es.back().num(21), ey, 1e-2);
  }
}

// Damaged radii end the loop: no endless chain for a zero, negative, huge or
// NaN radius, and a huge one is held to a bounded number of lines.
TEST_F(Dxf, DamagedEllipsesEnd) {
  jwcfix::Drawing d = plain();
  for (double r : {0.0, -2.0, 1e30, double(NAN), double(INFINITY)})
    d.addEllipse(0, 0, r, 5000, 0, 0, 0);
  Kernel k;
  load(k, d);
  std::string out = exportOf(k);
  size_t lines = 0;
  for (size_t p = 0; (p = out.find("0\r\nLINE\r\n", p)) != std::string::npos; ++p) ++lines;
  EXPECT_LE(lines, 2u + 142u + 4098u + 2u + 2u);
  EXPECT_GT(lines, 142u);  // the negative radius is a real ellipse
}

// A large ellipse: the chords stay within 0.05 mm of the curve at real-world
// size, and a few thousand of them at most, whatever the size.
TEST_F(Dxf, LargeEllipsesKeepAChordTolerance) {
  for (double r : {1000.0, 100000.0}) {  // 100 m and 10 km at 1:100
    SCOPED_TRACE(r);
    jwcfix::Drawing d = plain();
    d.addEllipse(0, 0, r, 9999, 0, 0, 0);
    Kernel k;
    load(k, d);
    std::vector<Entity> es = entitiesOf(exportOf(k));
    ASSERT_GE(es.size(), 100u);
    EXPECT_LE(es.size(), 4098u);
    const double a = r * 100, b = a * 0.9999;
    double worst = 0;
    for (const Entity& e : es) {
      double mx = (e.num(10) + e.num(11)) / 2, my = (e.num(20) + e.num(21)) / 2;
      double inside = b - std::hypot(mx, my);  // the ellipse lies between b and a from the centre
      worst = std::max(worst, inside);
    }
    // Coordinates are floats: at 100 m they step by about 0.008 mm.
    if (r == 1000.0) {
      EXPECT_LE(worst, 0.05 + 0.01);
      EXPECT_GT(worst, 0.03);  // and not much finer than needed
    }
  }
}

// The output is bounded by what the drawing holds: damaged ellipses that would
// each become a megabyte of lines are refused with a message and no file, and
// the old file stays; an export that fails to write stops there.
TEST_F(Dxf, OutputBoundedByTheDrawing) {
  jwcfix::Drawing d = plain();
  for (int i = 0; i < 150; ++i) d.addEllipse(1e30, -1e30, 1e30, 5000, 0, 0, 0);
  Kernel k;
  load(k, d);
  const std::string target = tmp_.file("big.dxf");
  std::ofstream(target) << "old";
  EXPECT_EQ(kdvcl_kdDXFout(k.h, target.c_str()), 1);
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_NE(w32::sjisToUtf8(log_.messages[0].text).find("DXF"), std::string::npos);
  EXPECT_EQ(oxtest::ReadText(target), "old");
  kd::SaveReport r{};
  ASSERT_EQ(kdvcl_GetSaveReport(k.h, &r), 1);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.format, kd::SaveFormat::Dxf);
  EXPECT_EQ(r.step, kd::SaveStep::TooLarge);
  EXPECT_GT(r.value, r.limit);
  EXPECT_GT(r.limit, int64_t(16) << 20);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(tmp_.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // in.jwc and big.dxf

  // The same count of honest ellipses of 20 m goes out whole.
  jwcfix::Drawing honest = plain();
  for (int i = 0; i < 150; ++i) honest.addEllipse(i, i, 200, 5000, 0, 0, i);
  Kernel k2;
  load(k2, honest);
  log_.messages.clear();
  EXPECT_EQ(kdvcl_kdDXFout(k2.h, target.c_str()), 0);
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_GT(oxtest::ReadText(target).size(), 150u * 100u * 100u);
}

// A write that fails (here the file-size limit of the process) ends the
// export with its message; the old file stays and no temporary is left.
TEST_F(Dxf, WriteFailureEndsTheExportAndKeepsTheOldFile) {
  Kernel k;
  load(k, jwcfix::sampleDrawing());
  const std::string target = tmp_.file("keep.dxf");
  std::ofstream(target) << "old";
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int32_t r = kdvcl_kdDXFout(k.h, target.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].text, "WriteError");
  kd::SaveReport rep{};
  ASSERT_EQ(kdvcl_GetSaveReport(k.h, &rep), 1);
  EXPECT_EQ(rep.step, kd::SaveStep::Write);
  EXPECT_EQ(rep.error, EFBIG);
  EXPECT_STREQ(rep.reason, std::strerror(EFBIG));
  EXPECT_EQ(rep.file, target);
  EXPECT_EQ(oxtest::ReadText(target), "old");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(tmp_.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // in.jwc and keep.dxf
}

TEST_F(Dxf, TextsAsTheyGoOut) {
  using jwcfix::sjis;
  struct Case {
    const char* name;
    std::string in, out;
    bool wide;
  } cases[] = {
      {"letters and digits", "AB12", "\x82\x60\x82\x61\x82\x50\x82\x51", true},
      {"half-width katakana", "\xB1\xDE", "\x83\x41\x81\x4A", true},
      {"punctuation", " \"'\\~", "\x81\x40\x81\x68\x81\x66\x81\x5F\x81\x60", true},
      {"kanji then letter", jwcfix::sjis("図A"), jwcfix::sjis("図A"), false},
      {"all double-byte", jwcfix::sjis("居間"), jwcfix::sjis("居間"), false},
      {"control bytes in single-byte text", "A\rB\n", "\x82\x60\x81\x40\x82\x61\x81\x40", true},
      {"control bytes in mixed text", "A\r" + jwcfix::sjis("図"), "A " + jwcfix::sjis("図"), false},
      {"lead byte without its second byte", "AB\x88", "\x82\x60\x82\x61", true},
      {"bytes without a full-width form", "\x80\xFD", "\x81\x40\x81\x40", true},
      // DXF has no superscript or placed characters: a text goes out as it
      // reads in the window, without control sequences and spreading marks.
      {"superscript, widened", "268.50m^u2", sjis("２６８．５０ｍ２"), true},
      {"superscript in a mixed text", sjis("敷地面積 268.50m^u2"), sjis("敷地面積 268.50m2"), false},
      {"subscript", "CO^d2", sjis("ＣＯ２"), true},
      {"half size, double-byte subject", sjis("x^c寸^u法"), sjis("x寸法"), false},
      {"overstrike and next-to", sjis("○^b×^B・^oA^nB"), sjis("○×・AB"), false},
      {"closing ^m", "AB^m", sjis("ＡＢ"), true},
      {"spread over the frame", sjis("敷地面積^4"), sjis("敷地面積"), false},
      {"equal-spacing dots", sjis("記号・・"), sjis("記号"), false},
      {"caret starting no sequence", "^bX^u^A^", sjis("＾ｂＸ＾ｕ＾Ａ＾"), true},
      {"superscript without subject", "m^u", sjis("ｍ＾ｕ"), true},
  };
  jwcfix::Drawing d = plain();
  for (const Case& c : cases) d.addText(0, 0, 1, 0, 2, 0, 0, c.in);
  Kernel k;
  load(k, d);
  std::vector<Entity> es = entitiesOf(exportOf(k));
  ASSERT_EQ(es.size(), std::size(cases));
  for (size_t i = 0; i < es.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(es[i].get(1), cases[i].out);
    EXPECT_EQ(es[i].get(41), cases[i].wide ? "0.415000" : "0.830000");
  }
}

// The LAYER table holds the drawing's own names, made safe for DXF and
// unique however DXF readers compare them; entities refer to them.
TEST_F(Dxf, LayerTableNamesTheDrawingsLayersAndGroups) {
  using jwcfix::sjis;
  jwcfix::Drawing d = plain();
  d.setGroupName(1, sjis("1階"));
  d.setLayerName(0x10, sjis("壁"));
  d.setLayerName(0x11, "A<B>/C:");
  d.setLayerName(0x12, sjis("表ソ"));  // second bytes 0x5C: no backslash of their own
  d.setLayerName(0x13, " x\t");
  d.setLayerName(0x14, "X");          // "x-1..." of 0x13, in another case
  d.setLayerName(0x03, "2");          // "2-0", the unnamed name of code 0x02
  d.setGroupName(2, "a=b;c?*|`\"");
  d.addLine(0, 0, 1, 1, 1, 1, 0x10);
  d.addText(0, 0, 1, 0, 2, 0x12, 0, "T");
  d.addPoint(0, 0, 0x14, 1);
  Kernel k;
  load(k, d);
  const std::string out = exportOf(k);
  std::vector<std::string> names;
  for (size_t p = 0; (p = out.find("0\r\nLAYER\r\n2\r\n", p)) != std::string::npos;) {
    p += 13;
    names.push_back(out.substr(p, out.find("\r\n", p) - p));
  }
  ASSERT_EQ(names.size(), 257u);
  // Layer first, group second, in the table's order 0-0, 0-1, ... F-F.
  auto at = [&](int code) { return names[size_t((code & 15) * 16 + (code >> 4))]; };
  EXPECT_EQ(at(0x00), "0-0");
  EXPECT_EQ(at(0x02), "2-0");
  EXPECT_EQ(at(0x03), "2-0_3-0");
  EXPECT_EQ(at(0x10), sjis("壁-1階"));
  EXPECT_EQ(at(0x11), sjis("A_B__C_-1階"));
  EXPECT_EQ(at(0x12), sjis("表ソ-1階"));
  EXPECT_EQ(at(0x13), sjis("x_-1階"));
  EXPECT_EQ(at(0x14), sjis("X-1階"));
  EXPECT_EQ(at(0x15), sjis("5-1階"));
  EXPECT_EQ(at(0x27), "7-a_b_c_____");
  EXPECT_EQ(names.back(), "ADDLINE");
  std::vector<Entity> es = entitiesOf(out);
  ASSERT_EQ(es.size(), 3u);
  EXPECT_EQ(es[0].get(8), sjis("壁-1階"));
  EXPECT_EQ(es[1].get(8), sjis("X-1階"));
  EXPECT_EQ(es[2].get(8), sjis("表ソ-1階"));

  // Names that fold to the same one in a DXF reader's eyes stay apart.
  jwcfix::Drawing e = plain();
  e.setLayerName(0x00, "q");
  e.setLayerName(0x01, "Q");
  e.setLayerName(0x02, sjis("ａ"));
  e.setLayerName(0x03, sjis("Ａ"));
  load(k, e);
  const std::string twice = exportOf(k, "fold.dxf");
  for (const std::string& n : {std::string("q-0"), std::string("Q-0_1-0"), sjis("ａ-0"),
                               sjis("Ａ-0_3-0")})
    EXPECT_NE(twice.find("0\r\nLAYER\r\n2\r\n" + n + "\r\n"), std::string::npos) << n;
}

// Every line type the entities name is in the LTYPE table, with the dashes
// (millimetres on paper, gaps negative) the window draws for its code.
TEST_F(Dxf, LineTypesOfTheWindowInTheLtypeTable) {
  const std::map<std::string, std::vector<double>> want = {
      {"CONTINUOUS", {}},
      {"DASHED1", {1, -1}},
      {"DASHED2", {2, -2}},
      {"DASHED3", {4, -4}},
      {"CENTER1", {5, -1, 1, -1}},
      {"CENTER2", {13, -1, 1, -1}},
      {"PHANTOM1", {3, -1, 1, -1, 1, -1}},
      {"PHANTOM2", {11, -1, 1, -1, 1, -1}},
      {"DOT", {0, -1}},
      {"JW_RANDOM_F1", {10, -0.5, 0.5, -5}},
      {"JW_RANDOM_F2", {10, -0.5, 0.5, -0.5, 0.5, -4}},
      {"JW_RANDOM_F3", {10, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -3}},
      {"JW_RANDOM_F4", {10, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -2}},
      {"JW_RANDOM_F5", {10, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -0.5, 0.5, -1}},
      // Codes 16 to 18 are drawn at three steps a pattern bit.
      {"CENTERX2", {39, -3, 3, -3}},
      {"PHANTOMX2", {33, -3, 3, -3, 3, -3}},
      {"DASHEDX2", {12, -12}},
  };
  // The table's entries: name, 73 (the count), 40 (the total), the 49s.
  std::map<std::string, std::vector<double>> got;
  const std::string groups = ltypeTable_;
  std::istringstream in(groups);
  std::string code, value, name;
  while (std::getline(in, code) && std::getline(in, value)) {
    code.pop_back(), value.pop_back();  // the CRs
    if (code == "0") name = value == "LTYPE" ? "?" : "";
    else if (code == "2" && name == "?") got[name = value];
    else if (code == "49" && !name.empty()) got[name].push_back(std::stod(value));
  }
  EXPECT_EQ(got, want);
  for (const auto& [n, dashes] : want) {
    double total = 0;
    for (double v : dashes) total += std::fabs(v);
    const std::string entry = "2\r\n" + n + "\r\n";
    const size_t p = groups.find(entry);
    ASSERT_NE(p, std::string::npos) << n;
    const size_t t = groups.find("\r\n40\r\n", p);
    EXPECT_EQ(groups.substr(t + 6, groups.find("\r\n", t + 6) - t - 6), fmt(total)) << n;
  }
  // Every name an entity can carry is there.
  for (unsigned type = 0; type < 40; ++type) {
    jwcfix::Drawing d = plain();
    d.addLine(0, 0, 1, 0, int(type), 1, 0);
    Kernel k;
    load(k, d);
    std::vector<Entity> es = entitiesOf(exportOf(k));
    if (type == 9) continue;
    ASSERT_EQ(es.size(), 1u) << type;
    EXPECT_EQ(want.count(es[0].get(6)), 1u) << type;
  }
}

TEST_F(Dxf, TextHeightFollowsTheScaleAndStyle) {
  struct Case {
    int scale, height, width, spacing;
    const char *h, *w;
  } cases[] = {{100, 25, 25, 0, "250.000000", "0.830000"},
               {50, 40, 30, 10, "200.000000", "0.830000"},
               {200, 10, 20, 0, "200.000000", "1.660000"},
               {100, 0, 20, 0, "0.000000", "0.830000"}};  // no height: no division by zero
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    jwcfix::Drawing d = plain();
    for (int g = 0; g < 16; ++g) d.setGroupScale(g, c.scale);
    d.styles.height[4] = int16_t(c.height);
    d.styles.width[4] = int16_t(c.width);
    d.styles.spacing[4] = int16_t(c.spacing);
    d.addText(0, 0, 0, 1, 4, 0, 0, jwcfix::sjis("図"));
    Kernel k;
    load(k, d);
    std::string out = exportOf(k);
    std::vector<Entity> es = entitiesOf(out);
    ASSERT_EQ(es.size(), 1u);
    EXPECT_EQ(es[0].get(40), c.h);
    EXPECT_EQ(es[0].get(41), c.w);
    EXPECT_EQ(es[0].get(50), "90.000000");
    EXPECT_EQ(out.substr(0, 80).find("$LTSCALE\r\n40\r\n" + fmt(c.scale)) != std::string::npos, true);
  }
}

TEST_F(Dxf, TemplateFoundBesideTheProgramAndCutAtEndOfFileMark) {
  // A program path with Windows separators: the template goes beside it.
  fs::create_directories(tmp_.file("kd"));
  std::string folder = tmp_.file("kd") + "/sub\\";
  // Its own LTYPE table (of another program's) gives way to ours.
  std::ofstream(folder + "dxf_hdrs.dat", std::ios::binary)
      << "0\r\nTABLE\r\n2\r\nLTYPE\r\n70\r\n1\r\n0\r\nLTYPE\r\n2\r\nTHEIRS\r\n0\r\nENDTAB\r\n"
         "0\r\nTABLE\r\n2\r\nSTYLE\r\n70\r\n0\r\n0\r\nENDTAB\r\n\x1A"
      << "0\r\nJUNK\r\n";
  setKdPath(folder + "KD32.EXE");
  Kernel k;
  std::string got = exportOf(k);
  EXPECT_NE(got.find("TABLES\r\n" + ltypeTable_ +
                     "0\r\nTABLE\r\n2\r\nSTYLE\r\n70\r\n0\r\n0\r\nENDTAB\r\n0\r\nTABLE\r\n2\r\nLAYER"),
            std::string::npos);
  EXPECT_EQ(got.find("THEIRS"), std::string::npos);
  EXPECT_EQ(got.find("JUNK"), std::string::npos);
  EXPECT_EQ(got.find('\x1A'), std::string::npos);

  // A program folder deeper than 255 bytes still finds its template.
  std::string deep = tmp_.file("kd");
  while (deep.size() < 400) deep += "/長いフォルダ名";
  fs::create_directories(deep);
  std::ofstream(deep + "/dxf_hdrs.dat", std::ios::binary) << "0\r\nTABLE\r\n2\r\nDEEP\r\n";
  setKdPath(deep + "/KD32.EXE");
  EXPECT_NE(exportOf(k).find("TABLE\r\n2\r\nDEEP\r\n"), std::string::npos);
}

TEST_F(Dxf, FailuresSayWhyAndKeepTheOldFile) {
  Kernel k;
  const std::string target = tmp_.file("keep.dxf");
  std::ofstream(target) << "old";
  const char* notSetUp =
      "do/32が正常にセットアップされていません。\n補助ファイルのパスを獲得することができませんでした\n\n処理は中断します";
  struct Case {
    const char* name;
    std::string kdPath;  // empty: no value at all
    std::string file;
    const char* message;
  } cases[] = {
      {"not set up", "", target, notSetUp},
      {"no template", tmp_.file("nowhere/kd32.exe"), target, "OpenError fp2"},
      {"output folder missing", std::string(DXF_TEMPLATE_DIR) + "/kd32.exe",
       tmp_.file("no/such/folder.dxf"), "OpenError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.messages.clear();
    if (c.kdPath.empty()) {
      std::string reg = w32::RegistryFilePath();
      fs::remove(reg);
    } else {
      setKdPath(c.kdPath);
    }
    EXPECT_EQ(kdvcl_kdDXFout(k.h, c.file.c_str()), 1);
    ASSERT_EQ(log_.messages.size(), 1u);
    EXPECT_EQ(w32::sjisToUtf8(log_.messages[0].text), c.message);
    EXPECT_EQ(log_.messages[0].caption, "ru/REZ error");
    EXPECT_EQ(log_.messages[0].owner, 0u);
    EXPECT_EQ(oxtest::ReadText(target), "old");
    if (c.kdPath.empty()) EXPECT_EQ(kdPathValue(), "null");  // the default is stored
  }
  // No temporary files are left behind.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(tmp_.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // keep.dxf (the registry lives in a subfolder)

  setKdPath(std::string(DXF_TEMPLATE_DIR) + "/kd32.exe");
  EXPECT_EQ(kdvcl_kdDXFout(k.h, target.c_str()), 0);
  EXPECT_EQ(oxtest::ReadText(target), head("100.000000") + kTail);
}

// Each failure's report: the step, the file it concerns and the system's
// reason; the message boxes stay as they were (FailuresSayWhyAndKeepTheOldFile).
// A later export that succeeds starts its report afresh.
TEST_F(Dxf, SaveReportSaysWhichStepFailedAndWhy) {
  Kernel k;
  const std::string target = tmp_.file("keep.dxf");
  fs::create_directories(tmp_.file("folder.dxf"));
  struct Case {
    const char* name;
    std::string kdPath;  // empty: no value at all
    std::string file;
    kd::SaveStep step;
    int error;
    std::string reportFile;
  } cases[] = {
      {"not set up", "", target, kd::SaveStep::NotSetUp, 0, target},
      {"no template", tmp_.file("nowhere/kd32.exe"), target, kd::SaveStep::Template, ENOENT,
       tmp_.file("nowhere/dxf_hdrs.dat")},
      {"output folder missing", std::string(DXF_TEMPLATE_DIR) + "/kd32.exe",
       tmp_.file("no/such/folder.dxf"), kd::SaveStep::Create, ENOENT,
       tmp_.file("no/such/folder.dxf")},
      {"target is a folder", std::string(DXF_TEMPLATE_DIR) + "/kd32.exe", tmp_.file("folder.dxf"),
       kd::SaveStep::Create, EISDIR, tmp_.file("folder.dxf")},
      {"no file name", std::string(DXF_TEMPLATE_DIR) + "/kd32.exe", "", kd::SaveStep::Create, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.messages.clear();
    if (c.kdPath.empty()) fs::remove(w32::RegistryFilePath());
    else setKdPath(c.kdPath);
    EXPECT_EQ(kdvcl_kdDXFout(k.h, c.file.c_str()), 1);
    EXPECT_EQ(log_.messages.size(), 1u);
    kd::SaveReport r{};
    ASSERT_EQ(kdvcl_GetSaveReport(k.h, &r), 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.format, kd::SaveFormat::Dxf);
    EXPECT_EQ(r.step, c.step) << kd::saveStepName(r.step);
    EXPECT_EQ(r.error, c.error);
    if (c.error == ENOENT) {
      EXPECT_STREQ(r.reason, std::strerror(ENOENT));
    } else if (c.error == 0) {
      EXPECT_STREQ(r.reason, "");
    }
    EXPECT_EQ(r.file, c.reportFile);
  }

  setKdPath(std::string(DXF_TEMPLATE_DIR) + "/kd32.exe");
  ASSERT_EQ(kdvcl_kdDXFout(k.h, target.c_str()), 0);
  kd::SaveReport r{};
  kdvcl_GetSaveReport(k.h, &r);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.step, kd::SaveStep::None);
  EXPECT_EQ(r.error, 0);
  EXPECT_STREQ(r.reason, "");
  EXPECT_EQ(r.file, target);

  EXPECT_EQ(kdvcl_GetSaveReport(k.h, nullptr), 0);
  EXPECT_EQ(kdvcl_GetSaveReport(0xDEAD, &r), 0);
}

// A written export counts what went out by kind and what the format left out.
TEST_F(Dxf, SaveReportCountsWhatWentOutAndWhatWasLeftOut) {
  jwcfix::Drawing d = plain();
  d.addLine(0, 0, 1, 1);
  d.addLine(0, 0, 2, 2, 3);
  d.addLine(0, 0, 3, 3, 9);  // line type 9 is left out
  d.addCircle(5, 5, 2);
  d.addArc(5, 5, 3, 0, 90);
  d.addCircle(5, 5, 4, 9);
  d.addEllipse(0, 0, 10, 5000, 0, 0, 0);
  d.addEllipse(0, 0, 10, 5000, 0, 90, 0, 9);  // left out before it is made lines
  d.addPoint(1, 1);
  d.addText(0, 0, 1, 0, 1, 0, 0, "A");
  Kernel k;
  load(k, d);
  exportOf(k);
  kd::SaveReport r{};
  ASSERT_EQ(kdvcl_GetSaveReport(k.h, &r), 1);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines, 2);
  EXPECT_EQ(r.linesLeftOut, 1);
  EXPECT_EQ(r.circles, 2);
  EXPECT_EQ(r.ellipsesAsLines, 1);
  EXPECT_EQ(r.circlesLeftOut, 2);
  EXPECT_EQ(r.points, 1);
  EXPECT_EQ(r.texts, 1);
  EXPECT_EQ(r.solids, 0);
}

// The template's folder given to the instance: no registry is read or
// written, and the file is the same as through the registry's kd_path.
TEST_F(Dxf, TemplateFolderGivenToTheInstance) {
  Kernel k;
  load(k, jwcfix::sampleDrawing());
  const std::string viaRegistry = exportOf(k, "registry.dxf");
  const std::string reg = w32::RegistryFilePath();
  fs::remove(reg);

  for (std::string folder : {std::string(DXF_TEMPLATE_DIR), std::string(DXF_TEMPLATE_DIR) + "/"}) {
    SCOPED_TRACE(folder);
    ASSERT_EQ(kdvcl_SetDXFTemplateFolder(k.h, folder.c_str()), 1);
    EXPECT_EQ(exportOf(k, "given.dxf"), viaRegistry);
  }
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_FALSE(fs::exists(reg));

  // A folder without the template: its path in the report.
  ASSERT_EQ(kdvcl_SetDXFTemplateFolder(k.h, tmp_.path.c_str()), 1);
  EXPECT_EQ(kdvcl_kdDXFout(k.h, tmp_.file("none.dxf").c_str()), 1);
  kd::SaveReport r{};
  kdvcl_GetSaveReport(k.h, &r);
  EXPECT_EQ(r.step, kd::SaveStep::Template);
  EXPECT_EQ(r.file, tmp_.file("dxf_hdrs.dat"));

  // A folder too long to keep whole changes nothing.
  const std::string longFolder(5000, 'a');
  EXPECT_EQ(kdvcl_SetDXFTemplateFolder(k.h, longFolder.c_str()), 0);
  EXPECT_EQ(kdvcl_kdDXFout(k.h, tmp_.file("none.dxf").c_str()), 1);
  kdvcl_GetSaveReport(k.h, &r);
  EXPECT_EQ(r.file, tmp_.file("dxf_hdrs.dat"));
  EXPECT_EQ(kdvcl_SetDXFTemplateFolder(0xDEAD, DXF_TEMPLATE_DIR), 0);

  // Null goes back to the registry, which has no program now.
  log_.messages.clear();
  ASSERT_EQ(kdvcl_SetDXFTemplateFolder(k.h, nullptr), 1);
  EXPECT_EQ(kdvcl_kdDXFout(k.h, tmp_.file("none.dxf").c_str()), 1);
  kdvcl_GetSaveReport(k.h, &r);
  EXPECT_EQ(r.step, kd::SaveStep::NotSetUp);
  EXPECT_EQ(log_.messages.size(), 1u);
  EXPECT_FALSE(fs::exists(tmp_.file("none.dxf")));
}

TEST_F(Dxf, CheckTextFindsWhatDoesNotPassAsItIs) {
  struct Case {
    const char* name;
    std::string text;
    int32_t want;
  } cases[] = {
      {"single-byte only", "AB12", 0},
      {"double-byte only", jwcfix::sjis("図形"), 0},
      {"letter then kanji", "A" + jwcfix::sjis("図"), 1},
      {"kanji then letter", jwcfix::sjis("図A"), 1},
      {"half-size down", "A^dB", 1},
      {"half-size up", "^uX", 1},
      {"other control", "A^cB", 0},
      {"caret at the end", "AB^", 0},
      {"numero", jwcfix::sjis("№"), 1},
      {"kilogram", jwcfix::sjis("㎏"), 1},
      {"square metre", jwcfix::sjis("㎡"), 1},
      // 0x87 0x82 across two characters (0x88 0x87, 0x82 0x88) is no match
      {"match across characters", "\x88\x87\x82\x88", 0},
      {"dangling lead byte", "AB\x88", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jwcfix::Drawing d = plain();
    d.addText(0, 0, 1, 0, 3, 0, 0, "OK");
    d.addText(0, 0, 1, 0, 3, 0, 0x00, c.text);  // hidden layers count too
    d.layers.setLayerState(0, 0);
    Kernel k;
    load(k, d);
    EXPECT_EQ(kdvcl_CheckTextDXF(k.h), c.want);
  }
  Kernel empty;
  EXPECT_EQ(kdvcl_CheckTextDXF(empty.h), 0);
}

// Records that point outside the text buffer, counts beyond the pools: the
// export reads nothing outside them.
TEST_F(Dxf, DamagedTextPositionsReadNothingOutside) {
  jwcfix::Drawing d = plain();
  d.addText(0, 0, 1, 0, 3, 0, 0, "AB");
  d.addText(0, 0, 1, 0, 3, 0, 0, "CD").stringPos = 0x7FFFFFF0;
  d.addText(0, 0, 1, 0, 200, 0, 0, "EF");  // style beyond the tables
  Kernel k;
  load(k, d);
  k.with([](kd::Instance& in) {
    kd::PoolLock<kd::TextRec> t(in.hdr.textPool);
    if (in.hdr.textCount >= 2) t[1].pos = -5;
    return 0;
  });
  std::vector<Entity> es = entitiesOf(exportOf(k));
  ASSERT_EQ(es.size(), size_t(k.with([](kd::Instance& in) { return in.hdr.textCount; })));
  for (const Entity& e : es) EXPECT_EQ(e.type, "TEXT");
  if (es.size() >= 2) EXPECT_EQ(es[1].get(1), "");
}

// ---- read back by ezdxf -------------------------------------------------------

std::string layerName(int code) {
  char b[8];
  std::snprintf(b, sizeof b, "%X-%X", code & 15, (code >> 4) & 15);
  return b;
}
// The LAYER names the export gives the drawing's layers, from the names the
// kernel hands out (names of the fixtures hold no character DXF refuses):
// layer name and group name, the hexadecimal digit for a missing one, a
// name taken before (ignoring ASCII case) followed by "_" and the digits.
std::vector<std::string> drawingLayerNames(Kernel& k) {
  std::vector<std::string> out, folded{"addline"};
  for (int code = 0; code < 256; ++code) {
    char layer[16] = {}, group[32] = {};
    kdvcl_GetLayerText(k.h, code, layer);
    kdvcl_GetGroupeText(k.h, code >> 4, group);
    const std::string hexName = ::layerName(code);
    std::string name = (*layer ? std::string(layer) : hexName.substr(0, 1)) + "-" +
                       (*group ? std::string(group) : hexName.substr(2, 1));
    auto fold = [](std::string v) {
      for (char& c : v)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
      return v;
    };
    if (std::find(folded.begin(), folded.end(), fold(name)) != folded.end()) name += "_" + hexName;
    folded.push_back(fold(name));
    out.push_back(name);
  }
  return out;
}
// A Shift-JIS string as check_dxf.py prints it (ASCII, other characters
// escaped as Python's backslashreplace does).
std::string printed(const std::string& sjis) {
  std::string out;
  for (char16_t c : w32::sjisToUtf16(sjis)) {
    char b[8];
    if (c < 0x80) out += char(c);
    else std::snprintf(b, sizeof b, c < 0x100 ? "\\x%02x" : "\\u%04x", unsigned(c)), out += b;
  }
  return out;
}
// A fixture's text as the DXF carries it: the superscript, subscript and
// half-size marks of the fixtures dropped, their characters kept.
std::string asItReads(std::string s) {
  for (size_t p; (p = s.find("^u")) != std::string::npos || (p = s.find("^d")) != std::string::npos ||
                 (p = s.find("^c")) != std::string::npos;)
    s.erase(p, 2);
  return s;
}
const char* ltypeName(int t) {
  static const char* names[] = {"CONTINUOUS",   "CONTINUOUS",   "DASHED1",      "DASHED2",
                                "DASHED3",      "CENTER1",      "CENTER2",      "PHANTOM1",
                                "PHANTOM2",     "",             "DOT",          "JW_RANDOM_F1",
                                "JW_RANDOM_F2", "JW_RANDOM_F3", "JW_RANDOM_F4", "JW_RANDOM_F5",
                                "CENTERX2",     "PHANTOMX2",    "DASHEDX2"};
  return t >= 0 && t < 19 ? names[t] : "CONTINUOUS";
}
int dxfColour(int pen) {
  static const int c[9] = {0, 4, 7, 3, 2, 6, 5, 1, 1};
  return pen >= 0 && pen < 9 ? c[pen] : 1;
}
std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out.empty() ? "-" : out;
}

std::vector<std::string> split(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// What ezdxf must find, taken from the kernel's own exchange records (a path
// apart from the export's).
void expectSameAsKernel(Kernel& k, const Readback& r) {
  const auto layerName = [names = drawingLayerNames(k)](int code) {
    return printed(names[size_t(code & 255)]);
  };
  std::vector<std::vector<std::string>> ents;
  std::map<std::string, int> layers;
  std::vector<std::string> ltypes;
  for (const std::string& row : r.rows) {
    auto v = split(row);
    if (v.empty()) continue;
    if (v[0] == "LAYER") layers[v[1]]++;
    else if (v[0] == "LTYPE") ltypes.push_back(v[1]);
    else ents.push_back(v);
  }
  for (int code = 0; code < 256; ++code) EXPECT_EQ(layers.count(layerName(code)), 1u) << code;
  EXPECT_EQ(layers.count("ADDLINE"), 1u);
  for (int t = 0; t < 19; ++t) {
    if (t == 9) continue;
    EXPECT_NE(std::find(ltypes.begin(), ltypes.end(), ltypeName(t)), ltypes.end()) << t;
  }

  size_t i = 0;
  auto next = [&]() -> const std::vector<std::string>& {
    static const std::vector<std::string> none{"<none>"};
    return i < ents.size() ? ents[i++] : none;
  };
  // Solids first, corners in the SOLID's order (the polygon's last two swapped).
  const auto solids = k.with([](kd::Instance& in) {
    std::vector<std::pair<kd::SolidRec, std::array<float, 8>>> out;
    kd::PoolLock<kd::SolidRec> p(in.hdr.solidPool);
    for (int32_t n = 0; p && n < in.hdr.solidCount; ++n) {
      std::array<float, 8> mm;
      for (int c = 0; c < 4; ++c) mm[2 * c] = kd::toMM(in, p[n].x[c]), mm[2 * c + 1] = kd::toMM(in, p[n].y[c]);
      out.push_back({p[n], mm});
    }
    return out;
  });
  for (const auto& [rec, mm] : solids) {
    auto got = next();
    ASSERT_EQ(got.size(), 13u) << "solid";
    EXPECT_EQ(got[0], "SOLID");
    EXPECT_EQ(got[1], layerName(rec.layer));
    if (rec.ownColor) {
      // The nearest colour index: its colour (as ezdxf has it) near the solid's.
      const long want[3] = {long(rec.rgb & 0xFF), long(rec.rgb >> 8 & 0xFF), long(rec.rgb >> 16 & 0xFF)};
      const long rgb = std::stol(got[3], nullptr, 16);
      const long have[3] = {rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF};
      long d = 0;
      for (int c = 0; c < 3; ++c) d += (have[c] - want[c]) * (have[c] - want[c]);
      EXPECT_LT(d, 48 * 48) << got[3];
    } else {
      EXPECT_EQ(got[2], std::to_string(dxfColour(rec.color)));
    }
    for (int c : {0, 1, 3, 2}) {
      const size_t at = 4 + 2 * size_t(c == 3 ? 2 : c == 2 ? 3 : c);
      EXPECT_EQ(got[at], fmt(mm[2 * c])) << "corner " << c;
      EXPECT_EQ(got[at + 1], fmt(mm[2 * c + 1])) << "corner " << c;
    }
    EXPECT_EQ(got[12], "-") << "no true colour in an AC1009 file";
  }
  const int32_t lines = k.with([](kd::Instance& in) { return in.hdr.lineCount; });
  for (int32_t n = 0; n < lines; ++n) {
    kd::LineX x;
    kdvcl_SetLineRecPos(k.h, n);
    kdvcl_GetLineToVCL(k.h, &x);
    if (x.type == 9) continue;
    std::vector<std::string> want{"LINE", layerName(x.layer), ltypeName(x.type),
                                  std::to_string(dxfColour(x.color)), fmt(x.x1), fmt(x.y1),
                                  fmt(x.x2), fmt(x.y2)};
    ASSERT_EQ(next(), want) << "line " << n;
  }
  const int32_t circles = k.with([](kd::Instance& in) { return in.hdr.circleCount; });
  int chains = 0;
  for (int32_t n = 0; n < circles; ++n) {
    kd::CircleX x;
    kdvcl_SetCircleRecPos(k.h, n);
    kdvcl_GetCircleToVCL(k.h, &x);
    if (x.type == 9) continue;
    std::vector<std::string> common{layerName(x.layer), ltypeName(x.type),
                                    std::to_string(dxfColour(x.color))};
    if (x.flat != 10000) {  // a chain of lines from a zero-length one
      ++chains;
      auto first = next();
      ASSERT_EQ(first[0], "LINE") << "ellipse " << n;
      EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.begin() + 4), common);
      EXPECT_EQ(first[4] + first[5], first[6] + first[7]);
      std::string endX = first[6], endY = first[7];
      while (i < ents.size() && ents[i][0] == "LINE" && ents[i][4] == endX && ents[i][5] == endY &&
             !(ents[i][6] == endX && ents[i][7] == endY && ents[i][4] == ents[i][6])) {
        endX = ents[i][6];
        endY = ents[i][7];
        ++i;
      }
      continue;
    }
    double s = x.start / 65536.0, e = x.end / 65536.0, t = x.tilt / 65536.0;
    while (s > 360) s -= 360;
    while (e > 360) e -= 360;
    std::vector<std::string> want{s == e ? "CIRCLE" : "ARC"};
    want.insert(want.end(), common.begin(), common.end());
    for (double v : {double(x.cx), double(x.cy), double(x.r)}) want.push_back(fmt(v));
    if (s != e) {
      want.push_back(fmt(s + t));
      want.push_back(fmt(e + t));
    }
    ASSERT_EQ(next(), want) << "circle " << n;
  }
  const int32_t points = k.with([](kd::Instance& in) { return in.hdr.pointCount; });
  for (int32_t n = 0; n < points; ++n) {
    kd::PointX x;
    kdvcl_SetRealpointRecPos(k.h, n);
    kdvcl_GetRealpointToVCL(k.h, &x);
    std::vector<std::string> want{"POINT", layerName(x.layer), std::to_string(dxfColour(x.attr)),
                                  fmt(x.x), fmt(x.y)};
    ASSERT_EQ(next(), want) << "point " << n;
  }
  const int32_t texts = k.with([](kd::Instance& in) { return in.hdr.textCount; });
  for (int32_t n = 0; n < texts; ++n) {
    kd::TextX x;
    kdvcl_SetTextRecPos(k.h, n);
    kdvcl_GetTextToVCL(k.h, &x);
    char s[300];
    kdvcl_GetTextString(k.h, s);
    const std::string plain = asItReads(s);
    auto got = next();
    ASSERT_EQ(got.size(), 10u) << "text " << n;
    std::vector<std::string> want{"TEXT", layerName(x.layer), fmt(x.x1), fmt(x.y1), fmt(x.x2),
                                  fmt(x.y2)};
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 6), want) << "text " << n;
    // Single-byte texts come back full-width: twice the bytes, all double-byte.
    // Cut as the export cuts: no dangling lead byte, control bytes as blanks.
    std::string str(plain);
    for (size_t b = 0; b < str.size(); ++b) {
      if (w32::isSjisLead(uint8_t(str[b])) && b + 1 == str.size()) str.pop_back();
      else if (w32::isSjisLead(uint8_t(str[b]))) ++b;
    }
    for (char& c : str)
      if (uint8_t(c) < 0x20) c = ' ';
    bool allSingle = !str.empty();
    for (size_t b = 0; b < str.size(); ++b)
      if (w32::isSjisLead(uint8_t(str[b]))) allSingle = false, ++b;
    if (allSingle) EXPECT_EQ(got[9].size(), str.size() * 4) << "text " << n;
    else EXPECT_EQ(got[9], hex(str)) << "text " << n;
    double angle = std::atan2(double(x.y2 - x.y1), double(x.x2 - x.x1)) * 180 / M_PI;
    if (angle < 0) angle += 360;
    EXPECT_NEAR(std::stod(got[8]), angle, 1e-3) << "text " << n;
  }
  EXPECT_EQ(i, ents.size()) << "entities beyond the drawing's";
  (void)chains;
}

class DxfReadBack : public Dxf {
 protected:
  void SetUp() override {
    if (ezdxfPython().empty()) OX_ORACLE_MISSING("python3 with ezdxf is not installed");
    Dxf::SetUp();
  }
};

TEST_F(DxfReadBack, SampleHouse) {
  Kernel k;
  load(k, jwcfix::sampleDrawing());
  ASSERT_GT(k.with([](kd::Instance& in) { return in.hdr.lineCount; }), 50);
  std::string path = tmp_.file("sample.dxf");
  ASSERT_EQ(kdvcl_kdDXFout(k.h, path.c_str()), 0);
  std::vector<Readback> r;
  std::string errors;
  ASSERT_TRUE(readWithEzdxf({path}, tmp_, r, errors)) << errors;
  expectSameAsKernel(k, r[0]);
}

// ezdxf reads the drawing's layer names, the window's dash patterns and the
// texts without control sequences as they were meant.
TEST_F(DxfReadBack, NamesLineTypesAndTextsAsWritten) {
  using jwcfix::sjis;
  jwcfix::Drawing d = plain();
  d.setGroupName(1, sjis("1階"));
  d.setLayerName(0x10, sjis("表示"));
  d.setLayerName(0x11, "a/b");
  d.setLayerName(0x12, "A/B");
  for (int t = 11; t <= 18; ++t) d.addLine(0, t, 10, t, t, 1, 0x10 + (t & 1));
  d.addText(0, 0, 10, 0, 2, 0x12, 0, sjis("敷地面積 268.50m^u2"));
  Kernel k;
  load(k, d);
  const std::string path = tmp_.file("names.dxf");
  ASSERT_EQ(kdvcl_kdDXFout(k.h, path.c_str()), 0);
  std::vector<Readback> r;
  std::string errors;
  ASSERT_TRUE(readWithEzdxf({path}, tmp_, r, errors)) << errors;
  std::set<std::string> rows(r[0].rows.begin(), r[0].rows.end());
  for (const std::string& layer : {sjis("表示-1階"), sjis("a_b-1階"), sjis("A_B-1階_2-1")})
    EXPECT_EQ(rows.count("LAYER " + printed(layer) + " 7 CONTINUOUS"), 1u) << printed(layer);
  for (const char* ltype :
       {"JW_RANDOM_F1 16.000000 10.000000 -0.500000 0.500000 -5.000000",
        "JW_RANDOM_F5 16.000000 10.000000 -0.500000 0.500000 -0.500000 0.500000 -0.500000 "
        "0.500000 -0.500000 0.500000 -0.500000 0.500000 -1.000000",
        "CENTERX2 48.000000 39.000000 -3.000000 3.000000 -3.000000",
        "PHANTOMX2 48.000000 33.000000 -3.000000 3.000000 -3.000000 3.000000 -3.000000",
        "DASHEDX2 24.000000 12.000000 -12.000000"})
    EXPECT_EQ(rows.count(std::string("LTYPE ") + ltype), 1u) << ltype;
  int lines = 0;
  for (const std::string& row : r[0].rows) {
    auto v = split(row);
    if (v[0] == "LINE") {
      ++lines;
      EXPECT_TRUE(v[1] == printed(sjis("表示-1階")) || v[1] == printed(sjis("a_b-1階"))) << row;
    } else if (v[0] == "TEXT") {
      EXPECT_EQ(v[1], printed(sjis("A_B-1階_2-1")));
      EXPECT_EQ(v[9], hex(sjis("敷地面積 268.50m2")));
    }
  }
  EXPECT_EQ(lines, 8);
}

TEST_F(DxfReadBack, FixturesOfEveryKind) {
  struct Case {
    const char* name;
    jwcfix::Drawing d;
  } cases[] = {{"empty", plain()},
               {"lines", jwcfix::makeLines(300, true, 7)},
               {"arcs", jwcfix::makeArcs(120, 3)},  // at 1:5 below: fewer lines per ellipse
               {"texts", jwcfix::makeTexts(200, 5)},
               {"points", jwcfix::makePoints(100, 2)}};
  // Every line type, colour and a damaged text on a drawing at 1:30 in group 5.
  jwcfix::Drawing odd = plain();
  for (int t = 0; t < 22; ++t) odd.addLine(t, 0, t, 10, t, t, t * 11);
  odd.setGroupScale(5, 30);
  odd.lineA.writeLayer = 0x53;
  odd.addText(0, 0, 3, 4, 3, 0x53, 0, "A\r\n\"B\"");
  odd.addText(0, 0, -3, -4, 3, 0x53, 0, "x" + jwcfix::sjis("表") + "\x81");
  odd.addText(1, 1, 1, 1, 3, 0x53, 0, "");
  odd.addEllipse(50, 50, 10, 3000, 45, 10, 30, 18, 8, 0x53);
  for (int g = 0; g < 16; ++g) cases[2].d.setGroupScale(g, 5);
  std::vector<std::unique_ptr<Kernel>> kernels;
  std::vector<std::string> paths;
  for (Case& c : cases) {
    kernels.push_back(std::make_unique<Kernel>());
    load(*kernels.back(), c.d);
    paths.push_back(tmp_.file(std::string(c.name) + ".dxf"));
  }
  kernels.push_back(std::make_unique<Kernel>());
  load(*kernels.back(), odd);
  paths.push_back(tmp_.file("odd.dxf"));
  for (size_t i = 0; i < paths.size(); ++i)
    ASSERT_EQ(kdvcl_kdDXFout(kernels[i]->h, paths[i].c_str()), 0) << paths[i];
  std::vector<Readback> r;
  std::string errors;
  ASSERT_TRUE(readWithEzdxf(paths, tmp_, r, errors)) << errors;
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    expectSameAsKernel(*kernels[i], r[i]);
  }
}

// A JWW drawing's solids (of a pen's colour and of their own) on their layers,
// and its texts of their own size at that size.
// kdvcl_GetTextStyle's record: paper millimetres and the pen.
struct TextStyleRec {
  float w, h, s;
  int32_t color;
};

TEST_F(DxfReadBack, SolidsAndOwnSizedTextsOfAJwwDrawing) {
  jwwfix::Drawing d;
  auto solid = [&](jwwfix::Attr a, std::array<double, 8> xy, uint32_t rgb) {
    jwwfix::Solid s;
    s.a = a;
    for (int c = 0; c < 4; ++c) s.x[c] = xy[size_t(2 * c)], s.y[c] = xy[size_t(2 * c + 1)];
    s.rgb = rgb;
    d.entities.add(s);
  };
  solid(jwwfix::on(0, 0, jwwfix::kOwnColour), {0, 0, 40, 0, 40, 30, 0, 30}, 0x00C08040);
  solid(jwwfix::on(2, 5, 3), {50, 0, 90, 0, 70, 30, 70, 30}, 0);  // a triangle
  solid(jwwfix::on(1, 3, jwwfix::kOwnColour), {0, -20, 10, -25, 12, -40, -3, -35}, 0x000000FF);
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 1, 2), 0, 50, "Own", 7, 9, 1));
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 1, 2), 0, 70, "Own", 2.5, 4, 0.5));
  Kernel k;
  std::string in = tmp_.file("solids.jww"), out = tmp_.file("solids.dxf");
  ASSERT_TRUE(jwwfix::writeFile(in, d));
  kdvcl_open(k.h, 0, in.c_str());
  ASSERT_EQ(kdvcl_GetSolidCount(k.h), 3);
  ASSERT_EQ(kdvcl_kdDXFout(k.h, out.c_str()), 0);
  std::vector<Readback> r;
  std::string errors;
  ASSERT_TRUE(readWithEzdxf({out}, tmp_, r, errors)) << errors;
  expectSameAsKernel(k, r[0]);
  // The texts at their own heights: the style's paper height at the scale.
  std::vector<double> heights;
  for (const std::string& row : r[0].rows)
    if (auto v = split(row); !v.empty() && v[0] == "TEXT") heights.push_back(std::stod(v[6]));
  ASSERT_EQ(heights.size(), 2u);
  const int32_t texts = k.with([](kd::Instance& in) { return in.hdr.textCount; });
  ASSERT_EQ(texts, 2);
  for (int32_t n = 0; n < texts; ++n) {
    kd::TextX x;
    kdvcl_SetTextRecPos(k.h, n);
    kdvcl_GetTextToVCL(k.h, &x);
    EXPECT_GE(x.style, 11);
    TextStyleRec st{};
    ASSERT_EQ(kdvcl_GetTextStyle(k.h, x.style, &st), 1);
    EXPECT_NEAR(heights[size_t(n)], st.h * 100, 1e-3) << "text " << n;
  }
  EXPECT_NEAR(heights[0], 900, 1e-3);
  EXPECT_NEAR(heights[1], 400, 1e-3);
}

// A reader told nothing about the file takes its version and code page from
// the header: ezdxf's recover reader finds no error and reads every text of
// the sample, Japanese ones included, as it was written.
TEST_F(DxfReadBack, TextsReadAsWrittenWithoutBeingToldTheCodePage) {
  Kernel k;
  load(k, jwcfix::sampleDrawing());
  std::string path = tmp_.file("sample.dxf"), out = tmp_.file("recover.txt");
  ASSERT_EQ(kdvcl_kdDXFout(k.h, path.c_str()), 0);
  std::string cmd = ezdxfPython() + " '" + DXF_RECOVER_SCRIPT + "' '" + path + "' '" + out +
                    "' 2>'" + tmp_.file("recover.err") + "'";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << oxtest::ReadText(tmp_.file("recover.err"));
  std::vector<std::string> rows;
  {
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
  }
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "VERSION AC1009");
  EXPECT_EQ(rows[1], "ENCODING cp932");
  std::vector<std::string> want;
  bool japanese = false;
  for (const Entity& e : entitiesOf(oxtest::ReadText(path))) {
    if (e.type != "TEXT") continue;
    std::string utf8 = w32::sjisToUtf8(e.get(1));
    for (unsigned char c : utf8) japanese |= c >= 0x80;
    want.push_back("TEXT " + hex(utf8));
  }
  EXPECT_TRUE(japanese);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.end()), want);
}

}  // namespace
