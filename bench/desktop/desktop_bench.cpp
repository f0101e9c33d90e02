// The conversion of the sample drawing at 1:100 (1519 x 1054 pixels): the
// picture built from the selected entities and saved as
//   SamplePng     - drawn into a bitmap and written as PNG; target: at most
//                   twice the time of the EMF (ratio_to_emf), a file no
//                   larger than libpng's 24-bit default (ratio_bytes_to_rgb)
//   SampleRgbPng  - the same bitmap through libpng's simplified writer as
//                   8-bit RGB, size first and then the file (the former way)
//   SamplePdf, SampleSvg - the vector pages
//   PeerSampleEmf - the EMF file of the same picture, the peer of them all
//   SampleDrawOnly, SampleEncodeOnly - the two halves of the PNG's own work
// Every save syncs its file to disk, as the program does. Compare from one
// run (ratios, not absolute times). This is the save alone, in a process
// that has made the picture many times; bench/convert times whole
// conversions (ox-convert), start-up included.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/metafile_builder.h"
#include "app/core/picture_output.h"
#include "kernel/kdvcl1.h"
#include "platform/image/image.h"
#include "platform/system/file.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

namespace {

w32::LRESULT quietProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  if (m >= 0x05F4 && m <= 0x0615) return 0;
  return w32::DefWindowProcA(h, m, wp, lp);
}

struct SampleRecords {
  std::vector<kd::LineX> lines;
  std::vector<kd::CircleX> circles;
  std::vector<TkdStreamText> texts;
  ox::TTextStyles styles{};
  int scale = 100;
  ox::TConvertSettings settings = ox::DefaultSettings("/tmp/");
};

// Every entity of the sample drawing, selected and copied out.
const SampleRecords& sampleRecords() {
  static SampleRecords rec = [] {
    SampleRecords out;
    w32::HeadlessHost host;
    w32::ScopedHost scoped(&host);
    w32::HWND wnd = w32::CreateWindowHost(quietProc, 800, 600);
    KDHANDLE k = kdvcl_Create(wnd, 100, 100, 100, 100);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
    kdvcl_open(k, wnd, (std::string(OX_SOURCE_DIR) + "/examples/sample.jwc").c_str());
    kdvcl_SetSelectArea(k, -1e9f, -1e9f, 1e9f, 1e9f);
    out.lines.resize(size_t(kdvcl_SelectLineCount(k)));
    if (!out.lines.empty()) kdvcl_CopySelectLine(k, out.lines.data());
    out.circles.resize(size_t(kdvcl_SelectCircleCount(k)));
    if (!out.circles.empty()) kdvcl_CopySelectCircle(k, out.circles.data());
    out.texts.resize(size_t(kdvcl_SelectTextCount(k)));
    if (!out.texts.empty()) kdvcl_CopySelectText(k, out.texts.data());
    for (int s = 1; s <= 10; ++s) kdvcl_GetTextStyle(k, s, &out.styles[size_t(s)]);
    out.scale = int(kdvcl_GetNowScale(k));
    kdvcl_free(k, 0);
    w32::DestroyWindow(wnd);
    return out;
  }();
  return rec;
}

// The picture of the records at 1:100.
void buildSample(w32::Metafile& mf) {
  const SampleRecords& s = sampleRecords();
  ox::TExportRecords r;
  r.Lines = reinterpret_cast<const uint8_t*>(s.lines.data());
  r.LineCount = int32_t(s.lines.size());
  r.Circles = reinterpret_cast<const uint8_t*>(s.circles.data());
  r.CircleCount = int32_t(s.circles.size());
  r.Texts = reinterpret_cast<const uint8_t*>(s.texts.data());
  r.TextCount = int32_t(s.texts.size());
  ox::BuildMetafileFromRecords(r, s.styles, s.settings, s.scale, 100, mf);
}

const w32::Metafile& samplePicture() {
  static w32::Metafile mf = [] {
    w32::Metafile m;
    buildSample(m);
    return m;
  }();
  return mf;
}

std::string tempDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/ox-bench-desktop-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) + "/" : std::string("/tmp/");
  }();
  return dir;
}

// Time of one EMF save, measured once for the ratios of the others: the
// median of 21 saves after three that warm up (fonts, caches, the file).
double emfSeconds() {
  static double t = [] {
    std::string path = tempDir() + "ref.emf";
    samplePicture();
    std::vector<double> times;
    for (int i = 0; i < 24; ++i) {
      auto start = std::chrono::steady_clock::now();
      w32::Metafile mf;
      buildSample(mf);
      ox::SavePicture(mf, ox::TExportKind::EMF, path, 0);
      if (i >= 3) times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  }();
  return t;
}

// The former writer: 8-bit RGB through libpng's simplified interface, once
// for the size and once for the bytes.
std::vector<uint8_t> rgbPng(const w32::Surface& s) {
  std::vector<uint8_t> rgb;
  rgb.reserve(s.pixels.size() * 3);
  for (w32::Pixel p : s.pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(s.width);
  image.height = png_uint_32(s.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t length = 0;
  png_image_write_to_memory(&image, nullptr, &length, 0, rgb.data(), 0, nullptr);
  std::vector<uint8_t> out(length);
  png_image_write_to_memory(&image, out.data(), &length, 0, rgb.data(), 0, nullptr);
  return out;
}

size_t rgbPngBytes() {
  static size_t n = [] {
    w32::Surface s;
    ox::DrawMetafileToBitmap(samplePicture(), s);
    return rgbPng(s).size();
  }();
  return n;
}

void save(benchmark::State& state, ox::TExportKind kind) {
  std::string path = tempDir() + "sample" + ox::ExportExtension(kind);
  double emf = emfSeconds();
  for (auto _ : state) {
    w32::Metafile mf;
    buildSample(mf);
    if (!ox::SavePicture(mf, kind, path, 80).ok()) state.SkipWithError("save failed");
  }
  std::vector<uint8_t> bytes;
  w32::ReadWholeFile(path, bytes);
  state.counters["bytes"] = double(bytes.size());
  state.counters["ratio_to_emf"] =
      benchmark::Counter(emf * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (kind == ox::TExportKind::PNG) state.counters["ratio_bytes_to_rgb"] = double(bytes.size()) / double(rgbPngBytes());
}

void BM_PeerSampleEmf(benchmark::State& s) { save(s, ox::TExportKind::EMF); }
void BM_SamplePng(benchmark::State& s) { save(s, ox::TExportKind::PNG); }
void BM_SamplePdf(benchmark::State& s) { save(s, ox::TExportKind::PDF); }
void BM_SampleSvg(benchmark::State& s) { save(s, ox::TExportKind::SVG); }

void BM_SampleRgbPng(benchmark::State& state) {
  std::string path = tempDir() + "rgb.png";
  double emf = emfSeconds();
  for (auto _ : state) {
    w32::Metafile mf;
    buildSample(mf);
    w32::Surface s;
    ox::DrawMetafileToBitmap(mf, s);
    std::vector<uint8_t> bytes = rgbPng(s);
    w32::WriteFileAtomic(path, bytes.data(), bytes.size());
  }
  state.counters["bytes"] = double(rgbPngBytes());
  state.counters["ratio_to_emf"] =
      benchmark::Counter(emf * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SampleDrawOnly(benchmark::State& state) {
  for (auto _ : state) {
    w32::Surface s;
    ox::DrawMetafileToBitmap(samplePicture(), s);
    benchmark::DoNotOptimize(s.pixels.data());
  }
}
void BM_SampleEncodeOnly(benchmark::State& state) {
  w32::Surface s;
  ox::DrawMetafileToBitmap(samplePicture(), s);
  for (auto _ : state) benchmark::DoNotOptimize(w32::EncodePng(s).size());
}

}  // namespace

BENCHMARK(BM_SampleDrawOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleEncodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSampleEmf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleRgbPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamplePdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleSvg)->Unit(benchmark::kMillisecond)->UseRealTime();
