// The batch form: many drawings, or folders of them, into one folder, -j N
// at once.
#pragma once
#include "app/core/settings_store.h"
#include "cli/convert_options.h"
#include "cli/convert_report.h"

namespace oxconvert {

// Converts every drawing into opt.outdir (a folder given with --recursive
// stands for its drawings, their tree rebuilt there), up to opt.jobs at once,
// and tells of them in input order: one progress line each, a reason line for
// each failure, then the summary (all but the reasons left out with --quiet),
// and a line each in the report. Two drawings that would write the same
// target: the later one is refused. A target that exists is refused unless
// --overwrite or --no-clobber says otherwise.
int runBatch(const Options& opt, const ox::TConvertSettings& settings, Report& report);

}  // namespace oxconvert
