/*
 * Makes uniquely named folders with mkdtemp and removes them with their contents. A TempDir clears
 * its tree in its destructor, while TempFolder records each path in one function-static list,
 * guarded by a mutex, whose destructor clears them all at program exit.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace oxtest {
namespace {

std::string makeFolder(const std::string& prefix, const std::string& root) {
  std::string t = root + "/" + prefix + "-XXXXXX";
  // mkdtemp fills the six X's of t in place; a failure aborts.
  if (!::mkdtemp(t.data())) {
    std::perror(("cannot make a temporary folder like " + t).c_str());
    std::abort();
  }
  return t;
}

// Folders handed out by TempFolder, removed at exit.
struct Kept {
  std::mutex lock;
  std::vector<std::string> dirs;
  ~Kept() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing in a destructor.
    for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
  }
};
Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

std::string TempRoot() {
  const char* t = std::getenv("TMPDIR");
  std::string root = t && *t ? t : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

TempDir::TempDir(const std::string& prefix, const std::string& root) : path(makeFolder(prefix, root)) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string TempFolder(const std::string& prefix) {
  std::string d = makeFolder(prefix, TempRoot());
  Kept& k = kept();
  std::lock_guard<std::mutex> g(k.lock);
  k.dirs.push_back(d);
  return d;
}

}  // namespace oxtest
