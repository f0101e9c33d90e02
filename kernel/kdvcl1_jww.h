// libkdvcl1: what drawings of the CAD's Windows format (JWW) add to the
// interface. kd_open and kdvcl_open read such a drawing as they read a JWC
// one (the file's first bytes decide); these functions give what the DOS
// format has no place for. For a JWC drawing they find nothing.
#pragma once
#include <cstdint>

#include "kdvcl1.h"

extern "C" {

// Solids come in exchange form as kd::SolidX (kdvcl1_records.h).


// A point with this flag is a temporary point of the CAD: shown in the
// window, left out of pictures (PointX::flags).
#define KD_POINT_TEMPORARY 0x10

// The selected and visible solids: their number, and in chunks as
// kdvcl_CopySelectLineFrom gives lines (kernel/kdvcl1_chunks.h).
KDAPI int32_t kdvcl_SelectSolidCount(KDHANDLE h);
KDAPI int32_t kdvcl_CopySelectSolidFrom(KDHANDLE h, int32_t* from, int32_t max, void* array);
// Every solid of the drawing (the array must hold the count kdvcl_GetSolidCount gives).
KDAPI int32_t kdvcl_GetSolidCount(KDHANDLE h);
// Removes the selected solids (after a selection was made) and redraws wnd. Always 0.
KDAPI int32_t kdvcl_SelectSolidDelete(KDHANDLE h, KDHWND wnd);

// Text styles: kdvcl_GetTextStyle gives styles 1 to 10 and, for a JWW
// drawing, the drawing's own styles 11 to 255 (texts of their own size).
// The face name of a style (Shift-JIS, at most 31 bytes and a NUL): 1 when
// the drawing names one, else 0 with dest empty.
KDAPI int32_t kdvcl_GetTextStyleFace(KDHANDLE h, int32_t style, char* dest);

// The format of the drawing read last: 0 a JWC drawing (or none), else the
// JWW file's version (230 to 700 and later).
KDAPI int32_t kdvcl_GetJwwVersion(KDHANDLE h);

}  // extern "C"
