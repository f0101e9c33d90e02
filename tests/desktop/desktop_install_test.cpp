// Installing into a temporary root: every file a desktop needs, a desktop
// entry that validates, a drawing type that the MIME database finds, the
// installed programs working from their new place, no build folder named in
// what is installed, and a program of another's built on the kernel through
// pkg-config. (The Debian packages: tests/package.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop_test_util.h"

namespace {

const std::string kSample = std::string(OX_SOURCE_DIR) + "/examples/sample.jwc";

// One install per test run, shared by the tests below.
const std::string& InstallRoot() {
  static std::string root = [] {
    std::string dir = dtest::TempDir();
    std::string err;
    // Stripped, as the package has it.
    int rc = dtest::Run({OX_CMAKE, "--install", OX_BINARY_DIR, "--prefix", "/usr", "--strip"}, nullptr, &err,
                        {"DESTDIR=" + dir});
    EXPECT_EQ(rc, 0) << err;
    return dir;
  }();
  return root;
}

TEST(Install, PutsEveryFileInPlace) {
  std::string usr = InstallRoot() + "usr/";
  const std::string lib = std::string(OX_INSTALL_LIBDIR) + "/";
  std::vector<std::string> files = {
      "bin/ox-convert",
      "bin/ox-jwcinfo",
      "bin/ox-jwcrender",
      "bin/ox-emfplay",
      lib + "libkdvcl1.so.1",
      lib + "libkdvcl1.so",
      lib + "pkgconfig/kdvcl1.pc",
      lib + "ox/liboxplatform.so",
      "include/kdvcl1/kdvcl1.h",
      "include/kdvcl1/kdvcl1_records.h",
      "share/ox/fonts/60-ox-ms-aliases.conf",
      "share/ox/dxf/dxf_hdrs.dat",
      "share/applications/ox.desktop",
      "share/mime/packages/ox.xml",
      "share/thumbnailers/ox.thumbnailer",
      "share/man/man1/ox.1.gz",
      "share/man/man1/ox-convert.1.gz",
      "share/man/man1/ox-jwcinfo.1.gz",
      "share/doc/ox/copyright",
      "share/icons/hicolor/scalable/apps/ox.svg",
      "share/icons/hicolor/16x16/apps/ox.png",
      "share/icons/hicolor/48x48/apps/ox.png",
      "share/icons/hicolor/256x256/apps/ox.png",
      "share/icons/hicolor/48x48/mimetypes/application-x-jwc.png",
      "share/icons/hicolor/48x48/mimetypes/application-x-jww.png",
      "share/icons/hicolor/scalable/mimetypes/application-x-jww.svg",
  };
#ifdef OX_HAVE_GUI
  files.push_back("bin/ox");
  files.push_back("share/ox/help/ox.html");
#endif
  for (const std::string& f : files) EXPECT_TRUE(dtest::Exists(usr + f)) << f;

  std::string thumb = dtest::ReadText(usr + "share/thumbnailers/ox.thumbnailer");
  EXPECT_NE(thumb.find("Exec=ox-convert --thumbnail %s %i %o"), std::string::npos) << thumb;
  EXPECT_NE(thumb.find("MimeType=application/x-jwc;application/x-jww;"), std::string::npos) << thumb;
}

TEST(Install, InstalledConverterRunsFromItsPlaceAsTheThumbnailer) {
  std::string usr = InstallRoot() + "usr/";
  std::string out = dtest::TempDir(), err;
  // Exec=ox-convert --thumbnail %s %i %o
  ASSERT_EQ(dtest::Run({usr + "bin/ox-convert", "--thumbnail", "256", kSample, out + "t.png"}, nullptr, &err), 0)
      << err;
  EXPECT_EQ(dtest::ReadText(out + "t.png").substr(1, 3), "PNG");
  // The DXF template comes from the installed share folder.
  ASSERT_EQ(dtest::Run({usr + "bin/ox-convert", kSample, out + "s.dxf"}, nullptr, &err, {"XDG_CONFIG_HOME=" + out}),
            0)
      << err;
  EXPECT_NE(dtest::ReadText(out + "s.dxf").find("SECTION"), std::string::npos);
  // The tools under their installed names.
  EXPECT_EQ(dtest::Run({usr + "bin/ox-jwcinfo", "--check", kSample}, nullptr, &err), 0) << err;
  ASSERT_EQ(dtest::Run({usr + "bin/ox-jwcrender", kSample, out + "v.png", "--size", "200x150"}, nullptr, &err), 0)
      << err;
  ASSERT_EQ(dtest::Run({usr + "bin/ox-convert", kSample, out + "s.emf"}, nullptr, &err), 0) << err;
  ASSERT_EQ(dtest::Run({usr + "bin/ox-emfplay", out + "s.emf", out + "s.png", "--width", "300"}, nullptr, &err), 0)
      << err;
  EXPECT_EQ(dtest::ReadText(out + "s.png").substr(1, 3), "PNG");
  EXPECT_EQ(dtest::ReadText(out + "v.png").substr(1, 3), "PNG");
}

// Nothing installed names the folders it was built from: programs find their
// libraries and data relative to themselves.
TEST(Install, NamesNoBuildFolder) {
  const std::string root = InstallRoot();
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const std::string folder : {std::string(OX_SOURCE_DIR), std::string(OX_BINARY_DIR)})
      EXPECT_EQ(bytes.find(folder), std::string::npos) << e.path() << " names " << folder;
  }
  EXPECT_GT(files, 20u);
}

// Another's program on the installed kernel: `pkg-config --cflags --libs
// kdvcl1` gives all it needs to build; it runs with the kernel and its private
// platform library where they were installed.
TEST(Install, KernelBuildsThroughPkgConfig) {
  DTEST_REQUIRE_TOOL(pkgConfig, "pkg-config");
  DTEST_REQUIRE_TOOL(cxx, "c++");
  const std::string usr = InstallRoot() + "usr/";
  const std::string dir = dtest::TempDir();
  std::ofstream(dir + "uses_kernel.cpp") << R"(#include <kdvcl1.h>
#include <cstdio>
int main() {
  KDHANDLE k = kdvcl_Create(0, 10, 10, 10, 10);
  std::printf("kernel %d %s\n", int(kdkrnl_get_version()), k ? "made" : "none");
  if (k) kdvcl_free(k, 0);
  return k ? 0 : 1;
}
)";
  std::string flags, err;
  ASSERT_EQ(dtest::Run({pkgConfig, "--cflags", "--libs", "kdvcl1"}, &flags, &err,
                       {"PKG_CONFIG_PATH=" + usr + OX_INSTALL_LIBDIR + "/pkgconfig", "PKG_CONFIG_LIBDIR=/nonexistent"}),
            0)
      << err;
  EXPECT_NE(flags.find("include/kdvcl1"), std::string::npos) << flags;  // from the .pc's own place
  EXPECT_NE(flags.find("-lkdvcl1"), std::string::npos) << flags;
  std::vector<std::string> build = {cxx, "-std=c++17", dir + "uses_kernel.cpp", "-o", dir + "uses_kernel"};
#ifdef OX_SANITIZE_FLAGS
  build.push_back(OX_SANITIZE_FLAGS);
#endif
  for (size_t at = 0, end; at < flags.size(); at = end + 1) {
    end = flags.find_first_of(" \n", at);
    if (end == std::string::npos) end = flags.size();
    if (end > at) build.push_back(flags.substr(at, end - at));
  }
  ASSERT_EQ(dtest::Run(build, nullptr, &err), 0) << err;
  std::string out;
  ASSERT_EQ(dtest::Run({dir + "uses_kernel"}, &out, &err, {"LD_LIBRARY_PATH=" + usr + OX_INSTALL_LIBDIR}), 0)
      << out << err;
  EXPECT_EQ(out, "kernel 700 made\n");
}

TEST(Install, DesktopEntryValidates) {
  DTEST_REQUIRE_TOOL(validate, "desktop-file-validate");
  std::string out, err;
  std::string entry = InstallRoot() + "usr/share/applications/ox.desktop";
  EXPECT_EQ(dtest::Run({validate, entry}, &out, &err), 0) << out << err;
  EXPECT_TRUE(out.empty() && err.empty()) << out << err;  // not even hints
  std::string text = dtest::ReadText(entry);
  for (const char* key :
       {"Name=", "Name[ja]=", "Exec=ox %f", "Icon=ox", "MimeType=application/x-jwc;application/x-jww;"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
}

// The type that the installed database gives a file, through shared-mime-info's
// own data as GLib reads it (gio) or through xdg-mime.
std::string TypeOf(const std::string& share, const std::string& file) {
  std::vector<std::string> env = {"XDG_DATA_DIRS=" + share, "XDG_DATA_HOME=" + share + "none"};
  std::string out;
  if (std::string gio = dtest::FindTool("gio"); !gio.empty()) {
    dtest::Run({gio, "info", "--attributes=standard::content-type", file}, &out, nullptr, env);
    size_t at = out.find("standard::content-type: ");
    if (at == std::string::npos) return "";
    at += 24;
    return out.substr(at, out.find('\n', at) - at);
  }
  std::string xdg = dtest::FindTool("xdg-mime");
  dtest::Run({xdg, "query", "filetype", file}, &out, nullptr, env);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(Install, MimeDatabaseKnowsDrawingsByNameAndByMagic) {
  DTEST_REQUIRE_TOOL(update, "update-mime-database");
  if (dtest::FindTool("gio").empty() && dtest::FindTool("xdg-mime").empty()) {
    OX_ORACLE_MISSING("no MIME lookup: gio or xdg-mime is missing");
  }
  std::string share = InstallRoot() + "usr/share/";
  std::string err;
  ASSERT_EQ(dtest::Run({update, share + "mime"}, nullptr, &err), 0) << err;
  EXPECT_TRUE(dtest::Exists(share + "mime/application/x-jwc.xml"));
  EXPECT_TRUE(dtest::Exists(share + "mime/application/x-jww.xml"));

  std::string dir = dtest::TempDir();
  std::error_code ec;
  for (const char* name : {"plan.jwc", "PLAN.JWC", "plan.Jwc", "plan.k7q", "plan"}) {
    std::filesystem::copy_file(kSample, dir + name, ec);
    EXPECT_EQ(TypeOf(share, dir + name), "application/x-jwc") << name;
  }
  // A JWW drawing: its signature and version, then what the magic never reads.
  const std::string jww = std::string("JwwData.\x58\x02\0\0", 12) + std::string(64, 'x');
  for (const char* name : {"site.jww", "SITE.JWW", "site.Jww", "site.k7w", "site"}) {
    std::ofstream(dir + name, std::ios::binary) << jww;
    EXPECT_EQ(TypeOf(share, dir + name), "application/x-jww") << name;
  }
}

}  // namespace
