// jwwfix: writes the sample drawing, a mixed drawing or a benchmark drawing
// as a JWW file.
//
//   jwwfix sample OUT.jww [--version 600|700]
//   jwwfix lines N OUT.jww [--version 600|700]
//   jwwfix mix N OUT.jww [--version 600|700]
//
// Version 700 (UTF-16 strings, an image list) unless told otherwise.
// Exit status: 0 written, 1 the file could not be written, 2 bad arguments.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tools/jwwfixture/jwwfixture.h"
#include "ox_version.h"

namespace {

constexpr const char* kUsage =
    "usage: jwwfix sample OUT | lines N OUT | mix N OUT, each with [--version 600|700]";

int bad(const std::string& message) {
  std::fprintf(stderr, "jwwfix: %s\n", message.c_str());
  return 2;
}

// A count: decimal digits only, at most 100 000 000 (a file of that many
// lines is about 5 GB).
bool parseCount(std::string_view s, size_t& out) {
  if (s.empty() || s.size() > 9) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > 100000000) return false;
  out = size_t(v);
  return true;
}

int run(int argc, char** argv) {
  std::vector<std::string_view> args;
  uint32_t version = 700;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::printf("%s\n", kUsage);
      return 0;
    }
    if (a == "--version") {
      if (i + 1 >= argc) return bad("--version needs 600 or 700");
      std::string_view v = argv[++i];
      if (v != "600" && v != "700") return bad("bad version '" + std::string(v) + "': 600 or 700");
      version = v == "600" ? 600 : 700;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return bad("unknown option '" + std::string(a) + "'");
    args.push_back(a);
  }
  if (args.empty()) return bad(kUsage);
  std::string_view cmd = args[0];
  jwwfix::Drawing d;
  std::string out;
  if (cmd == "sample") {
    if (args.size() != 2) return bad("sample takes one argument: the output file");
    d = jwwfix::sampleDrawing(version);
    out = args[1];
  } else if (cmd == "lines" || cmd == "mix") {
    if (args.size() != 3) return bad(std::string(cmd) + " takes a count and an output file");
    size_t n = 0;
    if (!parseCount(args[1], n))
      return bad("bad count '" + std::string(args[1]) + "': expected 0 to 100000000");
    d = cmd == "lines" ? jwwfix::makeLines(n, version) : jwwfix::makeMix(n, version);
    out = args[2];
  } else {
    return bad("unknown command '" + std::string(cmd) + "'; " + kUsage);
  }
  if (!jwwfix::writeFile(out, d)) {
    std::fprintf(stderr, "jwwfix: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("jwwfix (ox) %s\n", OX_VERSION);
    return 0;
  }
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "jwwfix: out of memory\n");
    return 1;
  }
}
