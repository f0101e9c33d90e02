// Reading a drawing of 1 000 000 lines through kd_open, beside a plain read of
// the same file: the ratio is what the reader costs over the disk cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

// Writes the fixture of 1 000 000 lines on the first call only, through the static's initializer,
// and hands every later call the same path; the file is left in /tmp.
const std::string& drawingFile() {
  static std::string path = [] {
    std::string p = "/tmp/bench_jwc_read_1m.jwc";
    jwcfix::writeFile(p, jwcfix::makeLines(1000000, false));
    return p;
  }();
  return path;
}

// Seconds per plain read, written by PlainRead and read by KdOpen; PlainRead is registered first
// so the ratio can be formed, and while it stays 0 no ratio is reported.
double plainSeconds = 0;

void PlainRead(benchmark::State& state) {
  const std::string& path = drawingFile();
  std::vector<char> buf(1 << 20);
  size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += size_t(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  // The whole loop is timed and divided by the iteration count, so the loop's own overhead is
  // included in both benchmarks alike.
  plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                 double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void KdOpen(benchmark::State& state) {
  const std::string& path = drawingFile();
  KDHANDLE h = kdvcl_Create(0, 1000, 1000, 1000, 1000);
  int64_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kd::Locked in(h);
    int32_t r = kd_open(0, &in->hdr, in->headerImage, in->intScales, in->floatScales, &in->layers,
                        &in->names, path.c_str());
    if (r != 0) state.SkipWithError("kd_open refused the drawing");
    // Bytes counted per open: fixed sizes plus 22 per line, so 1 000 000 lines give 1797 + 32 +
    // 560 + 22 000 000 + 2304 = 22 004 693.
    bytes = 1797 + 32 + 560 + int64_t(in->hdr.lineCount) * 22 + 2304;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  if (plainSeconds > 0) state.counters["ratio_to_plain_read"] = seconds / plainSeconds;
  kdvcl_free(h, 0);
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(KdOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
