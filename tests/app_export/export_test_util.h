// Helpers of the export tests: exchange records made by hand, the records a
// kernel hands out for a JWC file, and the EMF records of a metafile.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/core/metafile_builder.h"
#include "platform/metafile/metafile.h"

namespace xtest {

// Entities as the streams hold them.
struct Records {
  std::vector<kd::LineX> lines;
  std::vector<kd::CircleX> circles;
  std::vector<TkdStreamText> texts;
  std::vector<kd::SolidX> solids;
  ox::TTextStyles styles{};
  ox::TOwnTextStyles own;  // styles 11 and up
  int drawingScale = 100;

  void line(float x1, float y1, float x2, float y2, int type = 1, int pen = 1) {
    kd::LineX l{};
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2, l.type = type, l.color = pen;
    lines.push_back(l);
  }
  // Angles and tilt in degrees.
  void circle(float cx, float cy, float r, double startDeg = 0, double endDeg = 0, int flat = 10000,
              double tiltDeg = 0, int type = 1, int pen = 1) {
    kd::CircleX c{};
    c.cx = cx, c.cy = cy, c.r = r, c.flat = flat;
    c.start = int32_t(startDeg * 65536), c.end = int32_t(endDeg * 65536);
    c.tilt = int32_t(tiltDeg * 65536), c.type = type, c.color = pen;
    circles.push_back(c);
  }
  void text(float x1, float y1, float x2, float y2, int style, const std::string& sjis,
            int flags = 0) {
    TkdStreamText t{};
    t.Rec.x1 = x1, t.Rec.y1 = y1, t.Rec.x2 = x2, t.Rec.y2 = y2, t.Rec.style = style;
    t.Rec.flags = flags;
    std::memcpy(t.Text, sjis.data(), std::min(sjis.size(), sizeof t.Text));
    texts.push_back(t);
  }
  // Corners in order; rgb 0xFFFFFFFF fills with the pen's colour.
  void solid(std::initializer_list<float> xy, uint32_t rgb = 0xFFFFFFFF, int pen = 1) {
    kd::SolidX s{};
    for (int k = 0; k < 4; ++k) s.x[k] = xy.begin()[2 * k], s.y[k] = xy.begin()[2 * k + 1];
    s.color = pen, s.rgb = rgb;
    solids.push_back(s);
  }
  ox::TExportRecords view() const {
    ox::TExportRecords r;
    r.Lines = reinterpret_cast<const uint8_t*>(lines.data());
    r.LineCount = int32_t(lines.size());
    r.Circles = reinterpret_cast<const uint8_t*>(circles.data());
    r.CircleCount = int32_t(circles.size());
    r.Texts = reinterpret_cast<const uint8_t*>(texts.data());
    r.TextCount = int32_t(texts.size());
    r.Solids = reinterpret_cast<const uint8_t*>(solids.data());
    r.SolidCount = int32_t(solids.size());
    r.OwnStyles = own;
    return r;
  }
};

// Every visible entity of a JWC or JWW file, read by the kernel on a headless
// window and copied out as the streams would get them, with the file's text
// styles (its own ones too) and scale. Fails the test when the file does not open.
Records LoadAllVisible(const std::string& jwcPath);

// The EMF records of one type, in order.
std::vector<w32::EmfRecord> RecordsOf(const w32::Metafile& mf, uint32_t type);

// A fresh temporary folder, ending in "/".
std::string TempDir();

}  // namespace xtest
