// JWW drawings through the parser of kernel/data/jww_reader.cpp. Besides not
// crashing, what it gives back must hold together: a known code, an offset
// inside the input, a one-line reason, every entity reference inside its
// vector, layers and groups in 0..15, pictures in the drawing or a block
// definition that exists. Parsed as it is read, the same bytes give the same
// result, entities and block definitions (or ask for the whole file).
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Counts what the parser hands over as it reads.
struct Counter : EntitySink {
  size_t n = 0;
  void header(const Drawing&) override {}
  void listSize(uint32_t items, size_t linesAtMost) override { check(linesAtMost <= items); }
  void lines(const Line* l, size_t k) override {
    checkAttrs(std::vector<Line>(l, l + k));
    n += k;
  }
  void lines(const LineRun& run) override {
    for (size_t i = 0; i < run.count; ++i) checkAttrs(std::vector<Line>{run[i]});
    n += run.count;
  }
  void arc(const Arc&) override { ++n; }
  void point(const Point&) override { ++n; }
  void text(const Text&) override { ++n; }
  void solid(const Solid&) override { ++n; }
  void arcSolid(const ArcSolid&) override { ++n; }
  void dimension(const Dimension&) override { ++n; }
  void block(const BlockRef&) override { ++n; }
};

struct Bytes : Source {
  const uint8_t* p;
  size_t left;
  size_t read(uint8_t* dst, size_t k) override {
    k = k < left ? k : left;
    if (k) std::memcpy(dst, p, k);
    p += k, left -= k;
    return k;
  }
};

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

  Drawing streamed;
  Counter sink;
  Bytes src;
  src.p = data, src.left = data ? size : 0;
  ParseResult r2;
  if (parse(src, src.left, streamed, sink, r2)) {
    check(r2.code == r.code && r2.section == r.section && r2.offset == r.offset && r2.reason == r.reason);
    check(sink.n == d.entities.size() && streamed.entities.size() == 0);
    check(streamed.blockDefs.size() == d.blockDefs.size());
    checkList(streamed.entities);
  }
  return 0;
}
