// The thumbnailer on every damaged drawing: file managers run it on whatever
// they meet, so it must end, without a crash, on each of them, writing either
// a whole thumbnail or nothing. One process takes the whole set (the batch
// form, one drawing at a time), so that state left behind by one drawing
// meets the next and a crash ends the run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "damaged_drawings.h"
#include "platform/image/image.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Exit status of ox-convert, -1 when it died of a signal.
int RunConvert(const std::vector<std::string>& args) {
  std::vector<std::string> all = {std::string(OX_BINARY_DIR) + "/bin/ox-convert"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -2;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ThumbnailAll(const std::vector<robust::Variant>& variants, int size) {
  // Memory-backed when there is one: every thumbnail written is synced to disk.
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string dir = base / ("oxthumb-" + std::to_string(::getpid()) + "-" + std::to_string(size));
  fs::remove_all(dir);
  fs::create_directories(dir + "/in");
  fs::create_directories(dir + "/out");
  std::vector<std::string> args = {"--thumbnail", std::to_string(size), "-j", "1", "--outdir", dir + "/out"};
  for (size_t i = 0; i < variants.size(); ++i) {
    std::string name = dir + "/in/v" + std::to_string(i) + ".jwc";
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(variants[i].bytes.data()), std::streamsize(variants[i].bytes.size()));
    args.push_back(name);
  }
  int rc = RunConvert(args);
  EXPECT_TRUE(rc == 0 || rc == 1) << "ox-convert ended with " << rc << " at size " << size;
  int written = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    std::string out = dir + "/out/v" + std::to_string(i) + ".png";
    if (!fs::exists(out)) continue;
    ++written;
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    w32::ImageResult r = w32::ReadPng(bytes.data(), bytes.size());
    EXPECT_TRUE(r.ok() && r.surface.width == size && r.surface.height == size) << variants[i].what;
  }
  EXPECT_GT(written, 0);
  fs::remove_all(dir);
}

TEST(Thumbnail, EveryDamagedDrawingAtSize16) {
  std::vector<robust::Variant> all = robust::damagedByteVariants();
  for (auto* more : {robust::hugeNumberVariants, robust::cutShortVariants})
    for (robust::Variant& v : more()) all.push_back(std::move(v));
  ThumbnailAll(all, 16);
}

TEST(Thumbnail, HugeNumbersAndCutDrawingsAtSize1024) {
  std::vector<robust::Variant> all = robust::hugeNumberVariants();
  for (robust::Variant& v : robust::cutShortVariants()) all.push_back(std::move(v));
  ThumbnailAll(all, 1024);
}

}  // namespace
