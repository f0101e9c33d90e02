// Full redraws of benchmark drawings through kdvcl_disp_d on a 1920x1080
// headless window: a million short lines (solid, and dashed), 100 000 arcs
// and 20 000 texts. Counters: seconds per entity, the redraw against its
// target (ratio_to_target below 1: within it), and for the lines the ratio to
// Cairo drawing the same segments at the same pixels (aliased one-pixel
// strokes, dashes for the dashed types, a colour change per pen change).
//
// Then the spatial index: a view zoomed 10 times into the middle of the
// million solid lines (about 1 % of them in sight) against a drawing made of
// only the lines in sight at the same view (target: at most 2 times); the
// index's build against the read of the drawing (at most half) and its bytes
// per entity (at most 16); and open to first paint as the window does it
// (kdvcl_open, the colours, kdvcl_dispadj_d) on a new window and instance,
// against 0.3 s.
//
// Each drawing is written by the fixture maker into the temporary folder
// once and read with kd_open; the view is fitted to the window before timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/display/draw_common.h"
#include "kernel/display/redraw_index.h"
#include "kernel/kdvcl1.h"
#include "platform/system/messagebox.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "tools/jwcfixture/jwcfixture.h"

#ifdef OX_BENCH_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kLines = 1000000, kArcs = 100000, kTexts = 20000;

w32::LRESULT plainProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  return w32::DefWindowProcA(h, m, wp, lp);
}

// 20 000 short texts in all styles, some turned, some vertical. Texts share
// their strings (a dozen words), so the buffer stays far below its limit.
jwcfix::Drawing manyTexts(size_t n) {
  static const char* const kWords[] = {"A1", "寸法", "12.5", "壁", "W^d1", "洋室",
                                       "X",  "通り芯", "m^u2", "3640", "和", "CH"};
  jwcfix::Drawing d = jwcfix::makeLines(0, false);
  std::vector<std::string> words;
  std::vector<int32_t> pos;
  d.textBuffer.clear();
  for (const char* w : kWords) {
    words.push_back(jwcfix::sjis(w));
    pos.push_back(d.textBase + int32_t(d.textBuffer.size()));
    d.textBuffer.insert(d.textBuffer.end(), words.back().begin(), words.back().end());
    d.textBuffer.push_back(0);
  }
  std::vector<uint8_t> buffer = d.textBuffer;
  const double pw = 518.0, ph = 518.0 * 297.0 / 420.0, m = 18.0;
  uint32_t r = 12345;
  auto next = [&] { return r = r * 1664525u + 1013904223u, r >> 8; };
  auto range = [&](double a, double b) { return a + (b - a) * double(next() % 100000) / 100000.0; };
  for (size_t i = 0; i < n; ++i) {
    size_t w = i == 0 ? 0 : next() % words.size();
    int style = int(1 + next() % 10);
    bool vertical = next() % 16 == 0;
    double angle = vertical ? 270.0 : (next() % 4 == 0 ? std::floor(range(0, 360)) : 0.0);
    jwcfix::Text& t = d.addTextAt(range(m + 20, pw - m - 20), range(m + 20, ph - m - 20), angle,
                                  style, int(next() % 48), vertical ? jwcfix::kVertical : 0,
                                  words[w]);
    t.stringPos = pos[w];
  }
  d.textBuffer = buffer;
  return d;
}

std::string fixture(const std::string& name, jwcfix::Drawing (*make)()) {
  std::string path = (std::filesystem::temp_directory_path() / ("ox-redraw-" + name + ".jwc")).string();
  if (!std::filesystem::exists(path)) jwcfix::writeFile(path, make());
  return path;
}

// One drawing read into a kernel instance on its own 1920x1080 window.
struct Scene {
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  w32::HWND wnd;
  KDHANDLE k;
  int32_t opened = -1;
  size_t entities = 0;
  explicit Scene(const std::string& path) {
    wnd = w32::CreateWindowHost(plainProc, kW, kH);
    k = kdvcl_Create(wnd, 1000, 1000, 1000, 1000);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
    {
      kd::Locked in(k);
      opened = kd_open(wnd, &in->hdr, in->headerImage, in->intScales, in->floatScales,
                       &in->layers, &in->names, path.c_str());
      entities = size_t(in->hdr.lineCount) + size_t(in->hdr.circleCount) +
                 size_t(in->hdr.textCount) + size_t(in->hdr.pointCount);
    }
    kdvcl_dispadj_d(k, wnd);  // fits the view; also loads the fonts
  }
  // A drawing of the lines given (their records as they are) at view v.
  Scene(const std::vector<kd::LineRec>& lines, const kd::View& v) {
    wnd = w32::CreateWindowHost(plainProc, kW, kH);
    k = kdvcl_Create(wnd, int32_t(lines.size()) + 1, 1, 1, 1);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
    kd::Locked in(k);
    {
      kd::PoolLock<kd::LineRec> p(in->hdr.linePool);
      std::copy(lines.begin(), lines.end(), p.data());
    }
    in->hdr.lineCount = int32_t(lines.size());
    in->view = v;
    opened = 0;
    entities = lines.size();
  }
  ~Scene() {
    kdvcl_free(k, 0);
    w32::DestroyWindow(wnd);
  }
};

Scene& scene(const std::string& name) {
  // Kept to the end of the process: the platform's globals go first at exit.
  static auto* scenes = new std::map<std::string, std::unique_ptr<Scene>>;
  auto& s = (*scenes)[name];
  if (!s) {
    std::string path;
    if (name == "solid") path = fixture(name, [] { return jwcfix::makeLines(kLines, false); });
    else if (name == "dashed") path = fixture(name, [] { return jwcfix::makeLines(kLines, true); });
    else if (name == "arcs") path = fixture(name, [] { return jwcfix::makeArcs(kArcs); });
    else path = fixture(name, [] { return manyTexts(kTexts); });
    s = std::make_unique<Scene>(path);
  }
  return *s;
}

// Seconds per redraw of the peer, by drawing name (0: not measured), and of
// the redraw with its lines on one core.
std::map<std::string, double> peerSeconds, oneCoreSeconds;

void redraw(benchmark::State& st, const std::string& name, double targetSeconds,
            double targetPerEntity) {
  Scene& s = scene(name);
  if (s.opened != 0) {
    st.SkipWithError(("drawing not read: " + std::to_string(s.opened)).c_str());
    return;
  }
  kdvcl_disp_d(s.k, s.wnd);  // warm: fonts and glyphs cached
  double seconds = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    kdvcl_disp_d(s.k, s.wnd);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double perRedraw = seconds / double(st.iterations());
  double n = double(s.entities);
  st.counters["entities"] = n;
  st.counters["ns_per_entity"] = perRedraw / n * 1e9;
  if (targetSeconds > 0) st.counters["ratio_to_target"] = perRedraw / targetSeconds;
  if (targetPerEntity > 0) st.counters["ratio_to_target"] = perRedraw / n / targetPerEntity;
  if (peerSeconds[name] > 0) st.counters["ratio_to_cairo"] = perRedraw / peerSeconds[name];
  if (oneCoreSeconds.count(name)) st.counters["ratio_to_one_core"] = perRedraw / oneCoreSeconds[name];
}

// The same redraw with the lines on one core (the peer of the two-core one).
void redrawOneCore(benchmark::State& st, const std::string& name) {
  kd::setParallelLinesFrom(SIZE_MAX);
  redraw(st, name, 0.0, 0.0);
  kd::setParallelLinesFrom(200000);
  oneCoreSeconds[name] = st.counters["ns_per_entity"] * st.counters["entities"] * 1e-9;
  st.counters.erase("ratio_to_one_core");
}

#ifdef OX_BENCH_CAIRO

// The kernel's lines of a scene at the pixels the kernel puts them, drawn by
// Cairo: the same segments, pen colours and (for line types above 1) dashes.
void cairoLines(benchmark::State& st, const std::string& name) {
  Scene& s = scene(name);
  if (s.opened != 0) {
    st.SkipWithError("drawing not read");
    return;
  }
  struct Seg {
    float x0, y0, x1, y1;
    uint8_t type, colour;
  };
  std::vector<Seg> segs;
  uint32_t colours[10];
  {
    kd::Locked in(s.k);
    kd::PoolLock<kd::LineRec> lines(in->hdr.linePool);
    for (int32_t i = 0; i < in->hdr.lineCount; ++i) {
      const kd::LineRec& l = lines[size_t(i)];
      segs.push_back({data2dispxdll(in.get(), l.x1), data2dispydll(in.get(), l.y1),
                      data2dispxdll(in.get(), l.x2), data2dispydll(in.get(), l.y2), l.type,
                      l.color});
    }
    for (uint32_t c = 0; c < 10; ++c) colours[c] = kdvcl_GetColor(s.k, c);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  const double dash[] = {6, 3};
  double seconds = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    int colour = -1, type = -1;
    for (const Seg& l : segs) {
      if (l.colour != colour) {
        colour = l.colour;
        uint32_t c = colours[colour % 10];
        cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                             ((c >> 16) & 0xFF) / 255.0);
      }
      int dashed = l.type > 1;
      if (dashed != type) {
        type = dashed;
        cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
      }
      cairo_move_to(cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  peerSeconds[name] = seconds / double(st.iterations());
  st.counters["ns_per_entity"] = peerSeconds[name] / double(segs.size()) * 1e9;
}

// The peers run first, so that the kernel's runs can report the ratio.
BENCHMARK_CAPTURE(cairoLines, solid, std::string("solid"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cairoLines, dashed, std::string("dashed"))->Unit(benchmark::kMillisecond);

#endif

// Targets: a million solid short lines in 16 ms; texts 5 us each.
BENCHMARK_CAPTURE(redrawOneCore, solid_lines, std::string("solid"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, solid_lines, std::string("solid"), 0.016, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, dashed_lines, std::string("dashed"), 0.0, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, arcs, std::string("arcs"), 0.0, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, texts, std::string("texts"), 0.0, 5e-6)->Unit(benchmark::kMillisecond);

// The view 10 times closer on the middle of the fitted one.
kd::View zoomedView(const kd::View& fit) {
  kd::View v = fit;
  v.scale = fit.scale * 10;
  v.originX = fit.originX + 0.45f * float(kW) / fit.scale;
  v.originY = fit.originY + 0.45f * float(kH) / fit.scale;
  return v;
}

// The lines of the solid drawing in sight at the zoomed view, in a drawing of
// their own (in pool order) at the same view.
Scene& inSight() {
  static Scene* s = [] {
    Scene& big = scene("solid");
    std::vector<kd::LineRec> keep;
    kd::Locked in(big.k);
    const kd::View zoomed = zoomedView(in->view);
    const kd::DrawWindow w = kd::visibleWindow(in->client, zoomed);
    uint8_t mask[256];
    kd::visibleMask(in->layers, mask);
    kd::PoolLock<const kd::LineRec> p(in->hdr.linePool);
    for (int32_t i = 0; i < in->hdr.lineCount; ++i) {
      const kd::LineRec& l = p[size_t(i)];
      const bool outside = (l.x1 < w.left && l.x2 < w.left) || (l.y1 < w.bottom && l.y2 < w.bottom) ||
                           (l.x1 > w.right && l.x2 > w.right) || (l.y1 > w.top && l.y2 > w.top);
      if (mask[l.layer] && !outside) keep.push_back(l);
    }
    return new Scene(keep, zoomed);
  }();
  return *s;
}

// Seconds of processor time of the whole process (both threads).
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per redraw, on the clock and of processor time: on a machine
// shared with other work the second is the steadier for one-thread redraws.
struct Timing {
  double wall, cpu;
};
Timing inSightTiming{};

Timing timeRedraws(benchmark::State& st, KDHANDLE k, w32::HWND wnd) {
  kdvcl_disp_d(k, wnd);  // warm (and, where there is one, the index built)
  kdvcl_disp_d(k, wnd);
  double seconds = 0, cpu = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = processSeconds();
    kdvcl_disp_d(k, wnd);
    cpu += processSeconds() - c0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = double(st.iterations());
  st.counters["cpu_ms"] = cpu / n * 1e3;
  return {seconds / n, cpu / n};
}

// The drawing of only the lines in sight, at the zoomed view (the peer).
void zoomedOnlyThoseLines(benchmark::State& st) {
  Scene& s = inSight();
  inSightTiming = timeRedraws(st, s.k, s.wnd);
  st.counters["lines"] = double(s.entities);
}

// The million lines at the zoomed view: the index picks the lines in sight.
void zoomedOnePercent(benchmark::State& st) {
  Scene& s = scene("solid");
  if (s.opened != 0) {
    st.SkipWithError("drawing not read");
    return;
  }
  kd::View fit;
  {
    kd::Locked in(s.k);
    fit = in->view;
    in->view = zoomedView(fit);
  }
  const Timing t = timeRedraws(st, s.k, s.wnd);
  {
    kd::Locked in(s.k);
    in->view = fit;
  }
  st.counters["lines_in_sight"] = double(inSight().entities);
  if (inSightTiming.wall > 0) {
    st.counters["ratio_to_only_those"] = t.wall / inSightTiming.wall;
    st.counters["cpu_ratio_to_only_those"] = t.cpu / inSightTiming.cpu;
  }
  st.counters["target_ratio"] = 2.0;
}

// The index's build against the read of the same drawing.
void indexBuild(benchmark::State& st) {
  Scene& s = scene("solid");
  if (s.opened != 0) {
    st.SkipWithError("drawing not read");
    return;
  }
  const std::string path = fixture("solid", [] { return jwcfix::makeLines(kLines, false); });
  double readSeconds = 0, readCpu = 0;
  {
    kd::DrawingHeader hdr{};
    uint8_t image[kd::kHeaderImageSize]{};
    int16_t intScales[16];
    float floatScales[16];
    kd::LayerBlock layers{};
    kd::Names names{};
    kd_MemAlloc(&hdr);
    for (int r = 0; r < 3; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      const double c0 = processSeconds();
      kd_open(s.wnd, &hdr, image, intScales, floatScales, &layers, &names, path.c_str());
      const double c = processSeconds() - c0;
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      readSeconds = r == 0 ? t : std::min(readSeconds, t);
      readCpu = r == 0 ? c : std::min(readCpu, c);
    }
    kd_MemFree(&hdr);
  }
  kd::RedrawIndex index;
  double seconds = 0, cpu = 0;
  for (auto _ : st) {
    kd::Locked in(s.k);
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = processSeconds();
    kd::buildRedrawIndex(in->hdr, index);
    cpu += processSeconds() - c0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double perBuild = seconds / double(st.iterations());
  st.counters["read_ms"] = readSeconds * 1e3;
  st.counters["read_cpu_ms"] = readCpu * 1e3;
  st.counters["cpu_ms"] = cpu / double(st.iterations()) * 1e3;
  st.counters["ratio_to_read"] = perBuild / readSeconds;
  st.counters["cpu_ratio_to_read"] = cpu / double(st.iterations()) / readCpu;
  st.counters["bytes_per_entity"] = double(index.bytes()) / double(s.entities);
}

// Open to first paint: what the window does for a drawing it is given.
void openToFirstPaint(benchmark::State& st) {
  const std::string path = fixture("solid", [] { return jwcfix::makeLines(kLines, false); });
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  double seconds = 0, opening = 0;
  auto since = [](auto t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    w32::HWND wnd = w32::CreateWindowHost(plainProc, kW, kH);
    KDHANDLE k = kdvcl_Create(wnd, 1000, 1000, 1000, 1000);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
    kdvcl_open(k, wnd, path.c_str());
    opening += since(t0);
    for (uint32_t c = 0; c <= 7; ++c) kdvcl_SetColor(k, c, kdvcl_GetColor(k, c));
    kdvcl_dispadj_d(k, wnd);
    seconds += since(t0);
    st.PauseTiming();
    kdvcl_free(k, 0);
    w32::DestroyWindow(wnd);
    st.ResumeTiming();
  }
  const double n = double(st.iterations());
  st.counters["open_ms"] = opening / n * 1e3;
  st.counters["paint_ms"] = (seconds - opening) / n * 1e3;
  st.counters["ratio_to_target"] = seconds / n / 0.3;
}

BENCHMARK(zoomedOnlyThoseLines)->Unit(benchmark::kMillisecond);
BENCHMARK(zoomedOnePercent)->Unit(benchmark::kMillisecond);
BENCHMARK(indexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(openToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
