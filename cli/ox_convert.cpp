// ox-convert: converts drawings, JWC or JWW, into pictures (EMF, placeable
// WMF, BMP, JPEG, PNG, PDF, SVG) at a chosen scale, or writes them as DXF or
// JWC, on the same code as the application: the kernel control, its area
// selection, the metafile builder and the picture output.
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <cstdlib>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/core/metafile_builder.h"
#include "app/core/kdFrame.h"
#include "app/core/picture_output.h"
#include "app/core/settings_store.h"
#include "cli/read_report_text.h"
#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_jww.h"
#include "platform/system/codepage.h"
#include "platform/system/file.h"
#include "platform/system/memory.h"
#include "platform/system/registry.h"
#include "platform/user/host.h"
#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

namespace {

// Exit codes, as --help lists them.
enum Exit {
  kOk = 0,
  kSomeFailed = 1,   // batch: at least one drawing was not converted
  kUsage = 2,
  kNoInput = 3,      // the drawing cannot be opened
  kNotDrawing = 4,   // not a drawing, or a damaged one
  kEmpty = 5,        // nothing to convert in the area
  kWriteFailed = 6,  // the target cannot be written
  kInternal = 7,     // the kernel cannot be loaded, or another failure
};

const char kHelp[] =
    "usage: ox-convert IN OUT [options]\n"
    "       ox-convert --to KIND --outdir DIR [options] IN...\n"
    "       ox-convert --thumbnail SIZE IN OUT.png\n"
    "\n"
    "Converts a JW_CAD drawing IN, for DOS (.jwc) or for Windows (.jww), into a\n"
    "picture at a chosen scale, or writes it as DXF or JWC. A JWW drawing written\n"
    "as JWC keeps what JWC can hold: its solids are left out, and texts of their\n"
    "own size take the nearest of the ten text styles (one line says so).\n"
    "\n"
    "  --to KIND         emf, wmf, bmp, jpeg (jpg), png, pdf, svg, dxf or jwc;\n"
    "                    otherwise taken from OUT's extension\n"
    "  --scale N         output scale 1:N (default: the drawing's own scale);\n"
    "                    pictures only\n"
    "  --area X1,Y1,X2,Y2\n"
    "                    the part to convert, in the drawing's millimetres\n"
    "                    (default: every visible entity, texts included);\n"
    "                    pictures only\n"
    "  --settings FILE   conversion settings instead of ox.ini beside the program\n"
    "  --quality Q       JPEG quality 1 to 100 (default: the settings' value)\n"
    "  --max-pixels N    largest BMP, JPEG or PNG picture in pixels (default\n"
    "                    67108864, at most 268435456)\n"
    "  --outdir DIR      batch form: one OUT per drawing, named after it (the\n"
    "                    folder is made when missing; two drawings of the same\n"
    "                    name: the later one is refused, nothing is overwritten)\n"
    "  -j N              batch form: N drawings at once (default: the number of\n"
    "                    cores); lines still come in input order\n"
    "  --thumbnail SIZE  the whole drawing fitted into SIZE x SIZE pixels (16 to\n"
    "                    1024) on white, as PNG: the desktop's thumbnailer\n"
    "  --help            this text\n"
    "\n"
    "Exit codes: 0 converted; 1 some drawings of a batch failed; 2 usage error;\n"
    "3 drawing cannot be opened; 4 not a drawing or damaged; 5 nothing to convert;\n"
    "6 target cannot be written; 7 internal failure.\n";

enum class Kind { Emf, Wmf, Bmp, Jpeg, Png, Dxf, Jwc, Pdf, Svg };

std::optional<Kind> kindOf(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  if (name == "emf") return Kind::Emf;
  if (name == "wmf") return Kind::Wmf;
  if (name == "bmp") return Kind::Bmp;
  if (name == "jpeg" || name == "jpg") return Kind::Jpeg;
  if (name == "png") return Kind::Png;
  if (name == "pdf") return Kind::Pdf;
  if (name == "svg") return Kind::Svg;
  if (name == "dxf") return Kind::Dxf;
  if (name == "jwc") return Kind::Jwc;
  return std::nullopt;
}

const char* extensionOf(Kind k) {
  switch (k) {
    case Kind::Emf: return ".emf";
    case Kind::Wmf: return ".wmf";
    case Kind::Bmp: return ".bmp";
    case Kind::Jpeg: return ".jpg";
    case Kind::Png: return ".png";
    case Kind::Dxf: return ".dxf";
    case Kind::Jwc: return ".jwc";
    case Kind::Pdf: return ".pdf";
    case Kind::Svg: return ".svg";
  }
  return "";
}

std::string extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string ext = extension(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size());
}

// Whole numbers and decimals, read strictly: the whole text must be the number.
template <typename T>
bool parseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

bool parseArea(const std::string& s, float v[4]) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = s.find(',', start);
    if ((comma == std::string::npos) != (i == 3)) return false;
    std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double d;
    if (!parseNumber(part, d) || !std::isfinite(d) || std::fabs(d) > 1e12) return false;
    v[i] = float(d);
    start = comma + 1;
  }
  return true;
}

unsigned defaultJobs() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1u : n > 256 ? 256u : unsigned(n);
}

struct Options {
  std::optional<Kind> to;
  int32_t scale = 0;  // 0: the drawing's own
  bool hasArea = false;
  float area[4] = {};
  std::string settings;
  int quality = 0;  // 0: the settings' value
  std::string outdir;
  int thumbnail = 0;  // --thumbnail SIZE: the whole drawing fitted into SIZE x SIZE
  std::vector<std::string> files;
  unsigned jobs = defaultJobs();  // batch: drawings converted at once
};

struct Failure {
  int code;
  std::string message;
};

// The kernel reports what it refuses in message boxes; here they become the
// reason of the failure.
struct QuietHost : w32::HeadlessHost {
  std::vector<std::string> said;  // "caption: text", in UTF-8
  std::vector<std::string> texts;  // the texts as the kernel gave them (Shift-JIS)
  int ShowMessageBox(w32::HWND, const std::string& text, const std::string& caption,
                     w32::UINT) override {
    said.push_back(w32::sjisToUtf8(caption) + ": " + w32::sjisToUtf8(text));
    texts.push_back(text);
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

// The DXF export copies its header template from beside the related CAD
// program named in the registry. Without that program, the template shipped
// with ox is used through a registry store of this process's own.
std::string privateConfig;
std::vector<int> privateConfigSlots;  // its removal on signals (the parent's alone)

void removePrivateConfig() {
  if (privateConfig.empty()) return;
  std::string cmdDir = privateConfig;
  std::remove((cmdDir + "/ox/registry").c_str());
  std::remove((cmdDir + "/ox/registry.lock").c_str());
  ::rmdir((cmdDir + "/ox").c_str());
  ::rmdir(cmdDir.c_str());
}

void provideDxfTemplate() {
  const char* key = "Software\\Office_Kestrel\\kd32\\";
  // A program path that is set (and not the "null" of a missing program) is the user's own.
  {
    w32::HKEY k = 0;
    std::string path = std::string(key) + "ViewOption";
    if (w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, path.c_str(), &k) == w32::ERROR_SUCCESS) {
      char value[512] = {};
      w32::DWORD size = sizeof value, type = w32::REG_SZ;
      bool set = w32::RegQueryValueExA(k, "kd_path", &type, reinterpret_cast<w32::BYTE*>(value),
                                       &size) == w32::ERROR_SUCCESS &&
                 value[0] && std::strcmp(value, "null") != 0;
      w32::RegCloseKey(k);
      if (set) return;
    }
  }
  std::vector<std::string> dirs = {ox::ProgramDirectory() + "../share/ox/dxf/"};
#ifdef OX_DXF_TEMPLATE_DIR
  dirs.push_back(OX_DXF_TEMPLATE_DIR "/");
#endif
  for (const std::string& dir : dirs) {
    struct stat st {};
    if (::stat((dir + "dxf_hdrs.dat").c_str(), &st) != 0) continue;
    char tmpl[] = "/tmp/ox-convert-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    privateConfig = tmpl;
    std::atexit(removePrivateConfig);
    // Gone also when the tool is ended by a signal.
    privateConfigSlots = {w32::RemoveOnSignal(privateConfig, true),
                          w32::RemoveOnSignal(privateConfig + "/ox", true),
                          w32::RemoveOnSignal(privateConfig + "/ox/registry", false),
                          w32::RemoveOnSignal(privateConfig + "/ox/registry.lock", false)};
    ::setenv("XDG_CONFIG_HOME", tmpl, 1);
    int32_t k = kd_reg_open(key, "ViewOption");
    if (k != -1) mRegSetStr(k, "kd_path", (dir + "kd32").c_str());
    return;
  }
}

// The picture fitted into size x size pixels, centred on white, as PNG.
std::optional<Failure> saveThumbnail(const w32::Metafile& mf, int size, const std::string& out) {
  double w = mf.MMWidth(), h = mf.MMHeight();
  if (!(w > 0 && h > 0)) return Failure{kEmpty, "the drawing shows nothing"};
  double fit = size / std::max(w, h);
  int pw = std::clamp(int(std::lround(w * fit)), 1, size), ph = std::clamp(int(std::lround(h * fit)), 1, size);
  w32::Surface bitmap;
  bitmap.resize(size, size, 0x00FFFFFF);
  w32::HDC dc = w32::CreateSurfaceDC(&bitmap);
  if (!dc) return Failure{kInternal, "cannot draw the thumbnail"};
  int x = (size - pw) / 2, y = (size - ph) / 2;
  w32::RECT r{x, y, x + pw, y + ph};
  w32::PlayEnhMetaFile(dc, mf, r);
  w32::DeleteDC(dc);
  std::string err;
  if (!w32::WritePng(out, bitmap, &err)) return Failure{kWriteFailed, "cannot write " + out + ": " + err};
  return std::nullopt;
}

// Why a target cannot be created: the reason its folder gives, if any.
std::string whyNotCreated(const std::string& out) {
  size_t slash = out.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (::access(dir.c_str(), W_OK) != 0) return std::strerror(errno);
  return "the folder takes no new file";
}

// The kernel's message boxes of a DXF export or a JWC save, as one line that
// says what failed and which file.
std::string explainKernelMessage(const std::string& sjis, const std::string& utf8,
                                 const std::string& out) {
  const std::string text = w32::sjisToUtf8(sjis);
  if (text == "OpenError") return "cannot create " + out + ": " + whyNotCreated(out);
  if (text == "OpenError fp2")
    return "cannot read the DXF header template (dxf_hdrs.dat beside the program in kd_path)";
  if (text == "WriteError") return "cannot write " + out + " (disk full or file too large?)";
  if (text.rfind("DXF", 0) == 0)
    return "the DXF file would be far larger than the drawing needs (a damaged entity?); " + out +
           " not written";
  if (text == "保存するファイルが作成出来ません") return "cannot create " + out + ": " + whyNotCreated(out);
  if (text.find("テキストバッファ") != std::string::npos)
    return "cannot write " + out + ": the drawing's texts do not fit the JWC text buffer";
  std::string line = utf8;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return out + ": " + line;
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

// Converts one drawing. `notes`, when given, gets the lines of what went
// wrong short of a failure: a drawing read only in part, what the target had
// no place for. Each line names its file; they are joined by newlines.
std::optional<Failure> convert(const std::string& in, const std::string& out, Kind kind,
                               const Options& opt, const ox::TConvertSettings& settings,
                               std::string* notes = nullptr) {
  auto note = [&](const std::string& line) {
    if (!notes || line.empty()) return;
    if (!notes->empty()) *notes += '\n';
    *notes += line;
  };
  QuietHost host;
  w32::ScopedHost scoped(&host);
  TkdFrame frame;
  // Nothing is drawn into the window: the selection is made in drawing units
  // and the picture is recorded on its own canvas, so a small window spares
  // filling a screen-sized surface.
  frame.Resize(16, 16);
  frame.CreateHandle();
  frame.SetJWCFileName(in);
  frame.OpenJWC();  // the drawing's one read
  if (auto bad = readFailure(frame)) return bad;
  if (!host.said.empty()) return Failure{kNotDrawing, host.said.front()};
  if (std::string cut = oxcli::describeCut(frame.LastRead()); !cut.empty()) note(in + ": " + cut);

  if (kind == Kind::Jwc || kind == Kind::Dxf) {
    if (kind == Kind::Dxf) provideDxfTemplate();
    if (kind == Kind::Jwc) {
      const std::string shortfall = jwcShortfall(frame.KernelHandle(), out);
      frame.SetJWCFileName(out);
      frame.SaveJWC();
      if (host.said.empty()) note(shortfall);
    } else if (frame.ExportDXFTo(out) != 0 && host.said.empty()) {
      return Failure{kWriteFailed, "cannot write " + out};
    }
    if (!host.said.empty())
      return Failure{kWriteFailed, explainKernelMessage(host.texts.front(), host.said.front(), out)};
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
  int32_t drawingScale = int32_t(frame.NowScale());
  int32_t outputScale = opt.scale > 0 ? opt.scale : drawingScale;
  w32::Metafile mf;
  // Read straight from the selection in chunks: the entities are not copied
  // whole beside the kernel's pools.
  ox::TBuildInfo info =
      ox::BuildMetafileFromSelection(frame, styles, settings, drawingScale, outputScale, mf);
  switch (info.Status) {
    case ox::TBuildStatus::Built: break;
    case ox::TBuildStatus::Empty:
      return Failure{kEmpty, opt.hasArea ? "nothing lies wholly inside the area" : "the drawing shows nothing"};
    default: return Failure{kEmpty, info.Error.empty() ? "nothing could be drawn" : info.Error};
  }
  static const ox::TExportKind kinds[] = {ox::TExportKind::EMF, ox::TExportKind::WMF,
                                          ox::TExportKind::BMP, ox::TExportKind::JPEG,
                                          ox::TExportKind::PNG, ox::TExportKind::PNG,
                                          ox::TExportKind::PNG, ox::TExportKind::PDF,
                                          ox::TExportKind::SVG};
  if (opt.thumbnail > 0) return saveThumbnail(mf, opt.thumbnail, out);
  int quality = opt.quality > 0 ? opt.quality : settings.JpegComp;
  std::string err;
  if (!ox::SavePicture(mf, kinds[int(kind)], out, quality, &err))
    return Failure{kWriteFailed, err.empty() ? "cannot write " + out : err};
  return std::nullopt;
}

// Convert's notes, a line each on the standard error.
void printNotes(const std::string& notes) {
  for (size_t at = 0; at < notes.size();) {
    size_t end = std::min(notes.find('\n', at), notes.size());
    std::fprintf(stderr, "ox-convert: %.*s\n", int(end - at), notes.data() + at);
    at = end + 1;
  }
}

// ---- Batch: outputs never overwrite one another; -j N drawings at once ----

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
    for (int slot : privateConfigSlots) w32::ForgetOnSignal(slot);  // shared with the others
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

// Converts every drawing into the folder, up to `jobs` at once, and reports
// them in input order: one line each, a reason line for each failure, then
// the summary. Two drawings that would write the same target: the later one
// is refused, so that no output of the batch is overwritten.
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

// --scale and --area shape a picture; DXF and JWC output write the whole
// drawing at its own scale, so the options are refused there, never ignored.
std::optional<std::string> pictureOnlyOptions(const Options& opt, Kind kind) {
  if (kind != Kind::Dxf && kind != Kind::Jwc) return std::nullopt;
  if (opt.scale > 0 || opt.hasArea)
    return std::string(opt.scale > 0 ? "--scale" : "--area") +
           " applies to pictures; DXF and JWC output take the whole drawing at its own scale";
  return std::nullopt;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "ox-convert: %s (see ox-convert --help)\n", message.c_str());
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  w32::InstallCleanupOnSignals();
  Options opt;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)name;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return kOk;
    } else if (a == "--to") {
      auto v = value("--to");
      if (!v || !(opt.to = kindOf(*v))) return usageError("--to takes emf, wmf, bmp, jpeg, png, pdf, svg, dxf or jwc");
    } else if (a == "--scale") {
      auto v = value("--scale");
      if (!v || !parseNumber(*v, opt.scale) || opt.scale < 1 || opt.scale > 1000000)
        return usageError("--scale takes a whole number from 1 to 1000000");
    } else if (a == "--area") {
      auto v = value("--area");
      if (!v || !parseArea(*v, opt.area)) return usageError("--area takes X1,Y1,X2,Y2 in millimetres");
      opt.hasArea = true;
    } else if (a == "--settings") {
      auto v = value("--settings");
      if (!v) return usageError("--settings takes a file");
      opt.settings = *v;
    } else if (a == "--quality") {
      auto v = value("--quality");
      if (!v || !parseNumber(*v, opt.quality) || opt.quality < 1 || opt.quality > 100)
        return usageError("--quality takes a whole number from 1 to 100");
    } else if (a == "--max-pixels") {
      auto v = value("--max-pixels");
      uint64_t n = 0;
      if (!v || !parseNumber(*v, n) || n < 1 || n > ox::kMaxPictureBitmapPixels)
        return usageError("--max-pixels takes a whole number from 1 to " +
                          std::to_string(ox::kMaxPictureBitmapPixels));
      ox::SetPictureBitmapPixelLimit(n);
    } else if (a == "--thumbnail") {
      auto v = value("--thumbnail");
      if (!v || !parseNumber(*v, opt.thumbnail) || opt.thumbnail < 16 || opt.thumbnail > 1024)
        return usageError("--thumbnail takes a size from 16 to 1024");
    } else if (a == "-j" || a == "--jobs" || (a.size() > 2 && a.rfind("-j", 0) == 0)) {
      std::optional<std::string> v =
          a.size() > 2 && a[1] == 'j' ? std::optional<std::string>(a.substr(2)) : value("-j");
      if (!v || !parseNumber(*v, opt.jobs) || opt.jobs < 1 || opt.jobs > 256)
        return usageError("-j takes a whole number from 1 to 256");
    } else if (a == "--outdir") {
      auto v = value("--outdir");
      if (!v || v->empty()) return usageError("--outdir takes a folder");
      opt.outdir = *v;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return usageError("unknown option " + a);
    } else {
      opt.files.push_back(a);
    }
  }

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
