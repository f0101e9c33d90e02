// Comparisons with independent readers (oracles), and tests that need what CI
// always has (root, the processor's vector forms). On a developer's machine a
// missing reader or condition skips the test; under CI (the CI environment
// variable set) the setup script has installed every reader and the run is
// root on x86-64, so a missing one fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace oracle {

inline bool UnderCI() {
  const char* v = std::getenv("CI");
  if (!v || !*v) return false;
  std::string s(v);
  return s != "0" && s != "false" && s != "no";
}

}  // namespace oracle

// Ends the current test: a skip with the reason, or under CI a failure.
#define OX_ORACLE_MISSING(why)                                                     \
  do {                                                                             \
    if (oracle::UnderCI()) {                                                       \
      FAIL() << "under CI this test must run: " << why;                            \
    } else {                                                                       \
      GTEST_SKIP() << why;                                                         \
    }                                                                              \
  } while (0)
