// Format detection, reading picture files and saving them safely.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/image/image.h"

namespace w32 {
namespace {

constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

std::string sysError(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

// Writes the bytes to a temporary file beside the target and renames it over
// the target once everything is on disk.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
  std::string tmpl = path + ".tmpXXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    if (err) *err = sysError("cannot create a temporary file for", path);
    return false;
  }
  // mkstemp makes the file private; give it the usual permissions (or those
  // of the file it replaces).
  struct stat old;
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);

  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (ok) {
    if (::close(fd) != 0) ok = false;
  } else {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    if (err) *err = sysError("cannot write", path);
    ::unlink(tmpl.c_str());
  }
  return ok;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& encodeErr,
          std::string* err) {
  if (bytes.empty()) {
    if (err) *err = encodeErr;
    return false;
  }
  return writeAtomically(path, bytes, err);
}

}  // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
  if (!data) return ImageFormat::Unknown;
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
  ImageResult r;
  r.error = "not a BMP, JPEG or PNG file";
  return r;
}

ImageResult ReadImageFile(const std::string& path, uint64_t maxPixels) {
  ImageResult r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    r.error = sysError("cannot open", path);
    return r;
  }
  std::vector<uint8_t> bytes;
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    r.error = "cannot read \"" + path + "\": not a regular file";
  } else if (uint64_t(st.st_size) > kMaxFileBytes) {
    r.error = "cannot read \"" + path + "\": the file is too large";
  } else {
    try {
      bytes.resize(size_t(st.st_size));
      if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        r.error = sysError("cannot read", path);
    } catch (const std::bad_alloc&) {
      r.error = "cannot read \"" + path + "\": not enough memory";
    }
  }
  std::fclose(f);
  if (!r.error.empty()) return r;
  r = ReadImage(bytes.data(), bytes.size(), maxPixels);
  if (!r.ok()) r.error = path + ": " + r.error;
  return r;
}

bool WriteBmp24(const std::string& path, const Surface& s, std::string* err) {
  std::string e;
  return save(path, EncodeBmp24(s, &e), e, err);
}

bool WriteJpeg(const std::string& path, const Surface& s, int quality, std::string* err) {
  std::string e;
  return save(path, EncodeJpeg(s, quality, &e), e, err);
}

bool WritePng(const std::string& path, const Surface& s, std::string* err) {
  std::string e;
  return save(path, EncodePng(s, &e), e, err);
}

}  // namespace w32
