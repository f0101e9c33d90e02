// PNG reading and writing through libpng's simplified interface, which keeps
// libpng's own error jumps inside the library and reports failures as text.
#include <cstring>
#include <new>

#include <png.h>

#include "platform/image/image.h"

namespace w32 {

ImageResult ReadPng(const uint8_t* data, size_t size, uint64_t maxPixels) {
  ImageResult r;
  r.format = ImageFormat::Png;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!data || !png_image_begin_read_from_memory(&image, data, size)) {
    r.error = std::string("PNG: ") + (data ? image.message : "no data");
    png_image_free(&image);
    return r;
  }
  const uint64_t w = image.width, h = image.height;
  r.bitsPerPixel = int(PNG_IMAGE_PIXEL_CHANNELS(image.format)) * 8;
  if (w == 0 || h == 0 || w * h > maxPixels || w > 0x7FFFFFFF / 4) {
    r.error = "PNG: the picture is too large or empty (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    png_image_free(&image);
    return r;
  }
  // Read as B, G, R, A (the byte order of a Surface pixel) straight into the
  // surface, then put transparent parts on white.
  image.format = PNG_FORMAT_BGRA;
  try {
    r.surface.resize(int(w), int(h), 0);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    r.error = "PNG: not enough memory for the picture";
    return r;
  }
  if (!png_image_finish_read(&image, nullptr, r.surface.pixels.data(), png_int_32(w * 4), nullptr)) {
    r.error = std::string("PNG: ") + image.message;
    r.surface = Surface();
    png_image_free(&image);
    return r;
  }
  for (Pixel& p : r.surface.pixels) {
    const uint32_t a = p >> 24;
    if (a == 255) {
      p &= 0x00FFFFFF;
      continue;
    }
    const uint32_t back = 255 * (255 - a);
    const uint32_t red = (((p >> 16) & 0xFF) * a + back + 127) / 255;
    const uint32_t green = (((p >> 8) & 0xFF) * a + back + 127) / 255;
    const uint32_t blue = ((p & 0xFF) * a + back + 127) / 255;
    p = (red << 16) | (green << 8) | blue;
  }
  if (image.warning_or_error) r.warning = std::string("PNG: ") + image.message;
  png_image_free(&image);
  return r;
}

std::vector<uint8_t> EncodePng(const Surface& s, std::string* err) {
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < size_t(s.width) * size_t(s.height)) {
    if (err) *err = "PNG: the picture is empty";
    return {};
  }
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> out;
  try {
    rgb.resize(size_t(s.width) * size_t(s.height) * 3);
    uint8_t* d = rgb.data();
    for (const Pixel p : s.pixels) {
      d[0] = uint8_t(p >> 16);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p);
      d += 3;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(s.width);
    image.height = png_uint_32(s.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t length = 0;
    if (!png_image_write_to_memory(&image, nullptr, &length, 0, rgb.data(), 0, nullptr)) {
      if (err) *err = std::string("PNG: ") + image.message;
      return {};
    }
    out.resize(length);
    if (!png_image_write_to_memory(&image, out.data(), &length, 0, rgb.data(), 0, nullptr)) {
      if (err) *err = std::string("PNG: ") + image.message;
      return {};
    }
    out.resize(length);
  } catch (const std::bad_alloc&) {
    if (err) *err = "PNG: not enough memory";
    return {};
  }
  return out;
}

}  // namespace w32
