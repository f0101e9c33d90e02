/*
 * Finds programs by walking the PATH and runs them through posix_spawn without a shell. Standard
 * input comes from /dev/null, and standard output and error go to files in a fresh temporary
 * folder. Those files are read back after the child exits, then the folder is removed. The child's
 * environment is the current one, with each extra NAME=value entry replacing an existing entry of
 * that name.
 */
#include "desktop_test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace dtest {

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With no PATH set, only /usr/bin and /bin are searched.
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon give one last empty piece, skipped like every empty entry;
  // "/a::/b" tries /a/name and then /b/name.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      if (::access(full.c_str(), X_OK) == 0) return full;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int Run(const std::vector<std::string>& argv, std::string* out, std::string* err,
        const std::vector<std::string>& extraEnv) {
  std::string dir = TempDir();
  std::string outFile = dir + "out", errFile = dir + "err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extraEnv)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) envStore.push_back(entry);
  }
  for (const std::string& x : extraEnv) envStore.push_back(x);
  std::vector<char*> env;
  for (std::string& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid;
  // args[0] is used as the path as given; no PATH search happens here.
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // The output files are read only after the child has exited, so they hold everything it wrote.
  if (waitpid(pid, &status, 0) < 0) return -1;
  if (out) *out = ReadText(outFile);
  if (err) *err = ReadText(errFile);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // A child killed by a signal gives -1, the same as a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dtest
