// Metafile hot paths with 100 000 lines as the builder draws them (isotropic
// mapping, longer side 8000 units):
//   Record      - MoveToEx/LineTo on a MetafileCanvas, records and bounds;
//   SaveEmf     - the EMF file image of that metafile;   peer: CopyBytes
//   SaveWmf     - the placeable WMF file image;          peer: CopyBytes
//   Play        - PlayEnhMetaFile onto a 1920x1080 surface;
//                 peer: DirectLines, the same lines drawn straight onto the
//                 surface DC with the same mapping.
// Compare each with its peer from one run (ratios, not absolute times).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/metafile_canvas.h"

using namespace w32;

namespace {

constexpr int kLines = 100000;
constexpr int kW = 1920, kH = 1080;

struct Seg {
  int x0, y0, x1, y1;
};

const std::vector<Seg>& lines() {
  static std::vector<Seg> v = [] {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> px(0, 8000), py(0, 4500), d(-300, 300);
    std::vector<Seg> s;
    for (int i = 0; i < kLines; ++i) {
      int x = px(rng), y = py(rng);
      s.push_back({x, y, x + d(rng), y + d(rng)});
    }
    return s;
  }();
  return v;
}

void setMapping(HDC dc) {
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 8000, 4500, nullptr);
  SetViewportExtEx(dc, kW, kH, nullptr);
}

void drawLines(HDC dc) {
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  for (const Seg& s : lines()) {
    MoveToEx(dc, s.x0, s.y0, nullptr);
    LineTo(dc, s.x1, s.y1);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void record(Metafile& mf) {
  mf.SetMMWidth(50800);  // 1920 x 1080 pixels at 96 dpi
  mf.SetMMHeight(28575);
  MetafileCanvas canvas(mf);
  setMapping(canvas.Handle());
  drawLines(canvas.Handle());
}

const Metafile& recorded() {
  static Metafile mf = [] {
    Metafile m;
    record(m);
    return m;
  }();
  return mf;
}

void Record(benchmark::State& state) {
  for (auto _ : state) {
    Metafile mf;
    record(mf);
    benchmark::DoNotOptimize(mf.RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(Record)->Unit(benchmark::kMillisecond);

void SaveEmf(benchmark::State& state) {
  const Metafile& mf = recorded();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> b = mf.SaveToEmfBytes();
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(SaveEmf)->Unit(benchmark::kMillisecond);

void SaveWmf(benchmark::State& state) {
  const Metafile& mf = recorded();
  for (auto _ : state) {
    std::vector<uint8_t> b = mf.SaveToWmfBytes();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(SaveWmf)->Unit(benchmark::kMillisecond);

void CopyBytes(benchmark::State& state) {
  const std::vector<uint8_t>& src = recorded().RecordBytes();
  for (auto _ : state) {
    std::vector<uint8_t> b(src.size() + 128);
    std::memcpy(b.data() + 108, src.data(), src.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * src.size()));
}
BENCHMARK(CopyBytes)->Unit(benchmark::kMillisecond);

void Play(benchmark::State& state) {
  const Metafile& mf = recorded();
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  for (auto _ : state) {
    PlayEnhMetaFile(dc, mf, RECT{0, 0, kW, kH});
    benchmark::DoNotOptimize(s.pixels.data());
  }
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(Play)->Unit(benchmark::kMillisecond);

void DirectLines(benchmark::State& state) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  setMapping(dc);
  for (auto _ : state) {
    drawLines(dc);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(DirectLines)->Unit(benchmark::kMillisecond);

}  // namespace
