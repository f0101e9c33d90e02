// JPEG reading and writing through libjpeg's IJG interface.
//
// libjpeg reports fatal errors through error_exit, which by default ends the
// process. Ours formats the message and jumps back with longjmp. The jumps
// only ever cross libjpeg's C frames: every setjmp sits in a small function
// whose frame holds no object with a destructor and which, after a jump,
// returns false without reading anything it changed. Memory that C++ owns
// (the surface, row buffers) is sized between the libjpeg phases, outside any
// setjmp region.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/image/image.h"

// After our headers: jpeglib.h defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace w32 {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char firstWarning[JMSG_LENGTH_MAX];
  int warnings;
};

extern "C" void jpegErrorExit(j_common_ptr cinfo) {
  auto* em = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, em->message);
  std::longjmp(em->jump, 1);
}

extern "C" void jpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* em = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (em->warnings++ == 0) (*cinfo->err->format_message)(cinfo, em->firstWarning);
  cinfo->err->num_warnings++;
}

void initErrors(j_common_ptr cinfo, ErrorManager* em) {
  cinfo->err = jpeg_std_error(&em->pub);
  em->pub.error_exit = jpegErrorExit;
  em->pub.emit_message = jpegEmitMessage;
  em->message[0] = 0;
  em->firstWarning[0] = 0;
  em->warnings = 0;
}

// --- reading ------------------------------------------------------------------

bool decodeHeader(jpeg_decompress_struct* cinfo, ErrorManager* em, const uint8_t* data,
                  size_t size) {
  if (setjmp(em->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    cinfo->out_color_space = JCS_CMYK;
  } else {
    cinfo->out_color_space = JCS_EXT_BGRX;  // the byte order of a Surface pixel
  }
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

// Decodes into the surface; cmykRow is a buffer of width * 4 bytes for CMYK files.
bool decodeScanlines(jpeg_decompress_struct* cinfo, ErrorManager* em, Surface* s,
                     uint8_t* cmykRow) {
  if (setjmp(em->jump)) return false;
  jpeg_start_decompress(cinfo);
  const bool inverted = cinfo->saw_Adobe_marker;  // Adobe applications store CMYK inverted
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = int(cinfo->output_scanline);
    Pixel* dst = s->row(y);
    JSAMPROW row = cmykRow ? cmykRow : reinterpret_cast<JSAMPROW>(dst);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    if (cmykRow) {
      for (int x = 0; x < s->width; ++x) {
        const uint8_t* p = cmykRow + 4 * x;
        uint32_t c = p[0], m = p[1], ye = p[2], k = p[3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          ye = 255 - ye;
          k = 255 - k;
        }
        dst[x] = (((c * k + 127) / 255) << 16) | (((m * k + 127) / 255) << 8) | ((ye * k + 127) / 255);
      }
    } else {
      for (int x = 0; x < s->width; ++x) dst[x] &= 0x00FFFFFF;
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// --- writing --------------------------------------------------------------------

bool encodeAll(jpeg_compress_struct* cinfo, ErrorManager* em, const Surface* s, int quality,
               unsigned char** buffer, unsigned long* length) {
  if (setjmp(em->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, buffer, length);
  cinfo->image_width = JDIMENSION(s->width);
  cinfo->image_height = JDIMENSION(s->height);
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->density_unit = 1;  // dots per inch
  cinfo->X_density = 96;
  cinfo->Y_density = 96;
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<Pixel*>(s->row(int(cinfo->next_scanline))));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

ImageResult ReadJpeg(const uint8_t* data, size_t size, uint64_t maxPixels) {
  ImageResult r;
  r.format = ImageFormat::Jpeg;
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    r.error = "JPEG: not a JPEG file (no start-of-image mark)";
    return r;
  }
  if (size > 0xFFFFFFFFu) {
    r.error = "JPEG: the file is too large";
    return r;
  }
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  ErrorManager em;
  initErrors(reinterpret_cast<j_common_ptr>(&cinfo), &em);

  std::vector<uint8_t> cmyk;
  bool ok = decodeHeader(&cinfo, &em, data, size);
  if (ok) {
    const uint64_t w = cinfo.output_width, h = cinfo.output_height;
    if (w == 0 || h == 0 || w * h > maxPixels) {
      r.error = "JPEG: the picture is too large or empty (" + std::to_string(w) + " x " +
                std::to_string(h) + ")";
    } else {
      try {
        r.surface.resize(int(w), int(h), 0);
        if (cinfo.out_color_space == JCS_CMYK) cmyk.resize(size_t(w) * 4);
      } catch (const std::bad_alloc&) {
        r.error = "JPEG: not enough memory for the picture";
      }
    }
    r.bitsPerPixel = cinfo.num_components == 1 ? 8 : 24;
    if (r.error.empty()) ok = decodeScanlines(&cinfo, &em, &r.surface, cmyk.empty() ? nullptr : cmyk.data());
  }
  jpeg_destroy_decompress(&cinfo);
  if (!ok) {
    r.surface = Surface();
    r.error = std::string("JPEG: ") + em.message;
  } else if (!r.error.empty()) {
    r.surface = Surface();
  } else if (em.warnings > 0) {
    r.warning = std::string("JPEG: ") + em.firstWarning;
  }
  return r;
}

std::vector<uint8_t> EncodeJpeg(const Surface& s, int quality, std::string* err) {
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < size_t(s.width) * size_t(s.height)) {
    if (err) *err = "JPEG: the picture is empty";
    return {};
  }
  if (s.width > JPEG_MAX_DIMENSION || s.height > JPEG_MAX_DIMENSION) {
    if (err) *err = "JPEG: the picture is too large for a JPEG file";
    return {};
  }
  quality = std::clamp(quality, 1, 100);
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  ErrorManager em;
  initErrors(reinterpret_cast<j_common_ptr>(&cinfo), &em);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const bool ok = encodeAll(&cinfo, &em, &s, quality, &buffer, &length);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out;
  if (ok && buffer) {
    try {
      out.assign(buffer, buffer + length);
    } catch (const std::bad_alloc&) {
      if (err) *err = "JPEG: not enough memory";
    }
  } else if (err) {
    *err = std::string("JPEG: ") + em.message;
  }
  std::free(buffer);
  return out;
}

}  // namespace w32
