/*
 * Implements the helpers behind the metafile tests. RecordSample draws a fixed picture through a
 * MetafileCanvas that lives only for the call, and Emf builds record lists by hand. Play renders a
 * metafile onto a Surface; InkCount and the two agreement functions then compare renderings
 * through one shared ink test, so "drawn" means the same in each. The rest handle process runs,
 * temporary and corpus folders, whole-file reads and randomly damaged copies of good files.
 */
#include "metafile_test_util.h"

#include "platform/metafile/emf_format.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile_canvas.h"

// This is the process environment, handed unchanged to spawned programs.
extern char** environ;

namespace mftest {

using namespace w32;

// Each value is written as a 32-bit field in order, then handed to raw. The payload excludes the
// type and size, which AppendRecord supplies.
void Emf::rec(uint32_t type, const std::vector<int32_t>& v) {
  std::vector<uint8_t> p;
  ByteWriter w(p);
  for (int32_t x : v) w.i32(x);
  raw(type, p);
}

// Each new pen is selected before the old one is deleted, and the original objects are restored
// before the font and the black pen go. That way nothing is deleted while it is selected. With
// withText false the font is still created and deleted; only the TextOutW is skipped.
void RecordSample(Metafile& mf, bool withText) {
  mf.SetMMWidth(10000);
  mf.SetMMHeight(7500);
  MetafileCanvas canvas(mf);
  HDC dc = canvas.Handle();
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 8000, 6000, nullptr);
  SetViewportExtEx(dc, 378, 283, nullptr);

  HPEN thick = CreatePen(PS_SOLID, 60, RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, thick);
  MoveToEx(dc, 400, 400, nullptr);
  LineTo(dc, 7600, 400);
  LineTo(dc, 7600, 5600);

  HPEN dashed = CreatePen(PS_DASH, 0, RGB(255, 0, 0));
  SelectObject(dc, dashed);
  DeleteObject(thick);
  MoveToEx(dc, 400, 5600, nullptr);
  LineTo(dc, 7000, 1000);

  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HPEN black = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  SelectObject(dc, black);
  DeleteObject(dashed);
  Ellipse(dc, 1000, 1000, 3000, 3000);
  Arc(dc, 4000, 1000, 6000, 3000, 6000, 2000, 4000, 2000);

  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  SelectObject(dc, green);
  Rectangle(dc, 5000, 3500, 7000, 5000);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  DeleteObject(green);

  LOGFONTW lf;
  lf.lfHeight = -500;
  lf.lfWeight = 400;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::u16string face = u"ＭＳ ゴシック";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  std::u16string text = u"AB日本";
  if (withText) TextOutW(dc, 1000, 3800, text.data(), int(text.size()));

  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(font);
  DeleteObject(black);
}

Surface Play(const Metafile& mf, int w, int h) {
  Surface s(w, h);
  HDC dc = CreateSurfaceDC(&s);
  // The destination rectangle is the whole surface, so the picture is stretched to w x h.
  PlayEnhMetaFile(dc, mf, RECT{0, 0, w, h});
  DeleteDC(dc);
  return s;
}

static bool ink(Pixel p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  // The channel sum must stay under 690, an average below 230. A pale grey such as 240,240,240
  // (sum 720) therefore counts as blank, so anti-aliased fringes do not count as ink.
  return r + g + b < 3 * 230;
}

int InkCount(const Surface& s) {
  return int(std::count_if(s.pixels.begin(), s.pixels.end(), ink));
}

// The measure is one-sided: extra ink in b does not lower it. Each ink pixel of a searches a (2 *
// radius + 1) square in b.
double InkAgreement(const Surface& a, const Surface& b, int radius) {
  long total = 0, matched = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!ink(a.at(x, y))) continue;
      ++total;
      bool found = false;
      for (int dy = -radius; dy <= radius && !found; ++dy)
        for (int dx = -radius; dx <= radius && !found; ++dx) {
          int bx = x + dx, by = y + dy;
          if (b.contains(bx, by) && ink(b.at(bx, by))) found = true;
        }
      if (found) ++matched;
    }
  return total ? double(matched) / double(total) : 1.0;
}

static RECT InkBox(const Surface& s) {
  // The box starts inverted, so a surface without ink returns right < left, which callers test.
  RECT r{s.width, s.height, -1, -1};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (ink(s.at(x, y))) {
        r.left = std::min(r.left, LONG(x)), r.right = std::max(r.right, LONG(x));
        r.top = std::min(r.top, LONG(y)), r.bottom = std::max(r.bottom, LONG(y));
      }
  return r;
}

double InkAgreementInBox(const Surface& a, const Surface& b, int radius) {
  RECT ra = InkBox(a), rb = InkBox(b);
  if (ra.right < ra.left) return 1.0;
  if (rb.right < rb.left) return 0.0;
  // For example, if a's box spans x 10..110 and b's spans 20..220, then sx = 2 and a's pixel at x
  // = 60 is looked for near 20 + 50 * 2 = 120. A box one pixel wide keeps scale 1.
  double sx = ra.right > ra.left ? double(rb.right - rb.left) / (ra.right - ra.left) : 1;
  double sy = ra.bottom > ra.top ? double(rb.bottom - rb.top) / (ra.bottom - ra.top) : 1;
  long total = 0, matched = 0;
  for (int y = ra.top; y <= ra.bottom; ++y)
    for (int x = ra.left; x <= ra.right; ++x) {
      if (!ink(a.at(x, y))) continue;
      ++total;
      int cx = int(std::lround(rb.left + (x - ra.left) * sx));
      int cy = int(std::lround(rb.top + (y - ra.top) * sy));
      bool found = false;
      for (int dy = -radius; dy <= radius && !found; ++dy)
        for (int dx = -radius; dx <= radius && !found; ++dx)
          found = b.contains(cx + dx, cy + dy) && ink(b.at(cx + dx, cy + dy));
      matched += found;
    }
  return total ? double(matched) / double(total) : 1.0;
}

// Standard error goes to a fresh temporary file that is read back and removed. Standard output is
// discarded.
int RunProgram(const std::vector<std::string>& argv, std::string* err) {
  char errName[] = "/tmp/oxmetafile-err-XXXXXX";
  int efd = mkstemp(errName);
  if (efd < 0) return -1;
  close(efd);
  std::string errFile = errName;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  // posix_spawn does no PATH search, so argv[0] must be a path to the executable.
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    unlink(errFile.c_str());
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  if (err) {
    std::vector<uint8_t> e = ReadAll(errFile);
    err->assign(e.begin(), e.end());
  }
  unlink(errFile.c_str());
  // A program killed by a signal also reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/oxmetafile-XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  // If the folder cannot be created, the shared /tmp is returned instead.
  if (!mkdtemp(buf.data())) return "/tmp";
  return buf.data();
}

std::string CorpusDir(const std::string& sub) {
  const char* env = std::getenv("OX_CORPUS_DIR");
  // OX_CORPUS_DIR, when set and not empty, overrides the folder next to the source tree.
  std::string base = env && *env ? env : std::string(OX_SOURCE_DIR) + "/../shared/corpus";
  std::string dir = base + "/" + sub;
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : "";
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Only an exact ".emf" or ".EMF" suffix is accepted, and the bare name ".emf" is skipped.
      // Sorting keeps the test order stable across directory listings.
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".emf" || n.substr(n.size() - 4) == ".EMF"))
        out.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, std::mt19937& rng, int count) {
  std::vector<uint8_t> b = good;
  if (b.empty()) return b;
  // Each edit picks a random byte. It may replace the byte, flip one of its bits, or overwrite the
  // 32-bit word there; a word that would run past the end is skipped.
  int edits = 1 + int(rng() % 8);
  for (int k = 0; k < edits; ++k) {
    size_t at = rng() % b.size();
    switch (rng() % 3) {
      case 0: b[at] = uint8_t(rng()); break;
      case 1: b[at] ^= uint8_t(1u << (rng() % 8)); break;
      default:
        if (at + 4 <= b.size()) w32::ByteWriter(b).patchU32(at, uint32_t(rng()));
    }
  }
  // Truncation can leave anywhere from 0 to size - 1 bytes.
  if (count % 10 == 0) b.resize(rng() % b.size());
  return b;
}

}  // namespace mftest
