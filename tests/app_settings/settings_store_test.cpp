// The settings record and its INI file: defaults, the file a save writes,
// round trips, the value forms and what damaged values read as, the ranges
// values are held to, Shift-JIS files, and where the file lives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/core/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh temporary folder with a trailing slash, since the store joins file names straight onto
// it.
std::string plainTempDir() { return oxtest::TempFolder("ox-settings") + "/"; }

// A folder that says it is portable: ox.ini lies there.
std::string tempDir() {
  std::string d = plainTempDir();
  // The marker is written empty, so its presence alone has to mark the folder portable.
  std::ofstream(d + ox::kPortableMarker) << "";
  return d;
}

// "ＭＳ ゴシック" in Shift-JIS and in UTF-8.
const std::string kFaceSjis = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
const std::string kFaceUtf8 = "ＭＳ ゴシック";

std::string readText(const std::string& path) {
  // Binary mode keeps the CR LF pairs the store writes.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

TEST(Settings, MissingFileGivesDefaultsAndSaveWritesTheWholeFile) {
  std::string dir = tempDir();
  ox::TConvertSettings s;
  s.ProgramDir = dir;
  // Set before loading to show that loading resets slot 0 to 0 along with the rest.
  s.ScreenColor[0] = 0x123456;
  ox::LoadSettings(s);
  EXPECT_EQ(s.CurrentDir, dir);
  EXPECT_EQ(s.History1, "");
  // Lists are indexed from 1; slot 0 lies outside the file and holds 0 here.
  EXPECT_EQ(s.LineStyle, (std::array<uint8_t, 11>{0, 0, 2, 1, 1, 3, 3, 4, 4, 5, 0}));
  EXPECT_EQ(s.LineColor, (std::array<int32_t, 9>{}));
  EXPECT_EQ(s.ScreenColor, (std::array<int32_t, 9>{0, 16776960, 16777215, 65280, 65535, 16711935,
                                                   16711680, 255, 0}));
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(s.FontName[k], "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");
    EXPECT_FALSE(s.FontBold[k]);
    EXPECT_FALSE(s.FontItalic[k]);
  }
  EXPECT_EQ(s.JpegComp, 80);
  EXPECT_TRUE(s.WordScale);
  EXPECT_TRUE(s.ViewToolBar);
  EXPECT_TRUE(s.ViewButtonName);
  EXPECT_EQ(s.WindowTop, 0);
  EXPECT_EQ(s.WindowLeft, 0);
  EXPECT_EQ(s.WindowWidth, 640);
  EXPECT_EQ(s.WindowHeight, 480);
  EXPECT_EQ(s, ox::DefaultSettings(dir));

  // text() is empty on success.
  ASSERT_EQ(ox::SaveSettings(s).text(), "");
  const std::string face = kFaceUtf8;  // the file is UTF-8
  std::string expected =
      "[Files]\r\nCurrentDir=" + dir +
      "\r\nHistory1=\r\nHistory2=\r\nHistory3=\r\nHistory4=\r\n"
      "[Line]\r\nColor=0,0,0,0,0,0,0,0\r\nStyle=0,2,1,1,3,3,4,4,5,0\r\nStyle2=6,6,6,6,6,6,6,6\r\n"
      "Width=0,0,0,0,0,0,0,0\r\n[Font]\r\n";
  for (int k = 1; k <= 10; ++k) expected += "FontName" + std::to_string(k) + "=" + face + "\r\n";
  // Font styles are two digits each, bold then italic; the view colour list is slots 1 .. 8 of
  // ScreenColor followed by line colours 1 and 2.
  expected +=
      "Color=0,0,0,0,0,0,0,0,0,0\r\nStyle=00,00,00,00,00,00,00,00,00,00\r\n"
      "[kdVCL]\r\nColor=16776960,16777215,65280,65535,16711935,16711680,255,0,0,0\r\n"
      "[Export]\r\nJpegComp=80\r\nWordScale=1\r\n"
      "[Window]\r\nViewToolBar=1\r\nViewButtonName=1\r\nTop=0\r\nLeft=0\r\nWidth=640\r\n"
      "Height=480\r\n";
  // Compared byte for byte, so the sections, the key order and the CR LF endings are all fixed.
  EXPECT_EQ(readText(dir + "ox.ini"), expected);

  ox::TConvertSettings back;
  back.ProgramDir = dir;
  ox::LoadSettings(back);
  EXPECT_EQ(back, s);
}

TEST(Settings, EveryFieldSurvivesARoundTrip) {
  std::string dir = tempDir();
  ox::TConvertSettings s = ox::DefaultSettings(dir);
  s.CurrentDir = "/data/図面/";  // file names are UTF-8
  s.History1 = "/data/a.jwc";
  s.History3 = "/data/c.jwc";
  for (int p = 1; p <= 8; ++p) {
    // Each pen gets its own colour, width and view colour, so a value landing in the wrong slot
    // shows up.
    s.LineColor[p] = 0x010203 * p;
    s.LineWidth[p] = p * 5 + 100;
    s.ScreenColor[p] = 0x00FF00FF - p;
  }
  for (int t = 1; t <= 10; ++t) s.LineStyle[t] = uint8_t(t % 6);
  for (int k = 1; k <= 10; ++k) {
    s.FontColor[k] = 0x0000FF * k;
    s.FontBold[k] = k % 2 == 1;
    s.FontItalic[k] = k % 3 == 0;
    s.FontName[k] = k == 2 ? "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" : "IPAGothic";  // ＭＳ 明朝
  }
  s.JpegComp = 30;
  s.WordScale = false;
  s.ViewToolBar = false;
  s.ViewButtonName = true;
  s.WindowTop = -8;
  s.WindowLeft = 1920;
  s.WindowWidth = 1024;
  s.WindowHeight = 700;
  std::string path = dir + "elsewhere.ini";
  ASSERT_TRUE(ox::SaveSettings(s, path).ok());
  // Font k is bold when k is odd and italic when k is a multiple of 3: font 1 writes 10, font 3
  // writes 11 and font 6 writes 01.
  EXPECT_NE(readText(path).find("Style=10,00,11,00,10,01,10,00,11,00\r\n"), std::string::npos);
  // Items 9 and 10 of the view colours carry the first two line colours.
  EXPECT_NE(readText(path).find(",66051,132102\r\n"), std::string::npos);

  ox::TConvertSettings back;
  back.ProgramDir = dir;
  // Slot 0 is set to white to show that loading clears it.
  back.ScreenColor[0] = 0xFFFFFF;
  ox::LoadSettings(back, path);
  EXPECT_EQ(back.ScreenColor[0], 0);  // the background is not kept
  back.ScreenColor[0] = s.ScreenColor[0];
  EXPECT_EQ(back, s);
}

// Each case: the file's text, then a check of what it reads as.
struct ReadCase {
  const char* name;
  const char* ini;
  // Runs EXPECTs on the loaded record; a plain function pointer is enough because the lambdas
  // capture nothing.
  void (*check)(const ox::TConvertSettings&);
};

const ReadCase kReadCases[] = {
    {"names are case-insensitive and blanks dropped",
     "[EXPORT]\njpegcomp = 55 \n[window]\r\nWIDTH=800\r\n",
     [](const ox::TConvertSettings& s) {
       EXPECT_EQ(s.JpegComp, 55);
       EXPECT_EQ(s.WindowWidth, 800);
     }},
    {"an integer that is not one gives the default",
     "[Export]\nJpegComp=abc\nWordScale=yes\n[Window]\nTop=12x\nLeft=99999999999\nHeight=\n",
     [](const ox::TConvertSettings& s) {
       // Each damaged number falls back to its own default, including trailing letters, a value
       // past int range and an empty value.
       EXPECT_EQ(s.JpegComp, 80);
       EXPECT_TRUE(s.WordScale);
       EXPECT_EQ(s.WindowTop, 0);
       EXPECT_EQ(s.WindowLeft, 0);
       EXPECT_EQ(s.WindowHeight, 480);
     }},
    {"Booleans are integers, non-zero true",
     "[Export]\nWordScale=0\n[Window]\nViewToolBar=-3\nViewButtonName=0\n",
     [](const ox::TConvertSettings& s) {
       EXPECT_FALSE(s.WordScale);
       EXPECT_TRUE(s.ViewToolBar);
       EXPECT_FALSE(s.ViewButtonName);
     }},
    {"font flags by item length",
     "[Font]\nStyle=1,11,01,10,111,,0,x1,1x,00\n",
     [](const ox::TConvertSettings& s) {
       // Only two-character items set flags, the first character for bold and the second for
       // italic, each true only when it is 1: 01 and x1 give italic and 1x gives bold, while 1,
       // 111 and the empty item give neither.
       bool bold[11] = {false, false, true, false, true, false, false, false, false, true, false};
       bool italic[11] = {false, false, true, true, false, false, false, false, true, false, false};
       for (int k = 1; k <= 10; ++k) {
         EXPECT_EQ(s.FontBold[k], bold[k]) << k;
         EXPECT_EQ(s.FontItalic[k], italic[k]) << k;
       }
     }},
    {"font flags with too few items give the default",
     "[Font]\nStyle=11,11\n",
     [](const ox::TConvertSettings& s) {
       for (int k = 1; k <= 10; ++k) EXPECT_FALSE(s.FontBold[k] || s.FontItalic[k]);
     }},
    {"extra list items are ignored",
     "[Line]\nColor=1,2,3,4,5,6,7,8,9,10,junk\n",
     [](const ox::TConvertSettings& s) {
       // The first eight items fill slots 1 .. 8, and the ninth, the tenth and the junk are
       // dropped.
       EXPECT_EQ(s.LineColor, (std::array<int32_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
     }},
    {"a short or damaged list gives the whole default",
     "[Line]\nColor=1,2,3\nStyle=1,1,1,1,1,x,1,1,1,1\nWidth=1,2,3,4,5,6,7,8\n",
     [](const ox::TConvertSettings& s) {
       // Color has three items and Style holds a non-number, so both fall back whole, while Width
       // with eight numbers is taken.
       EXPECT_EQ(s.LineColor, (std::array<int32_t, 9>{}));
       EXPECT_EQ(s.LineStyle, (std::array<uint8_t, 11>{0, 0, 2, 1, 1, 3, 3, 4, 4, 5, 0}));
       EXPECT_EQ(s.LineWidth, (std::array<int32_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
     }},
    // A 101-byte file with a pen 214 km wide once made a small drawing take a
    // minute to convert: values are held to their ranges where they are read.
    {"numbers are held to their ranges",
     "[Line]\nStyle=256,6,258,-1,4,5,0,0,0,0\nWidth=2147483647,-5,999,1000,0,1,2,3\n"
     "Color=2130706432,-2147483648,-2147483618,-2147483617,-1,16777215,0,1\n"
     "[Export]\nJpegComp=1000\n[Window]\nTop=-99999\nLeft=99999\nWidth=0\nHeight=2147483647\n",
     [](const ox::TConvertSettings& s) {
       // Styles are held to 0 .. 5: 256, 6 and 258 become 5, and -1 becomes 0.
       EXPECT_EQ(s.LineStyle, (std::array<uint8_t, 11>{0, 5, 5, 5, 0, 4, 5, 0, 0, 0, 0}));
       // Widths are held to 0 .. 999, so 2147483647 and 1000 become 999 and -5 becomes 0. For
       // colours, 0x7F000000 keeps its low 24 bits and reads 0, -1 reads 0xFFFFFF, and 0x8000001F
       // lies past the kept range and keeps only 0x1F.
       EXPECT_EQ(s.LineWidth, (std::array<int32_t, 9>{0, 999, 0, 999, 999, 0, 1, 2, 3}));
       // System colours 0..30 are kept; anything else keeps its low 24 bits.
       EXPECT_EQ(s.LineColor, (std::array<int32_t, 9>{0, 0, int32_t(0x80000000u), int32_t(0x8000001Eu),
                                                      0x1F, 0xFFFFFF, 0xFFFFFF, 0, 1}));
       // JpegComp is held to at most 100, the window position to ±32000, the width to at least 100
       // and the height to at most 32000.
       EXPECT_EQ(s.JpegComp, 100);
       EXPECT_EQ(s.WindowTop, -32000);
       EXPECT_EQ(s.WindowLeft, 32000);
       EXPECT_EQ(s.WindowWidth, 100);
       EXPECT_EQ(s.WindowHeight, 32000);
     }},
    {"view colours 9 and 10 do not touch the line colours",
     "[Line]\nColor=1,2,3,4,5,6,7,8\n[kdVCL]\nColor=1,2,3,4,5,6,7,8,70,80\n",
     [](const ox::TConvertSettings& s) {
       // Items 9 and 10 of the view list are passed over, so the line colours read from [Line]
       // stay.
       EXPECT_EQ(s.LineColor[1], 1);
       EXPECT_EQ(s.LineColor[2], 2);
       EXPECT_EQ(s.ScreenColor[8], 8);
     }},
    {"first section and key win; quotes and comments",
     "; comment\n[Files]\nHistory1=\"/a b.jwc\"\nHistory1=/second\n;History2=x\n[Files]\n"
     "History2=/late\n[Font]\nFontName3=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\n",
     [](const ox::TConvertSettings& s) {
       // Surrounding quotes are stripped, and the first History1 wins over the second.
       EXPECT_EQ(s.History1, "/a b.jwc");
       // A commented-out key and a key in a repeated section are both passed over.
       EXPECT_EQ(s.History2, "");
       // The font name keeps the same bytes it had in the file.
       EXPECT_EQ(s.FontName[3], "\x82\x6c\x82\x72 \x96\xbe\x92\xa9");
     }},
    {"binary rubbish reads as defaults", "\x01\xff[\x00=\n=\n[[]]\n\xff\xfe",
     [](const ox::TConvertSettings& s) { EXPECT_EQ(s, ox::DefaultSettings(s.ProgramDir)); }},
};

TEST(Settings, ValueFormsAndDamagedValues) {
  std::string dir = tempDir();
  // Each case rewrites the same ox.ini and loads into a fresh record, so the cases do not carry
  // over into each other.
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    writeText(dir + "ox.ini", c.ini);
    ox::TConvertSettings s;
    s.ProgramDir = dir;
    ox::LoadSettings(s);
    c.check(s);
  }
}

TEST(Settings, SaveKeepsOtherLinesAndWritesListsInFull) {
  std::string dir = tempDir();
  std::string path = dir + "ox.ini";
  writeText(path,
            "; kept\r\n[Other]\r\nKey=Value\r\n\r\n[line]\r\ncolor=1,2,3,4,5,6,7,8,9\r\n"
            "Mine=1\r\n\r\n[Export]\r\nJpegComp=abc\r\n");
  ox::TConvertSettings s;
  s.ProgramDir = dir;
  ox::LoadSettings(s);
  EXPECT_EQ(s.JpegComp, 80);
  ASSERT_TRUE(ox::SaveSettings(s).ok());
  std::string text = readText(path);
  // The leading comment, the foreign section and the blank lines stay in place; in the reused
  // [line] section the key is written as Color and cut to eight items, Mine stays, and the missing
  // Style is appended after it.
  EXPECT_EQ(text.rfind("; kept\r\n[Other]\r\nKey=Value\r\n\r\n[line]\r\nColor=1,2,3,4,5,6,7,8\r\n"
                       "Mine=1\r\nStyle=0,2,1,1,3,3,4,4,5,0\r\n",
                       0),
            0u)
      << text;
  // The damaged JpegComp is replaced with the loaded default 80.
  EXPECT_NE(text.find("[Export]\r\nJpegComp=80\r\nWordScale=1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[Line]"), std::string::npos);  // the existing section was used
  ox::TConvertSettings back;
  back.ProgramDir = dir;
  ox::LoadSettings(back);
  EXPECT_EQ(back, s);
}

TEST(Settings, FailedSaveReportsTheFileAndKeepsTheOldOne) {
  std::string dir = tempDir();
  ox::TConvertSettings s = ox::DefaultSettings(dir);
  std::string err;
  // report copies the error text into err and returns false; the text names the path whose folder
  // is missing.
  EXPECT_FALSE(ox::SaveSettings(s, dir + "missing/ox.ini").report(&err));
  EXPECT_NE(err.find(dir + "missing/ox.ini"), std::string::npos) << err;

  // A target that cannot be replaced (a non-empty folder of that name).
  std::string blocked = dir + "blocked.ini";
  // A non-empty folder at the target path cannot be replaced by a file, and its content must
  // survive the attempt.
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  writeText(blocked + "/inside", "x");
  err.clear();
  EXPECT_FALSE(ox::SaveSettings(s, blocked).report(&err));
  EXPECT_NE(err.find(blocked), std::string::npos) << err;
  EXPECT_EQ(readText(blocked + "/inside"), "x");
}

TEST(Settings, FileLiesBesideTheProgramInTheBuildTree) {
  // The running program's folder, ending in a slash; the check below finds the test binary in it.
  std::string dir = ox::ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(access((dir + "app_settings_tests").c_str(), X_OK), 0) << dir;
  // The build tree's bin folder says it is portable (written at configure time).
  EXPECT_TRUE(ox::IsPortableFolder(dir));
  ox::TConvertSettings s;
  // Because the folder is portable, SettingsPath picks the ox.ini beside the program.
  EXPECT_EQ(ox::SettingsPath(s), dir + "ox.ini");
}

// Keeps XDG_CONFIG_HOME pointed at a temporary folder for one test.
struct ConfigHome {
  // Members are initialised before the constructor body runs, so the temporary folder exists
  // before the variable is pointed at it.
  std::string dir = tempDir();
  std::string saved;
  bool had = false;
  // Saves the previous value, or the fact that there was none, so the destructor can put it back.
  ConfigHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had = old != nullptr;
    saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigHome() {
    if (had) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
};

TEST(Settings, ElsewhereTheUsersConfigurationFolder) {
  ConfigHome home;
  // A folder that does not say it is portable: not even an ox.ini already
  // there is used, and nothing is made there to try.
  std::string dir = plainTempDir();
  // An ox.ini in a folder without the marker is ignored for reading and for writing.
  writeText(dir + "ox.ini", "[Window]\r\nWidth=555\r\n");
  ox::TConvertSettings s = ox::DefaultSettings(dir);
  EXPECT_EQ(ox::SettingsPath(s), home.dir + "ox/ox.ini");
  // Even a program folder that does not exist leads to the same path under the configuration
  // folder.
  s.ProgramDir = home.dir + "no/such/folder/";
  EXPECT_EQ(ox::SettingsPath(s), home.dir + "ox/ox.ini");
  s.WindowWidth = 777;
  // Saving creates the ox folder under the configuration folder, with mode 0700.
  ASSERT_EQ(ox::SaveSettings(s).text(), "");  // the folder is made
  struct stat st {};
  ASSERT_EQ(::stat((home.dir + "ox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ox::TConvertSettings back = ox::DefaultSettings(s.ProgramDir);
  ox::LoadSettings(back);
  EXPECT_EQ(back.WindowWidth, 777);
  // The program folder's own ox.ini keeps its text.
  EXPECT_EQ(readText(dir + "ox.ini"), "[Window]\r\nWidth=555\r\n");
  size_t entries = 0;
  // Counts which of the three names exist in the program folder.
  for (const char* name : {".", "..", "ox.ini"}) entries += access((dir + name).c_str(), F_OK) == 0;
  EXPECT_EQ(entries, 3u);

  // A marker in a system folder is not honoured.
  EXPECT_FALSE(ox::IsPortableFolder("/usr/bin/"));
  // A relative folder is not accepted as portable either.
  EXPECT_FALSE(ox::IsPortableFolder("relative/"));
}

TEST(Settings, AConfigurationFolderThatIsALinkIsNeitherReadNorWritten) {
  ConfigHome home;
  std::string elsewhere = plainTempDir();
  ::chmod(elsewhere.c_str(), 0755);
  writeText(elsewhere + "ox.ini", "[Window]\r\nWidth=555\r\n");
  // ox under the configuration folder becomes a link to another folder that holds its own ox.ini.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (home.dir + "ox").c_str()), 0);
  ox::TConvertSettings s = ox::DefaultSettings(plainTempDir());
  ox::LoadSettings(s);
  EXPECT_EQ(s.WindowWidth, 640);  // not read
  s.WindowWidth = 800;
  w32::Status st = ox::SaveSettings(s);
  // The save is refused and reports the link's path, and the file behind the link keeps its text.
  EXPECT_EQ(st.code(), w32::StatusCode::refused);
  EXPECT_EQ(st.path(), home.dir + "ox");
  EXPECT_EQ(readText(elsewhere + "ox.ini"), "[Window]\r\nWidth=555\r\n");
  struct stat sb {};
  ASSERT_EQ(::stat(elsewhere.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0755u);  // not closed either
}

// A file from a system that writes Shift-JIS, and one of an older store that
// wrote face names in Shift-JIS beside UTF-8 file names: both read as the
// callers expect, and the first save turns the whole file into UTF-8.
TEST(Settings, ShiftJisFilesAreReadAndSavedBackAsUtf8) {
  // Three files that should read alike: each must load to the same values and save back to the
  // same UTF-8 text.
  struct Case {
    const char* name;
    std::string ini;
  } cases[] = {
      {"Shift-JIS throughout",
       "; \x90\xdd\x92\xe8\r\n[Files]\r\nCurrentDir=/data/\x90\x7d\x96\xca/\r\n"
       "History1=/data/\x90\x7d\x96\xca/\x88\xea\x8a\x4b.jwc\r\n[Font]\r\n"
       "FontName1=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\r\nFontName2=IPAGothic\r\n"
       "[Mine]\r\nTile=/data/\x90\x7d\x96\xca/\x83\x5e\x83\x43\x83\x8b.bmp\r\n"},
      {"Shift-JIS faces beside UTF-8 file names",
       "; 設定\r\n[Files]\r\nCurrentDir=/data/図面/\r\nHistory1=/data/図面/一階.jwc\r\n[Font]\r\n"
       "FontName1=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\r\nFontName2=IPAGothic\r\n"
       "[Mine]\r\nTile=/data/図面/タイル.bmp\r\n"},
      {"UTF-8 throughout",
       "; 設定\r\n[Files]\r\nCurrentDir=/data/図面/\r\nHistory1=/data/図面/一階.jwc\r\n[Font]\r\n"
       "FontName1=ＭＳ 明朝\r\nFontName2=IPAGothic\r\n[Mine]\r\nTile=/data/図面/タイル.bmp\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = tempDir();
    writeText(dir + "ox.ini", c.ini);
    ox::TConvertSettings s = ox::DefaultSettings(dir);
    ox::LoadSettings(s);
    EXPECT_EQ(s.CurrentDir, "/data/図面/");
    EXPECT_EQ(s.History1, "/data/図面/一階.jwc");
    EXPECT_EQ(s.FontName[1], "\x82\x6c\x82\x72 \x96\xbe\x92\xa9");  // Shift-JIS for the kernel
    EXPECT_EQ(s.FontName[2], "IPAGothic");
    // FontName3 is not in the file, so it keeps the default face in Shift-JIS.
    EXPECT_EQ(s.FontName[3], kFaceSjis);

    ASSERT_EQ(ox::SaveSettings(s).text(), "");
    std::string text = readText(dir + "ox.ini");
    // The save writes the leading comment and the path lines in UTF-8, whatever form they were
    // read in.
    EXPECT_EQ(text.rfind("; 設定\r\n[Files]\r\nCurrentDir=/data/図面/\r\nHistory1=/data/図面/一階.jwc\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("FontName1=ＭＳ 明朝\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FontName3=" + kFaceUtf8 + "\r\n"), std::string::npos) << text;
    // A section the store does not know is converted to UTF-8 as well.
    EXPECT_NE(text.find("[Mine]\r\nTile=/data/図面/タイル.bmp\r\n"), std::string::npos) << text;
    ox::TConvertSettings back = ox::DefaultSettings(dir);
    ox::LoadSettings(back);
    EXPECT_EQ(back, s);
  }

  // A face that Shift-JIS cannot hold (Hangul) stays in the file through a
  // save that does not change it; a face the user changes is written.
  std::string dir = tempDir();
  writeText(dir + "ox.ini", "[Font]\r\nFontName1=맑은 고딕\r\nFontName2=맑은 고딕\r\n");
  ox::TConvertSettings s = ox::DefaultSettings(dir);
  ox::LoadSettings(s);
  // Only face 2 is changed, and face 1 is saved as it was read.
  s.FontName[2] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";
  ASSERT_EQ(ox::SaveSettings(s).text(), "");
  std::string text = readText(dir + "ox.ini");
  EXPECT_NE(text.find("FontName1=맑은 고딕\r\n"), std::string::npos) << text;
  // The changed face is held in Shift-JIS but written as UTF-8.
  EXPECT_NE(text.find("FontName2=ＭＳ 明朝\r\n"), std::string::npos) << text;
}

TEST(Settings, ControlCharactersNeverAddLinesOrSections) {
  std::string dir = tempDir();
  ox::TConvertSettings s = ox::DefaultSettings(dir);
  s.WindowWidth = 800;
  s.History1 = dir + "plan.jwc";
  // A CR LF inside a history name would start a new section and key if it were written as is.
  s.History2 = dir + "evil\r\n[Window]\r\nWidth=1\r\nx.jwc";
  s.History3 = dir + "tab\there.jwc";
  s.CurrentDir = dir + "line\nbreak/";
  s.FontName[3] = "Face\x7F";
  ASSERT_EQ(ox::SaveSettings(s).text(), "");
  std::string text = readText(dir + "ox.ini");
  // No Width=1 line got in, and apart from CR and LF the file holds no byte below 0x20.
  EXPECT_EQ(text.find("Width=1\r"), std::string::npos) << text;
  for (char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (unsigned char)c >= 0x20) << int(c);

  ox::TConvertSettings back = ox::DefaultSettings(dir);
  ox::LoadSettings(back);
  EXPECT_EQ(back.WindowWidth, 800);
  EXPECT_EQ(back.History1, dir + "plan.jwc");
  EXPECT_EQ(back.History2, "");  // the slot is left free
  // The tab keeps History3 out of the file too.
  EXPECT_EQ(back.History3, "");
  EXPECT_EQ(back.CurrentDir, dir);  // not written: the default
  // The face ending in DEL is not written, so it reads back as the default.
  EXPECT_EQ(back.FontName[3], ox::kDefaultFontName);
}

TEST(Settings, AFileThatCouldNotBeReadIsNeverReplaced) {
  std::string dir = tempDir();
  ox::TConvertSettings s = ox::DefaultSettings(dir);
  // Larger than a settings file can be: the user's content must survive.
  std::string big = "[Mine]\r\nNotes=" + std::string(5 << 20, 'n') + "\r\n";
  writeText(dir + "ox.ini", big);
  ox::LoadSettings(s);
  EXPECT_EQ(s, ox::DefaultSettings(dir));  // read as defaults
  w32::Status st = ox::SaveSettings(s);
  // Saving is refused with too_big and the path, so the oversize file is not overwritten with
  // defaults.
  EXPECT_EQ(st.code(), w32::StatusCode::too_big);
  EXPECT_EQ(st.path(), dir + "ox.ini");
  EXPECT_EQ(w32::StatusMessage(st, w32::Language::Japanese).find('\n'), std::string::npos);  // one line
  EXPECT_EQ(readText(dir + "ox.ini"), big);

  // A FIFO in its place is neither waited on nor replaced.
  std::remove((dir + "ox.ini").c_str());
  // A FIFO is put where ox.ini was; loading must return rather than wait on it.
  ASSERT_EQ(mkfifo((dir + "ox.ini").c_str(), 0600), 0);
  ox::LoadSettings(s);
  EXPECT_FALSE(ox::SaveSettings(s).ok());
  struct stat sb {};
  // lstat examines the node itself, which must still be the FIFO after the failed save.
  ASSERT_EQ(::lstat((dir + "ox.ini").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISFIFO(sb.st_mode));
}

}  // namespace
