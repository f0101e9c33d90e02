// The settings store: the application's one settings record and its INI file.
//
// The record holds the conversion settings (how pen numbers, line types and
// text styles become colours, pen widths, pen styles and fonts), the drawing
// view's colours, the JPEG quality, the tool bar options, the main window's
// bounds and the recent files. It lives in "ox.ini" beside the program when
// that folder already holds one or lets the user write there, else in the
// folder ox of the user's configuration folder ($XDG_CONFIG_HOME/ox/ox.ini).
//
// The file follows the usual INI rules: [sections] and key=value lines,
// section and key names without regard to ASCII case, the first occurrence
// wins, blanks around names and values are dropped, and a value in matching
// quotes loses them. Text is Shift-JIS and passes through as bytes. A missing
// file, section or key gives the default. A value that does not read as its
// kind (an integer that is not one, a list with too few items or with an item
// that is not an integer among those used) gives the default of the whole key.
//
// Saving rewrites the keys of the record in place and keeps every other line
// of the file; a new file gets its sections in the order Files, Line, Font,
// kdVCL, Export, Window. The file is written to a temporary file in the same
// folder and renamed over the old one only when complete. A value with a
// control character is not written (the key keeps what the file had; a recent
// file's slot is left free), so a file name can never add lines to the file.
// A file that exists but cannot be read (too large, no permission, not a
// regular file) is never replaced: the save is refused with its reason.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace ox {

struct TConvertSettings {
  std::string ProgramDir;  // the program's folder, ending in "/"; not saved
  std::string CurrentDir;
  std::string History1, History2, History3, History4;
  // Colours are 0x00BBGGRR values (or system colours, 0x80000000 | index).
  std::array<int32_t, 9> ScreenColor{};   // [0] background, [1..8] pens
  std::array<int32_t, 9> LineColor{};     // [1..8]
  std::array<uint8_t, 11> LineStyle{};   // [1..10]: 0 solid .. 4 dash-dot-dot, 5 none
  std::array<int32_t, 9> LineWidth{};    // [1..8], tenths of a millimetre
  std::array<int32_t, 11> FontColor{};    // [1..10]
  std::array<bool, 11> FontBold{};       // [1..10]
  std::array<bool, 11> FontItalic{};     // [1..10]
  std::array<std::string, 11> FontName;  // [1..10], Shift-JIS
  int32_t JpegComp = 0;                  // JPEG quality in percent
  bool WordScale = false;
  bool ViewToolBar = false;
  bool ViewButtonName = false;
  int32_t WindowTop = 0, WindowLeft = 0, WindowWidth = 0, WindowHeight = 0;

  bool operator==(const TConvertSettings&) const = default;
};

// "ＭＳ ゴシック" in Shift-JIS, the default face of every text style.
extern const char* const kDefaultFontName;

// The folder of the running program, from /proc/self/exe, ending in "/"
// ("./" when it cannot be found).
std::string ProgramDirectory();

// ProgramDir + "ox.ini" when that file exists or a file can be made in
// ProgramDir; else "ox.ini" in w32::UserConfigFolder().
std::string SettingsPath(const TConvertSettings& s);

// The record as a missing file gives it (ProgramDir kept from `programDir`).
TConvertSettings DefaultSettings(const std::string& programDir);

// Fills s from the file at path (SettingsPath(s) when path is empty). A file
// that is missing or cannot be read gives the defaults. ProgramDir is kept;
// ScreenColor[0] (the view background) becomes black.
void LoadSettings(TConvertSettings& s, const std::string& path = {});

// Writes s to the file at path (SettingsPath(s) when path is empty); the
// caller puts the main window's bounds of the moment into s first. On
// failure (or when the file there could not be read) returns false with a
// one-line message naming the file in *err, and the old file is left as it was.
bool SaveSettings(const TConvertSettings& s, const std::string& path = {},
                  std::string* err = nullptr);

// The one record of the running program.
TConvertSettings& ConvertSettings();

}  // namespace ox
