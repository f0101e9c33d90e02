// Writes the seed corpora of the fuzz targets into <out>/<target>/, made by
// the project's own writers; EMF seeds also come from <shared corpus>/emf and
// <shared corpus>/emf-corrupted when that folder is given and present.
// Usage: fuzz_seeds <out> [shared corpus]
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

// After our headers: jpeglib defines TRUE and FALSE as macros.
#include <jpeglib.h>
#include <png.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Root folder for every seed; main sets it from the first argument before any writer runs, and
// put() builds each file path under it.
fs::path out;

// The target folder and its parents are created on every call, so no writer needs to set them up.
// A file with the same name is replaced, because the stream opens with truncation.
void put(const std::string& target, const std::string& name, const Bytes& b) {
  fs::create_directories(out / target);
  std::ofstream f(out / target / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void jwcSeeds() {
  // Drawings seed both the reader and the whole conversion.
  auto put = [](const std::string& target, const std::string& name, const Bytes& b) {
    ::put(target, name, b);
    ::put("convert", name, b);
  };
  // Because the lambda hides ::put, each of these files goes to both jwc/ and convert/ under the
  // same name.
  put("jwc", "sample.jwc", jwcfix::build(jwcfix::sampleDrawing()));
  put("jwc", "lines.jwc", jwcfix::build(jwcfix::makeLines(40, false)));
  put("jwc", "dashed.jwc", jwcfix::build(jwcfix::makeLines(40, true)));
  put("jwc", "arcs.jwc", jwcfix::build(jwcfix::makeArcs(30)));
  put("jwc", "texts.jwc", jwcfix::build(jwcfix::makeTexts(30)));
  put("jwc", "points.jwc", jwcfix::build(jwcfix::makePoints(20)));
  // The same arcs are built again with floatScales on and a scale of 2.5 for group 1, so the
  // reader also meets that form of the scales.
  jwcfix::Drawing f = jwcfix::makeArcs(10);
  f.floatScales = true;
  f.setGroupScale(1, 2.5);
  put("jwc", "float-scales.jwc", jwcfix::build(f));
  // A default Drawing has no entities, which gives the smallest file the builder writes.
  jwcfix::Drawing empty;
  put("jwc", "empty.jwc", jwcfix::build(empty));
}

// A symbol block: identification, the text line with the counts and the
// transform at 200, records from 400 on (lines, circles, points).
void symbolSeeds() {
  // The records are cut out of a file that the project's own writer built, so their bytes match
  // its record layout and are not encoded a second time here.
  jwcfix::Drawing d = jwcfix::sampleDrawing();
  Bytes file = jwcfix::build(d);
  // layoutOf gives the offset of each record section in that file, and the block lambda copies
  // from those offsets.
  jwcfix::Layout l = jwcfix::layoutOf(d);
  // The counts are capped at 12 lines, 4 circles and 4 points. For example, a drawing with 30
  // lines gives nl = 12, and one with 2 points gives np = 2.
  size_t nl = d.lines.size() < 12 ? d.lines.size() : 12;
  size_t nc = d.circles.size() < 4 ? d.circles.size() : 4;
  size_t np = d.points.size() < 4 ? d.points.size() : 4;
  // The block is 400 zero bytes with the 12-byte identification at 0 and the text line at 200.
  // Line records of 22 bytes, circle records of 32 bytes and point records of 12 bytes follow from
  // 400 on, in that order. With 3, 1 and 1 records the block is 400 + 66 + 32 + 12 = 510 bytes.
  // The sample file must hold at least as many records as asked for, or the copied range runs past
  // its sections.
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
  // snprintf is bounded to 200 bytes, so the line plus its NUL always fits between 200 and the
  // records at 400.
  std::snprintf(line, sizeof line, "%zu,%zu,%zu,0,10.0,20.0,0.5", nl, nc, np);
  put("symbol", "sample.sym", block(line, nl, nc, np));
  put("symbol", "lines.sym", block("3,0,0,0,0,0,1", 3, 0, 0));
  // The text line claims 50 of each kind, but only 2 lines, 1 circle and 1 point follow. A reader
  // that trusts the counts has to stop at the end of the data.
  put("symbol", "claims-more.sym", block("50,50,50,0,1,1,2", 2, 1, 1));
}

// Geometric pens (wide, user-styled, caps and joins of each kind, cosmetic
// extended pens) on lines, polylines, boxes and arcs, some far beyond the
// picture: the wide-stroke and dash paths of every back end.
Bytes widePenEmf() {
  w32::Metafile mf;
  mf.SetMMWidth(5000);
  mf.SetMMHeight(4000);
  {
    w32::MetafileCanvas canvas(mf);
    w32::HDC dc = canvas.Handle();
    // The solid brush gives the colour of every pen below.
    w32::LOGBRUSH lb{w32::BS_SOLID, w32::RGB(0, 90, 200), 0};
    // This dash pattern of four entries is passed only to the user-styled pens.
    const w32::DWORD user[] = {6, 2, 1, 2};
    const w32::DWORD styles[] = {
        w32::PS_GEOMETRIC | w32::PS_USERSTYLE | w32::PS_ENDCAP_FLAT | w32::PS_JOIN_MITER,
        w32::PS_GEOMETRIC | w32::PS_USERSTYLE | w32::PS_ENDCAP_ROUND | w32::PS_JOIN_ROUND,
        w32::PS_GEOMETRIC | w32::PS_DASH | w32::PS_ENDCAP_SQUARE | w32::PS_JOIN_BEVEL,
        w32::PS_GEOMETRIC | w32::PS_SOLID | w32::PS_JOIN_MITER,
        w32::PS_COSMETIC | w32::PS_USERSTYLE,
    };
    // k selects both the pen's width and the row it draws on.
    int k = 0;
    for (w32::DWORD style : styles) {
      bool userStyle = (style & w32::PS_STYLE_MASK) == w32::PS_USERSTYLE;
      // Geometric pens widen with each row: k = 0 gives 3, k = 1 gives 7, k = 2 gives 11, k = 3
      // gives 15. The cosmetic pen at k = 4 gets width 1.
      w32::DWORD width = (style & w32::PS_TYPE_MASK) == w32::PS_GEOMETRIC ? 3 + 4 * k : 1;
      // The style count and array are given only when PS_USERSTYLE is set; every other style gets
      // 0 and null.
      w32::HPEN pen = w32::ExtCreatePen(style, width, &lb, userStyle ? 4 : 0, userStyle ? user : nullptr);
      w32::HGDIOBJ old = w32::SelectObject(dc, pen);
      // The rows lie 30 units apart: y = 20, 50, 80, 110, 140.
      int y = 20 + 30 * k;
      w32::POINT zig[4] = {{10, y}, {60, y + 20}, {110, y}, {160, y + 25}};
      w32::Polyline(dc, zig, 4);
      // This line runs from x = -100000 to 100000, far outside the 5000 by 4000 picture, so the
      // back ends have to clip a wide stroke.
      w32::MoveToEx(dc, -100000, y + 10, nullptr);
      w32::LineTo(dc, 100000, y + 12);
      w32::Rectangle(dc, 170, y, 190, y + 20);
      w32::Arc(dc, 120, y - 10, 180, y + 30, 180, y, 120, y);
      // The old object is selected back before the pen is deleted, so the pen is not deleted while
      // the context still holds it.
      w32::SelectObject(dc, old);
      w32::DeleteObject(pen);
      ++k;
    }
  }
  // The canvas's scope has ended by this point, before the metafile is turned into bytes.
  return mf.SaveToEmfBytes();
}

// A wide user-styled pen on a polyline with coordinates near +-2^31, as a
// hostile file had it (tests/platform_metafile/metafile_bounds_test.cpp).
Bytes hugeCoordinatesEmf() {
  w32::Metafile mf;
  mf.SetWidth(100);
  mf.SetHeight(100);
  // Each value is written as a 32-bit integer and appended as a raw record of the given type. The
  // canvas is not used, so these exact values reach the file.
  auto rec = [&](uint32_t type, std::initializer_list<int32_t> v) {
    Bytes p;
    w32::ByteWriter w(p);
    for (int32_t x : v) w.i32(x);
    mf.AppendRecord(type, p.data(), p.size());
  };
  // This creates pen object 1 with PS_GEOMETRIC | PS_USERSTYLE and a solid brush.
  rec(w32::EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, int32_t(w32::PS_GEOMETRIC | w32::PS_USERSTYLE), 5000,
                              w32::BS_SOLID, 0x0000FF, 0, 2, 1, 1});
  rec(w32::EMR_SELECTOBJECT, {1});
  // After the four bounds values comes a count of 3, then three points near ±2^31. From
  // -2147483000 to 2147483000 the difference is 4294966000, which overflows a 32-bit signed
  // subtraction.
  rec(w32::EMR_POLYLINE, {0, 0, 0, 0, 3, -2147483000, -2147483000, 2147483000, 2147483000,
                          -2147483000, 2147483000});
  return mf.SaveToEmfBytes();
}

void emfSeeds(const fs::path& shared) {
  w32::Metafile mf;
  mf.SetMMWidth(5000);
  mf.SetMMHeight(4000);
  {
    w32::MetafileCanvas canvas(mf);
    w32::HDC dc = canvas.Handle();
    // The window extent is 200×160 and the viewport 100×80, so every logical coordinate is halved.
    // LineTo(150, 90) lands at (75, 45) on the device.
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
    // In LOGFONT, a negative height asks for a character height of 16. An escapement of 450 is in
    // tenths of a degree, so the text runs at 45°.
    w32::LOGFONTA lf{};
    lf.lfHeight = -16;
    lf.lfEscapement = 450;
    std::strcpy(lf.lfFaceName, "Sans");
    w32::HFONT font = w32::CreateFontIndirectA(&lf);
    w32::SelectObject(dc, font);
    w32::SetTextColor(dc, w32::RGB(0, 120, 0));
    // The length of 4 is given explicitly, so all four bytes are recorded.
    w32::TextOutA(dc, 30, 120, "Ab\x88\xa4", 4);
    w32::SetPixelV(dc, 3, 3, w32::RGB(1, 2, 3));
    // The stock pen is selected before the created pen is deleted.
    w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
    w32::DeleteObject(pen);
    w32::DeleteObject(brush);
    w32::DeleteObject(font);
  }
  // The same recording is saved as both EMF and WMF, and both go into the emf folder.
  put("emf", "recorded.emf", mf.SaveToEmfBytes());
  put("emf", "recorded.wmf", mf.SaveToWmfBytes());
  put("emf", "wide-pens.emf", widePenEmf());
  put("emf", "wide-dash-huge-coordinates.emf", hugeCoordinatesEmf());
  // Without a shared corpus path, only the generated seeds are written.
  if (shared.empty()) return;
  for (const char* sub : {"emf", "emf-corrupted"}) {
    fs::path dir = shared / sub;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder skip quietly instead of
    // throwing.
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      // Small files only: big seeds slow every run down.
      if (!e.is_regular_file() || e.file_size() > 64 * 1024) continue;
      // The source folder's name is prefixed, so equal file names in emf and emf-corrupted do not
      // overwrite each other (a.emf becomes emf-a.emf and emf-corrupted-a.emf). The out/emf folder
      // already exists because the put calls above created it. Copy errors are ignored through ec.
      fs::copy_file(e.path(), out / "emf" / (std::string(sub) + "-" + e.path().filename().string()),
                    fs::copy_options::overwrite_existing, ec);
    }
  }
}

// Builds a fixed, non-uniform pattern masked to 24 bits, so the top byte is always 0. Pixel (0,0)
// is 0, and pixel (1,1) is 37 ^ 91 ^ 13 = 115.
w32::Surface picture(int w, int h) {
  w32::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t((x * 37) ^ (y * 91) ^ (x * y * 13)) & 0xFFFFFF;
  return s;
}

// Writes the low byte first.
void le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Writes the low half, then the high half, so 0x12345678 becomes the bytes 78 56 34 12.
void le32(Bytes& b, uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

// BMP with a BITMAPINFOHEADER, palette and pixel bytes as given.
Bytes bmp(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& palette,
          const Bytes& pixels) {
  Bytes b;
  // The pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
  // palette entry. With 4 entries the offset is 70.
  uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  b.push_back('B');
  b.push_back('M');
  le32(b, offset + uint32_t(pixels.size()));
  le32(b, 0);
  le32(b, offset);
  le32(b, 40);
  le32(b, uint32_t(w));
  // A negative height keeps its two's-complement bits, so -5 is stored as 0xFFFFFFFB, which marks
  // a top-down picture.
  le32(b, uint32_t(h));
  le16(b, 1);
  le16(b, uint32_t(bits));
  le32(b, compression);
  le32(b, uint32_t(pixels.size()));
  // 3780 is the resolution in pixels per metre, on both axes.
  le32(b, 3780);
  le32(b, 3780);
  // The number of colours used is the palette size. The 0 after it counts the important colours.
  le32(b, uint32_t(palette.size()));
  le32(b, 0);
  // An entry like 0x00RRGGBB, written little-endian, gives the bytes B, G, R, 0 of a BMP palette
  // entry.
  for (uint32_t c : palette) le32(b, c);
  // The pixel bytes are copied as given, so the caller must already have padded each row to 4
  // bytes.
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// PNG in every colour type and bit depth the format has, interlaced or not,
// with transparency and gamma chunks, as other programs write them.
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  // The io pointer is the Bytes vector that pngFile passes to png_set_write_fn.
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

Bytes pngFile(int colorType, int depth, bool interlaced, bool transparency) {
  // A width of 13 does not fill whole bytes at low depths: at 1 bit, a row is 13 bits, stored in 2
  // bytes with 3 spare bits.
  const int w = 13, h = 7;
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The empty result is still written by pngSeeds as
  // an empty file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, nullptr);
  png_set_IHDR(png, info, w, h, depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  int channels = colorType == PNG_COLOR_TYPE_RGB         ? 3
                 : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                          : 1;
  // All 256 palette entries are filled, but only 1 << depth of them are stored: 4 entries at depth
  // 2.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = png_color{png_byte(i * 7), png_byte(255 - i), png_byte(i * 3)};
    png_set_PLTE(png, info, pal, 1 << depth);
    if (transparency) {
      png_byte alpha[4] = {0, 128, 255, 64};
      // At most 4 alpha values are stored, and never more than the palette has: 2 at depth 1.
      png_set_tRNS(png, info, alpha, 4 < (1 << depth) ? 4 : (1 << depth), nullptr);
    }
  } else if (transparency && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB)) {
    // png_color_16 holds index, red, green, blue and gray, so this key marks the sample value 1 as
    // transparent. Gray-alpha and RGBA get no tRNS chunk because they already carry alpha.
    png_color_16 key{0, 1, 1, 1, 1};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_set_gAMA(png, info, 0.45455);
  png_write_info(png, info);
  // The rows below hold one sample per byte, and packing lets libpng squeeze them down to depth
  // bits.
  if (depth < 8) png_set_packing(png);
  if (depth == 16) png_set_swap(png);  // rows below are little-endian samples
  const int bytesPerSample = depth == 16 ? 2 : 1;
  std::vector<Bytes> rows(h, Bytes(size_t(w) * channels * bytesPerSample));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * channels; ++x) {
      // Samples are reduced modulo 1 << depth so they stay in range: 0..3 at depth 2, and 0..255
      // at depth 8 and above.
      unsigned v = unsigned(x * 37 + y * 91) % (depth >= 8 ? 256u : (1u << depth));
      if (depth == 16) {
        // The low byte comes first because of png_set_swap. For v = 100 the sample is 100 × 256 +
        // (300 & 0xFF) = 25644.
        rows[y][size_t(x) * 2] = png_byte(v * 3);
        rows[y][size_t(x) * 2 + 1] = png_byte(v);
      } else {
        rows[y][size_t(x)] = png_byte(v);
      }
    }
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void pngSeeds() {
  struct Kind {
    const char* name;
    int type;
    std::vector<int> depths;
  } kinds[] = {{"gray", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
               {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
               {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
               {"gray-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
               {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
  for (const Kind& k : kinds)
    for (int d : k.depths) {
      std::string base = std::string(k.name) + std::to_string(d);
      // The 15 colour-type and depth pairs give 30 files. The second file of each pair is
      // interlaced and asks for transparency, which pngFile writes only for gray, RGB and palette
      // images.
      put("png", base + ".png", pngFile(k.type, d, false, false));
      put("png", base + "-adam7-trns.png", pngFile(k.type, d, true, true));
    }
}

// JPEG as cameras and other programs write them: grey, colour with each
// common subsampling, progressive, optimised tables, restart markers,
// arithmetic coding, CMYK with the Adobe marker.
struct JpegKind {
  const char* name;
  J_COLOR_SPACE space;
  int h0 = 1, v0 = 1;  // sampling of the first component
  bool progressive = false, optimize = false, arithmetic = false;
  // The restart interval is counted in MCUs; 0 writes no restart markers.
  int restart = 0;
};

struct JpegError {
  // pub comes first, so the error-manager pointer that libjpeg hands back can be cast to the whole
  // JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

Bytes jpegFile(const JpegKind& k) {
  // 19×13 is not a multiple of 8 or 16, so the edge blocks are partial for every sampling.
  const int w = 19, h = 13;
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.pub);
  // A kind this libjpeg cannot write (arithmetic coding) is left out.
  err.pub.error_exit = [](j_common_ptr ci) { std::longjmp(reinterpret_cast<JpegError*>(ci->err)->jump, 1); };
  // jpeg_mem_dest allocates buf and sets len. The buffer is released with free on both paths.
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  // On a libjpeg error, control lands here and an empty result is returned, which jpegSeeds skips.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(buf);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = w;
  c.image_height = h;
  c.input_components = k.space == JCS_GRAYSCALE ? 1 : k.space == JCS_CMYK ? 4 : 3;
  c.in_color_space = k.space;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before the call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  // CMYK input is stored as YCCK.
  if (k.space == JCS_CMYK) jpeg_set_colorspace(&c, JCS_YCCK);
  // Only colour images have a first component to subsample relative to the others at 1×1. h0 = 2
  // with v0 = 2 gives 4:2:0.
  if (c.num_components >= 3) {
    c.comp_info[0].h_samp_factor = k.h0;
    c.comp_info[0].v_samp_factor = k.v0;
  }
  if (k.progressive) jpeg_simple_progression(&c);
  c.optimize_coding = k.optimize;
  c.arith_code = k.arithmetic;
  // A restart interval of 1 puts a marker after every MCU.
  c.restart_interval = static_cast<unsigned>(k.restart);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w) * size_t(c.input_components));
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 29 + c.next_scanline * 53);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The result is copied out of libjpeg's buffer before that buffer is freed.
  Bytes out(buf, buf + len);
  std::free(buf);
  return out;
}

void jpegSeeds() {
  // Aggregate order is name, space, h0, v0, progressive, optimize, arithmetic, restart; any field
  // left out keeps its default. So "restart" sets restart = 1 with no other options.
  JpegKind kinds[] = {{"gray", JCS_GRAYSCALE},
                      {"rgb-444", JCS_RGB, 1, 1},
                      {"rgb-422", JCS_RGB, 2, 1},
                      {"rgb-420", JCS_RGB, 2, 2},
                      {"rgb-440", JCS_RGB, 1, 2},
                      {"progressive", JCS_RGB, 2, 2, true},
                      {"gray-progressive", JCS_GRAYSCALE, 1, 1, true},
                      {"optimized", JCS_RGB, 2, 2, false, true},
                      {"restart", JCS_RGB, 2, 2, false, false, false, 1},
                      {"arithmetic", JCS_RGB, 2, 2, false, false, true},
                      {"cmyk", JCS_CMYK, 1, 1}};
  for (const JpegKind& k : kinds) {
    Bytes b = jpegFile(k);
    if (!b.empty()) put("jpeg", std::string(k.name) + ".jpg", b);
  }
}

void imageSeeds() {
  w32::Surface s = picture(13, 7);
  put("bmp", "rgb24.bmp", w32::EncodeBmp24(s));
  std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  Bytes p8;
  // Eight 8-bit pixels make an 8-byte row, already a multiple of 4, so no padding is needed.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) p8.push_back(uint8_t((x + y) & 3));
  put("bmp", "pal8.bmp", bmp(8, 5, 8, 0, pal, p8));
  Bytes p4;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x) p4.push_back(uint8_t(((x & 3) << 4) | ((y + x) & 3)));
  // The height of -5 makes a top-down picture.
  put("bmp", "pal4-topdown.bmp", bmp(8, -5, 4, 0, pal, p4));
  // RLE8: runs, an absolute run, a delta, end of line, end of picture.
  Bytes rle = {4, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 0, 1};
  // Compression 1 is RLE8.
  put("bmp", "rle8.bmp", bmp(8, 4, 8, 1, pal, rle));
  // Each 8-pixel row is 1 byte padded to 4, for two rows.
  Bytes p1 = {0xA5, 0, 0, 0, 0x5A, 0, 0, 0};
  put("bmp", "mono.bmp", bmp(8, 2, 1, 0, {0x000000, 0xFFFFFF}, p1));
  Bytes p32;
  // A 32-bit picture needs no palette, so the palette list is empty.
  for (int i = 0; i < 6 * 3; ++i) le32(p32, uint32_t(i * 0x0A0B0C));
  put("bmp", "rgb32.bmp", bmp(6, 3, 32, 0, {}, p32));

  put("jpeg", "q90.jpg", w32::EncodeJpeg(picture(17, 9), 90));
  put("jpeg", "q20.jpg", w32::EncodeJpeg(picture(40, 24), 20));
  put("png", "rgb.png", w32::EncodePng(picture(11, 6)));
  // 1×1 is the smallest picture the encoder can be given.
  put("png", "one.png", w32::EncodePng(picture(1, 1)));
  pngSeeds();
  jpegSeeds();
}

}  // namespace

// Settings files: the store's own sections and keys, a few damaged lines.
void iniSeeds() {
  // These lines use CR LF endings and quoted font names.
  std::string good =
      "[Files]\r\nCurrentDir=/home/user/drawings\r\nHistory1=/home/user/a.jwc\r\n"
      "[Line]\r\nLineColor=0,255,65280,16711680,0,0,0,0,0\r\nLineWidth=0,1,2,3,4,5,6,7,8\r\n"
      "LineStyle=0,0,1,2,3,4,5,0,0,0,0\r\n"
      "[Font]\r\nFontName1=\"\x82\x6c\x82\x72 Gothic\"\r\nFontBold1=1\r\nFontColor1=255\r\n"
      "[kdVCL]\r\nScreenColor=0,1,2,3,4,5,6,7,8\r\n"
      "[Export]\r\nJpegComp=80\r\nWordScale=1\r\n"
      "[Window]\r\nTop=10\r\nLeft=20\r\nWidth=800\r\nHeight=600\r\n";
  put("ini", "settings.ini", Bytes(good.begin(), good.end()));
  // These lines use LF only, section names in other cases, a duplicated key, an empty key, a
  // missing bracket, an overlong number and an unclosed quote, and the text ends without a line
  // end.
  std::string odd =
      "; comment\n[line]\nlinecolor = 1,2,x\n[LINE]\nLineColor=9\n=novalue\n[Window\nTop=-99999999999\n"
      "[Export]\nJpegComp=\"80\nkey without value\n\x81";
  put("ini", "odd.ini", Bytes(odd.begin(), odd.end()));
}

int main(int argc, char** argv) {
  // Missing arguments print the usage line and exit with 2.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out> [shared corpus]\n", argv[0]);
    return 2;
  }
  // The headless host stays installed for the whole run, so the GDI, font and metafile calls below
  // have a host to work with.
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  out = argv[1];
  jwcSeeds();
  symbolSeeds();
  // An empty path, given when there is no second argument, makes emfSeeds skip the shared corpus.
  emfSeeds(argc > 2 ? fs::path(argv[2]) : fs::path());
  imageSeeds();
  iniSeeds();
  return 0;
}
