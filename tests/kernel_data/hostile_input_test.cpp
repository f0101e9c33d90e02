// The kernel's readers refuse what is not a regular file before reading it.
#include <sys/stat.h>

#include <filesystem>

#include "kernel_test_util.h"

using kdtest::Kernel;
using kdtest::MessageLog;
using kdtest::TempDir;

namespace {

TEST(HostileInput, FifosAndFoldersAreNotRead) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo(tmp.file("plan.jwc").c_str(), 0600), 0);
  std::filesystem::create_directory(tmp.file("folder.jwc"));
  for (const std::string path : {tmp.file("plan.jwc"), tmp.file("folder.jwc"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    MessageLog log;
    Kernel k;
    int32_t r;
    {
      kd::Locked in(k.h);
      r = kd_open(0, &in->hdr, in->headerImage, in->intScales, in->floatScales, &in->layers,
                  &in->names, path.c_str());
    }
    EXPECT_EQ(r, 90);  // as a file that cannot be opened, at once
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, "Open Error");
    EXPECT_EQ(kd_jwkRead(path.c_str()), 0u);
  }
}

}  // namespace
