// One conversion: one drawing to one output, in this process.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings_store.h"
#include "cli/convert_options.h"

namespace oxconvert {

struct Failure {
  int code;
  std::string message;
};

// Makes the DXF header template shipped with ox reachable to the kernel's
// DXF export when no related CAD program is registered (once per process).
void provideDxfTemplate();

// The signal-cleanup slots of that private store: a child of a batch forgets
// them, the store being its parent's to remove.
const std::vector<int>& privateConfigCleanupSlots();

// Converts one drawing. `notes`, when given, gets the lines of what went
// wrong short of a failure: a drawing read only in part, what the target had
// no place for. Each line names its file; they are joined by newlines.
std::optional<Failure> convert(const std::string& in, const std::string& out, Kind kind,
                               const Options& opt, const ox::TConvertSettings& settings,
                               std::string* notes = nullptr);

}  // namespace oxconvert
