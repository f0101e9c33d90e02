// The thumbnail: a whole drawing's picture fitted into a square, for the
// desktop's file managers.
#pragma once
#include <optional>
#include <string>

#include "cli/convert_one.h"
#include "platform/metafile/metafile.h"

namespace oxconvert {

// The picture fitted into size x size pixels, centred on white, as PNG. A
// save that left other names of the target with the old content adds a line
// saying so to *notes.
std::optional<Failure> saveThumbnail(const w32::Metafile& mf, int size, const std::string& out,
                                     std::string* notes = nullptr);

}  // namespace oxconvert
