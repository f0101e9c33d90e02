// Stand-in for a related program: writes its arguments, one per line, to the
// file named by ARGRECORDER_OUT (through a temporary file renamed over it, so
// that a reader never sees half a record).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("ARGRECORDER_OUT");
  if (!out) return 2;
  std::string tmp = std::string(out) + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return std::rename(tmp.c_str(), out) == 0 ? 0 : 4;
}
