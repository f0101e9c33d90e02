// The picture of a selection, from records to files:
//   Build/<kind>   - BuildMetafileFromRecords on a selection of all entities:
//                    100 000 lines, 100 000 circles and arcs, 15 000 texts, and
//                    a mix of 100 000 (50 000 lines, 35 000 arcs, 15 000 texts);
//                    peer: RecordOnly, the same lines already in logical units
//                    drawn straight onto a metafile canvas (the bare recording).
//   SaveEmf/Mix    - the EMF file image of the mixed picture; peer: CopyBytes.
//   SampleBmp, SampleJpeg - the sample drawing at 1:100 written as BMP / JPEG
//                    (drawn into a bitmap, encoded, saved); peer: SampleDraw,
//                    the drawing into the bitmap alone.
// Compare each with its peer from one run (ratios, not absolute times).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/metafile_builder.h"
#include "app/core/picture_output.h"
#include "kernel/kdvcl1.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

// Entities copied out of a kernel selection, with their text styles and scale. view() hands
// BuildMetafileFromRecords raw byte pointers and counts into the vectors without copying them. The
// pointers are valid only while this Records is alive and its vectors are not resized.
struct Records {
  std::vector<kd::LineX> lines;
  std::vector<kd::CircleX> circles;
  std::vector<TkdStreamText> texts;
  ox::TTextStyles styles{};
  int scale = 100;
  ox::TExportRecords view() const {
    ox::TExportRecords r;
    r.Lines = reinterpret_cast<const uint8_t*>(lines.data());
    r.LineCount = int32_t(lines.size());
    r.Circles = reinterpret_cast<const uint8_t*>(circles.data());
    r.CircleCount = int32_t(circles.size());
    r.Texts = reinterpret_cast<const uint8_t*>(texts.data());
    r.TextCount = int32_t(texts.size());
    return r;
  }
};

// Window procedure for the hidden host window: messages in one fixed range are answered with 0
// here, and every other message goes to DefWindowProcA.
w32::LRESULT quietProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  if (m >= 0x05F4 && m <= 0x0615) return 0;
  return w32::DefWindowProcA(h, m, wp, lp);
}

// Every visible entity of a JWC file as the kernel copies a selection out.
Records loadAll(const std::string& path) {
  Records out;
  // The host and its scope guard are the first locals, so they are destroyed last. Every window
  // and kernel call below runs while they are in place.
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  w32::HWND wnd = w32::CreateWindowHost(quietProc, 800, 600);
  KDHANDLE k = kdvcl_Create(wnd, 100, 100, 100, 100);
  kdvcl_InitLine(k);
  kdvcl_initlayer(k);
  kdvcl_open(k, wnd, path.c_str());
  // A select area of ±1e9 in both directions is meant to take in the whole drawing, so the counts
  // below cover every selectable entity.
  kdvcl_SetSelectArea(k, -1e9f, -1e9f, 1e9f, 1e9f);
  // Each kind is sized from its select count first and then copied into that buffer. The copy is
  // skipped on a count of zero, so no call gets the data pointer of an empty vector.
  out.lines.resize(size_t(kdvcl_SelectLineCount(k)));
  if (!out.lines.empty()) kdvcl_CopySelectLine(k, out.lines.data());
  out.circles.resize(size_t(kdvcl_SelectCircleCount(k)));
  if (!out.circles.empty()) kdvcl_CopySelectCircle(k, out.circles.data());
  out.texts.resize(size_t(kdvcl_SelectTextCount(k)));
  if (!out.texts.empty()) kdvcl_CopySelectText(k, out.texts.data());
  // Only styles 1 to 10 are fetched; entry 0 of styles keeps its value-initialised contents.
  for (int s = 1; s <= 10; ++s) kdvcl_GetTextStyle(k, s, &out.styles[s]);
  out.scale = int(kdvcl_GetNowScale(k));
  // The kernel handle and window go before returning. The vectors own their copies, so the records
  // outlive both.
  kdvcl_free(k, 0);
  w32::DestroyWindow(wnd);
  return out;
}

// Created once with mkdtemp; if that fails it falls back to /tmp/. Either way the path ends in a
// slash, so callers append file names directly.
std::string tempDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/ox-bench-export-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) + "/" : std::string("/tmp/");
  }();
  return dir;
}

// Writes the generated drawing to a JWC file and loads it back through the kernel, so the records
// have the same layout as a real selection.
Records fromFixture(const jwcfix::Drawing& d, const char* name) {
  std::string path = tempDir() + name;
  jwcfix::writeFile(path, d);
  return loadAll(path);
}

// Each fixture is a function-local static, so it is generated and loaded once, on first call. The
// BM_ wrappers make that call before entering their timing loop.
const Records& lines() {
  static Records r = fromFixture(jwcfix::makeLines(100000, true), "lines.jwc");
  return r;
}
const Records& arcs() {
  static Records r = fromFixture(jwcfix::makeArcs(100000), "arcs.jwc");
  return r;
}
const Records& texts() {
  static Records r = fromFixture(jwcfix::makeTexts(15000), "texts.jwc");
  return r;
}
// Takes the first 50 000 lines and the first 35 000 circles of the larger sets, plus all 15 000
// texts: 100 000 entities in all. This relies on lines() and arcs() holding at least that many.
// Styles and scale come from the text fixture because the texts use them.
const Records& mix() {
  static Records r = [] {
    Records m;
    m.lines.assign(lines().lines.begin(), lines().lines.begin() + 50000);
    m.circles.assign(arcs().circles.begin(), arcs().circles.begin() + 35000);
    m.texts = texts().texts;
    m.styles = texts().styles;
    m.scale = texts().scale;
    return m;
  }();
  return r;
}
const Records& sample() {
  static Records r = loadAll(std::string(OX_SOURCE_DIR) + "/examples/sample.jwc");
  return r;
}

// Default settings with pens 1 to 8 widened to p * 2 (pen 3 gets 6, pen 8 gets 16). All Build
// benchmarks and the mix picture share this; the sample picture does not.
const ox::TConvertSettings& settings() {
  static ox::TConvertSettings s = [] {
    ox::TConvertSettings t = ox::DefaultSettings("/tmp/");
    for (int p = 1; p <= 8; ++p) t.LineWidth[p] = p * 2;
    return t;
  }();
  return s;
}

// n counts every entity, so the items-per-second figure is iterations times n; for the mix that is
// 100 000 per iteration. A fresh metafile each round means every build starts empty.
void build(benchmark::State& state, const Records& r) {
  size_t n = r.lines.size() + r.circles.size() + r.texts.size();
  for (auto _ : state) {
    w32::Metafile mf;
    ox::TBuildInfo info =
        ox::BuildMetafileFromRecords(r.view(), r.styles, settings(), r.scale, 100, mf);
    benchmark::DoNotOptimize(info.MMW);
    benchmark::DoNotOptimize(mf.RecordCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * n));
}

void BM_Build_Lines(benchmark::State& s) { build(s, lines()); }
void BM_Build_Arcs(benchmark::State& s) { build(s, arcs()); }
void BM_Build_Texts(benchmark::State& s) { build(s, texts()); }
void BM_Build_Mix(benchmark::State& s) { build(s, mix()); }

// Peer: the same 100 000 lines, already in logical units, straight onto a canvas.
void BM_RecordOnly_Lines(benchmark::State& state) {
  // One untimed build supplies the mapping (minx, maxy, H) and the extents. Points are converted
  // once, outside the loop, so only the recording is timed.
  const Records& r = lines();
  w32::Metafile ref;
  ox::TBuildInfo info =
      ox::BuildMetafileFromRecords(r.view(), r.styles, settings(), r.scale, 100, ref);
  std::vector<w32::POINT> pts;
  for (const kd::LineX& l : r.lines) {
    // y is measured down from maxy. With minx 0, maxy 1000 and H 0.5, the point (10, 990) becomes
    // (20, 20).
    pts.push_back({int((l.x1 - info.minx) / info.H), int((info.maxy - l.y1) / info.H)});
    pts.push_back({int((l.x2 - info.minx) / info.H), int((info.maxy - l.y2) / info.H)});
  }
  for (auto _ : state) {
    w32::Metafile mf;
    mf.SetMMWidth(info.MMW);
    mf.SetMMHeight(info.MMH);
    {
      w32::MetafileCanvas canvas(mf);
      w32::HDC dc = canvas.Handle();
      w32::SetMapMode(dc, w32::MM_ISOTROPIC);
      w32::SetWindowExtEx(dc, info.WindowExtX, info.WindowExtY, nullptr);
      w32::SetViewportExtEx(dc, info.ViewportExtX, info.ViewportExtY, nullptr);
      // pts holds start and end pairs: i is the start and i + 1 the end of one line.
      for (size_t i = 0; i < pts.size(); i += 2) {
        w32::MoveToEx(dc, pts[i].x, pts[i].y, nullptr);
        w32::LineTo(dc, pts[i + 1].x, pts[i + 1].y);
      }
    }
    benchmark::DoNotOptimize(mf.RecordCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * r.lines.size()));
}

const w32::Metafile& mixPicture() {
  static w32::Metafile mf = [] {
    w32::Metafile m;
    const Records& r = mix();
    ox::BuildMetafileFromRecords(r.view(), r.styles, settings(), r.scale, 100, m);
    return m;
  }();
  return mf;
}

void BM_SaveEmf_Mix(benchmark::State& state) {
  // A copy of the static picture is saved. bytes is the record size, so the bytes-per-second
  // figure compares directly with BM_CopyBytes_Mix.
  w32::Metafile mf = mixPicture();
  std::string path = tempDir() + "mix.emf";
  size_t bytes = 0;
  for (auto _ : state) {
    if (!ox::SavePicture(mf, ox::TExportKind::EMF, path, 0).ok()) state.SkipWithError("save failed");
    bytes = mf.RecordBytes().size();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// Peer: copying the same number of bytes in memory.
void BM_CopyBytes_Mix(benchmark::State& state) {
  // dst is allocated before the loop so only the copy is timed. ClobberMemory keeps the copied
  // bytes from being treated as unused.
  const std::vector<uint8_t>& src = mixPicture().RecordBytes();
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * src.size()));
}

// Built with plain default settings, not settings(), at the sample's own scale.
const w32::Metafile& samplePicture() {
  static w32::Metafile mf = [] {
    w32::Metafile m;
    const Records& r = sample();
    ox::BuildMetafileFromRecords(r.view(), r.styles, ox::DefaultSettings("/tmp/"), r.scale, 100,
                                 m);
    return m;
  }();
  return mf;
}

void BM_SampleDraw(benchmark::State& state) {
  const w32::Metafile& mf = samplePicture();
  for (auto _ : state) {
    w32::Surface s;
    ox::DrawMetafileToBitmap(mf, s);
    benchmark::DoNotOptimize(s.pixels.data());
  }
}

// Every iteration overwrites the same file, named with the kind's extension. The 80 is passed to
// SavePicture for both BMP and JPEG.
void sampleSave(benchmark::State& state, ox::TExportKind kind) {
  w32::Metafile mf = samplePicture();
  std::string path = tempDir() + "sample" + ox::ExportExtension(kind);
  for (auto _ : state)
    if (!ox::SavePicture(mf, kind, path, 80).ok()) state.SkipWithError("save failed");
}
void BM_SampleBmp(benchmark::State& s) { sampleSave(s, ox::TExportKind::BMP); }
void BM_SampleJpeg(benchmark::State& s) { sampleSave(s, ox::TExportKind::JPEG); }

}  // namespace

BENCHMARK(BM_Build_Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOnly_Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Arcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Texts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Mix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEmf_Mix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytes_Mix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleJpeg)->Unit(benchmark::kMillisecond);
