// Writes the seed corpora of the fuzz targets into <out>/<target>/, made by
// the project's own writers; EMF seeds also come from <shared corpus>/emf and
// <shared corpus>/emf-corrupted when that folder is given and present.
// Usage: fuzz_seeds <out> [shared corpus]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/user/host.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path out;

void put(const std::string& target, const std::string& name, const Bytes& b) {
  fs::create_directories(out / target);
  std::ofstream f(out / target / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void jwcSeeds() {
  put("jwc", "sample.jwc", jwcfix::build(jwcfix::sampleDrawing()));
  put("jwc", "lines.jwc", jwcfix::build(jwcfix::makeLines(40, false)));
  put("jwc", "dashed.jwc", jwcfix::build(jwcfix::makeLines(40, true)));
  put("jwc", "arcs.jwc", jwcfix::build(jwcfix::makeArcs(30)));
  put("jwc", "texts.jwc", jwcfix::build(jwcfix::makeTexts(30)));
  put("jwc", "points.jwc", jwcfix::build(jwcfix::makePoints(20)));
  jwcfix::Drawing f = jwcfix::makeArcs(10);
  f.floatScales = true;
  f.setGroupScale(1, 2.5);
  put("jwc", "float-scales.jwc", jwcfix::build(f));
  jwcfix::Drawing empty;
  put("jwc", "empty.jwc", jwcfix::build(empty));
}

// A symbol block: identification, the text line with the counts and the
// transform at 200, records from 400 on (lines, circles, points).
void symbolSeeds() {
  jwcfix::Drawing d = jwcfix::sampleDrawing();
  Bytes file = jwcfix::build(d);
  jwcfix::Layout l = jwcfix::layoutOf(d);
  size_t nl = d.lines.size() < 12 ? d.lines.size() : 12;
  size_t nc = d.circles.size() < 4 ? d.circles.size() : 4;
  size_t np = d.points.size() < 4 ? d.points.size() : 4;
  auto block = [&](const char* line, size_t lines, size_t circles, size_t points) {
    Bytes b(400, 0);
    std::memcpy(b.data(), "jw_cad(c)sym", 12);
    std::memcpy(b.data() + 200, line, std::strlen(line));
    b.insert(b.end(), file.begin() + long(l.lines), file.begin() + long(l.lines + lines * 22));
    b.insert(b.end(), file.begin() + long(l.circles),
             file.begin() + long(l.circles + circles * 32));
    b.insert(b.end(), file.begin() + long(l.points), file.begin() + long(l.points + points * 12));
    return b;
  };
  char line[200];
  std::snprintf(line, sizeof line, "%zu,%zu,%zu,0,10.0,20.0,0.5", nl, nc, np);
  put("symbol", "sample.sym", block(line, nl, nc, np));
  put("symbol", "lines.sym", block("3,0,0,0,0,0,1", 3, 0, 0));
  put("symbol", "claims-more.sym", block("50,50,50,0,1,1,2", 2, 1, 1));
}

void emfSeeds(const fs::path& shared) {
  w32::Metafile mf;
  mf.SetMMWidth(5000);
  mf.SetMMHeight(4000);
  {
    w32::MetafileCanvas canvas(mf);
    w32::HDC dc = canvas.Handle();
    w32::SetMapMode(dc, w32::MM_ANISOTROPIC);
    w32::SetWindowExtEx(dc, 200, 160, nullptr);
    w32::SetViewportExtEx(dc, 100, 80, nullptr);
    w32::HPEN pen = w32::CreatePen(w32::PS_DASH, 1, w32::RGB(200, 0, 0));
    w32::HBRUSH brush = w32::CreateHatchBrush(w32::HS_CROSS, w32::RGB(0, 0, 200));
    w32::SelectObject(dc, pen);
    w32::SelectObject(dc, brush);
    w32::MoveToEx(dc, 5, 5, nullptr);
    w32::LineTo(dc, 150, 90);
    w32::Rectangle(dc, 10, 10, 60, 40);
    w32::Ellipse(dc, 70, 20, 140, 90);
    w32::Arc(dc, 20, 60, 90, 130, 90, 95, 20, 95);
    w32::POINT pts[4] = {{100, 100}, {180, 110}, {150, 150}, {110, 140}};
    w32::Polygon(dc, pts, 4);
    w32::Polyline(dc, pts, 3);
    w32::LOGFONTA lf{};
    lf.lfHeight = -16;
    lf.lfEscapement = 450;
    std::strcpy(lf.lfFaceName, "Sans");
    w32::HFONT font = w32::CreateFontIndirectA(&lf);
    w32::SelectObject(dc, font);
    w32::SetTextColor(dc, w32::RGB(0, 120, 0));
    w32::TextOutA(dc, 30, 120, "Ab\x88\xa4", 4);
    w32::SetPixelV(dc, 3, 3, w32::RGB(1, 2, 3));
    w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
    w32::DeleteObject(pen);
    w32::DeleteObject(brush);
    w32::DeleteObject(font);
  }
  put("emf", "recorded.emf", mf.SaveToEmfBytes());
  put("emf", "recorded.wmf", mf.SaveToWmfBytes());
  if (shared.empty()) return;
  for (const char* sub : {"emf", "emf-corrupted"}) {
    fs::path dir = shared / sub;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      // Small files only: big seeds slow every run down.
      if (!e.is_regular_file() || e.file_size() > 64 * 1024) continue;
      fs::copy_file(e.path(), out / "emf" / (std::string(sub) + "-" + e.path().filename().string()),
                    fs::copy_options::overwrite_existing, ec);
    }
  }
}

w32::Surface picture(int w, int h) {
  w32::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t((x * 37) ^ (y * 91) ^ (x * y * 13)) & 0xFFFFFF;
  return s;
}

void le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

// BMP with a BITMAPINFOHEADER, palette and pixel bytes as given.
Bytes bmp(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& palette,
          const Bytes& pixels) {
  Bytes b;
  uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  b.push_back('B');
  b.push_back('M');
  le32(b, offset + uint32_t(pixels.size()));
  le32(b, 0);
  le32(b, offset);
  le32(b, 40);
  le32(b, uint32_t(w));
  le32(b, uint32_t(h));
  le16(b, 1);
  le16(b, uint32_t(bits));
  le32(b, compression);
  le32(b, uint32_t(pixels.size()));
  le32(b, 3780);
  le32(b, 3780);
  le32(b, uint32_t(palette.size()));
  le32(b, 0);
  for (uint32_t c : palette) le32(b, c);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

void imageSeeds() {
  w32::Surface s = picture(13, 7);
  put("bmp", "rgb24.bmp", w32::EncodeBmp24(s));
  std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  Bytes p8;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) p8.push_back(uint8_t((x + y) & 3));
  put("bmp", "pal8.bmp", bmp(8, 5, 8, 0, pal, p8));
  Bytes p4;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x) p4.push_back(uint8_t(((x & 3) << 4) | ((y + x) & 3)));
  put("bmp", "pal4-topdown.bmp", bmp(8, -5, 4, 0, pal, p4));
  // RLE8: runs, an absolute run, a delta, end of line, end of picture.
  Bytes rle = {4, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 0, 1};
  put("bmp", "rle8.bmp", bmp(8, 4, 8, 1, pal, rle));
  Bytes p1 = {0xA5, 0, 0, 0, 0x5A, 0, 0, 0};
  put("bmp", "mono.bmp", bmp(8, 2, 1, 0, {0x000000, 0xFFFFFF}, p1));
  Bytes p32;
  for (int i = 0; i < 6 * 3; ++i) le32(p32, uint32_t(i * 0x0A0B0C));
  put("bmp", "rgb32.bmp", bmp(6, 3, 32, 0, {}, p32));

  put("jpeg", "q90.jpg", w32::EncodeJpeg(picture(17, 9), 90));
  put("jpeg", "q20.jpg", w32::EncodeJpeg(picture(40, 24), 20));
  put("png", "rgb.png", w32::EncodePng(picture(11, 6)));
  put("png", "one.png", w32::EncodePng(picture(1, 1)));
}

}  // namespace

// Settings files: the store's own sections and keys, a few damaged lines.
void iniSeeds() {
  std::string good =
      "[Files]\r\nCurrentDir=/home/user/drawings\r\nHistory1=/home/user/a.jwc\r\n"
      "[Line]\r\nLineColor=0,255,65280,16711680,0,0,0,0,0\r\nLineWidth=0,1,2,3,4,5,6,7,8\r\n"
      "LineStyle=0,0,1,2,3,4,5,0,0,0,0\r\n"
      "[Font]\r\nFontName1=\"\x82\x6c\x82\x72 Gothic\"\r\nFontBold1=1\r\nFontColor1=255\r\n"
      "[kdVCL]\r\nScreenColor=0,1,2,3,4,5,6,7,8\r\n"
      "[Export]\r\nJpegComp=80\r\nWordScale=1\r\n"
      "[Window]\r\nTop=10\r\nLeft=20\r\nWidth=800\r\nHeight=600\r\n";
  put("ini", "settings.ini", Bytes(good.begin(), good.end()));
  std::string odd =
      "; comment\n[line]\nlinecolor = 1,2,x\n[LINE]\nLineColor=9\n=novalue\n[Window\nTop=-99999999999\n"
      "[Export]\nJpegComp=\"80\nkey without value\n\x81";
  put("ini", "odd.ini", Bytes(odd.begin(), odd.end()));
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out> [shared corpus]\n", argv[0]);
    return 2;
  }
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  out = argv[1];
  jwcSeeds();
  symbolSeeds();
  emfSeeds(argc > 2 ? fs::path(argv[2]) : fs::path());
  imageSeeds();
  iniSeeds();
  return 0;
}
