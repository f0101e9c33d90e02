/*
 * Runs shell commands and scripts for tests and returns each one's exit status together with the
 * text it printed. RunScript writes the script to a file made by mkstemp and builds a command line
 * from quoted variable assignments and a timeout. It then runs that line through RunCommand and
 * removes the file.
 */
#include "tests/support/shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/temp_dir.h"

namespace oxtest {

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  // Each single quote becomes close, escaped quote, reopen, so it's becomes 'it'\''s' and reaches
  // the shell as one word.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Outcome RunCommand(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = p ? pclose(p) : -1;
  // The status is -1 when popen or pclose failed or when the child did not exit normally, for
  // example after a signal.
  return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

Outcome RunScript(const std::string& script,
                  const std::vector<std::pair<std::string, std::string>>& variables, int seconds) {
  std::string tmpl = TempRoot() + "/oxtest-script-XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return {-1, "no script file"};
  // A partial write also counts as failure, and the file is removed before returning.
  bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
  close(fd);
  if (!written) {
    unlink(tmpl.c_str());
    return {-1, "script file not written"};
  }
  std::string command;
  for (const auto& [name, value] : variables) command += name + "=" + ShellQuote(value) + " ";
  // The redirections apply in order: stderr goes to the pipe first and then stdout goes to
  // /dev/null, so the returned text is the script's stderr only.
  command += "timeout " + std::to_string(seconds) + " sh " + ShellQuote(tmpl) + " 2>&1 >/dev/null";
  Outcome r = RunCommand(command);
  unlink(tmpl.c_str());
  return r;
}

}  // namespace oxtest
