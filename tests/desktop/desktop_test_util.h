// Helpers of the desktop tests: outside programs found on the PATH and run
// without a shell, their output captured.
#pragma once
#include <gtest/gtest.h>

#include "tests/oracle.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace dtest {

// The full path of a program on the PATH, "" when there is none.
std::string FindTool(const std::string& name);

// Runs argv[0] (a full path) with the environment plus extra "NAME=value"
// entries; standard output and error are captured. Returns the exit status,
// -1 when the program could not run or was killed.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr,
        const std::vector<std::string>& extraEnv = {});

// A fresh temporary folder, ending in "/", removed when the process ends.
inline std::string TempDir() { return oxtest::TempFolder("oxdesktop") + "/"; }

using oxtest::ReadText;
bool Exists(const std::string& path);


}  // namespace dtest

// Sets var to the path of tool, or fails (under CI) or skips the test.
#define DTEST_REQUIRE_TOOL(var, tool)                                              \
  std::string var = dtest::FindTool(tool);                                         \
  if (var.empty()) OX_ORACLE_MISSING(tool << " not found (scripts/setup-debian.sh)")
