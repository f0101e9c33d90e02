// Paint editor on a 4000x3000 picture: a surface fill of a room that covers
// most of it, and the undo rebuild (a copy of the base picture, then 16
// operations replayed). The peer is a plain copy of the picture, the memory
// bandwidth floor. Each benchmark also reports its time as a ratio to that
// copy measured in the same run (ratio_to_copy); the rebuild also as a ratio
// to one copy per operation it replays (ratio_to_copy_per_op).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/core/paint_model.h"

namespace {

constexpr int kW = 4000, kH = 3000;
using Clock = std::chrono::steady_clock;

// White picture with black walls: a room covering most of it with a partition
// wall to go round and scattered posts to go round.
w32::Surface Plan() {
  w32::Surface s(kW, kH, 0xFFFFFF);
  for (int x = 100; x < 3900; ++x) s.at(x, 100) = s.at(x, 2900) = 0;
  for (int y = 100; y <= 2900; ++y) s.at(100, y) = s.at(3900, y) = 0;
  for (int y = 100; y < 2000; ++y) s.at(3000, y) = 0;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 30; ++j)
      if ((i + j) % 3 == 0) s.at(200 + i * 70, 200 + j * 85) = 0;
  return s;
}

// Seconds of one plain copy of the picture, measured once per run.
double CopySeconds() {
  static const double secs = [] {
    const w32::Surface src = Plan();
    w32::Surface dst = src;
    const int n = 30;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
      dst = src;
      benchmark::DoNotOptimize(dst.pixels.data());
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count() / n;
  }();
  return secs;
}

void SetRatios(benchmark::State& st, double seconds, int copiesPerIteration) {
  if (st.iterations() == 0) return;
  const double perIter = seconds / double(st.iterations());
  st.counters["ratio_to_copy"] = perIter / CopySeconds();
  if (copiesPerIteration > 1)
    st.counters["ratio_to_copy_per_op"] = perIter / (CopySeconds() * copiesPerIteration);
}

void BM_PeerCopyBitmap(benchmark::State& st) {
  const w32::Surface src = Plan();
  w32::Surface dst = src;
  for (auto _ : st) {
    dst = src;
    benchmark::DoNotOptimize(dst.pixels.data());
    benchmark::ClobberMemory();
  }
}

// Solid fills alternate between two colours, so every iteration fills the
// same room (about 11 million pixels).
void BM_FloodFill(benchmark::State& st) {
  w32::Surface s = Plan();
  CopySeconds();
  bool red = true;
  double secs = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    ox::FloodFillBrush(s, 500, 500, ox::TPaintBrush(red ? 0x0000FF : 0xFFFFFF));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    red = !red;
    benchmark::DoNotOptimize(s.pixels.data());
  }
  SetRatios(st, secs, 1);
}

// A hatched fill of the same room; the picture is put back untimed.
void BM_FloodFillHatch(benchmark::State& st) {
  const w32::Surface plan = Plan();
  w32::Surface s = plan;
  CopySeconds();
  double secs = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    ox::FloodFillBrush(s, 500, 500, ox::TPaintBrush(0x0000FF, 7));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    st.PauseTiming();
    s = plan;
    st.ResumeTiming();
  }
  SetRatios(st, secs, 1);
}

// The undo rebuild after 16 operations: 12 fills of the room alternating
// colours and 4 pens; each Rebuild copies the base and replays all 16.
void BM_UndoRebuild(benchmark::State& st) {
  ox::TPaintPicture pic;
  pic.SetPicture(Plan());
  int fills = 0;
  for (int i = 0; i < 16; ++i) {
    ox::TPaintOp op;
    const bool pen = i % 4 == 3;
    op.X = pen ? 600 + i : 500;
    op.Y = 500;
    op.Kind = pen ? ox::kPaintPen : ox::kPaintFill;
    op.Color = pen ? 0x00FF00 : (fills++ % 2 ? 0xFFFFFF : 0x0000FF);
    pic.Paint(op);
  }
  CopySeconds();
  double secs = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    pic.Rebuild();
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(pic.PaintBitmap().pixels.data());
  }
  SetRatios(st, secs, 17);  // the base copy and 16 operations
}

}  // namespace

BENCHMARK(BM_PeerCopyBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFillHatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
