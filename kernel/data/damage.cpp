#include "kernel/data/damage.h"

#include <cmath>
#include <cstdio>

namespace kd {

namespace {

bool finite(float v) { return std::isfinite(v); }

std::string format(const char* fmt, double a = 0, double b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

// The rules follow the redraw (kernel/display): a line whose ends are not
// numbers has no length to walk; an arc needs a positive radius and a centre;
// a point off every finite position is never inside the window; a text's
// characters come from the text buffer in use and its size from styles 1..10 (and the drawing's own styles after them).
std::vector<DamagedRecord> findDamagedRecords(const Instance& in, size_t limit, size_t* total) {
  std::vector<DamagedRecord> out;
  size_t count = 0;
  const DrawingHeader& d = in.hdr;
  const ReadReport& rep = in.lastRead;
  auto add = [&](FilePart part, int32_t i, int64_t sectionAt, int recSize, std::string what) {
    int64_t at = sectionAt > 0 ? sectionAt + int64_t(i) * recSize : -1;
    // A record the file ended before is missing, not damaged: the report says so.
    if (rep.cut != FilePart::None && at >= 0 && at + recSize > rep.cutAt) return;
    ++count;
    if (out.size() >= limit) return;
    out.push_back({part, i, at, std::move(what)});
  };
  auto n = [](int32_t count, int32_t cap) { return count < 0 ? 0 : count < cap ? count : cap; };

  if (PoolLock<const LineRec> p(d.linePool); p) {
    for (int32_t i = 0, e = n(d.lineCount, d.lineCap); i < e; ++i) {
      const LineRec& l = p[size_t(i)];
      if (!finite(l.x1) || !finite(l.y1) || !finite(l.x2) || !finite(l.y2))
        add(FilePart::Lines, i, rep.linesAt, kLineRecSize, "an end point is not a number; not drawn");
    }
  }
  if (PoolLock<const CircleRec> p(d.circlePool); p) {
    for (int32_t i = 0, e = n(d.circleCount, d.circleCap); i < e; ++i) {
      const CircleRec& c = p[size_t(i)];
      if (!finite(c.cx) || !finite(c.cy))
        add(FilePart::Circles, i, rep.circlesAt, kCircleRecSize, "the centre is not a number; not drawn");
      else if (!finite(c.r))
        add(FilePart::Circles, i, rep.circlesAt, kCircleRecSize, "the radius is not a number; not drawn");
      else if (c.r <= 0)
        add(FilePart::Circles, i, rep.circlesAt, kCircleRecSize,
            format("radius %g is not above 0; not drawn", c.r));
    }
  }
  if (PoolLock<TextRec> p(d.textPool); p) {
    for (int32_t i = 0, e = n(d.textCount, d.textCap); i < e; ++i) {
      const TextRec& t = p[size_t(i)];
      if (!finite(t.x1) || !finite(t.y1) || !finite(t.x2) || !finite(t.y2))
        add(FilePart::Texts, i, rep.textsAt, kTextRecSize, "a corner is not a number; not drawn");
      else if (t.pos < 0 || t.pos >= d.textUsed)
        add(FilePart::Texts, i, rep.textsAt, kTextRecSize,
            format("its string lies at %.0f, outside the %.0f-byte text buffer; drawn without characters",
                   t.pos, d.textUsed));
      else if (t.style < 1 || t.style > 10 + d.ownStyleCount)
        add(FilePart::Texts, i, rep.textsAt, kTextRecSize,
            format("text style %.0f is not 1 to 10; its characters are not drawn", t.style));
    }
  }
  if (PoolLock<const PointRec> p(d.pointPool); p) {
    for (int32_t i = 0, e = n(d.pointCount, d.pointCap); i < e; ++i) {
      const PointRec& pt = p[size_t(i)];
      if (!finite(pt.x) || !finite(pt.y))
        add(FilePart::Points, i, rep.pointsAt, kPointRecSize, "a coordinate is not a number; not drawn");
    }
  }
  if (total) *total = count;
  return out;
}

}  // namespace kd
