// The drawing view's cost on top of the kernel, on the offscreen platform.
//
// PeerKernelRedraw: the kernel redraws the million-line drawing into the
// window's surface (kdvcl_disp_d) with nobody showing it. WidgetRedraw: the
// same redraw with the view attached: the changed pixels are copied into the
// shadow image and painted onto the widget's backing store (repaint()).
// Every redraw alternates the background colour, so every pixel changes.
// Counter ratio_to_kernel: WidgetRedraw over PeerKernelRedraw (target: 1.1).
//
// RubberBandMove: the selection rubber band follows the mouse between two
// corners; pixels_per_move is what one move copies into the shadow image,
// ratio_to_outlines that against the two rectangles' outlines (at most 1:
// only the rectangles' pixels are touched), ratio_to_view against the view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/view/kdFrameView.h"
#include "app/view/qt_host.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kLines = 1000000;

struct Scene {
  TQtHost host;
  w32::ScopedHost scope{&host};
  TkdFrameView view;
  bool ok = false;
  Scene() {
    const std::string path =
        (std::filesystem::temp_directory_path() / "ox-redraw-solid.jwc").string();
    if (!std::filesystem::exists(path)) jwcfix::writeFile(path, jwcfix::makeLines(kLines, false));
    view.resize(kW, kH);
    view.show();
    view.SyncSize();
    view.Frame().SetJWCFileName(path);
    view.Frame().OpenJWC();
    ok = view.Frame().LineCount() == int32_t(kLines);
    QApplication::processEvents();
  }
  void redraw(int i) {
    view.Frame().SetBackColor(i % 2 ? 0x00202020 : 0x00000000);
    view.Frame().Redraw();
  }
};

Scene& scene() {
  static auto* s = new Scene;  // kept to the end: the platform's globals go first at exit
  return *s;
}

double kernelSeconds = 0;

void PeerKernelRedraw(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ok) return st.SkipWithError("drawing not read");
  s.host.Detach(s.view.Frame().Handle());  // nobody shows the surface
  double seconds = 0;
  int i = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    s.redraw(i++);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  s.host.Attach(s.view.Frame().Handle(), &s.view);
  kernelSeconds = seconds / double(st.iterations());
  st.counters["ns_per_entity"] = kernelSeconds / double(kLines) * 1e9;
}

void WidgetRedraw(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ok) return st.SkipWithError("drawing not read");
  double seconds = 0;
  int64_t copied = 0;
  int i = 0;
  s.view.TakeCopiedPixels();
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    s.redraw(i++);
    s.view.repaint();  // the shadow image onto the backing store, now
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    copied += s.view.TakeCopiedPixels();
  }
  const double perRedraw = seconds / double(st.iterations());
  st.counters["ns_per_entity"] = perRedraw / double(kLines) * 1e9;
  st.counters["pixels_copied"] = double(copied) / double(st.iterations());
  if (kernelSeconds > 0) st.counters["ratio_to_kernel"] = perRedraw / kernelSeconds;
}

void RubberBandMove(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ok) return st.SkipWithError("drawing not read");
  TkdFrame& f = s.view.Frame();
  f.SelectExec();
  f.MouseDown(TMouseButton::mbLeft, 400, 300);
  f.MouseUp(TMouseButton::mbLeft, 400, 300);
  if (f.SelectStat() != 2) return st.SkipWithError("no rubber band");
  const int corners[2][2] = {{1000, 700}, {1010, 712}};
  f.MouseMove(corners[1][0], corners[1][1], 0);
  s.view.TakeCopiedPixels();
  int64_t copied = 0, outlines = 0;
  int i = 0;
  for (auto _ : st) {
    const int* from = corners[(i + 1) % 2];
    const int* to = corners[i % 2];
    ++i;
    f.MouseMove(to[0], to[1], 0);
    copied += s.view.TakeCopiedPixels();
    outlines += 2 * ((from[0] - 400) + (from[1] - 300)) + 2 * ((to[0] - 400) + (to[1] - 300));
  }
  f.SelectCancel();
  QApplication::processEvents();
  st.counters["pixels_per_move"] = double(copied) / double(st.iterations());
  st.counters["ratio_to_outlines"] = double(copied) / double(outlines);
  st.counters["ratio_to_view"] = double(copied) / double(st.iterations()) / double(kW * kH);
}

}  // namespace

BENCHMARK(PeerKernelRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(WidgetRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(RubberBandMove)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
