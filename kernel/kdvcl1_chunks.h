// libkdvcl1: the selected entities in chunks.
//
// kdvcl_CopySelect<Kind>From(handle, &from, max, array) copies, in pool order,
// up to max selected and visible entities of the kind as exchange records
// (texts as 192-byte stream records), looking from pool index *from on. It
// moves *from past the last record it looked at and gives the number copied:
// 0 once the pool is done. Start at 0 and call again with the same cursor to
// walk the whole selection through a buffer of a fixed size, so that a large
// drawing is never held twice:
//
//   int32_t from = 0;
//   uint8_t buf[256 * 40];
//   for (int32_t n; (n = kdvcl_CopySelectLineFrom(h, &from, 256, buf)) > 0;) ...
//
// kdvcl_SelectLineBox gives the box of the same lines without copying them.
#pragma once
#include "kdvcl1.h"

extern "C" {
KDAPI int32_t kdvcl_CopySelectLineFrom(KDHANDLE h, int32_t* from, int32_t max, void* array);
KDAPI int32_t kdvcl_CopySelectCircleFrom(KDHANDLE h, int32_t* from, int32_t max, void* array);
KDAPI int32_t kdvcl_CopySelectRealpointFrom(KDHANDLE h, int32_t* from, int32_t max, void* array);
KDAPI int32_t kdvcl_CopySelectTextFrom(KDHANDLE h, int32_t* from, int32_t max, void* array);
// The box of the ends of the selected and visible lines in millimetres, as
// their exchange records give them: box[0..3] = least x, least y, greatest x,
// greatest y. Gives how many lines there are; with none, box is not written.
KDAPI int32_t kdvcl_SelectLineBox(KDHANDLE h, float* box);
}
