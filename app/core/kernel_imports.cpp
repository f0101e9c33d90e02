#include "app/core/kernel_imports.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace {

// The name with the interface's number: the one the library's package holds
// (the bare libkdvcl1.so is only in the development package).
constexpr char kKernelLibrary[] = "libkdvcl1.so.1";

std::string dlMessage() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// The folder of the running executable, empty when it cannot be told.
std::string executableDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string p(path, size_t(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

}  // namespace

KernelApi::~KernelApi() {
  if (library_) dlclose(library_);
}

std::shared_ptr<const KernelApi> KernelApi::FromResolver(const Resolver& resolve,
                                                         const std::string& source) {
  auto api = std::make_shared<KernelApi>();
  api->source_ = source;
#define KD_IMPORT_RESOLVE(name)                                                            \
  {                                                                                        \
    void* p = resolve ? resolve(#name) : nullptr;                                          \
    if (!p)                                                                                \
      throw KernelImportError("the kernel function " #name " is missing from " + source,   \
                              source, #name);                                              \
    api->name = reinterpret_cast<decltype(api->name)>(p);                                  \
  }
  KD_IMPORTED_FUNCTIONS(KD_IMPORT_RESOLVE)
#undef KD_IMPORT_RESOLVE
  return api;
}

std::shared_ptr<const KernelApi> KernelApi::Load(const std::string& path) {
  dlerror();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib)
    throw KernelImportError("the kernel library " + path + " cannot be loaded: " + dlMessage(),
                            path, "");
  std::shared_ptr<const KernelApi> api;
  try {
    api = FromResolver([lib](const char* name) { return dlsym(lib, name); }, path);
  } catch (...) {
    dlclose(lib);
    throw;
  }
  // The table owns the library from here on and closes it when the last user goes.
  const_cast<KernelApi&>(*api).library_ = lib;
  return api;
}

std::shared_ptr<const KernelApi> KernelApi::Default() {
  static std::mutex m;
  // Kept for the life of the process: frames may outlive static destruction.
  static auto& loaded = *new std::shared_ptr<const KernelApi>;
  std::lock_guard<std::mutex> lock(m);
  if (loaded) return loaded;
  std::string besideProgram;
  std::string dir = executableDir();
  if (!dir.empty()) {
    besideProgram = dir + "/../lib/" + kKernelLibrary;
    if (access(besideProgram.c_str(), R_OK) == 0) {
      loaded = Load(besideProgram);
      return loaded;
    }
  }
  try {
    loaded = Load(kKernelLibrary);
  } catch (const KernelImportError& e) {
    if (!e.name().empty()) throw;
    throw KernelImportError(std::string(e.what()) + " (looked in " +
                                (besideProgram.empty() ? std::string("the library path")
                                                       : besideProgram + " and the library path") +
                                ")",
                            e.library(), "");
  }
  return loaded;
}
