// One drawing to one output: the kernel control reads it, its selection
// takes the area, the metafile builder records the picture and the picture
// output writes it; DXF and JWC go through the kernel's own writers.
#include "cli/convert_one.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/file_names.h"
#include "app/core/kdFrame.h"
#include "app/core/metafile_builder.h"
#include "app/core/picture_output.h"
#include "cli/convert_thumbnail.h"
#include "cli/read_report_text.h"
#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_jww.h"
#include "platform/system/codepage.h"
#include "platform/system/file.h"
#include "platform/system/registry.h"
#include "platform/user/host.h"

namespace oxconvert {

namespace {

// The kernel reports what it refuses in message boxes; here they become the
// reason of the failure.
struct QuietHost : w32::HeadlessHost {
  std::vector<std::string> said;  // "caption: text", in UTF-8
  int ShowMessageBox(w32::HWND, const std::string& text, const std::string& caption,
                     w32::UINT) override {
    said.push_back(w32::sjisToUtf8(caption) + ": " + w32::sjisToUtf8(text));
    return w32::IDOK;
  }
};

// Sets the kernel's selection corners to an area in drawing units and
// selects what lies wholly inside, texts included.
void selectArea(KDHANDLE k, float x1, float y1, float x2, float y2) {
  kdvcl_SetSelectArea(k, x1, y1, x2, y2);
  kdvcl_ResetSelect(k);
  kdvcl_AriaSelect(k, 1, 1);
}

// The reader's refusal, as the kernel keeps it on the instance, as a failure.
std::optional<Failure> readFailure(const TkdFrame& frame) {
  kd::ReadReport r = frame.LastRead();
  if (r.code == kd::kReadOk) return std::nullopt;
  int code = r.code == kd::kReadCannotOpen ? kNoInput : kNotDrawing;
  return Failure{code, oxcli::describeRefusal(r)};
}

}  // namespace

const std::string& dxfTemplateFolder() {
  static const std::string folder = [] {
    // A program path that is set (and not the "null" of a missing program) is the user's own.
    w32::HKEY k = 0;
    const std::string key = "Software\\Office_Kestrel\\kd32\\ViewOption";
    if (w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, key.c_str(), &k) == w32::ERROR_SUCCESS) {
      char value[512] = {};
      w32::DWORD size = sizeof value, type = w32::REG_SZ;
      bool set = w32::RegQueryValueExA(k, "kd_path", &type, reinterpret_cast<w32::BYTE*>(value),
                                       &size) == w32::ERROR_SUCCESS &&
                 value[0] && std::strcmp(value, "null") != 0;
      w32::RegCloseKey(k);
      if (set) return std::string();
    }
    std::vector<std::string> dirs = {ox::ProgramDirectory() + "../share/ox/dxf/"};
#ifdef OX_DXF_TEMPLATE_DIR
    dirs.push_back(OX_DXF_TEMPLATE_DIR "/");
#endif
    for (const std::string& dir : dirs) {
      struct stat st {};
      if (::stat((dir + "dxf_hdrs.dat").c_str(), &st) == 0) return dir;
    }
    return std::string();
  }();
  return folder;
}

namespace {

// A failed DXF export or JWC save, as the kernel reports it, as the failure
// of the conversion: what failed and which file, in one line. `out` is the
// target as given (the kernel may have been given another name for it).
Failure saveFailure(const kd::SaveReport& r, const std::string& out) {
  const std::string why = r.reason[0] ? std::string(": ") + r.reason : std::string();
  switch (r.step) {
    case kd::SaveStep::NotSetUp:
      return {kInternal, "no DXF header template: none shipped with ox-convert (dxf_hdrs.dat) and no "
                         "related CAD program (kd_path) in the registry"};
    case kd::SaveStep::Template:
      return {kInternal, std::string("cannot read the DXF header template ") + r.file + why};
    case kd::SaveStep::TooLarge:
      return {kWriteFailed, "the DXF file would be far larger than the drawing needs (a damaged "
                            "entity?); " + out + " not written"};
    case kd::SaveStep::TextBuffer:
      return {kWriteFailed, "cannot write " + out + ": the drawing's texts do not fit the JWC text buffer"};
    case kd::SaveStep::Create:
      return {kWriteFailed, "cannot create " + out + why};
    default:
      return {kWriteFailed, "cannot write " + out + why};
  }
}

// What a JWC file has no place for in the drawing read (a JWW one), as the
// line that says so: "OUT: JWC has no place for 12 solids; they were left
// out". Empty for a drawing that fits.
std::string jwcShortfall(KDHANDLE k, const std::string& out) {
  if (kdvcl_GetJwwVersion(k) == 0) return {};
  const int32_t solids = kdvcl_GetSolidCount(k);
  int32_t texts = 0;  // of a style above 10: a size of their own
  for (int32_t i = 0, n = kdvcl_GetIntVaule(k, 6); i < n; ++i) {
    kd::TextX x{};
    kdvcl_SetTextRecPos(k, i);
    kdvcl_GetTextToVCL(k, &x);
    if (x.style > 10) ++texts;
  }
  if (solids <= 0 && texts <= 0) return {};
  const std::string s = std::to_string(solids) + (solids == 1 ? " solid" : " solids");
  const std::string t =
      std::to_string(texts) + (texts == 1 ? " text of its own size" : " texts of their own size");
  const char* nearest = " the nearest of the ten text styles";
  std::string line = out + ": JWC has no place for ";
  if (texts <= 0) return line + s + (solids == 1 ? "; it was left out" : "; they were left out");
  if (solids <= 0) return line + t + (texts == 1 ? "; it takes" : "; they take") + nearest;
  return line + s + " and " + t + ": the solids were left out, the texts take" + nearest;
}

// A path for the kernel, whose file name buffer holds 259 bytes: the path
// itself when it fits; otherwise, for a file that exists, the path of an
// open descriptor of it (/proc/self/fd/N), and for a file to be made, that
// of its folder's descriptor and its name. The descriptor lives as long as
// this object.
struct KernelName {
  std::string path;
  std::string error;  // why no path could be given
  int fd = -1;
  KernelName(const std::string& name, bool existing) {
    if (ox::FitsKernelPath(name)) {
      path = name;
      return;
    }
    if (name.find('\0') != std::string::npos) {
      error = "the file name holds a NUL byte";
      return;
    }
    std::string leaf;
    if (existing) {
      // Not blocking on a FIFO: the reader refuses anything but a regular file.
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } else {
      size_t slash = name.find_last_of('/');
      std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
      leaf = name.substr(slash == std::string::npos ? 0 : slash + 1);
      fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
      error = std::strerror(errno);
      return;
    }
    path = "/proc/self/fd/" + std::to_string(fd) + (existing ? "" : "/" + leaf);
    if (!ox::FitsKernelPath(path)) {
      error = "the file name is longer than the kernel takes (" +
              std::to_string(ox::kKernelPathBuffer - 1) + " bytes with its folder's)";
      path.clear();
    }
  }
  ~KernelName() {
    if (fd >= 0) ::close(fd);
  }
  KernelName(const KernelName&) = delete;
  KernelName& operator=(const KernelName&) = delete;
};

// PDF output carries a creation date: the drawing file's, so that the same
// drawing gives the same bytes on every run. SOURCE_DATE_EPOCH, when the
// caller sets it, wins (the PDF writer reads it).
void datePdfAfter(const std::string& in) {
  static const bool given = std::getenv("SOURCE_DATE_EPOCH") != nullptr;
  if (given) return;
  struct stat st {};
  const long long t = ::stat(in.c_str(), &st) == 0 && st.st_mtime > 0 ? st.st_mtime : 0;
  ::setenv("SOURCE_DATE_EPOCH", std::to_string(t).c_str(), 1);
}

// True when `out` names the file `in` (the same inode: the same name, a hard
// or a symbolic link): writing it would destroy the drawing being read.
bool sameFile(const std::string& in, const std::string& out) {
  struct stat a {}, b {};
  return ::stat(in.c_str(), &a) == 0 && ::stat(out.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The drawing's own scale, the scale of the write layer's group, when it can
// be the output scale (1 to 1000000, as --scale takes); otherwise the reason.
std::optional<Failure> badOwnScale(KDHANDLE k, float scale) {
  if (std::isfinite(scale) && scale >= 1.0f && scale <= 1000000.0f) return std::nullopt;
  char value[48];
  std::snprintf(value, sizeof value, "%g", double(scale));
  const int group = kdvcl_GetIntVaule(k, 1);
  return Failure{kNotDrawing, "damaged: the scale of group " + std::to_string(group) +
                                  " (the write layer's group, the drawing's own scale) is " + value +
                                  ", not 1 to 1000000; --scale N converts at another scale"};
}

}  // namespace

std::optional<Failure> convert(const std::string& in, const std::string& out, Kind kind,
                               const Options& opt, const ox::TConvertSettings& settings,
                               std::string* notes) {
  auto note = [&](const std::string& line) {
    if (!notes || line.empty()) return;
    if (!notes->empty()) *notes += '\n';
    *notes += line;
  };
  if (sameFile(in, out)) return Failure{kWriteFailed, out + " is the drawing itself; not overwritten"};
  KernelName inName(in, true);
  if (!inName.error.empty()) return Failure{kNoInput, "cannot be opened: " + inName.error};
  if (kind == Kind::Pdf) datePdfAfter(in);
  QuietHost host;
  w32::ScopedHost scoped(&host);
  TkdFrame frame;
  // Nothing is drawn into the window: the selection is made in drawing units
  // and the picture is recorded on its own canvas, so a small window spares
  // filling a screen-sized surface.
  frame.Resize(16, 16);
  frame.CreateHandle();
  frame.SetJWCFileName(inName.path);
  frame.OpenJWC();  // the drawing's one read
  if (auto bad = readFailure(frame)) return bad;
  if (!host.said.empty()) return Failure{kNotDrawing, host.said.front()};
  if (std::string cut = oxcli::describeCut(frame.LastRead()); !cut.empty()) note(in + ": " + cut);

  if (kind == Kind::Jwc || kind == Kind::Dxf) {
    if (kind == Kind::Dxf && !dxfTemplateFolder().empty())
      kdvcl_SetDXFTemplateFolder(frame.KernelHandle(), dxfTemplateFolder().c_str());
    KernelName outName(out, false);
    if (!outName.error.empty()) return Failure{kWriteFailed, "cannot create " + out + ": " + outName.error};
    const std::string shortfall = kind == Kind::Jwc ? jwcShortfall(frame.KernelHandle(), out) : "";
    if (kind == Kind::Jwc) {
      frame.SetJWCFileName(outName.path);
      frame.SaveJWC();
    } else {
      frame.ExportDXFTo(outName.path);
    }
    kd::SaveReport saved{};
    kdvcl_GetSaveReport(frame.KernelHandle(), &saved);
    if (saved.code != 0) return saveFailure(saved, out);
    // A name the frame would not hand to the kernel: its message.
    if (!host.said.empty()) return Failure{kWriteFailed, out + ": " + host.said.front()};
    note(shortfall);
    return std::nullopt;
  }

  KDHANDLE k = frame.KernelHandle();
  kdvcl_selectExec(k, frame.Handle());
  if (opt.hasArea) {
    float x1 = kdvcl_jw_cnv2(k, opt.area[0]), y1 = kdvcl_jw_cnv2(k, opt.area[1]);
    float x2 = kdvcl_jw_cnv2(k, opt.area[2]), y2 = kdvcl_jw_cnv2(k, opt.area[3]);
    selectArea(k, x1, y1, x2, y2);
  } else {
    selectArea(k, -3.0e38f, -3.0e38f, 3.0e38f, 3.0e38f);
  }
  ox::TTextStyles styles{};
  for (int s = 1; s <= 10; ++s) frame.GetTextStyle(s, styles[size_t(s)]);
  const float ownScale = frame.NowScale();
  if (opt.scale <= 0)
    if (auto bad = badOwnScale(k, ownScale)) return bad;
  // Only the texts' size takes the drawing's scale when --scale is given; the
  // builder refuses one below 1 there.
  int32_t drawingScale = std::isfinite(ownScale) && std::fabs(ownScale) < 2.0e9f ? int32_t(ownScale) : 0;
  int32_t outputScale = opt.scale > 0 ? opt.scale : drawingScale;
  w32::Metafile mf;
  // Read straight from the selection in chunks: the entities are not copied
  // whole beside the kernel's pools.
  ox::TConvertSettings withPoints;
  if (opt.points && !settings.Points) {
    withPoints = settings;
    withPoints.Points = true;
  }
  ox::TBuildInfo info = ox::BuildMetafileFromSelection(
      frame, styles, withPoints.Points ? withPoints : settings, drawingScale, outputScale, mf);
  if (!info.Status.ok()) return Failure{kEmpty, info.Status.text()};
  if (!info.Built())
    return Failure{kEmpty, opt.hasArea ? "nothing lies wholly inside the area" : "the drawing shows nothing"};
  static const ox::TExportKind kinds[] = {ox::TExportKind::EMF, ox::TExportKind::WMF,
                                          ox::TExportKind::BMP, ox::TExportKind::JPEG,
                                          ox::TExportKind::PNG, ox::TExportKind::PNG,
                                          ox::TExportKind::PNG, ox::TExportKind::PDF,
                                          ox::TExportKind::SVG};
  if (opt.thumbnail > 0) return saveThumbnail(mf, opt.thumbnail, out, notes);
  int quality = opt.quality > 0 ? opt.quality : settings.JpegComp;
  const w32::Status saved = ox::SavePicture(mf, kinds[int(kind)], out, quality);
  if (!saved.ok()) return Failure{kWriteFailed, ox::SaveFailureLine(saved)};
  note(w32::StatusMessage(saved, w32::Language::English));  // other names keep the old content
  return std::nullopt;
}

}  // namespace oxconvert
