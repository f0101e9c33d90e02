// The thumbnail: a whole drawing's picture fitted into a square, for the
// desktop's file managers.
#pragma once
#include <optional>
#include <string>

#include "cli/convert_one.h"
#include "platform/metafile/metafile.h"

namespace oxconvert {

// The picture fitted into size x size pixels, centred on white, as PNG.
std::optional<Failure> saveThumbnail(const w32::Metafile& mf, int size, const std::string& out);

}  // namespace oxconvert
