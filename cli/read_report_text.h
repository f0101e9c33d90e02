// The kernel's report of a drawing read, as lines a person can act on. Shared
// by jwcinfo --check and ox-convert, so that both say the same thing.
#pragma once
#include <string>

#include "kernel/kdvcl1_records.h"

namespace oxcli {

// Why the reader refused the drawing (report.code is not 0), without the file
// name: "cannot be opened: ...", "not a drawing: ..." or "damaged: ...". A JWW
// drawing's refusal names the part, the offset and the reader's reason.
std::string describeRefusal(const kd::ReadReport& report);

// Whether a refusal means the file is no drawing at all (rather than a damaged one).
bool isNotADrawing(const kd::ReadReport& report);

// A read that succeeded but found the file cut short: "damaged: the file ends
// ..." (for a JWW drawing, where the reader stopped and why); empty when
// nothing was cut.
std::string describeCut(const kd::ReadReport& report);

}  // namespace oxcli
