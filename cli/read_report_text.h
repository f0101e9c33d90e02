// The kernel's report of a drawing read, as lines a person can act on. Shared
// by jwcinfo --check and ox-convert, so that both say the same thing.
#pragma once
#include <string>

#include "kernel/data/instance.h"

namespace oxcli {

// Why the reader refused the drawing (report.code is not 0), without the file
// name: "cannot be opened: ...", "not a JWC drawing: ..." or "damaged: ...".
std::string describeRefusal(const kd::ReadReport& report);

// Whether a refusal means the file is no drawing at all (rather than a damaged one).
bool isNotADrawing(const kd::ReadReport& report);

// A read that succeeded but found the file cut short: "damaged: the file ends
// ..."; empty when nothing was cut.
std::string describeCut(const kd::ReadReport& report);

}  // namespace oxcli
