// Files with one forged part, for the parser's tests of hostile input.
#include "tools/jwwfixture/jwwfixture.h"

namespace jwwfix {

namespace {

Line shortLine(double y) {
  Line l;
  l.x1 = -10, l.y1 = y, l.x2 = 10, l.y2 = y;
  return l;
}

// Signature and header of a plain drawing of the version.
Archive start(uint32_t version) {
  Drawing d;
  d.version = version;
  Archive ar(version, d.unicodeStrings());
  writeSignature(ar);
  writeHeader(ar, d.header);
  return ar;
}

// No block definitions, no images: the end of a sound file.
void finish(Archive& ar) {
  writeBlockDefs(ar, {});
  if (ar.version() >= 700) writeImages(ar, {});
}

}  // namespace

std::vector<uint8_t> forgedStringLength(uint32_t version, uint64_t length) {
  Archive ar = start(version);
  ar.count(2);
  ar.object("CDataSen");
  writeBody(ar, shortLine(0));
  Text t;
  t.text = "ABC";
  ar.object("CDataMoji");
  // The text's record up to its string, then the forged length and what
  // there is of the string.
  writeAttr(ar, t.a);
  for (double v : {t.x1, t.y1, t.x2, t.y2}) ar.f64(v);
  ar.u32(t.kind);
  for (double v : {t.width, t.height, t.spacing, t.angle}) ar.f64(v);
  ar.string(t.font);
  ar.stringPrefix(length);
  for (char c : t.text) ar.unicode() ? ar.u16(uint16_t(c)) : ar.u8(uint8_t(c));
  return std::move(ar.out);
}

std::vector<uint8_t> forgedListCount(uint32_t version, uint64_t count) {
  Archive ar = start(version);
  ar.count(count);
  for (double y : {0.0, 5.0}) {
    ar.object("CDataSen");
    writeBody(ar, shortLine(y));
  }
  finish(ar);
  return std::move(ar.out);
}

std::vector<uint8_t> undeclaredClassRef(uint32_t version, uint32_t index) {
  Archive ar = start(version);
  ar.count(2);
  ar.object("CDataSen");
  writeBody(ar, shortLine(0));
  ar.classRef(index);
  writeBody(ar, shortLine(5));
  finish(ar);
  return std::move(ar.out);
}

Drawing blockCycle(uint32_t version, size_t length) {
  Drawing d;
  d.version = version;
  for (size_t i = 0; i < length; ++i) {
    BlockDef& b = d.addBlockDef("ring " + std::to_string(i));
    b.entities.add(shortLine(double(i)));
    BlockRef r;
    r.number = uint32_t((i + 1) % length);
    r.x = 1;
    b.entities.add(r);
  }
  BlockRef top;
  d.entities.add(top);
  return d;
}

}  // namespace jwwfix
