// The batch form. Each drawing of a batch is converted in a child process
// when several run at once; the parent keeps the order of the lines, and
// decides before any child starts what is skipped, refused or made.
#include "cli/convert_batch.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

#include "cli/convert_one.h"
#include "platform/system/file.h"

namespace oxconvert {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One drawing of a batch: its target and what became of it.
struct BatchItem {
  std::string in, out;
  std::optional<Failure> failure;
  bool skipped = false;  // --no-clobber: the target was there
  std::string notes;     // what went wrong short of a failure (convert's notes)
  Clock::time_point start;
  double seconds = 0;
};

bool isDrawingName(const std::string& name) {
  std::string e = extension(name);
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e == ".jwc" || e == ".jww";
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The drawings of a folder and its subfolders, in name order, as paths
// relative to it; symbolic links to folders are not followed (no loops).
// Folders that cannot be read become items of their own that fail.
void collect(const std::string& root, const std::string& rel, std::vector<BatchItem>& items,
             const Options& opt) {
  const std::string here = rel.empty() ? root : joinPath(root, rel);
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  for (fs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    const bool folder = it->symlink_status(sec).type() == fs::file_type::directory;
    if (folder || isDrawingName(name)) entries.emplace_back(name, folder);
  }
  if (ec) {
    BatchItem bad;
    bad.in = here;
    bad.failure = Failure{kNoInput, "the folder cannot be read: " + ec.message()};
    items.push_back(std::move(bad));
    return;
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, folder] : entries) {
    const std::string sub = rel.empty() ? name : rel + "/" + name;
    if (folder) {
      collect(root, sub, items, opt);
      continue;
    }
    BatchItem item;
    item.in = joinPath(root, sub);
    const size_t slash = sub.find_last_of('/');
    const std::string subFolder = slash == std::string::npos ? "" : sub.substr(0, slash + 1);
    item.out = joinPath(opt.outdir, subFolder + baseName(name) + extensionOf(*opt.to));
    items.push_back(std::move(item));
  }
}

// The items of the batch, in the order given, folders expanded.
std::vector<BatchItem> plan(const Options& opt) {
  std::vector<BatchItem> items;
  for (const std::string& file : opt.files) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (opt.recursive) {
        collect(file, "", items, opt);
        continue;
      }
      BatchItem bad;
      bad.in = file;
      bad.failure = Failure{kNoInput, "is a folder (--recursive converts the drawings in it)"};
      items.push_back(std::move(bad));
      continue;
    }
    BatchItem item;
    item.in = file;
    item.out = joinPath(opt.outdir, baseName(file) + extensionOf(*opt.to));
    items.push_back(std::move(item));
  }
  // Two drawings that would write the same target: the later one is refused.
  std::unordered_set<std::string> targets;
  for (BatchItem& item : items) {
    if (item.failure) continue;
    if (!targets.insert(item.out).second)
      item.failure = Failure{kWriteFailed, "another drawing of this batch already writes " + item.out +
                                               "; not overwritten"};
  }
  return items;
}

// What is decided before the drawing is read: a target that is there is
// skipped or refused, a missing subfolder of the target is made.
void prepare(BatchItem& item, const Options& opt) {
  struct stat st {};
  if (::lstat(item.out.c_str(), &st) == 0) {
    if (opt.clobber == Clobber::Skip) {
      item.skipped = true;
      return;
    }
    if (opt.clobber == Clobber::Default) {
      item.failure = Failure{kWriteFailed, item.out + " exists; not replaced (--overwrite replaces it, "
                                                      "--no-clobber skips it)"};
      return;
    }
  }
  if (opt.recursive) {
    const size_t slash = item.out.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      std::error_code ec;
      fs::create_directories(item.out.substr(0, slash), ec);
      if (ec) item.failure = Failure{kWriteFailed, "cannot create the folder of " + item.out + ": " + ec.message()};
    }
  }
}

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
  // What the parent has yet to write must not be written twice.
  std::fflush(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::close(fds[0]);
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

int runBatch(const Options& opt, const ox::TConvertSettings& settings, Report& report) {
  const Kind kind = *opt.to;
  std::vector<BatchItem> items = plan(opt);
  const size_t n = items.size();

  size_t done = 0, skipped = 0, reported = 0, next = 0;
  std::vector<bool> finished(n, false);
  auto tell = [&]() {
    while (reported < n && finished[reported]) {
      const BatchItem& it = items[reported];
      if (!opt.quiet)
        std::fprintf(stderr, "[%zu/%zu] %s -> %s%s\n", reported + 1, n, printable(it.in).c_str(),
                     printable(it.out).c_str(), it.skipped ? " (exists, skipped)" : "");
      if (it.failure) {
        say(it.in + ": " + it.failure->message);
        report.add(it.in, it.out, "failed", it.failure->code, it.failure->message, it.seconds);
      } else {
        ++done;
        if (it.skipped) ++skipped;
        if (!opt.quiet) printNotes(it.notes);
        report.add(it.in, it.out, it.skipped ? "skipped" : "converted", kOk, it.notes, it.seconds);
      }
      ++reported;
    }
    std::fflush(stderr);
  };
  // The next item that needs a conversion; those decided without one are finished.
  auto skipToRunnable = [&]() {
    while (next < n) {
      BatchItem& it = items[next];
      if (!it.failure) prepare(it, opt);
      if (!it.failure && !it.skipped) break;
      finished[next++] = true;
    }
  };
  auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  if (opt.jobs <= 1) {
    for (skipToRunnable(); next < n; skipToRunnable()) {
      BatchItem& item = items[next];
      item.start = Clock::now();
      item.failure = convert(item.in, item.out, kind, opt, settings, &item.notes);
      item.seconds = seconds(item.start);
      finished[next++] = true;
      tell();
    }
  } else {
    std::vector<Child> running;
    for (;;) {
      skipToRunnable();
      while (next < n && running.size() < opt.jobs) {
        Child c;
        c.index = next;
        items[next].start = Clock::now();
        startChild(c, items[next], kind, opt, settings);
        running.push_back(c);
        ++next;
        skipToRunnable();
      }
      tell();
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
        item.seconds = seconds(item.start);
        finished[running[k].index] = true;
        running.erase(running.begin() + ptrdiff_t(k));
      }
    }
  }
  tell();
  if (!opt.quiet) {
    if (skipped > 0)
      std::fprintf(stderr, "converted %zu of %zu drawings (%zu skipped: their targets exist)\n", done,
                   n, skipped);
    else
      std::fprintf(stderr, "converted %zu of %zu drawings\n", done, n);
  }
  return done == n ? kOk : kSomeFailed;
}

}  // namespace oxconvert
