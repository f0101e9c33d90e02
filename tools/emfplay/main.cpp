// ox-emfplay IN OUT [--width N]
//
// Plays an EMF or placeable WMF file into a PNG or BMP picture (by OUT's
// extension), at the picture's own size in 96 dpi screen pixels (shrunk so that
// its longer side is at most 4096 pixels) or at width N with the height in
// proportion. A picture above 64 million pixels (256 MB) is refused.
// Exit status: 0 drawn, 1 usage or writing error, 2 the input file was
// refused (one line on stderr says why).
#include <algorithm>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile.h"
#include "platform/system/file.h"
#include "ox_version.h"

namespace {

// Longest side of the picture when --width is not given.
constexpr long kDefaultLongestSide = 4096;
// Most pixels of a picture (4 bytes each), whatever --width asks for.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

int usage() {
  std::fprintf(stderr, "usage: ox-emfplay IN OUT [--width N]   (OUT: .png or .bmp)\n");
  return 1;
}

std::string lowerExtension(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot);
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ox-emfplay (ox) %s\n", OX_VERSION);
    return 0;
  }
  w32::InstallCleanupOnSignals();  // no temporary file is left by a signal
  std::string in, out;
  long width = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--width" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      width = std::strtol(argv[++i], &end, 10);
      if (errno || !end || *end || width <= 0 || width > 32767) {
        std::fprintf(stderr, "ox-emfplay: --width takes a number from 1 to 32767\n");
        return 1;
      }
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (in.empty() || out.empty()) return usage();
  std::string ext = lowerExtension(out);
  if (ext != ".png" && ext != ".bmp") return usage();

  w32::Metafile mf;
  try {
    mf.LoadFromFile(in);
  } catch (const w32::MetafileError& e) {
    std::fprintf(stderr, "ox-emfplay: %s: %s\n", in.c_str(), e.what());
    return 2;
  }
  if (!mf.warning().empty()) std::fprintf(stderr, "ox-emfplay: %s: warning: %s\n", in.c_str(), mf.warning().c_str());

  long w = mf.Width(), h = mf.Height();
  if (w <= 0 || h <= 0) {
    std::fprintf(stderr, "ox-emfplay: %s: the picture has no size\n", in.c_str());
    return 2;
  }
  if (width > 0) {
    h = std::max(1L, std::lround(double(h) * double(width) / double(w)));
    w = width;
  } else if (std::max(w, h) > kDefaultLongestSide) {
    // A frame of metres would be a picture nobody can open: fit it instead.
    double k = double(kDefaultLongestSide) / double(std::max(w, h));
    w = std::max(1L, std::lround(double(w) * k));
    h = std::max(1L, std::lround(double(h) * k));
  }
  if (w > 32767 || h > 32767 || uint64_t(w) * uint64_t(h) > kMaxPixels) {
    std::fprintf(stderr,
                 "ox-emfplay: %s: a picture of %ldx%ld pixels needs more than %llu MB; use a "
                 "smaller --width\n",
                 in.c_str(), w, h, (unsigned long long)(kMaxPixels * 4 >> 20));
    return 2;
  }

  w32::Surface surface(static_cast<int>(w), static_cast<int>(h));
  w32::HDC dc = w32::CreateSurfaceDC(&surface);
  w32::PlayEnhMetaFile(dc, mf, w32::RECT{0, 0, int(w), int(h)});
  w32::DeleteDC(dc);

  std::string err;
  bool ok = (ext == ".png" ? w32::WritePng(out, surface) : w32::WriteBmp24(out, surface)).report(&err);
  if (!ok) {
    std::fprintf(stderr, "ox-emfplay: %s: %s\n", out.c_str(), err.c_str());
    return 1;
  }
  return 0;
}
