// Shell scripts and commands run from tests, with what they print captured.
//
//   oxtest::Outcome r = oxtest::RunScript("exec \"$T\" in.jwc out.png", {{"T", tool}}, 60);
//   EXPECT_EQ(r.code, 0) << r.err;
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace oxtest {

struct Outcome {
  int code;         // the exit status; -1 when the command did not exit by itself
  std::string err;  // what was captured (the standard error unless told otherwise)
};

// The text quoted for sh: between single quotes, any single quote kept.
std::string ShellQuote(const std::string& text);

// Runs a command line through sh and returns its exit status and every byte
// it writes to its standard output (redirections in the line decide what that is).
Outcome RunCommand(const std::string& command);

// Runs a script with sh, the given variables in its environment, for at most
// the given seconds (then it is ended and the code is 124), and returns its exit
// status and standard error; its standard output goes nowhere unless it says.
Outcome RunScript(const std::string& script,
                  const std::vector<std::pair<std::string, std::string>>& variables, int seconds);

}  // namespace oxtest
