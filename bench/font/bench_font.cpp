// The kernel makes three fonts for every text it draws and draws it one
// character at a time; metafile playback draws whole strings. These measure
// both against the limit of 20 us for making a font and drawing ten
// characters, and against Cairo drawing the same text with the same face.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gdi/font.h"

#ifdef OX_BENCH_CAIRO
#include <cairo-ft.h>
#include <cairo.h>
#endif

using namespace w32;

namespace {

struct CountSink : SpanSink {
  long pixels = 0;
  void span(int, int x0, int x1) override { pixels += x1 - x0; }
};

LOGFONTW gothic(LONG height, LONG width = 0, LONG esc = 0, bool vertical = false) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  std::u16string name = vertical ? u"@ＭＳ ゴシック" : u"ＭＳ ゴシック";
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  return lf;
}

const std::u16string kText = u"平面図Ａ-1 縮尺";  // ten characters
const RECT kClip{0, 0, 1920, 1080};

// Three fonts as the kernel makes them (full, half height, small), then ten
// characters drawn with the full one: the per-text cost once faces are warm.
void BM_ThreeFontsAndTenCharacters(benchmark::State& state) {
  LOGFONTW full = gothic(24, 12, LONG(state.range(0)));
  LOGFONTW half = full;
  half.lfHeight /= 2;
  LOGFONTW small = half;
  small.lfWidth /= 2;
  CountSink sink;
  for (auto _ : state) {
    auto a = RealizeFont(full);
    auto b = RealizeFont(half);
    auto c = RealizeFont(small);
    a->rasterize(kText, 400.3, 500.6, nullptr, kClip, sink);
    benchmark::DoNotOptimize(b.get());
    benchmark::DoNotOptimize(c.get());
  }
  benchmark::DoNotOptimize(sink.pixels);
}
BENCHMARK(BM_ThreeFontsAndTenCharacters)->Arg(0)->Arg(300)->Arg(900);

// The same, one TextOut per character as the kernel draws.
void BM_TenSingleCharacters(benchmark::State& state) {
  LOGFONTW full = gothic(24, 12, 0, state.range(0) != 0);
  if (state.range(0)) full.lfEscapement = 2700;
  CountSink sink;
  for (auto _ : state) {
    auto a = RealizeFont(full);
    for (size_t i = 0; i < kText.size(); ++i)
      a->rasterize(std::u16string_view(kText).substr(i, 1), 400 + 24.0 * i, 500, nullptr, kClip,
                   sink);
  }
  benchmark::DoNotOptimize(sink.pixels);
}
BENCHMARK(BM_TenSingleCharacters)->Arg(0)->Arg(1);

// A font of a size not seen yet (the face is open): the price of a new zoom.
void BM_NewSize(benchmark::State& state) {
  LONG h = 10;
  CountSink sink;
  for (auto _ : state) {
    h = h >= 200 ? 10 : h + 1;
    clearFontCaches();
    auto f = RealizeFont(gothic(-h));
    f->rasterize(kText, 100, 500, nullptr, kClip, sink);
  }
  benchmark::DoNotOptimize(sink.pixels);
}
BENCHMARK(BM_NewSize);

// A text far larger than the window, as a deep zoom gives: only the part in
// the window is rendered.
void BM_HugeTextClipped(benchmark::State& state) {
  auto f = RealizeFont(gothic(-4000));
  CountSink sink;
  for (auto _ : state) f->rasterize(u"漢字", -1000, 3000, nullptr, kClip, sink);
  benchmark::DoNotOptimize(sink.pixels);
}
BENCHMARK(BM_HugeTextClipped);

#ifdef OX_BENCH_CAIRO
// Peer: Cairo drawing the same ten characters with the same face, aliased,
// into an image surface (glyphs cached by Cairo after the first round).
void BM_PeerCairoTenCharacters(benchmark::State& state) {
  auto font = RealizeFont(gothic(24, 12));
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FILE, reinterpret_cast<const FcChar8*>(font->fileName().c_str()));
  FcPatternAddBool(pat, FC_ANTIALIAS, FcFalse);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pat);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, kClip.right, kClip.bottom);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, 24);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, opt);
  const char* utf8 = "平面図Ａ-1 縮尺";
  for (auto _ : state) {
    cairo_move_to(cr, 400.3, 500.6);
    cairo_show_text(cr, utf8);
  }
  cairo_font_options_destroy(opt);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(face);
  FcPatternDestroy(pat);
}
BENCHMARK(BM_PeerCairoTenCharacters);
#endif

}  // namespace

BENCHMARK_MAIN();
