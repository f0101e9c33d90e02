// The batch form. Each drawing of a batch is converted in a child process
// when several run at once; the parent keeps the order of the lines.
#include "cli/convert_batch.h"

#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "cli/convert_one.h"
#include "platform/system/file.h"

namespace oxconvert {

namespace {

// One drawing of a batch: its target and what became of it.
struct BatchItem {
  std::string in, out;
  std::optional<Failure> failure;
  std::string notes;  // what went wrong short of a failure (convert's notes)
};

// Runs one conversion in a child process; the parent reads its result from a
// pipe as "code message", a success as "0" or "0 notes". Processes, not
// threads: the kernel keeps state of its own per process.
struct Child {
  pid_t pid = -1;
  int fd = -1;
  size_t index = 0;
};

std::optional<Failure> readChildResult(Child& c, std::string& notes) {
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  ::close(c.fd);
  int status = 0;
  while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    return Failure{kInternal, std::string("the conversion ended by signal ") +
                                  std::to_string(WTERMSIG(status))};
  if (data.empty()) return Failure{kInternal, "the conversion ended without a result"};
  size_t space = data.find(' ');
  if (data[0] == '0') {
    if (space != std::string::npos) notes = data.substr(space + 1);
    return std::nullopt;
  }
  int code = std::atoi(data.substr(0, space).c_str());
  return Failure{code > 0 ? code : kInternal,
                 space == std::string::npos ? std::string() : data.substr(space + 1)};
}

void startChild(Child& c, const BatchItem& item, Kind kind, const Options& opt,
                const ox::TConvertSettings& settings) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::close(fds[0]);
    for (int slot : privateConfigCleanupSlots()) w32::ForgetOnSignal(slot);  // shared with the others
    std::string result = "0", notes;
    try {
      if (auto f = convert(item.in, item.out, kind, opt, settings, &notes))
        result = std::to_string(f->code) + " " + f->message;
      else if (!notes.empty())
        result += " " + notes;
    } catch (const std::exception& e) {
      result = std::to_string(int(kInternal)) + " " + e.what();
    }
    for (size_t off = 0; off < result.size();) {
      ssize_t n = ::write(fds[1], result.data() + off, result.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      off += size_t(n);
    }
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);
  c.pid = pid;
  c.fd = fds[0];
}

}  // namespace

int runBatch(const Options& opt, const ox::TConvertSettings& settings, unsigned jobs) {
  const Kind kind = *opt.to;
  const size_t n = opt.files.size();
  std::vector<BatchItem> items(n);
  std::vector<bool> run(n, false);
  std::vector<std::string> targets;
  for (size_t i = 0; i < n; ++i) {
    items[i].in = opt.files[i];
    items[i].out = opt.outdir + "/" + baseName(opt.files[i]) + extensionOf(kind);
    if (std::find(targets.begin(), targets.end(), items[i].out) != targets.end()) {
      items[i].failure = Failure{kWriteFailed, "another drawing of this batch already writes " +
                                                   items[i].out + "; not overwritten"};
      continue;
    }
    targets.push_back(items[i].out);
    run[i] = true;
  }
  if (kind == Kind::Dxf) provideDxfTemplate();  // once, before any child starts

  size_t done = 0, reported = 0, next = 0;
  std::vector<bool> finished(n, false);
  auto report = [&]() {
    while (reported < n && finished[reported]) {
      const BatchItem& it = items[reported];
      std::fprintf(stderr, "[%zu/%zu] %s -> %s\n", reported + 1, n, it.in.c_str(), it.out.c_str());
      if (it.failure)
        std::fprintf(stderr, "ox-convert: %s: %s\n", it.in.c_str(), it.failure->message.c_str());
      else
        ++done;
      if (!it.failure) printNotes(it.notes);
      ++reported;
    }
    std::fflush(stderr);
  };
  auto skipToRunnable = [&]() {
    while (next < n && !run[next]) finished[next++] = true;
  };
  if (jobs <= 1) {
    for (skipToRunnable(); next < n; skipToRunnable()) {
      size_t i = next++;
      items[i].failure = convert(items[i].in, items[i].out, kind, opt, settings, &items[i].notes);
      finished[i] = true;
      report();
    }
  } else {
    std::vector<Child> running;
    for (;;) {
      skipToRunnable();
      while (next < n && running.size() < jobs) {
        Child c;
        c.index = next;
        startChild(c, items[next], kind, opt, settings);
        running.push_back(c);
        ++next;
        skipToRunnable();
      }
      report();
      if (running.empty()) break;
      // A child's pipe becomes readable when it has written its result and ended.
      fd_set set;
      FD_ZERO(&set);
      int maxFd = -1;
      for (const Child& c : running) {
        FD_SET(c.fd, &set);
        maxFd = std::max(maxFd, c.fd);
      }
      if (::select(maxFd + 1, &set, nullptr, nullptr, nullptr) < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("select: ") + std::strerror(errno));
      }
      for (size_t k = 0; k < running.size();) {
        if (!FD_ISSET(running[k].fd, &set)) {
          ++k;
          continue;
        }
        BatchItem& item = items[running[k].index];
        item.failure = readChildResult(running[k], item.notes);
        finished[running[k].index] = true;
        running.erase(running.begin() + ptrdiff_t(k));
      }
    }
  }
  report();
  std::fprintf(stderr, "converted %zu of %zu drawings\n", done, n);
  return done == n ? kOk : kSomeFailed;
}

}  // namespace oxconvert
