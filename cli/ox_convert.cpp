// ox-convert: converts drawings, JWC or JWW, into pictures (EMF, placeable
// WMF, BMP, JPEG, PNG, PDF, SVG) at a chosen scale, or writes them as DXF or
// JWC, on the same code as the application: the kernel control, its area
// selection, the metafile builder and the picture output.
//
// convert_options: the command line; convert_one: one drawing to one output;
// convert_batch: the batch form; convert_thumbnail: the file managers' picture.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/core/settings_store.h"
#include "cli/convert_batch.h"
#include "cli/convert_one.h"
#include "cli/convert_options.h"
#include "platform/system/file.h"

using namespace oxconvert;

int main(int argc, char** argv) {
  w32::InstallCleanupOnSignals();
  Parsed parsed = parseOptions(argc, argv);
  if (parsed.exit) return *parsed.exit;
  Options& opt = parsed.options;

  ox::TConvertSettings settings = ox::DefaultSettings(ox::ProgramDirectory());
  if (!opt.settings.empty()) {
    struct stat st {};
    if (::stat(opt.settings.c_str(), &st) != 0)
      return usageError("settings file " + opt.settings + " not found");
    ox::LoadSettings(settings, opt.settings);
  } else {
    ox::LoadSettings(settings);
  }

  if (opt.thumbnail > 0) {
    if (opt.to && *opt.to != Kind::Png) return usageError("--thumbnail writes PNG");
    opt.to = Kind::Png;
  }
  try {
    if (!opt.outdir.empty()) {
      if (!opt.to) return usageError("the batch form needs --to KIND");
      if (opt.files.empty()) return usageError("no drawings given");
      if (auto bad = pictureOnlyOptions(opt, *opt.to)) return usageError(*bad);
      // A missing output folder is made, parents included.
      std::error_code ec;
      std::filesystem::create_directories(opt.outdir, ec);
      struct stat st {};
      if (::stat(opt.outdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "ox-convert: cannot create output folder %s: %s\n",
                     opt.outdir.c_str(), (ec ? ec.message() : std::string("not a folder")).c_str());
        return kWriteFailed;
      }
      return runBatch(opt, settings, opt.jobs);
    }
    if (opt.files.size() != 2) return usageError("give one drawing and one target");
    if (opt.thumbnail > 0) {
      // File managers run thumbnailers on whatever they meet: a drawing that
      // takes too long is given up rather than left hanging.
      ::alarm(20);
    }
    std::optional<Kind> kind = opt.to ? opt.to : kindOf(extension(opt.files[1]));
    if (!kind) return usageError("cannot tell the kind of " + opt.files[1] + ": use --to");
    if (auto bad = pictureOnlyOptions(opt, *kind)) return usageError(*bad);
    std::string notes;
    if (auto f = convert(opt.files[0], opt.files[1], *kind, opt, settings, &notes)) {
      std::fprintf(stderr, "ox-convert: %s: %s\n", opt.files[0].c_str(), f->message.c_str());
      return f->code;
    }
    printNotes(notes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ox-convert: %s\n", e.what());
    return kInternal;
  }
  return kOk;
}
