// The settings store: the application's one settings record and its INI file.
//
// The record holds the conversion settings (how pen numbers, line types and
// text styles become colours, pen widths, pen styles and fonts), the drawing
// view's colours, the JPEG quality, the tool bar options, the main window's
// bounds and the recent files. It lives in "ox.ini" in the folder ox of the
// user's configuration folder ($XDG_CONFIG_HOME/ox/ox.ini, ~/.config/ox/ox.ini
// when XDG_CONFIG_HOME is unset), for every installed program and every user.
// Only a program whose folder says it is portable (a file "ox.portable" beside
// the program, as the build tree's bin folder has) keeps "ox.ini" beside
// itself; a system folder (/usr, /bin, /etc, ...) never does. No file is made
// beside the program to find out whether it could be.
//
// The file follows the usual INI rules: [sections] and key=value lines,
// section and key names without regard to ASCII case, the first occurrence
// wins, blanks around names and values are dropped, and a value in matching
// quotes loses them. The file is UTF-8. A file that is not (a Shift-JIS
// file brought from elsewhere, or one saved before the store wrote UTF-8) is
// still read: each line that is not valid UTF-8 is read as Shift-JIS, and the
// first save writes the whole file back as UTF-8. The record keeps what its
// callers use: face names in Shift-JIS (for the kernel's fonts), folders and
// recent files as UTF-8 file names. A face name that Shift-JIS cannot hold
// stays in the file as it is while the record's value is left unchanged.
// Numeric values are held to their ranges where they are read (the table in
// settings_store.cpp). A missing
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
// regular file) is never replaced: the save is refused with its reason. The
// configuration folder is checked before it is read or written
// (w32::CheckUserConfigFolder): a link in its place or a folder of another
// user is refused.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/system/status.h"

namespace ox {

struct TConvertSettings {
  std::string ProgramDir;  // the program's folder, ending in "/"; not saved
  std::string CurrentDir;
  std::string History1, History2, History3, History4;
  // Colours are 0x00BBGGRR values (or system colours, 0x80000000 | index).
  std::array<int32_t, 9> ScreenColor{};   // [0] background, [1..8] pens
  std::array<int32_t, 9> LineColor{};     // [1..8]
  std::array<uint8_t, 11> LineStyle{};   // [1..10]: 0 solid .. 4 dash-dot-dot, 5 none
  // [11..18], the chain and double-pitch types: the same styles, or 6 for the
  // type's own pattern as the drawing view draws it (the default).
  std::array<uint8_t, 19> LineStyle2{};
  std::array<int32_t, 9> LineWidth{};    // [1..8], tenths of a millimetre
  std::array<int32_t, 11> FontColor{};    // [1..10]
  std::array<bool, 11> FontBold{};       // [1..10]
  std::array<bool, 11> FontItalic{};     // [1..10]
  std::array<std::string, 11> FontName;  // [1..10], Shift-JIS
  int32_t JpegComp = 0;                  // JPEG quality in percent
  bool WordScale = false;
  // [Export] Points: pictures draw the drawing's points as the window does
  // (off by default).
  bool Points = false;
  bool ViewToolBar = false;
  bool ViewButtonName = false;
  int32_t WindowTop = 0, WindowLeft = 0, WindowWidth = 0, WindowHeight = 0;
  // [Window] Language: the program's language, "ja", "en" or "auto" (the
  // locale's). Read only: the program never writes it, so the user's line stays.
  std::string Language = "auto";

  bool operator==(const TConvertSettings&) const = default;
};

// "ＭＳ ゴシック" in Shift-JIS, the default face of every text style.
extern const char* const kDefaultFontName;

// The folder of the running program, from /proc/self/exe, ending in "/"
// ("./" when it cannot be found).
std::string ProgramDirectory();

// The marker file that makes a program's folder portable.
inline constexpr const char* kPortableMarker = "ox.portable";

// True when programDir (an absolute path) holds the marker as a regular file
// and is not a system folder.
bool IsPortableFolder(const std::string& programDir);

// ProgramDir + "ox.ini" when ProgramDir is portable; else "ox.ini" in
// w32::UserConfigFolder(); "" when there is neither.
std::string SettingsPath(const TConvertSettings& s);

// The record as a missing file gives it (ProgramDir kept from `programDir`).
TConvertSettings DefaultSettings(const std::string& programDir);

// Fills s from the file at path (SettingsPath(s) when path is empty). A file
// that is missing or cannot be read gives the defaults. ProgramDir is kept;
// ScreenColor[0] (the view background) becomes black.
void LoadSettings(TConvertSettings& s, const std::string& path = {});

// Writes s to the file at path (SettingsPath(s) when path is empty); the
// caller puts the main window's bounds of the moment into s first. On
// failure (or when the file there could not be read) the status names the
// file and says why (w32::StatusMessage words it for the user), and the old
// file is left as it was.
w32::Status SaveSettings(const TConvertSettings& s, const std::string& path = {});

// The one record of the running program.
TConvertSettings& ConvertSettings();

}  // namespace ox
