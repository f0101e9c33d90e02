// The settings file (INI) read through the settings store's loader from a
// memory file; what was read is saved over a copy of the same file, which
// rewrites its keys in place among the damaged lines, and read again.
#include <filesystem>
#include <fstream>

#include "app/core/settings_store.h"
#include "fuzz/fuzz_common.h"

namespace {

struct State {
  oxfuzz::MemoryFile file;
  std::string copy;
  State() {
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/oxfuzz-ini-XXXXXX"
                                                                 : "/tmp/oxfuzz-ini-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    copy = tmpl + "/ox.ini";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* s = new State;
  s->file.set(data, size);
  ox::TConvertSettings settings = ox::DefaultSettings("/nonexistent/");
  ox::LoadSettings(settings, s->file.path());
  {
    std::ofstream f(s->copy, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  if (ox::SaveSettings(settings, s->copy).ok()) {
    ox::TConvertSettings again = ox::DefaultSettings("/nonexistent/");
    ox::LoadSettings(again, s->copy);
  }
  return 0;
}
