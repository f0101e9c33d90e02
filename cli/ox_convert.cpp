// ox-convert: converts drawings, JWC or JWW, into pictures (EMF, placeable
// WMF, BMP, JPEG, PNG, PDF, SVG) at a chosen scale, or writes them as DXF or
// JWC, on the same code as the application: the kernel control, its area
// selection, the metafile builder and the picture output.
//
// convert_options: the command line; convert_one: one drawing to one output;
// convert_batch: the batch form; convert_thumbnail: the file managers'
// picture; convert_report: the lines and the JSON report; convert_streams:
// the standard input and output as files.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/core/settings_store.h"
#include "cli/convert_batch.h"
#include "cli/convert_one.h"
#include "cli/convert_options.h"
#include "cli/convert_report.h"
#include "cli/convert_streams.h"
#include "platform/system/file.h"

using namespace oxconvert;

namespace {

// One drawing to one target: IN OUT, IN -o OUT, either of them "-".
int runSingle(const Options& opt, const ox::TConvertSettings& settings, Report& report) {
  const std::string& in = opt.files[0];
  const std::string& out = opt.files[1];
  if (opt.thumbnail > 0) {
    // File managers run thumbnailers on whatever they meet: a drawing that
    // takes too long is given up rather than left hanging.
    ::alarm(20);
  }
  std::optional<Kind> kind = opt.to;
  if (!kind && out == kStdStream) return usageError("the standard output needs --to KIND");
  if (!kind) kind = kindOf(extension(out));
  if (!kind) return usageError("cannot tell the kind of " + printable(out) + ": use --to");
  if (auto bad = pictureOnlyOptions(opt, *kind)) return usageError(*bad);

  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto failed = [&](const Failure& f) {
    say(in + ": " + f.message);
    report.add(in, out, "failed", f.code, f.message, seconds());
    return f.code;
  };
  if (opt.clobber == Clobber::Skip && out != kStdStream) {
    struct stat st {};
    if (::lstat(out.c_str(), &st) == 0) {
      if (!opt.quiet) say(out + " exists; skipped");
      report.add(in, out, "skipped", kOk, "", seconds());
      return kOk;
    }
  }
  StreamFiles streams;
  std::string inPath = in, outPath = out;
  if (in == kStdStream) {
    if (auto f = streams.input(inPath)) return failed(*f);
  }
  if (out == kStdStream) {
    if (auto f = streams.output(*kind, outPath)) return failed(*f);
  }
  std::string notes;
  if (auto f = convert(inPath, outPath, *kind, opt, settings, &notes)) {
    f->message = streams.shown(f->message);
    return failed(*f);
  }
  if (out == kStdStream)
    if (auto f = streams.sendOutput()) return failed(*f);
  notes = streams.shown(notes);
  if (!opt.quiet) printNotes(notes);
  report.add(in, out, "converted", kOk, notes, seconds());
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  w32::InstallCleanupOnSignals();
  Parsed parsed = parseOptions(argc, argv);
  if (parsed.exit) return *parsed.exit;
  Options& opt = parsed.options;
  if (!opt.output.empty()) {
    if (!opt.outdir.empty()) return usageError("-o and --outdir exclude each other");
    if (opt.files.size() != 1) return usageError("give one drawing with -o");
    opt.files.push_back(opt.output);
  }

  ox::TConvertSettings settings = ox::DefaultSettings(ox::ProgramDirectory());
  if (!opt.settings.empty()) {
    // A settings file that cannot be used is an error, never a silent
    // fallback to the defaults.
    std::string why;
    if (!loadSettingsFile(settings, opt.settings, why)) return usageError(why);
  } else {
    ox::LoadSettings(settings);
  }

  if (opt.thumbnail > 0) {
    if (opt.to && *opt.to != Kind::Png) return usageError("--thumbnail writes PNG");
    opt.to = Kind::Png;
  }
  const bool toStdout = opt.files.size() == 2 && opt.outdir.empty() && opt.files[1] == kStdStream;
  if (opt.report == kStdStream && toStdout)
    return usageError("--report - and the standard output as target exclude each other");
  Report report;
  if (std::string why; !report.open(opt.report, &why)) {
    say("cannot open the report " + opt.report + ": " + why);
    return kWriteFailed;
  }
  try {
    if (!opt.outdir.empty()) {
      if (!opt.to) return usageError("the batch form needs --to KIND");
      if (opt.files.empty()) return usageError("no drawings given");
      for (const std::string& f : opt.files)
        if (f == kStdStream) return usageError("the batch form reads no standard input");
      if (auto bad = pictureOnlyOptions(opt, *opt.to)) return usageError(*bad);
      // A missing output folder is made, parents included.
      std::error_code ec;
      std::filesystem::create_directories(opt.outdir, ec);
      struct stat st {};
      if (::stat(opt.outdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        say("cannot create output folder " + opt.outdir + ": " +
            (ec ? ec.message() : std::string("not a folder")));
        return kWriteFailed;
      }
      return runBatch(opt, settings, report);
    }
    if (opt.recursive) return usageError("--recursive belongs to the batch form (--outdir)");
    if (opt.files.size() != 2) return usageError("give one drawing and one target");
    return runSingle(opt, settings, report);
  } catch (const std::exception& e) {
    say(e.what());
    return kInternal;
  }
}
