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

// The folder the kernel's DXF export takes its header template from: ""
// when the user's registry names the related CAD program (its template is
// used), else the one shipped with ox, "" too when there is none. Looked
// up once per process.
const std::string& dxfTemplateFolder();

// Converts one drawing. `notes`, when given, gets the lines of what went
// wrong short of a failure: a drawing read only in part, what the target had
// no place for. Each line names its file; they are joined by newlines.
std::optional<Failure> convert(const std::string& in, const std::string& out, Kind kind,
                               const Options& opt, const ox::TConvertSettings& settings,
                               std::string* notes = nullptr);

}  // namespace oxconvert
