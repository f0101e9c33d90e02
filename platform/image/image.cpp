// Format detection, reading picture files and saving them safely.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/image/image.h"
#include "platform/system/file.h"

namespace w32 {
namespace {

// Files over 2 GiB are refused before any memory is sized from them.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string sysError(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

Status save(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& encodeErr) {
  // An empty result means the encoder failed; its message is reported and no file is written.
  if (bytes.empty()) return Status(StatusCode::unsupported, path, encodeErr);
  return WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
  if (!data) return ImageFormat::Unknown;
  // Only leading signature bytes are checked, each test first making sure the data is long enough;
  // a null pointer or too few bytes gives Unknown.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, png, 8) == 0) return ImageFormat::Png;
  return ImageFormat::Unknown;
}

ImageResult ReadImage(const uint8_t* data, size_t size, uint64_t maxPixels) {
  switch (SniffImageFormat(data, size)) {
    case ImageFormat::Bmp: return ReadBmp(data, size, maxPixels);
    case ImageFormat::Jpeg: return ReadJpeg(data, size, maxPixels);
    case ImageFormat::Png: return ReadPng(data, size, maxPixels);
    case ImageFormat::Unknown: break;
  }
  // The result's format is left at its default here, since no reader claimed the data.
  ImageResult r;
  r.error = "not a BMP, JPEG or PNG file";
  return r;
}

ImageResult ReadImageFile(const std::string& path, uint64_t maxPixels) {
  ImageResult r;
  // Refuses a FIFO or device before opening it: reading one may never end.
  ReadFile f(path);
  if (!f.ok()) {
    r.error = "cannot open \"" + path + "\": " + f.status().reason();
    return r;
  }
  std::vector<uint8_t> bytes;
  int64_t size = f.size();
  // A negative size means the size query failed, and errno holds the reason.
  if (size < 0) {
    r.error = sysError("cannot read", path);
  } else if (uint64_t(size) > kMaxFileBytes) {
    r.error = "cannot read \"" + path + "\": the file is too large";
  } else {
    try {
      bytes.resize(size_t(size));
      // A short read counts as a failure. An empty file skips the read and reaches ReadImage,
      // which rejects it as unknown.
      if (!bytes.empty() && f.read(bytes.data(), bytes.size()) != bytes.size())
        r.error = sysError("cannot read", path);
    } catch (const std::bad_alloc&) {
      r.error = "cannot read \"" + path + "\": not enough memory";
    }
  }
  if (!r.error.empty()) return r;
  r = ReadImage(bytes.data(), bytes.size(), maxPixels);
  // The reader's message, such as "BMP: …", is prefixed with the path.
  if (!r.ok()) r.error = path + ": " + r.error;
  return r;
}

Status WriteBmp24(const std::string& path, const Surface& s) {
  // e is filled only when encoding fails, and save passes it on in that case.
  std::string e;
  return save(path, EncodeBmp24(s, &e), e);
}

Status WriteJpeg(const std::string& path, const Surface& s, int quality) {
  std::string e;
  return save(path, EncodeJpeg(s, quality, &e), e);
}

Status WritePng(const std::string& path, const Surface& s) {
  std::string e;
  return save(path, EncodePng(s, &e), e);
}

}  // namespace w32
