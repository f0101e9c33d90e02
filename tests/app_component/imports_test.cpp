// Importing the kernel by name: the program's kernel, and clear failures for
// a missing library or function.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "app/core/kdFrame.h"

namespace {

TEST(KernelImports, TheProgramsKernelHasEveryName) {
  auto api = KernelApi::Default();
  ASSERT_TRUE(api);
  EXPECT_EQ(api, KernelApi::Default());  // loaded once
  EXPECT_NE(api->Source().find("libkdvcl1.so"), std::string::npos);
#define KD_CHECK(name) EXPECT_NE(api->name, nullptr) << #name;
  KD_IMPORTED_FUNCTIONS(KD_CHECK)
#undef KD_CHECK
  KDHANDLE h = api->kdvcl_Create(0, 1, 1, 1, 1);
  EXPECT_NE(h, 0u);
  api->kdvcl_free(h, 0);
}

TEST(KernelImports, MissingLibraryOrNameIsReportedByName) {
  try {
    KernelApi::Load("/nonexistent/folder/libkdvcl1.so");
    FAIL() << "no error";
  } catch (const KernelImportError& e) {
    EXPECT_EQ(e.library(), "/nonexistent/folder/libkdvcl1.so");
    EXPECT_EQ(e.name(), "");
    EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/libkdvcl1.so"), std::string::npos);
  }

  // A library that loads but is not the kernel: its first name is missing.
  try {
    KernelApi::Load("libm.so.6");
    FAIL() << "no error";
  } catch (const KernelImportError& e) {
    EXPECT_EQ(e.name(), "kdvcl_Create");
  }

  // The real kernel seen through a resolver that lacks one name.
  void* lib = dlopen((std::string(OX_BINARY_DIR) + "/lib/libkdvcl1.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto withoutSelectStat = [lib](const char* name) -> void* {
    return std::strcmp(name, "kdvcl_selectStat") == 0 ? nullptr : dlsym(lib, name);
  };
  try {
    KernelApi::FromResolver(withoutSelectStat, "test kernel");
    FAIL() << "no error";
  } catch (const KernelImportError& e) {
    EXPECT_EQ(e.name(), "kdvcl_selectStat");
    EXPECT_EQ(e.library(), "test kernel");
    EXPECT_NE(std::string(e.what()).find("kdvcl_selectStat"), std::string::npos);
  }
  auto complete = KernelApi::FromResolver([lib](const char* n) { return dlsym(lib, n); }, "test");
  EXPECT_NE(complete->kdvcl_selectStat, nullptr);
  EXPECT_THROW(KernelApi::FromResolver(nullptr, "nothing"), KernelImportError);
  dlclose(lib);
}

}  // namespace
