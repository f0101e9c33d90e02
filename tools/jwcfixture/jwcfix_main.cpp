// jwcfix: writes the sample drawing or a benchmark drawing as a JWC file.
//
//   jwcfix sample OUT.jwc
//   jwcfix lines N OUT.jwc [--dashed]
//   jwcfix arcs N OUT.jwc
//   jwcfix texts N OUT.jwc
//   jwcfix points N OUT.jwc
//
// Exit status: 0 written, 1 the file could not be written, 2 bad arguments.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "tools/jwcfixture/jwcfixture.h"
#include "ox_version.h"

namespace {

constexpr const char* kUsage =
    "usage: jwcfix sample OUT | lines N OUT [--dashed] | arcs N OUT | texts N OUT | points N OUT";

int bad(const std::string& message) {
  std::fprintf(stderr, "jwcfix: %s\n", message.c_str());
  return 2;
}

// A count: decimal digits only (no sign, no spaces), at most INT32_MAX, the
// largest count a file can hold.
bool parseCount(std::string_view s, size_t& out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > uint64_t(INT32_MAX)) return false;
  out = size_t(v);
  return true;
}

int write(const std::string& path, const jwcfix::Drawing& d) {
  if (!jwcfix::writeFile(path, d)) {
    std::fprintf(stderr, "jwcfix: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 2) return bad(kUsage);
  std::string_view cmd = argv[1];
  if (cmd == "-h" || cmd == "--help") {
    std::printf("%s\n", kUsage);
    return 0;
  }
  if (cmd == "sample") {
    if (argc != 3) return bad("sample takes one argument: the output file");
    return write(argv[2], jwcfix::sampleDrawing());
  }
  if (cmd != "lines" && cmd != "arcs" && cmd != "texts" && cmd != "points")
    return bad("unknown command '" + std::string(cmd) + "'; " + kUsage);

  bool dashed = false;
  int positional = argc;
  if (cmd == "lines" && argc == 5 && std::string_view(argv[4]) == "--dashed") {
    dashed = true;
    positional = 4;
  }
  if (positional != 4)
    return bad(std::string(cmd) + " takes a count and an output file" +
               (cmd == "lines" ? " (and optionally --dashed after them)" : ""));
  size_t n = 0;
  if (!parseCount(argv[2], n))
    return bad("bad count '" + std::string(argv[2]) + "': expected 0 to 2147483647");
  std::string out = argv[3];

  if (cmd == "lines") return write(out, jwcfix::makeLines(n, dashed));
  if (cmd == "arcs") return write(out, jwcfix::makeArcs(n));
  if (cmd == "points") return write(out, jwcfix::makePoints(n));
  // Every string takes at least two bytes of the text buffer.
  if (n > jwcfix::kMaxTextBuffer / 2)
    return bad("too many texts: the text buffer holds at most 64000 bytes");
  jwcfix::Drawing d = jwcfix::makeTexts(n);
  if (d.textBuffer.size() > jwcfix::kMaxTextBuffer)
    return bad("too many texts: " + std::to_string(n) + " texts need " +
               std::to_string(d.textBuffer.size()) + " bytes of text buffer, more than 64000");
  return write(out, d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("jwcfix (ox) %s\n", OX_VERSION);
    return 0;
  }
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "jwcfix: out of memory\n");
    return 1;
  }
}
