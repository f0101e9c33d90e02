// JWW drawings through the parser of kernel/data/jww_reader.cpp. Besides not
// crashing, what it gives back must hold together: a known code, an offset
// inside the input, a one-line reason, every entity reference inside its
// vector, layers and groups in 0..15, pictures in the drawing or a block
// definition that exists.
#include <cstdint>
#include <cstdlib>

#include "kernel/data/jww_model.h"

namespace {

using namespace kd::jww;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
void checkAttrs(const std::vector<T>& v) {
  for (const T& e : v) check(e.a.layer >= 0 && e.a.layer < 16 && e.a.group >= 0 && e.a.group < 16);
}

void checkList(const EntityList& l) {
  for (const EntityRef& r : l.order) {
    size_t n = 0;
    switch (r.kind) {
      case Kind::Line: n = l.lines.size(); break;
      case Kind::Arc: n = l.arcs.size(); break;
      case Kind::Point: n = l.points.size(); break;
      case Kind::Text: n = l.texts.size(); break;
      case Kind::Solid: n = l.solids.size(); break;
      case Kind::ArcSolid: n = l.arcSolids.size(); break;
      case Kind::Dimension: n = l.dimensions.size(); break;
      case Kind::Block: n = l.blocks.size(); break;
    }
    check(r.index < n);
  }
  checkAttrs(l.lines);
  checkAttrs(l.texts);
  checkAttrs(l.dimensions);
  checkAttrs(l.blocks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Drawing d;
  ParseResult r = parse(data, size, d);
  check(r.code <= ParseResult::BadHeader);
  check(r.offset <= size);
  check(r.reason.find('\n') == std::string::npos);
  check((r.code == ParseResult::Ok) == (r.section == Section::None));
  checkList(d.entities);
  for (const BlockDef& b : d.blockDefs) checkList(b.entities);
  for (const EmbeddedImage& im : d.embeddedImages) check(im.offset + im.size <= size);
  for (const ImageRef& im : d.images) check(im.blockDef >= -1 && im.blockDef < int(d.blockDefs.size()));
  return 0;
}
