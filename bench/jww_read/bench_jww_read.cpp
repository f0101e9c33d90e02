// Reading a JWW drawing of 1 000 000 lines through kd_open, beside a plain
// read of the same file: the ratio is what the parser and the import cost
// over the disk cache. The drawing is written by the fixture maker into a
// folder of its own when the program starts, and removed when it ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "tools/jwwfixture/jwwfixture.h"

namespace {

// Both the size of the fixture and the line count kd_open must report; also the items counted per
// iteration.
constexpr size_t kLines = 1000000;

// Owns a fresh folder from mkdtemp holding the drawing; written stays false if the folder or the
// file could not be made, and the destructor removes the whole folder, ignoring errors through the
// error code.
struct DrawingFile {
  std::string dir, path;
  bool written = false;
  DrawingFile() {
    char tmpl[] = "/tmp/bench_jww_read-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    path = dir + "/lines_1m.jww";
    written = jwwfix::writeFile(path, jwwfix::makeLines(kLines, 700));
  }
  ~DrawingFile() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// Built on first use and destroyed at program exit, so the file outlives every benchmark that
// reads it.
const DrawingFile& drawing() {
  static DrawingFile f;
  return f;
}

double plainSeconds = 0;

void PlainRead(benchmark::State& state) {
  const DrawingFile& f = drawing();
  if (!f.written) {
    state.SkipWithError("the drawing could not be written");
    return;
  }
  std::vector<char> buf(1 << 20);
  size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int fd = ::open(f.path.c_str(), O_RDONLY);
    total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += size_t(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                 double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLines));
}

void KdOpen(benchmark::State& state) {
  const DrawingFile& f = drawing();
  if (!f.written) {
    state.SkipWithError("the drawing could not be written");
    return;
  }
  // The file's size, taken once, is the bytes per open, so both benchmarks count the same bytes.
  int64_t bytes = int64_t(std::filesystem::file_size(f.path));
  KDHANDLE h = kdvcl_Create(0, 1000, 1000, 1000, 1000);
  std::string error;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kd::Locked in(h);
    int32_t r = kd_open(0, &in->hdr, in->headerImage, in->intScales, in->floatScales, &in->layers,
                        &in->names, f.path.c_str());
    // A nonzero result or a line count other than kLines records the first error; the loop then
    // stops and no throughput is reported.
    if (r != 0)
      error = "kd_open refused the JWW drawing (" + std::to_string(r) + ")";
    else if (size_t(in->hdr.lineCount) != kLines)
      error = "kd_open read " + std::to_string(in->hdr.lineCount) + " lines of 1000000";
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  // At least one iteration in the divisor, in case the loop broke on its first pass.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   double(std::max<int64_t>(1, int64_t(state.iterations())));
  // Freed before the early return so that an error still releases the instance.
  kdvcl_free(h, 0);
  if (!error.empty()) return;
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLines));
  // Reported only when PlainRead, registered first, has measured a time.
  if (plainSeconds > 0) state.counters["ratio_to_plain_read"] = seconds / plainSeconds;
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(KdOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
