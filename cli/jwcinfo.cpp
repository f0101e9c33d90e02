// ox-jwcinfo: reads a drawing, JWC or JWW, through the kernel and prints what it
// holds: header values, counts, scales, groups and layers with their names and
// states, text styles and texts; for a JWW drawing also its version, what its
// file holds by kind, its blocks and what the kernel approximated. Text is
// printed in UTF-8.
//
// ox-jwcinfo --check FILE... reads each drawing and prints "FILE: ok", or one
// line per fault: what is wrong and where, and the records the redraw skips.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/read_report_text.h"

#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_jww.h"
#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"
#include "ox_version.h"

namespace {

const char* stateName(int s) { return s == 0 ? "hidden" : s == 1 ? "shown" : "editable"; }

std::string utf8(const char* sjis) { return w32::sjisToUtf8(sjis); }

// Exit codes of --check: the worst of the drawings.
enum CheckExit {
  kAllOk = 0,
  kDamagedButRead = 1,  // read, with records lost or skipped
  kUsage = 2,
  kCannotOpen = 3,
  kRefused = 4,         // not a drawing, or too damaged to read
};

constexpr size_t kRecordLines = 20;  // damaged records listed per drawing

const char* recordName(kd::FilePart part) {
  switch (part) {
    case kd::FilePart::Lines: return "line";
    case kd::FilePart::Circles: return "circle";
    case kd::FilePart::Texts: return "text";
    default: return "point";
  }
}

// What the kernel made of a JWW drawing where its model holds less than the
// file says, by the name of its counter and in words.
struct Approximation {
  const char* name;
  int32_t kd::JwwSummary::*count;
  const char* what;
};
const Approximation kApproximations[] = {
    {"colorsMapped", &kd::JwwSummary::colorsMapped, "pen colours beyond 1 to 8 put on the nearest pen"},
    {"lineTypesMapped", &kd::JwwSummary::lineTypesMapped, "line types without a pattern of ours put on the nearest"},
    {"imagesSkipped", &kd::JwwSummary::imagesSkipped, "images the texts refer to, not drawn"},
    {"unconvertedChars", &kd::JwwSummary::unconvertedChars, "characters Shift-JIS lacks, shown as \"?\""},
    {"namesCut", &kd::JwwSummary::namesCut, "layer and group names cut to 8 and 16 bytes"},
    {"blocksNotExpanded", &kd::JwwSummary::blocksNotExpanded, "insertions of missing, self-referring or too deep blocks"},
    {"entitiesDropped", &kd::JwwSummary::entitiesDropped, "entities beyond what the pools and the text buffer hold"},
    {"arcSolidsFlattened", &kd::JwwSummary::arcSolidsFlattened, "arc solids drawn as filled polygons"},
    {"settingsTexts", &kd::JwwSummary::settingsTexts, "the CAD's settings kept as texts, left out"},
    {"ownStyles", &kd::JwwSummary::ownStyles, "text styles 11 and up made for texts of their own size"},
    {"stylesShared", &kd::JwwSummary::stylesShared, "texts given the nearest own style when all were taken"},
    {"temporaryPoints", &kd::JwwSummary::temporaryPoints, "temporary points, shown but left out of pictures"},
};

// The lines only a JWW drawing has: what its file holds and what became of it.
void printJwwSummary(const kd::JwwSummary& j) {
  std::printf("in the file: %d lines, %d arcs, %d points, %d texts, %d solids, %d arc solids, "
              "%d dimensions, %d block insertions\n",
              j.lines, j.arcs, j.points, j.texts, j.solids, j.arcSolids, j.dimensions, j.blockRefs);
  std::printf("block definitions %d; entities expanded from blocks %d\n", j.blockDefs, j.exploded);
  bool any = false;
  for (const Approximation& a : kApproximations) {
    int32_t n = j.*a.count;
    if (n == 0) continue;
    if (!any) std::printf("approximated:\n");
    any = true;
    std::printf("  %s %d: %s\n", a.name, n, a.what);
  }
  if (!any) std::printf("approximated: nothing\n");
}

// Reads one drawing into a fresh instance and prints its lines.
int checkOne(const char* path) {
  KDHANDLE h = kdvcl_Create(0, 1, 1, 1, 1);
  if (!h) {
    std::printf("%s: cannot be checked: out of memory\n", path);
    return kCannotOpen;
  }
  kdvcl_open(h, 0, path);
  int result = kAllOk;
  {
    kd::ReadReport r{};
    kdvcl_GetReadReport(h, &r);
    if (r.code != kd::kReadOk) {
      std::printf("%s: %s\n", path, oxcli::describeRefusal(r).c_str());
      result = r.code == kd::kReadCannotOpen ? kCannotOpen : kRefused;
    } else {
      std::string cut = oxcli::describeCut(r);
      if (!cut.empty()) {
        std::printf("%s: %s\n", path, cut.c_str());
        result = kDamagedButRead;
      }
      // The record checks follow a JWC file's sections. A JWW drawing's
      // records are made by its reader, which refuses numbers that are not
      // finite, and its texts may have styles of their own above 10.
      size_t total = 0;
      std::vector<kd::DamagedRecordX> damaged(kRecordLines);
      if (r.signature != 2)
        total = size_t(std::max(kdvcl_GetDamagedRecords(h, damaged.data(), int32_t(kRecordLines)), 0));
      damaged.resize(std::min(total, kRecordLines));
      for (const kd::DamagedRecordX& d : damaged) {
        std::printf("%s: %s %d at offset %lld: %s\n", path, recordName(d.part), d.index + 1,
                    static_cast<long long>(d.offset), d.what);
      }
      if (total > kRecordLines)
        std::printf("%s: ... and %zu more damaged records\n", path, total - kRecordLines);
      if (total > 0) result = kDamagedButRead;
      if (result == kAllOk) std::printf("%s: ok\n", path);
    }
  }
  kdvcl_free(h, 0);
  return result;
}

int check(int count, char** files) {
  // The reader's message boxes say less than its report: keep them quiet.
  w32::SetMessageBoxHandler(
      [](w32::HWND, const std::string&, const std::string&, w32::UINT) { return w32::IDOK; });
  int worst = kAllOk;
  for (int i = 0; i < count; ++i) {
    int r = checkOne(files[i]);
    std::fflush(stdout);
    worst = std::max(worst, r);
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ox-jwcinfo (ox) %s\n", OX_VERSION);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) return check(argc - 2, argv + 2);
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: ox-jwcinfo FILE\n"
                 "       ox-jwcinfo --check FILE...\n"
                 "       ox-jwcinfo --version\n"
                 "FILE is a JWC (.jwc) or JWW (.jww) drawing.\n"
                 "--check prints \"FILE: ok\" or what is wrong and where, and exits with\n"
                 "0 all ok, 1 read but damaged, 3 cannot be opened, 4 not a drawing or\n"
                 "too damaged to read (the worst of the files), 2 usage error.\n");
    return kUsage;
  }
  w32::SetMessageBoxHandler(
      [](w32::HWND, const std::string&, const std::string&, w32::UINT) { return w32::IDOK; });
  KDHANDLE h = kdvcl_Create(0, 1, 1, 1, 1);
  if (!h) {
    std::fprintf(stderr, "ox-jwcinfo: out of memory\n");
    return 1;
  }
  kdvcl_open(h, 0, argv[1]);
  kd::ReadReport report{};
  kdvcl_GetReadReport(h, &report);
  if (report.code != kd::kReadOk) {
    std::fprintf(stderr, "ox-jwcinfo: %s: %s\n", argv[1], oxcli::describeRefusal(report).c_str());
    kdvcl_free(h, 0);
    return 1;
  }
  if (std::string cut = oxcli::describeCut(report); !cut.empty())
    std::fprintf(stderr, "ox-jwcinfo: %s: %s\n", argv[1], cut.c_str());

  std::printf("file: %s\n", argv[1]);
  kd::DrawingInfo d{};
  kdvcl_GetDrawingInfo(h, &d);
  {
    const bool jww = report.signature == 2;
    if (jww)
      std::printf("format: JWW, version %u\n", report.jww.version);
    else
      std::printf("format: JWC\nidentification: %.40s\n", d.identification);
    std::printf("memo 1: %s\nmemo 2: %s\n", utf8(d.memo1).c_str(), utf8(d.memo2).c_str());
    std::printf("paper size code: %d (%.0f mm wide), paper width %.0f units\n", d.paperSize,
                d.paperMM, d.paperWidth);
    std::printf("write layer: group %d layer %d; pen colour %d; line type %d; text style %d\n",
                d.writeLayer / 16, d.writeLayer % 16, d.penColor, d.lineType, d.textStyle);
    if (jww) printJwwSummary(report.jww);
    std::printf("%slines %d, circles and arcs %d, texts %d, points %d", jww ? "in the kernel: " : "",
                d.lineCount, d.circleCount, d.textCount, d.pointCount);
    if (jww) std::printf(", solids %d", d.solidCount);
    std::printf("; text buffer %d bytes\n", d.textUsed);
    std::printf("group scales (%s):", d.floatScales ? "float" : "integer");
    for (int g = 0; g < 16; ++g) std::printf(" %g", d.scales[g]);
    std::printf("\n");
  }

  std::printf("groups and layers:\n");
  for (int g = 0; g < 16; ++g) {
    char name[17];
    kdvcl_GetGroupeText(h, g, name);
    int gs = kdvcl_GetGroupe(h, g);
    std::string layers;
    for (int l = 0; l < 16; ++l) {
      int idx = g * 16 + l;
      char lname[9] = {};
      kdvcl_GetLayerText(h, idx, lname);
      int vis = d.layerVisible[idx], ed = d.layerEdit[idx];
      bool named = lname[0] != 0;
      bool plain = vis && ed;
      if (!named && plain) continue;
      char line[96];
      std::snprintf(line, sizeof line, "    layer %X: %s%s%s\n", l,
                    stateName(!vis ? 0 : ed ? 2 : 1), named ? "  " : "", utf8(lname).c_str());
      layers += line;
    }
    if (!name[0] && gs == 2 && layers.empty()) continue;
    std::printf("  group %X: %s, 1:%g  %s\n%s", g, stateName(gs), d.scales[g],
                utf8(name).c_str(), layers.c_str());
  }

  std::printf("text styles (width x height, spacing, colour):\n");
  for (int s = 1; s <= kd::kLastOwnStyle; ++s) {
    struct {
      float w, h, sp;
      int32_t c;
    } st{};
    // Styles 11 and up are a JWW drawing's own, as many as it has.
    if (!kdvcl_GetTextStyle(h, s, &st)) break;
    char face[32];
    kdvcl_GetTextStyleFace(h, s, face);
    std::printf("  %2d: %.1f x %.1f mm, %.1f mm, pen %d%s%s\n", s, st.w, st.h, st.sp, st.c,
                face[0] ? ", " : "", utf8(face).c_str());
  }

  int texts = kdvcl_GetIntVaule(h, 6);
  std::printf("texts:\n");
  for (int i = 0; i < texts; ++i) {
    kdvcl_SetTextRecPos(h, i);
    kd::TextX x{};
    kdvcl_GetTextToVCL(h, &x);
    char s[300];
    kdvcl_GetTextString(h, s);
    std::printf("  [%d] style %d, group %d layer %d%s at (%.0f, %.0f) mm: %s\n", i, x.style,
                x.layer / 16, x.layer % 16, x.flags == 0x20 ? ", vertical" : "", x.x1, x.y1,
                utf8(s).c_str());
  }
  kdvcl_free(h, 0);
  return 0;
}
