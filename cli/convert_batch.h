// The batch form: many drawings into one folder, -j N at once.
#pragma once
#include "app/core/settings_store.h"
#include "cli/convert_options.h"

namespace oxconvert {

// Converts every drawing into the folder, up to `jobs` at once, and reports
// them in input order: one line each, a reason line for each failure, then
// the summary. Two drawings that would write the same target: the later one
// is refused, so that no output of the batch is overwritten.
int runBatch(const Options& opt, const ox::TConvertSettings& settings, unsigned jobs);

}  // namespace oxconvert
