// What the component and the tools ask of a drawing without the instance's
// layout: the last read's and the last save's reports, the drawing's
// description, its damaged records, and the selection rectangle set from
// drawing units.
#include <algorithm>
#include <cstring>

#include "kernel/data/damage.h"
#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"

using namespace kd;

extern "C" {

// Copies the whole report byte for byte, so the buffer must hold sizeof(ReadReport); 1 on success,
// 0 without an instance or a buffer.
KDAPI int32_t kdvcl_GetReadReport(KDHANDLE h, void* report) {
  Locked in(h);
  if (!in || !report) return 0;
  std::memcpy(report, &in->lastRead, sizeof(ReadReport));
  return 1;
}

KDAPI int32_t kdvcl_GetSaveReport(KDHANDLE h, void* report) {
  Locked in(h);
  if (!in || !report) return 0;
  // Same contract as the read report, for the last save.
  std::memcpy(report, &in->lastSave, sizeof(SaveReport));
  return 1;
}

KDAPI int32_t kdvcl_GetDrawingInfo(KDHANDLE h, void* out) {
  Locked in(h);
  if (!in || !out) return 0;
  const DrawingHeader& d = in->hdr;
  DrawingInfo info{};
  // info starts zeroed and reaches out in a single copy, so a field skipped here, such as the
  // identification after a read with signature 2, arrives as zeros.
  if (in->lastRead.signature != 2) std::memcpy(info.identification, in->headerImage, 40);
  std::memcpy(info.memo1, d.memo1, sizeof info.memo1);
  std::memcpy(info.memo2, d.memo2, sizeof info.memo2);
  // The copied slots may lack a terminator; byte 32 is forced to NUL.
  info.memo1[32] = info.memo2[32] = 0;
  info.paperSize = d.paperSize;
  info.paperMM = paperMM(d.paperSize);
  info.paperWidth = d.paperWidth;
  info.writeLayer = d.writeLayer;
  info.penColor = d.penColor;
  info.lineType = d.lineType;
  info.textStyle = d.textStyle;
  info.lineCount = counted(d.lineCount, d.lineCap);
  info.circleCount = counted(d.circleCount, d.circleCap);
  info.textCount = counted(d.textCount, d.textCap);
  info.pointCount = counted(d.pointCount, d.pointCap);
  // Without a solid pool the count is 0, whatever the header says.
  info.solidCount = d.solidPool ? counted(d.solidCount, d.solidCap) : 0;
  info.textUsed = d.textUsed;
  info.floatScales = d.floatScales ? 1 : 0;
  for (int g = 0; g < 16; ++g) info.scales[g] = groupScale(*in.get(), g);
  const LayerBlock& lb = in->layers;
  std::memcpy(info.groupVisible, lb.groupVisible, 16);
  std::memcpy(info.groupEdit, lb.groupEdit, 16);
  std::memcpy(info.layerVisible, lb.layerVisible, 256);
  std::memcpy(info.layerEdit, lb.layerEdit, 256);
  std::memcpy(out, &info, sizeof info);
  return 1;
}

KDAPI int32_t kdvcl_GetDamagedRecords(KDHANDLE h, void* records, int32_t max) {
  Locked in(h);
  if (!in) return 0;
  // Null records or a max of 0 or less writes nothing but still counts: max 5 with 12 damaged
  // records writes 5 and returns 12, clamped to INT32_MAX.
  const size_t limit = records ? size_t(std::max(max, 0)) : 0;
  size_t total = 0;
  const std::vector<DamagedRecord> found = findDamagedRecords(*in.get(), limit, &total);
  auto* out = static_cast<uint8_t*>(records);
  for (size_t i = 0; i < found.size() && i < limit; ++i) {
    DamagedRecordX x{};
    x.part = found[i].part;
    x.index = found[i].index;
    x.offset = found[i].offset;
    // The description is cut to fit the fixed field.
    copyCut(x.what, sizeof x.what, found[i].what.c_str());
    std::memcpy(out + i * sizeof x, &x, sizeof x);
  }
  return int32_t(std::min<size_t>(total, INT32_MAX));
}

KDAPI int32_t kdvcl_SetSelectArea(KDHANDLE h, float x1, float y1, float x2, float y2) {
  Locked in(h);
  if (!in) return 0;
  SelectionState& s = in->selection;
  // Stored as given in drawing units, unordered and without a pixel update; the result is always
  // 0.
  s.anchorX = x1, s.anchorY = y1, s.secondX = x2, s.secondY = y2;
  return 0;
}

}  // extern "C"
