// Turning a parsed JWW drawing into the blocks of an instance (see
// jww_import.cpp); readDrawing calls it for a file with the JWW signature.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/data/instance.h"

namespace kd {
namespace jww {
struct Drawing;
class EntitySink;
}

// Point flag of a temporary point: shown in the window, left out of pictures.
constexpr uint8_t kTemporaryPoint = 0x10;

bool isJwwSignature(const uint8_t* bytes, size_t n);

// Fills the header (its pools freed beforehand), the header image, the float
// scales, the layer block and the names from the drawing, and the summary of
// what was approximated.
void importJww(const jww::Drawing& dr, DrawingHeader& d, uint8_t* headerImage, float* floatScales,
               LayerBlock& layers, Names& names, JwwSummary& sum);

// The same import for a drawing that is being parsed (jww::parse with a
// Source): the entities of its own list come through sink() as they are
// read, the rest with the drawing once the parse is done, and finish() fills
// the instance as importJww does. The pools are made as the entities come,
// the line pool at its final size when the list's count tells it ahead.
// Once the sink is told that the header is sound, the read replaces the
// drawing: the header's pools are freed then (and left empty), before the
// new ones are made.
class JwwImport {
 public:
  // `dr` is the drawing the parse fills; `d` the header it goes to.
  JwwImport(const jww::Drawing& dr, DrawingHeader& d, JwwSummary& sum);
  ~JwwImport();
  JwwImport(const JwwImport&) = delete;
  JwwImport& operator=(const JwwImport&) = delete;

  jww::EntitySink& sink();
  // Entities of the drawing's list that came through the sink.
  size_t streamed() const;
  // Once the parse is done: as importJww (the header's pools freed beforehand,
  // if the sink did not).
  void finish(DrawingHeader& d, uint8_t* headerImage, float* floatScales, LayerBlock& layers, Names& names);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kd
