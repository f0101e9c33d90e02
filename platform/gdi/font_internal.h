// Inside of the font engine: faces, realised fonts and the glyph cache.
// Only the font*.cpp files include this.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/font.h"

namespace w32::font {

FT_Library library();

// One open font file (file + face index), shared by every size made from it.
struct Face {
  FT_Face ft = nullptr;
  std::string file;
  long index = 0;
  std::u16string family;
  int unitsPerEm = 1000;
  // Design metrics in font units.
  int winAscent = 0, winDescent = 0;     // cell of the face as GDI takes it
  int emAscent = 0, emDescent = 0;       // the em box split by the baseline (typo / hhea)
  int avgCharWidth = 0;                  // OS/2 xAvgCharWidth (or a stand-in)
  int maxAdvance = 0;
  int underlinePos = 0, underlineThickness = 0;  // position above the baseline (negative: below)
  int strikePos = 0, strikeThickness = 0;
  char16_t firstChar = 0x20, lastChar = 0xFF, defaultChar = 0, breakChar = 0x20;
  bool fixedPitch = false;
  bool serif = false;
  bool japanese = false;
  int weight = 400;  // OpenType weight of the face itself
  bool italic = false;
  bool hasVertSubst = false;
  std::unordered_map<uint32_t, uint32_t> vert;  // glyph -> vertical alternate
  FT_Size activeSize = nullptr;
};

// Opens (or returns the already open) face; null when the file cannot be read.
Face* openFace(const std::string& file, long index);

// A face looked up for a family name and style.
struct FaceChoice {
  Face* face = nullptr;
  bool syntheticBold = false;
  bool syntheticItalic = false;
  bool emCell = false;  // stands in for a face whose cell is its em box
};
FaceChoice chooseFace(const std::u16string& family, bool bold, bool italic, BYTE charSet,
                      BYTE pitchAndFamily);
size_t openFaceCount();
// Whether the name is served by a face of its own or of a stand-in the
// configuration names for it (see w32::FaceResolves).
bool faceResolves(const std::u16string& family);

// Reads the vertical alternates ('vert' / 'vrt2' single substitutions) of a
// GSUB table; bounds-checked, an unreadable table gives an empty map.
std::unordered_map<uint32_t, uint32_t> readVerticalAlternates(const uint8_t* data, size_t size);

// True for characters that stand upright in the vertical form.
bool isFullWidth(char16_t c);

struct CharInfo {
  uint32_t glyph = 0;
  int32_t advance = 0;
  bool upright = false;
  bool known = false;
  bool fallback = false;  // drawn with the font's Japanese fallback
};

}  // namespace w32::font

namespace w32 {

struct RealizedFont::Impl {
  LOGFONTW lf{};
  font::FaceChoice choice;
  FT_Size size = nullptr;
  uint64_t serial = 0;
  bool vertical = false;
  bool advancedGraphics = false;
  double ppemX = 16, ppemY = 16;     // pixels per em
  double cellAscent = 14, cellDescent = 2;  // exact cell split, pixels
  double emMid = 0;                  // middle of the em box above the baseline, pixels
  double boldStrength = 0;           // synthetic emboldening, pixels
  int boldExtra = 0;                 // added to advances for synthetic bold
  bool hinted = true;
  double escapement = 0;             // baseline angle, radians counter-clockwise on screen
  double glyphAngle = 0;             // glyph angle, radians counter-clockwise
  TEXTMETRICW tm{};
  std::string emptyFile;

  mutable font::CharInfo ascii[128];
  mutable std::unordered_map<char16_t, font::CharInfo> chars;
  // Characters the face lacks come from a Japanese face of the same size.
  mutable std::shared_ptr<const RealizedFont> fallback;
  mutable bool fallbackTried = false;

  ~Impl();
  void activate() const;
  const font::CharInfo& info(char16_t c) const;
  const RealizedFont* fallbackFont() const;
};

}  // namespace w32
