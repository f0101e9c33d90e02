// Picture files: BMP, JPEG and PNG, read into and written from a w32::Surface.
//
// Every reader works on a byte buffer and never trusts a size or an offset of
// the file: a damaged or unsupported file gives a result with an error text,
// never a crash or a read past the buffer. Writers encode to memory and save
// through a temporary file in the target's folder that is renamed over the
// target only when complete, so a failed save leaves the old file as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/system/status.h"

namespace w32 {

enum class ImageFormat { Unknown, Bmp, Jpeg, Png };

struct ImageResult {
  Surface surface;          // the picture, pixels 0x00RRGGBB, top row first
  std::string error;        // empty when the picture was read
  std::string warning;      // e.g. a truncated JPEG whose missing part is grey
  ImageFormat format = ImageFormat::Unknown;
  int bitsPerPixel = 0;     // of the file: 1, 4, 8, 16, 24, 32; JPEG 8 (grey) or 24

  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// Upper bound on width x height that a reader accepts by default: 64 Mi
// pixels (a 256 MiB surface), a picture other programs open too. A file that
// claims more is refused before any pixel memory is sized.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

// --- reading ----------------------------------------------------------------

// BMP: BITMAPCOREHEADER, BITMAPINFOHEADER and its V2..V5 extensions; 1, 4, 8
// bits with a palette (BI_RGB, BI_RLE4, BI_RLE8), 16 and 32 bits (BI_RGB or
// BI_BITFIELDS), 24 bits; bottom-up and top-down rows.
ImageResult ReadBmp(const uint8_t* data, size_t size, uint64_t maxPixels = kMaxImagePixels);
// JPEG through libjpeg: grey, YCbCr/RGB and CMYK/YCCK (Adobe) files.
ImageResult ReadJpeg(const uint8_t* data, size_t size, uint64_t maxPixels = kMaxImagePixels);
// PNG through libpng; transparent parts are put on white.
ImageResult ReadPng(const uint8_t* data, size_t size, uint64_t maxPixels = kMaxImagePixels);

// Tells the format by the file's first bytes.
ImageFormat SniffImageFormat(const uint8_t* data, size_t size);
// Reads whichever of the three formats the bytes are.
ImageResult ReadImage(const uint8_t* data, size_t size, uint64_t maxPixels = kMaxImagePixels);
// Reads a file (by content, not by its extension).
ImageResult ReadImageFile(const std::string& path, uint64_t maxPixels = kMaxImagePixels);

// --- encoding to memory -------------------------------------------------------
// Each gives an empty vector (and the reason in *err when given) on failure,
// e.g. for a surface of zero width or height.

// 24-bit BI_RGB, rows bottom-up padded to 4 bytes, 96 dpi (3780 pixels per metre).
std::vector<uint8_t> EncodeBmp24(const Surface& s, std::string* err = nullptr);
// Baseline JFIF at 96 dpi; quality 1..100 (values outside are clamped).
std::vector<uint8_t> EncodeJpeg(const Surface& s, int quality, std::string* err = nullptr);
// A palette of 1, 2, 4 or 8 bits when the picture has at most 256 colours,
// else 8-bit RGB; no alpha; 96 dpi.
std::vector<uint8_t> EncodePng(const Surface& s, std::string* err = nullptr);
// The Adler-32 checksum of n bytes, going on from `adler` (1 to start).
uint32_t Adler32(const uint8_t* data, size_t n, uint32_t adler = 1);
// One row of a two-colour picture as the PNG writer packs it: a bit a pixel
// from the high bit down, 1 for `second` (the upper byte of a pixel is not
// colour), by the widest vector code the processor has, or by the code every
// x86-64 has when `plain`. False when a pixel is neither colour.
bool PackTwoColourRow(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* out, bool plain = false);

// --- saving -------------------------------------------------------------------
// Ok when the whole file was written (with the note of a target that had other
// hard links); otherwise why (the encoder's reason as unsupported, or the
// file's failure), and an existing file of that name unchanged.

Status WriteBmp24(const std::string& path, const Surface& s);
Status WriteJpeg(const std::string& path, const Surface& s, int quality);
Status WritePng(const std::string& path, const Surface& s);

}  // namespace w32
