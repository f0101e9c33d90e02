// Field decoding of EMF records, shared by the two players (emf_player.cpp
// onto a device context, emf_vector.cpp onto a Cairo page).
//
// Each reader checks the record's own size before it reads a field and
// answers false, with nothing decoded, for a record too short for what it
// needs: the caller then skips the record. What a player makes of the fields
// (which values it accepts, what it draws) stays with the player.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/metafile/emf_format.h"
#include "platform/metafile/emf_mapping.h"

namespace w32 {

// A point of a record in logical units.
struct EmfPoint {
  double x = 0, y = 0;
};

// Reads count points at offset, 16-bit (small) or 32-bit pairs; false when
// they do not all lie inside the record.
bool ReadEmfPoints(const EmfRecord& r, size_t offset, uint32_t count, bool small,
                   std::vector<EmfPoint>& out);

// Applies a mapping record (map mode, window and viewport origins and
// extents, their scaling, the world transform) to map. False when r is no
// mapping record. Otherwise true, with *changed telling whether the record
// was long enough to be applied.
bool ApplyEmfMappingRecord(const EmfRecord& r, EmfMapping& map, bool* changed);

// How many saved levels EMR_RESTOREDC's rel goes back from depth saved ones:
// rel < 0 that many, rel > 0 back to level rel; 0 when it names no saved level.
size_t EmfRestoreLevels(int32_t rel, size_t depth);

// EMR_CREATEPEN and EMR_EXTCREATEPEN. An extended pen keeps its width only
// when geometric; a user style brings its dashes when there are at most 16
// and they lie inside the record (else none).
struct EmfPenFields {
  uint32_t index = 0;
  UINT style = PS_SOLID;
  double width = 0;
  UINT brushStyle = BS_SOLID;  // extended pens
  COLORREF color = 0;
  std::vector<DWORD> dashes;
};
bool ReadEmfCreatePen(const EmfRecord& r, EmfPenFields& out);
bool ReadEmfExtCreatePen(const EmfRecord& r, EmfPenFields& out);

// EMR_CREATEBRUSHINDIRECT, the fields as stored.
struct EmfBrushFields {
  uint32_t index = 0;
  UINT style = BS_SOLID;
  COLORREF color = 0;
  uint32_t hatch = 0;
};
bool ReadEmfCreateBrush(const EmfRecord& r, EmfBrushFields& out);

// EMR_EXTCREATEFONTINDIRECTW: the LOGFONTW, its face name always ended
// within its 32 units.
bool ReadEmfCreateFont(const EmfRecord& r, uint32_t& index, LOGFONTW& out);

// Rectangles, ellipses, round rectangles and arcs: the box, the points on
// the radials where an arc starts and ends, the corner of a round rectangle.
enum class EmfShape { Rect, Ellipse, RoundRect, Arc, ArcTo, Chord, Pie };
struct EmfShapeFields {
  EmfShape kind = EmfShape::Rect;
  RECT box{};
  EmfPoint start, end;
  SIZE corner{};
};
// For EMR_RECTANGLE, EMR_ELLIPSE, EMR_ROUNDRECT, EMR_ARC, EMR_ARCTO,
// EMR_CHORD and EMR_PIE; false for a record too short or of another type.
bool ReadEmfShape(const EmfRecord& r, EmfShapeFields& out);

// The head of EMR_EXTTEXTOUTA / EMR_EXTTEXTOUTW. False for a record too
// short, no characters or more than 2^20, glyph indexes (of a font we do not
// have), or characters that run past the end of the record.
struct EmfTextFields {
  EmfPoint ref;
  uint32_t count = 0;
  uint32_t offString = 0;
  uint32_t options = 0;
  RECT clip{};
  uint32_t offDx = 0;
};
bool ReadEmfText(const EmfRecord& r, bool wide, EmfTextFields& out);

}  // namespace w32
