// Starting the related CAD programs on a drawing file, the kernel's version
// (text, number and dialog), and two angle functions.
//
// The programs are found through the registry values their installations
// leave, and started without a shell: the program path and the file name are
// the argument vector of a new process, so blanks or shell characters in
// either are just characters of a name. The start does not wait for the program.
// A program that cannot be started is reported, with the result 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/gdi/surface.h"
#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"
#include "platform/system/registry.h"
#include "platform/user/dialog.h"
#include "platform/user/user.h"

namespace kd::programs {
namespace {

constexpr char kCaption[] = "ru/REZ Error";
// "do/32 is not set up correctly. The path of its auxiliary files could not be
// obtained. Processing stops." (Shift-JIS)
constexpr char kNotSetUp[] =
    "do/32\x82\xAA\x90\xB3\x8F\xED\x82\xC9\x83Z\x83\x62\x83g\x83\x41\x83\x62\x83v\x82\xB3\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42\n\x95\xE2\x8F\x95\x83t\x83@\x83\x43\x83\x8B"
    "\x82\xCC\x83p\x83X\x82\xF0\x8Al\x93\xBE\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xAA\x82\xC5\x82"
    "\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\n\n\x8F\x88\x97\x9D\x82\xCD\x92\x86\x92"
    "\x66\x82\xB5\x82\xDC\x82\xB7";
// "Files that are not on a local disk cannot be opened." (Shift-JIS)
constexpr char kNotLocal[] =
    "\x83\x8D\x81[\x83J\x83\x8B\x83\x66\x83\x42\x83X\x83N\x88\xC8\x8AO\x82\xCC\x83t\x83@\x83\x43"
    "\x83\x8B\x82\xCD\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81\x42";

constexpr char kKd32Key[] = "Software\\Office_Kestrel\\kd32\\";
constexpr char kKd32PfKey[] = "Software\\Office_Kestrel\\ri32Dedozuvu\\";

constexpr char kVersionText[] = "ru/REZ version 0.96";
constexpr int32_t kVersion = 96;

// "The program could not be started." (Shift-JIS)
constexpr char kNotStarted[] =
    "\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8BN\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";

// The registry string value under <key>ViewOption; "null" (also stored) when
// missing, and "null" (not stored) when it is too long to be a path.
std::string readSetting(const char* keyPath, const char* value) {
  char buf[PATH_MAX];
  int32_t key = kd_reg_open(keyPath, "ViewOption");
  mRegGetStr(key, value, "null", buf, sizeof buf);
  if (key != -1) w32::RegCloseKey(w32::HKEY(key));
  return buf;
}

int32_t notInstalled(const char* text) {
  w32::MessageBoxA(0, text, kCaption, w32::MB_OK);
  return 1;
}

// The file the program is started from. A path with a folder separator must
// be absolute; a bare name is looked up in the absolute folders of PATH, never
// in the current folder (which may be anyone's: the folder of a drawing).
std::string findProgram(const std::string& program) {
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) return program[0] == '/' ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t colon = dirs.find(':', pos);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(pos, colon - pos);
    pos = colon + 1;
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// A file name that begins with "-" would reach the program as an option.
std::string asArgument(const std::string& file) {
  return !file.empty() && file[0] == '-' ? "./" + file : file;
}

// Starts program with one argument and does not wait for it. The program runs
// in a grandchild that is handed to init, so no zombie is left behind; the
// child in between is reaped here at once. Whether the program could be
// started comes back through a pipe that closes when exec succeeds. On
// failure: a message box, and 1.
int32_t start(const std::string& program, const std::string& argument) {
  std::string file = findProgram(program);
  int err = ENOENT;
  if (!file.empty()) {
    std::string prog = program, arg = argument;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    int pipeFds[2];
    err = 0;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      err = errno;
    } else {
      pid_t child = fork();
      if (child == 0) {
        ::close(pipeFds[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) {
          int keep = pipeFds[1];
          if (keep != 3) {
            ::dup3(keep, 3, O_CLOEXEC);
            keep = 3;
          }
          closefrom(4);  // the program gets none of our open files
          execv(file.c_str(), argv);
          int e = errno;
          (void)!::write(keep, &e, sizeof e);
          _exit(127);
        }
        if (grandchild < 0) {
          int e = errno;
          (void)!::write(pipeFds[1], &e, sizeof e);
        }
        _exit(0);
      }
      ::close(pipeFds[1]);
      if (child < 0) {
        err = errno;
      } else {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ssize_t n;
        while ((n = ::read(pipeFds[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        if (n != ssize_t(sizeof err)) err = 0;  // closed by exec: started
      }
      ::close(pipeFds[0]);
    }
  }
  if (err == 0) return 0;
  std::string text = std::string(kNotStarted) + "\n" + w32::utf8ToSjis(program) + "\n(" +
                     std::strerror(err) + ")";
  w32::MessageBoxA(0, text.c_str(), kCaption, w32::MB_OK);
  return 1;
}

int32_t execKd32(const char* keyPath, const char* fileName, const char* suffix) {
  std::string program = readSetting(keyPath, "kd_path");
  if (program == "null") return notInstalled(kNotSetUp);
  return start(program, asArgument(std::string(fileName ? fileName : "") + suffix));
}

// ---- the version dialog ---------------------------------------------------

using w32::Pixel;
using w32::Surface;

void plot(Surface& s, int x, int y, Pixel p) {
  if (s.contains(x, y)) s.at(x, y) = p;
}

void segment(Surface& s, int x0, int y0, int x1, int y1, Pixel p) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(s, x0, y0, p);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void ring(Surface& s, double cx, double cy, double r, double width, Pixel p) {
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (std::fabs(d - r) <= width / 2) s.at(x, y) = p;
    }
}

Pixel mix(Pixel a, Pixel b, double t) {
  auto ch = [&](int shift) {
    double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return Pixel(v + 0.5) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// The banner: a drafting sheet in blue with a faint grid, a floor outline and
// a door swing, as a drawing seen on screen.
std::shared_ptr<const Surface> banner() {
  auto s = std::make_shared<Surface>(160, 38);
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x) {
      Pixel base = mix(0x0B2A5C, 0x2F6FB8, double(y) / (s->height - 1));
      s->at(x, y) = (x % 8 == 0 || y % 8 == 0) ? mix(base, 0xFFFFFF, 0.18) : base;
    }
  const Pixel white = 0xFFFFFF, amber = 0xFFB43C;
  segment(*s, 12, 6, 148, 6, white);
  segment(*s, 148, 6, 148, 31, white);
  segment(*s, 148, 31, 12, 31, white);
  segment(*s, 12, 31, 12, 6, white);
  segment(*s, 70, 6, 70, 22, white);
  segment(*s, 100, 31, 100, 14, white);
  for (int i = 0; i <= 24; ++i) {  // door swing, a quarter arc
    double a = i * M_PI / 48;
    plot(*s, 70 + int(std::lround(9 * std::sin(a))), 22 + int(std::lround(9 * std::cos(a))), amber);
  }
  segment(*s, 70, 22, 79, 22, amber);
  return s;
}

// The maker's emblem: a compass ring around a quill nib.
std::shared_ptr<const Surface> emblem() {
  auto s = std::make_shared<Surface>(100, 42);
  const Pixel green = 0x1E6B4A, ink = 0x202830;
  ring(*s, 50, 21, 17, 2.2, green);
  ring(*s, 50, 21, 12, 1.0, green);
  for (int y = 8; y <= 34; ++y) {  // the nib: a narrow diamond with a slit
    int half = y <= 21 ? (y - 8) / 3 : (34 - y) / 2;
    for (int x = 50 - half; x <= 50 + half; ++x) plot(*s, x, y, ink);
  }
  segment(*s, 50, 14, 50, 30, 0xFFFFFF);
  plot(*s, 50, 21, 0xFFFFFF);
  ring(*s, 50, 21, 1.5, 1.2, 0xFFFFFF);
  return s;
}

// "This program was made with ru/REZ. Questions about this program go to its
// author or distributor." (Shift-JIS)
constexpr char kAboutText[] =
    "\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCD ru/REZ\x82\xF0\x8Eg\x97p\x82\xB5"
    "\x8D\xEC\x90\xAC\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42\n\x82\xB1\x82\xCC\x83v"
    "\x83\x8D\x83O\x83\x89\x83\x80\x82\xC9\x82\xC2\x82\xA2\x82\xC4\x82\xCC\x8E\xBF\x96\xE2\x82\xC8"
    "\x82\xC7\x82\xCD\x83v\x83\x8D\x83O\x83\x89\x83\x80\x8D\xEC\x90\xAC\x8E\xD2\x82\xDC\x82\xBD\x82"
    "\xCD\x94z\x95z\x8E\xD2\x82\xC9\x98\x41\x97\x8D\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"
    "\x81\x42";
// Our credit lines: "Quillworks / ox drawing viewer and converter kernel kdvcl1" (Shift-JIS).
constexpr char kCredits[] =
    "Quillworks\n"
    "ox \x90}\x96\xCA\x95\x5C\x8E\xA6\x81\x45\x95\xCF\x8A\xB7\x83J\x81[\x83l\x83\x8B kdvcl1";
// "ＭＳ Ｐゴシック"
constexpr char kDialogFont[] = "\x82l\x82r \x82o\x83S\x83V\x83\x62\x83N";

w32::DialogTemplate versionTemplate() {
  using namespace w32;
  DialogTemplate t;
  t.caption = "ru/REZ Version Infomation";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_3DLOOK | DS_SETFONT;
  t.x = 63;
  t.y = 58;
  t.cx = 216;
  t.cy = 159;
  t.fontFace = kDialogFont;
  t.fontPoints = 9;
  const DWORD child = WS_CHILD | WS_VISIBLE;
  auto item = [&](int id, const char* cls, std::string text, DWORD style, int x, int y, int cx,
                  int cy, std::shared_ptr<const Surface> bmp = nullptr) {
    DialogItemTemplate i;
    i.id = id;
    i.className = cls;
    i.text = std::move(text);
    i.style = style | child;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    i.bitmap = std::move(bmp);
    t.items.push_back(std::move(i));
  };
  item(1, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 88, 140, 48, 16);
  item(102, "STATIC", "", SS_ETCHEDFRAME, 4, 4, 208, 132);
  item(105, "STATIC", "KDVCLBMP", SS_BITMAP | SS_SUNKEN, 60, 12, 98, 23, banner());
  item(101, "STATIC", "include ru/REZ version 0.95", SS_CENTER, 44, 44, 132, 8);
  item(104, "STATIC", kAboutText, SS_LEFT, 12, 60, 192, 28);
  item(106, "STATIC", "OFFICE", SS_BITMAP | SS_SUNKEN, 80, 88, 63, 26, emblem());
  item(103, "STATIC", kCredits, SS_LEFT, 16, 116, 188, 20);
  return t;
}

w32::INT_PTR versionProc(w32::HWND dialog, w32::UINT msg, w32::WPARAM wParam, w32::LPARAM) {
  switch (msg) {
    case w32::WM_INITDIALOG: {
      char text[100];
      kdvcl_GetVersionText(text);
      w32::SetDlgItemTextA(dialog, 101, text);
      break;
    }
    case w32::WM_COMMAND:
      if (w32::LOWORD(w32::DWORD(wParam)) == 1) w32::EndDialog(dialog, 1);
      break;
    case w32::WM_SYSCOMMAND:
      if (w32::LOWORD(w32::DWORD(wParam)) == w32::SC_CLOSE) w32::EndDialog(dialog, 0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace
}  // namespace kd::programs

using namespace kd::programs;

extern "C" {

KDAPI int32_t kdvcl_Exec_kd32(const char* fileName) { return execKd32(kKd32Key, fileName, ""); }

// The Platform edition takes "/PP" straight after the file name.
KDAPI int32_t kdvcl_Exec_kd32pf(const char* fileName) {
  return execKd32(kKd32PfKey, fileName, "/PP");
}

KDAPI int32_t kdvcl_Exec_JWC(const char* fileName) {
  std::string program = readSetting(kKd32Key, "EXEC_JWC");
  if (program == "null") return notInstalled(kNotSetUp);
  const char* name = fileName ? fileName : "";
  // The short form is never longer than the path itself (and "/" for an empty one).
  std::vector<char> shortName(std::strlen(name) + 2, 0);
  if (Get_ShortFile(name, shortName.data()) != 0) return notInstalled(kNotLocal);
  return start(program, asArgument(shortName.data()));
}

KDAPI char* kdvcl_GetVersionText(char* buffer) {
  if (buffer) std::memcpy(buffer, kVersionText, sizeof kVersionText);
  return buffer;
}

KDAPI int32_t kdvcl_GetVersionInt() { return kVersion; }

KDAPI int32_t kdvcl_VersionDialog(KDHWND owner) {
  static const bool registered = [] {
    w32::RegisterDialogTemplate("VERSIONDIALOG", versionTemplate());
    return true;
  }();
  (void)registered;
  w32::DialogBoxParamA(0, "VERSIONDIALOG", owner, versionProc, 0);
  return 1;
}

KDAPI double F_Atan2(double y, double x) { return std::atan2(y, x); }

KDAPI float FAngle(float x1, float y1, float x2, float y2) {
  if (x1 == x2 && y1 == y2) return 0.0f;
  return float(std::atan2(double(y2 - y1), double(x2 - x1)));
}

}  // extern "C"
