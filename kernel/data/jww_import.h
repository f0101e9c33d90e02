// Turning a parsed JWW drawing into the blocks of an instance (see
// jww_import.cpp); readDrawing calls it for a file with the JWW signature.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/data/instance.h"

namespace kd {
namespace jww {
struct Drawing;
}

// Point flag of a temporary point: shown in the window, left out of pictures.
constexpr uint8_t kTemporaryPoint = 0x10;

bool isJwwSignature(const uint8_t* bytes, size_t n);

// Fills the header (its pools freed beforehand), the header image, the float
// scales, the layer block and the names from the drawing, and the summary of
// what was approximated.
void importJww(const jww::Drawing& dr, DrawingHeader& d, uint8_t* headerImage, float* floatScales,
               LayerBlock& layers, Names& names, JwwSummary& sum);

}  // namespace kd
