// Picture files on a 1600 x 1200 drawing-like picture. Each of our codecs
// runs beside a peer doing the same work with no checks or conversions (a
// plain copy for BMP, bare libjpeg for JPEG): compare the pairs as ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "platform/image/image.h"

// After our headers: jpeglib.h defines TRUE and FALSE as macros.
#include <cstdio>
#include <jpeglib.h>

using namespace w32;

namespace {

const Surface& picture() {
  static const Surface s = [] {
    Surface p(1600, 1200);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (x % 97 == 0 || y % 53 == 0 || (x + y) % 211 == 0) p.at(x, y) = 0x203040 + uint32_t(x % 7);
    return p;
  }();
  return s;
}

void BM_BmpEncode(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(EncodeBmp24(picture()));
}
BENCHMARK(BM_BmpEncode)->Unit(benchmark::kMillisecond);

void BM_BmpDecode(benchmark::State& st) {
  const auto f = EncodeBmp24(picture());
  for (auto _ : st) benchmark::DoNotOptimize(ReadBmp(f.data(), f.size()));
}
BENCHMARK(BM_BmpDecode)->Unit(benchmark::kMillisecond);

// Peer of the BMP pair: copying the pixels once, the least any codec does.
void BM_PeerCopyPixels(benchmark::State& st) {
  for (auto _ : st) {
    Surface copy = picture();
    benchmark::DoNotOptimize(copy.pixels.data());
  }
}
BENCHMARK(BM_PeerCopyPixels)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(EncodeJpeg(picture(), 80));
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& st) {
  const auto f = EncodeJpeg(picture(), 80);
  for (auto _ : st) benchmark::DoNotOptimize(ReadJpeg(f.data(), f.size()));
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

// Peer of the JPEG decode: bare libjpeg into one RGB buffer.
void BM_PeerLibjpegDecode(benchmark::State& st) {
  const auto f = EncodeJpeg(picture(), 80);
  std::vector<uint8_t> rgb(size_t(picture().width) * 3 * size_t(picture().height));
  for (auto _ : st) {
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, const_cast<unsigned char*>(f.data()), static_cast<unsigned long>(f.size()));
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = rgb.data() + size_t(c.output_scanline) * c.output_width * 3;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_PeerLibjpegDecode)->Unit(benchmark::kMillisecond);

}  // namespace
