// Installing into a temporary root: every file a desktop needs, a desktop
// entry that validates, a drawing type that the MIME database finds, the
// installed converter working from its new place, and the Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop_test_util.h"

namespace {

const std::string kSample = std::string(OX_SOURCE_DIR) + "/examples/sample.jwc";

// One install per test run, shared by the tests below.
const std::string& InstallRoot() {
  static std::string root = [] {
    std::string dir = dtest::TempDir();
    std::string err;
    int rc = dtest::Run({OX_CMAKE, "--install", OX_BINARY_DIR, "--prefix", "/usr"}, nullptr, &err,
                        {"DESTDIR=" + dir});
    EXPECT_EQ(rc, 0) << err;
    return dir;
  }();
  return root;
}

TEST(Install, PutsEveryFileInPlace) {
  std::string usr = InstallRoot() + "usr/";
  std::vector<std::string> files = {
      "bin/ox-convert",
      "lib/libkdvcl1.so",
      "lib/liboxplatform.so",
      "share/fontconfig/conf.avail/60-ox-ms-aliases.conf",
      "share/ox/dxf/dxf_hdrs.dat",
      "share/applications/ox.desktop",
      "share/mime/packages/ox.xml",
      "share/thumbnailers/ox.thumbnailer",
      "share/man/man1/ox.1",
      "share/man/man1/ox-convert.1",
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

TEST(Install, DebianPackageHoldsTheFilesAndNamesItsDependencies) {
  DTEST_REQUIRE_TOOL(dpkgDeb, "dpkg-deb");
  DTEST_REQUIRE_TOOL(shlibdeps, "dpkg-shlibdeps");
  std::string dir = dtest::TempDir(), out, err;
  ASSERT_EQ(dtest::Run({OX_CPACK, "-G", "DEB", "-B", dir, "--config", std::string(OX_BINARY_DIR) + "/CPackConfig.cmake"},
                       &out, &err),
            0)
      << out << err;
  std::string deb;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << out;
  EXPECT_NE(deb.find("/ox_"), std::string::npos) << deb;

  std::string depends;
  ASSERT_EQ(dtest::Run({dpkgDeb, "-f", deb, "Depends"}, &depends), 0);
  for (const char* dep : {"libcairo2", "libfreetype6", "libfontconfig1", "libpng16-16", "fonts-ipafont-gothic"})
    EXPECT_NE(depends.find(dep), std::string::npos) << dep << " in " << depends;
#ifdef OX_HAVE_GUI
  EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
#endif
  std::string list;
  ASSERT_EQ(dtest::Run({dpkgDeb, "-c", deb}, &list), 0);
  for (const char* f : {"./usr/bin/ox-convert", "./usr/lib/libkdvcl1.so", "./usr/share/mime/packages/ox.xml",
                        "./usr/share/applications/ox.desktop", "./usr/share/thumbnailers/ox.thumbnailer",
                        "./usr/share/icons/hicolor/scalable/apps/ox.svg"})
    EXPECT_NE(list.find(f), std::string::npos) << f;
}

}  // namespace
