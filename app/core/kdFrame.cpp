/*
 * Wraps a native drawing kernel behind a host window. CreateHandle makes the window; its WM_CREATE
 * creates the kernel instance; mouse, size and paint messages are forwarded to kernel functions,
 * and the kernel's notification messages come back as events. Properties read the kernel's value
 * when an instance exists and a cached field otherwise. Strings and file names cross into the
 * kernel as copies in fixed zeroed buffers. Entity streams copy the selection into byte buffers.
 * While a kernel call is running, freeing an instance is put off until the outermost call returns.
 */
#include "app/core/kdFrame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/core/file_names.h"
#include "platform/system/codepage.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"
#include "platform/user/user.h"

namespace {

// Strings reach the kernel as NUL-terminated copies of at most 259 bytes, cut
// before a double-byte character that would not fit whole.
constexpr size_t kStringBuffer = 260;

// True for the first byte of a Shift-JIS double-byte character: these two ranges are that
// encoding's lead bytes.
bool isLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Copies up to the first NUL and at most 259 bytes, never splitting a double-byte pair. The zeroed
// buffer keeps it terminated. Example: a 300-byte string with a lead byte at 258 gives n=258 and
// step 2; 260 exceeds 259, so 258 bytes are copied.
struct KernelString {
  char buf[kStringBuffer] = {};
  explicit KernelString(const std::string& s) {
    size_t n = 0;
    while (n < s.size() && s[n] != '\0') {
      // A lead byte as the very last byte of the string counts as one byte, since no second byte
      // follows it.
      size_t step = isLeadByte(uint8_t(s[n])) && n + 1 < s.size() ? 2 : 1;
      if (n + step > kStringBuffer - 1) break;
      n += step;
    }
    std::memcpy(buf, s.data(), n);
  }
  const char* c_str() const { return buf; }
};

// A string the kernel wrote into a zeroed buffer, at most `limit` bytes.
std::string fromKernel(const char* buf, size_t limit) {
  // strnlen stops at limit when the kernel filled the buffer without a terminating zero.
  return std::string(buf, strnlen(buf, limit));
}

// A file name for the kernel: a whole copy in the kernel's buffer, or, when it
// does not fit, nothing and a message to the user (a cut name is another file).
struct KernelPath {
  char buf[ox::kKernelPathBuffer] = {};
  bool ok = false;
  KernelPath(w32::HWND owner, const std::string& name) {
    // FitsKernelPath checks both that the name is under 260 bytes and that it has no NUL, so
    // copying name.size() bytes always leaves a zero after it.
    ok = ox::FitsKernelPath(name);
    if (ok) {
      std::memcpy(buf, name.data(), name.size());
      return;
    }
    // The text is converted because MessageBoxA takes Shift-JIS. The name is shown only up to its
    // first NUL.
    const std::string text =
        w32::utf8ToSjis("ファイル名が長すぎます（" + std::to_string(ox::kKernelPathBuffer - 1) +
                        " バイトまで）。\n") +
        w32::utf8ToSjis(name.substr(0, name.find('\0')));
    w32::MessageBoxA(owner, text.c_str(), "ox", w32::MB_OK | w32::MB_ICONEXCLAMATION);
  }
  const char* c_str() const { return buf; }
};

// The frame whose window is being created on this thread, waiting to be claimed by the window's
// first message.
thread_local TkdFrame* g_creating = nullptr;

}  // namespace

// The default desktop scheme for system colours (0x80000000 | index).
w32::COLORREF ColorToRGB(TColor c) {
  // Non-negative values are plain colours; only their low 24 bits are kept.
  if (c >= 0) return w32::COLORREF(c) & 0x00FFFFFF;
  static constexpr w32::COLORREF kSystem[] = {
      0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
      0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
      0xE1FFFF};
  // Negative values pick an entry by their low byte: 0x80000005 gives kSystem[5]. An index past
  // the 25 entries gives 0.
  uint32_t index = uint32_t(c) & 0xFF;
  return index < std::size(kSystem) ? kSystem[index] : 0;
}

// The window procedure of every frame: finds the frame from the window's user
// data (attached on the first message, WM_CREATE's predecessors included).
struct TkdFrameWindow {
  static w32::LRESULT Proc(w32::HWND hwnd, w32::UINT msg, w32::WPARAM wp, w32::LPARAM lp) {
    auto* frame = static_cast<TkdFrame*>(w32::GetWindowUserData(hwnd));
    // The first message of a window without user data claims the pending frame. Clearing
    // g_creating stops another window from taking the same frame, and wnd_ is set before WM_CREATE
    // so CreateKernel can use it.
    if (!frame && g_creating) {
      frame = g_creating;
      g_creating = nullptr;
      frame->wnd_ = hwnd;
      w32::SetWindowUserData(hwnd, frame);
    }
    // A window whose frame has let go, or whose frame has since moved to another handle, gets only
    // default processing.
    if (!frame || frame->wnd_ != hwnd) return w32::DefWindowProcA(hwnd, msg, wp, lp);
    return frame->WindowProc(msg, wp, lp);
  }
};

// Marks a forwarded message whose kernel call may send notifications. Event
// handlers run inside it and may replace or drop the instance; the kernel is
// still working on the old one until the call returns, so the old instance is
// only freed when the outermost such call is over.
struct TkdFrame::KernelCall {
  TkdFrame& f;
  // Nesting depth of forwarded kernel calls. FreeKernel reads it to choose between freeing now and
  // retiring.
  explicit KernelCall(TkdFrame& frame) : f(frame) { ++f.kernelDepth_; }
  ~KernelCall() {
    // Only the outermost call frees the retired instances, once no kernel call is still using
    // them.
    if (--f.kernelDepth_ == 0) f.FreeRetired();
  }
};

TkdFrame::TkdFrame(std::shared_ptr<const KernelApi> api)
    : api_(api ? std::move(api) : KernelApi::Default()) {}

TkdFrame::~TkdFrame() {
  // User data is cleared before DestroyWindow, so WM_DESTROY takes the default path and never
  // reaches this half-destroyed frame.
  FreeKernel();
  FreeRetired();
  if (wnd_) {
    w32::HWND w = wnd_;
    w32::SetWindowUserData(w, nullptr);
    wnd_ = 0;
    w32::DestroyWindow(w);
  }
}

// ---- Window ---------------------------------------------------------------------------------

void TkdFrame::CreateHandle() {
  // A second call does nothing while a window exists.
  if (wnd_) return;
  // The previous value is restored afterwards, so a window created while another one is being made
  // does not lose that frame.
  TkdFrame* previous = g_creating;
  g_creating = this;
  w32::HWND w = w32::CreateWindowHost(&TkdFrameWindow::Proc, width_, height_);
  g_creating = previous;
  // On failure wnd_ is reset, in case an early message to the procedure had already set it.
  if (!w) wnd_ = 0;
}

void TkdFrame::CreateKernel() {
  // Uses the window handle that Proc recorded, then runs the two initialisations in this order.
  kernel_ = api_->kdvcl_Create(wnd_, allocSen_, allocEn_, allocTen_, allocMoji_);
  api_->kdvcl_InitLine(kernel_);
  api_->kdvcl_initlayer(kernel_);
}

void TkdFrame::FreeKernel() {
  if (kernel_) {
    // Inside a kernel call, the handle waits in retired_. Either way kernel_ becomes 0, so no
    // further call reaches the old instance.
    if (kernelDepth_ > 0) retired_.push_back(kernel_);
    else api_->kdvcl_free(kernel_, 0);
  }
  kernel_ = 0;
}

void TkdFrame::FreeRetired() {
  // The list is swapped out first. Handles retired while these frees run stay in retired_ for the
  // next round instead of changing the vector being looped over.
  std::vector<KDHANDLE> old;
  old.swap(retired_);
  for (KDHANDLE h : old) api_->kdvcl_free(h, 0);
}

void TkdFrame::Resize(int width, int height) {
  // Negative sizes become 0. Without a window the sizes are only stored, and CreateHandle uses
  // them.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  if (wnd_) w32::SetClientSize(wnd_, width_, height_);
}

w32::Surface* TkdFrame::Surface() const { return wnd_ ? w32::GetWindowSurface(wnd_) : nullptr; }

void TkdFrame::Invalidate() {
  if (wnd_) w32::InvalidateRect(wnd_, nullptr, w32::TRUE);
}

void TkdFrame::Paint() {
  if (wnd_) w32::UpdateWindow(wnd_);
}

uint32_t TkdFrame::HeldKeys() const {
  return (leftHeld_ ? w32::MK_LBUTTON : 0) | (rightHeld_ ? w32::MK_RBUTTON : 0);
}

void TkdFrame::MouseDown(TMouseButton button, int x, int y, uint32_t keys) {
  bool left = button == TMouseButton::mbLeft;
  // keys 0 means derive them from the held buttons plus the pressed one. With the right button
  // held, a left press sends MK_LBUTTON|MK_RBUTTON.
  if (!keys) keys = HeldKeys() | (left ? w32::MK_LBUTTON : w32::MK_RBUTTON);
  Perform(left ? w32::WM_LBUTTONDOWN : w32::WM_RBUTTONDOWN, keys, w32::MAKELPARAM(x, y));
}

void TkdFrame::MouseUp(TMouseButton button, int x, int y, uint32_t keys) {
  bool left = button == TMouseButton::mbLeft;
  // The released button is removed from the held set: with both held, a left release sends
  // MK_RBUTTON alone.
  if (!keys) keys = HeldKeys() & ~(left ? w32::MK_LBUTTON : w32::MK_RBUTTON);
  Perform(left ? w32::WM_LBUTTONUP : w32::WM_RBUTTONUP, keys, w32::MAKELPARAM(x, y));
}

void TkdFrame::MouseMove(int x, int y, uint32_t keys) {
  if (!keys) keys = HeldKeys();
  Perform(w32::WM_MOUSEMOVE, keys, w32::MAKELPARAM(x, y));
}

int32_t TkdFrame::Perform(uint32_t msg, uint32_t wParam, int32_t lParam) {
  // Without a window nothing is sent and 0 is returned.
  return wnd_ ? w32::SendMessageA(wnd_, msg, wParam, lParam) : 0;
}

void TkdFrame::GiveColours() {
  // Slot 0 takes the background and slots 1 to 7 take pens_[0..6]. Colours are sent before each
  // draw, so a colour change shows at the next paint.
  api_->kdvcl_SetColor(kernel_, 0, ColorToRGB(backColor_));
  for (int i = 0; i < 7; ++i) api_->kdvcl_SetColor(kernel_, uint32_t(i + 1), ColorToRGB(pens_[i]));
}

int32_t TkdFrame::WindowProc(uint32_t msg, uint32_t wp, int32_t lp) {
  using namespace w32;
  const HWND w = wnd_;
  switch (msg) {
    case WM_CREATE: {
      // Default processing runs first and then the kernel is made, so OnFrameCreate sees a ready
      // instance.
      LRESULT r = DefWindowProcA(w, msg, wp, lp);
      CreateKernel();
      if (OnFrameCreate) OnFrameCreate(*this);
      return r;
    }
    case WM_DESTROY:
      // The window goes (by the destructor or by someone else): so does the instance.
      FreeKernel();
      SetWindowUserData(w, nullptr);
      wnd_ = 0;
      return DefWindowProcA(w, msg, wp, lp);
    case WM_PAINT: {
      KernelCall call(*this);
      // Colours go first. autoZoom_ picks the adjusting draw, and the scale is read back
      // afterwards so viewScale_ matches what was drawn.
      GiveColours();
      (autoZoom_ ? api_->kdvcl_dispadj_p : api_->kdvcl_disp_p)(kernel_, w);
      viewScale_ = api_->kdvcl_GetFloatVaule(kernel_, 0);
      return DefWindowProcA(w, msg, wp, lp);
    }
    case WM_SIZE: {
      // The new size is stored before the kernel call, so handlers run inside it see it.
      width_ = LOWORD(DWORD(lp));
      height_ = HIWORD(DWORD(lp));
      KernelCall call(*this);
      api_->kdvcl_WM_SIZE(kernel_, w, wp, lp);
      return DefWindowProcA(w, msg, wp, lp);
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE: {
      // The held flags change before the kernel call, so notifications raised inside it see the
      // current buttons, and so do MouseDown and MouseUp when called with keys 0.
      if (msg == WM_LBUTTONDOWN) leftHeld_ = true;
      if (msg == WM_RBUTTONDOWN) rightHeld_ = true;
      if (msg == WM_LBUTTONUP) leftHeld_ = false;
      if (msg == WM_RBUTTONUP) rightHeld_ = false;
      {
        // The inner scope ends KernelCall, freeing any retired instance, before the window is
        // checked below.
        KernelCall call(*this);
        auto handler = msg == WM_LBUTTONDOWN   ? api_->kdvcl_WM_LBUTTONDOWN
                       : msg == WM_RBUTTONDOWN ? api_->kdvcl_WM_RBUTTONDOWN
                       : msg == WM_LBUTTONUP   ? api_->kdvcl_WM_LBUTTONUP
                       : msg == WM_RBUTTONUP   ? api_->kdvcl_WM_RBUTTONUP
                                               : api_->kdvcl_WM_MOUSEMOVE;
        // The local copy w is used because a handler may clear wnd_ during this call.
        handler(kernel_, w, wp, lp);
      }
      // The window may have gone inside an event handler.
      return wnd_ ? DefWindowProcA(w, msg, wp, lp) : 0;
    }
    default:
      // Only kernel notifications go to Notify. -1, or a negative Result set by a handler, also
      // passes the message to the default procedure.
      if (msg >= kdmsg::First && msg <= kdmsg::Last) {
        int32_t handled = Notify(msg, wp, lp);
        if (handled >= 0) return handled;
      }
      return DefWindowProcA(w, msg, wp, lp);
  }
}

// Fires the event of a notification; -1 for a message that has none.
int32_t TkdFrame::Notify(uint32_t msg, uint32_t wp, int32_t lp) {
  TKDMessage* event = nullptr;
  switch (msg) {
    case kdmsg::LClick: event = &OnFrameLClick; break;
    case kdmsg::RClick: event = &OnFrameRClick; break;
    case kdmsg::LUpDrag: event = &OnkdL_UpDrag; break;
    case kdmsg::LDownDrag: event = &OnkdL_DownDrag; break;
    case kdmsg::LLeftDrag: event = &OnkdL_LeftDrag; break;
    case kdmsg::LRightDrag: event = &OnkdL_RightDrag; break;
    case kdmsg::RUpDrag: event = &OnkdR_UpDrag; break;
    case kdmsg::RDownDrag: event = &OnkdR_DownDrag; break;
    case kdmsg::RLeftDrag: event = &OnkdR_LeftDrag; break;
    case kdmsg::RRightDrag: event = &OnkdR_RightDrag; break;
    case kdmsg::ZoomFinish: event = &OnkdZoomFinish; break;
    case kdmsg::ZoomStart: event = &OnkdZoomStart; break;
    case kdmsg::ZoomMove: event = &OnkdZoomMove; break;
    case kdmsg::LDragMove: event = &OnkdLDragMove; break;
    case kdmsg::RDragMove: event = &OnkdRDragMove; break;
    case kdmsg::MouseMoveing: event = &OnkdMouseMoveing; break;
    case kdmsg::DragTrap1: event = &OnkdDragTrap1; break;
    default: return -1;
  }
  // Result starts at 0, so a known notification without a handler still returns 0 and is treated
  // as handled.
  TMessage m{msg, wp, lp, 0};
  if (*event) {
    // A copy, so that a handler may reassign its own event.
    TKDMessage handler = *event;
    handler(*this, m);
  }
  return m.Result;
}

// ---- Properties -----------------------------------------------------------------------------

TColor TkdFrame::PenColor(int pen) const { return pen >= 1 && pen <= 7 ? pens_[pen - 1] : clBlack; }

void TkdFrame::SetPenColor(int pen, TColor c) {
  // Pens outside 1 to 7 are ignored, as PenColor returns clBlack for them.
  if (pen >= 1 && pen <= 7) pens_[pen - 1] = c;
}

void TkdFrame::SetAutoZoom(bool on) {
  autoZoom_ = on;
  Invalidate();
}

uint8_t TkdFrame::WriteGroupe() const {
  // With a kernel these properties use the kernel's integer slot, otherwise the cached field. Each
  // setter writes both.
  return kernel_ ? uint8_t(api_->kdvcl_GetIntVaule(kernel_, 1)) : writeGroupe_;
}
void TkdFrame::SetWriteGroupe(uint8_t v) {
  if (kernel_) api_->kdvcl_SetIntVaule(kernel_, 1, v);
  writeGroupe_ = v;
}
uint8_t TkdFrame::WriteLayer() const {
  return kernel_ ? uint8_t(api_->kdvcl_GetIntVaule(kernel_, 0)) : writeLayer_;
}
void TkdFrame::SetWriteLayer(uint8_t v) {
  if (kernel_) api_->kdvcl_SetIntVaule(kernel_, 0, v);
  writeLayer_ = v;
}
uint8_t TkdFrame::ActivePenColor() const {
  return kernel_ ? uint8_t(api_->kdvcl_GetIntVaule(kernel_, 11)) : activePenColor_;
}
void TkdFrame::SetActivePenColor(uint8_t v) {
  if (kernel_) api_->kdvcl_SetIntVaule(kernel_, 11, v);
  activePenColor_ = v;
}
uint8_t TkdFrame::ActivePenStyle() const {
  return kernel_ ? uint8_t(api_->kdvcl_GetIntVaule(kernel_, 10)) : activePenStyle_;
}
void TkdFrame::SetActivePenStyle(uint8_t v) {
  if (kernel_) api_->kdvcl_SetIntVaule(kernel_, 10, v);
  activePenStyle_ = v;
}
float TkdFrame::NowScale() const { return kernel_ ? api_->kdvcl_GetNowScale(kernel_) : nowScale_; }
void TkdFrame::SetNowScale(float v) {
  if (kernel_) api_->kdvcl_SetNowScale(kernel_, v);
  nowScale_ = v;
  Invalidate();
}
int32_t TkdFrame::Paper() const { return kernel_ ? api_->kdvcl_GetIntVaule(kernel_, 2) : paper_; }
void TkdFrame::SetPaper(int32_t v) {
  if (kernel_) api_->kdvcl_SetIntVaule(kernel_, 2, v);
  paper_ = v;
  Invalidate();
}

// ---- Methods ------------------------------------------------------------------------------------

float TkdFrame::GetViewScale() {
  viewScale_ = api_->kdvcl_GetFloatVaule(kernel_, 0);
  return viewScale_;
}

void TkdFrame::OpenJWC() {
  // An empty name does nothing. A name too long for the kernel shows a message and opens nothing.
  if (jwcFileName_.empty()) return;
  KernelPath name(wnd_, jwcFileName_);
  if (!name.ok) return;
  api_->kdvcl_open(kernel_, wnd_, name.c_str());
  Invalidate();
}

kd::ReadReport TkdFrame::LastRead() const {
  // Without a kernel the report stays zeroed.
  kd::ReadReport r{};
  if (kernel_) api_->kdvcl_GetReadReport(kernel_, &r);
  return r;
}

void TkdFrame::SaveJWC() {
  KernelPath name(wnd_, jwcFileName_);
  if (!name.ok) return;
  api_->kdvcl_save(kernel_, wnd_, name.c_str());
  Invalidate();
}

int32_t TkdFrame::AddLine(int32_t flags, int32_t attr, float x1, float y1, float x2, float y2) {
  // The Draw variants differ only in passing the window handle instead of 0.
  return api_->kdvcl_addLine(kernel_, 0, x1, y1, x2, y2, flags, attr);
}
int32_t TkdFrame::AddLineDraw(int32_t flags, int32_t attr, float x1, float y1, float x2, float y2) {
  return api_->kdvcl_addLine(kernel_, wnd_, x1, y1, x2, y2, flags, attr);
}
int32_t TkdFrame::AddCircle(int32_t flags, int32_t attr, float cx, float cy, float r) {
  return api_->kdvcl_addCircle(kernel_, 0, cx, cy, r, flags, attr);
}
int32_t TkdFrame::AddCircleDraw(int32_t flags, int32_t attr, float cx, float cy, float r) {
  return api_->kdvcl_addCircle(kernel_, wnd_, cx, cy, r, flags, attr);
}
// Unlike AddLine, attr comes before flags here and is passed in that order.
int32_t TkdFrame::AddPoint(int32_t attr, int32_t flags, float x, float y) {
  return api_->kdvcl_addRealpoint(kernel_, 0, x, y, attr, flags);
}
int32_t TkdFrame::AddPointDraw(int32_t attr, int32_t flags, float x, float y) {
  return api_->kdvcl_addRealpoint(kernel_, wnd_, x, y, attr, flags);
}
int32_t TkdFrame::AddText(int32_t, const std::string& text, float x, float y, float angle) {
  // The first argument is unused. The text reaches the kernel cut to at most 259 bytes by
  // KernelString.
  return api_->kdvcl_addText(kernel_, 0, x, y, angle, 0, KernelString(text).c_str());
}
int32_t TkdFrame::AddTextDraw(int32_t, const std::string& text, float x, float y, float angle) {
  return api_->kdvcl_addText(kernel_, wnd_, x, y, angle, 0, KernelString(text).c_str());
}

int32_t TkdFrame::SetLineRecPos(int32_t pos) { return api_->kdvcl_SetLineRecPos(kernel_, pos); }
int32_t TkdFrame::GetLineRecPos() { return api_->kdvcl_GetLineRecPos(kernel_); }
// The record calls move data through the frame's own record fields: Get fills the field, and Set
// and Append read it.
int32_t TkdFrame::GetLineRec() { return api_->kdvcl_GetLineToVCL(kernel_, &lineRec_); }
int32_t TkdFrame::SetLineRec() { return api_->kdvcl_SetLineToVCL(kernel_, &lineRec_); }
int32_t TkdFrame::AppendLineRec() { return api_->kdvcl_AddLineToVCL(kernel_, &lineRec_); }

int32_t TkdFrame::SetCircleRecPos(int32_t pos) { return api_->kdvcl_SetCircleRecPos(kernel_, pos); }
int32_t TkdFrame::GetCircleRecPos() { return api_->kdvcl_GetCircleRecPos(kernel_); }
int32_t TkdFrame::GetCircleRec() { return api_->kdvcl_GetCircleToVCL(kernel_, &circleRec_); }
int32_t TkdFrame::SetCircleRec() { return api_->kdvcl_SetCircleToVCL(kernel_, &circleRec_); }
int32_t TkdFrame::AppendCircleRec() { return api_->kdvcl_AddCircleToVCL(kernel_, &circleRec_); }

int32_t TkdFrame::SetPointRecPos(int32_t pos) { return api_->kdvcl_SetRealpointRecPos(kernel_, pos); }
int32_t TkdFrame::GetPointRecPos() { return api_->kdvcl_GetRealpointRecPos(kernel_); }
int32_t TkdFrame::GetPointRec() { return api_->kdvcl_GetRealpointToVCL(kernel_, &pointRec_); }
int32_t TkdFrame::SetPointRec() { return api_->kdvcl_SetRealpointToVCL(kernel_, &pointRec_); }
int32_t TkdFrame::AppendPointRec() { return api_->kdvcl_AddRealpointToVCL(kernel_, &pointRec_); }

int32_t TkdFrame::SetTextRecPos(int32_t pos) { return api_->kdvcl_SetTextRecPos(kernel_, pos); }
int32_t TkdFrame::GetTextRec() {
  int32_t r = api_->kdvcl_GetTextToVCL(kernel_, &textRec_);
  // The buffer is zeroed and twice the transfer size. The string kept is at most kTransferSize-1
  // bytes.
  char buf[2 * kd::kTransferSize] = {};
  api_->kdvcl_GetTextString(kernel_, buf);
  textString_ = fromKernel(buf, kd::kTransferSize - 1);
  return r;
}
int32_t TkdFrame::SetTextRec() { return api_->kdvcl_SetTextToVCL(kernel_, &textRec_); }
int32_t TkdFrame::AppendTextRec() {
  // The string is handed over before the record that is added with it.
  api_->kdvcl_SetTextString(kernel_, KernelString(textString_).c_str());
  return api_->kdvcl_AddTextToVCL(kernel_, &textRec_);
}

// The counts come from integer slots 3 to 6. AllLines, AllCircles and AllTexts read the same
// slots.
int32_t TkdFrame::LineCount() { return api_->kdvcl_GetIntVaule(kernel_, 3); }
int32_t TkdFrame::CircleCount() { return api_->kdvcl_GetIntVaule(kernel_, 4); }
int32_t TkdFrame::PointCount() { return api_->kdvcl_GetIntVaule(kernel_, 5); }
int32_t TkdFrame::TextCount() { return api_->kdvcl_GetIntVaule(kernel_, 6); }

int32_t TkdFrame::DeleteLine() { return api_->kdvcl_LineDelete(kernel_, wnd_); }
int32_t TkdFrame::DeleteCircle() { return api_->kdvcl_CircleDelete(kernel_, wnd_); }
int32_t TkdFrame::DeletePoint() { return api_->kdvcl_RealpointDelete(kernel_, wnd_); }
int32_t TkdFrame::DeleteText() { return api_->kdvcl_TextDelete(kernel_, wnd_); }

int32_t TkdFrame::SelectExec() { return api_->kdvcl_selectExec(kernel_, wnd_); }
int32_t TkdFrame::SelectCancel() { return api_->kdvcl_selectCancel(kernel_, wnd_); }
int32_t TkdFrame::SelectStat() { return api_->kdvcl_selectStat(kernel_); }

int32_t TkdFrame::SearchLine(int32_t a, int32_t b) { return api_->kdvcl_serchLine(kernel_, a, b); }
int32_t TkdFrame::SearchPoint(int32_t a, int32_t b) { return api_->kdvcl_serchRealpoint(kernel_, a, b); }
int32_t TkdFrame::SearchCircle(int32_t a, int32_t b) { return api_->kdvcl_serchCircle(kernel_, a, b); }
int32_t TkdFrame::SearchText(int32_t a, int32_t b) { return api_->kdvcl_serchText(kernel_, a, b); }

void TkdFrame::Redraw() {
  GiveColours();
  // Colours are given even when the window is missing or empty and nothing is drawn.
  if (width_ != 0 && height_ != 0 && wnd_)
    (autoZoom_ ? api_->kdvcl_dispadj_d : api_->kdvcl_disp_d)(kernel_, wnd_);
}

void TkdFrame::ResetDrawing() {
  // The instance belongs to the window: without one there is nothing to
  // replace (WM_CREATE makes the first).
  if (!wnd_) return;
  // Inside a kernel call the old instance is only retired. The new one is made at once, so calls
  // after this reach it.
  FreeKernel();
  CreateKernel();
  Invalidate();
}

int32_t TkdFrame::ShowVersion() { return api_->kdvcl_VersionDialog(wnd_); }

int32_t TkdFrame::DeleteSelected() { return api_->kdvcl_SelectDelete(kernel_, wnd_); }
int32_t TkdFrame::DeleteSelectedLines() { return api_->kdvcl_SelectLineDelete(kernel_, wnd_); }
int32_t TkdFrame::DeleteSelectedCircles() { return api_->kdvcl_SelectCircleDelete(kernel_, wnd_); }
int32_t TkdFrame::DeleteSelectedPoints() { return api_->kdvcl_SelectRealpointDelete(kernel_, wnd_); }
int32_t TkdFrame::DeleteSelectedTexts() { return api_->kdvcl_SelectTextDelete(kernel_, wnd_); }

int32_t TkdFrame::CheckTextDXF() {
  return jwcFileName_.empty() ? 0 : api_->kdvcl_CheckTextDXF(kernel_);
}
// A name the kernel cannot take whole gives 1, as a program that could not be
// started or a file that could not be written does.
int32_t TkdFrame::RunCad() {
  if (jwcFileName_.empty()) return 0;
  KernelPath name(wnd_, jwcFileName_);
  return name.ok ? api_->kdvcl_Exec_kd32(name.c_str()) : 1;
}
int32_t TkdFrame::RunJWC() {
  if (jwcFileName_.empty()) return 0;
  KernelPath name(wnd_, jwcFileName_);
  return name.ok ? api_->kdvcl_Exec_JWC(name.c_str()) : 1;
}
int32_t TkdFrame::ExportDXF() {
  if (jwcFileName_.empty()) return 0;
  // The file name with its extension changed: "/d/a.jwc" exports to "/d/a.dxf" in the same folder.
  return ExportDXFTo(ox::ChangeFileExt(jwcFileName_, ".dxf"));
}
int32_t TkdFrame::ExportDXFTo(const std::string& fileName) {
  KernelPath name(wnd_, fileName);
  return name.ok ? api_->kdvcl_kdDXFout(kernel_, name.c_str()) : 1;
}

int32_t TkdFrame::GetLayerState(int32_t layer) { return api_->kdvcl_GetLayer(kernel_, layer); }
int32_t TkdFrame::SetLayerState(int32_t layer, int32_t state) {
  return api_->kdvcl_SetLayer(kernel_, layer, state);
}
int32_t TkdFrame::GetGroupeState(int32_t group) { return api_->kdvcl_GetGroupe(kernel_, group); }
int32_t TkdFrame::SetGroupeState(int32_t group, int32_t state) {
  return api_->kdvcl_SetGroupe(kernel_, group, state);
}

float TkdFrame::DispToRealX(float v) { return api_->disp2RealDataxdll(kernel_, v); }
float TkdFrame::DispToRealY(float v) { return api_->disp2RealDataydll(kernel_, v); }
float TkdFrame::RealToDispX(float v) { return api_->RealData2dispxdll(kernel_, v); }
float TkdFrame::RealToDispY(float v) { return api_->RealData2dispydll(kernel_, v); }

int32_t TkdFrame::GetTextStyle(int32_t style, TkdTextStyle& rec) {
  return api_->kdvcl_GetTextStyle(kernel_, style, &rec);
}
int32_t TkdFrame::SetTextStyle(int32_t style, const TkdTextStyle& rec) {
  // The kernel takes a non-const pointer, so it gets a copy and the caller's record stays as it
  // was.
  TkdTextStyle copy = rec;
  return api_->kdvcl_SetTextStyle(kernel_, style, &copy);
}
int32_t TkdFrame::TextBufCompact() { return api_->kdvcl_TextBufCompact(kernel_); }

std::string TkdFrame::GetMemo(int32_t which) {
  char buf[64] = {};
  api_->kdvcl_GetTextVaule(kernel_, which, buf);
  // The buffer is 64 zeroed bytes; at most 32 of them are kept.
  return fromKernel(buf, 32);
}
int32_t TkdFrame::SetMemo(int32_t which, const std::string& text) {
  return api_->kdvcl_SetTextVaule(kernel_, which, KernelString(text).c_str());
}
int32_t TkdFrame::SetLayerState2(int32_t layer, int32_t state) {
  // Makes the same kernel call as SetLayerState.
  return api_->kdvcl_SetLayer(kernel_, layer, state);
}
std::string TkdFrame::GetLayerName(int32_t index) {
  char buf[32] = {};
  api_->kdvcl_GetLayerText(kernel_, index, buf);
  // At most 8 bytes of the name are kept.
  return fromKernel(buf, 8);
}
int32_t TkdFrame::SetLayerName(int32_t index, const std::string& name) {
  return api_->kdvcl_SetLayerText(kernel_, index, KernelString(name).c_str());
}
std::string TkdFrame::GetGroupeName(int32_t index) {
  char buf[32] = {};
  api_->kdvcl_GetGroupeText(kernel_, index, buf);
  // At most 16 bytes of the name are kept.
  return fromKernel(buf, 16);
}
int32_t TkdFrame::SetGroupeName(int32_t index, const std::string& name) {
  return api_->kdvcl_SetGroupeText(kernel_, index, KernelString(name).c_str());
}
// The layer index is group*16 + layer: group 2, layer 5 gives 37.
std::string TkdFrame::GetWriteLayerName() { return GetLayerName(WriteGroupe() * 16 + WriteLayer()); }
int32_t TkdFrame::SetWriteLayerName(const std::string& name) {
  return SetLayerName(WriteGroupe() * 16 + WriteLayer(), name);
}
std::string TkdFrame::GetWriteGroupeName() { return GetGroupeName(WriteGroupe()); }
int32_t TkdFrame::SetWriteGroupeName(const std::string& name) {
  return SetGroupeName(WriteGroupe(), name);
}

int32_t TkdFrame::GetFileHead(TkdFileHead& rec) { return api_->kdvcl_GetFileHead(kernel_, &rec); }
int32_t TkdFrame::SetFileHead(const TkdFileHead& rec) {
  TkdFileHead copy = rec;
  return api_->kdvcl_SetFileHead(kernel_, &copy);
}

// ---- Streams ------------------------------------------------------------------------------------

template <typename Record>
int64_t TkdEntityStream<Record>::SetCount(int32_t n) {
  // A negative count gives an empty buffer. The return value is the size in bytes.
  size_t bytes = size_t(std::max(n, 0)) * RecordSize;
  bytes_.resize(bytes);
  return int64_t(bytes);
}

template <typename Record>
Record TkdEntityStream<Record>::At(int32_t i) const {
  // Throws for an out-of-range index. memcpy is used because the byte buffer need not be aligned
  // for Record.
  if (i < 0 || i >= Count()) throw std::out_of_range("stream record index out of range");
  Record r;
  std::memcpy(&r, bytes_.data() + size_t(i) * RecordSize, RecordSize);
  return r;
}

template <typename Record>
void TkdEntityStream<Record>::Release() {
  // Swapping with an empty vector gives the memory back, which clear would not.
  std::vector<uint8_t>().swap(bytes_);
}

template <typename Record>
int32_t TkdEntityStream<Record>::FillWith(TkdFrame& frame,
                                          decltype(&::kdvcl_SelectLineCount) count,
                                          decltype(&::kdvcl_CopySelectLine) copy) {
  // Without a selection the buffer is left untouched, so the stream keeps its earlier contents.
  if (frame.SelectStat() <= 0) return 0;
  KDHANDLE h = frame.KernelHandle();
  // The kernel writes as many records as it counts, unchecked: the buffer is
  // sized from its count just before.
  SetCount(count(h));
  // A count of 0 leaves the buffer empty and skips the copy.
  if (!bytes_.empty()) copy(h, bytes_.data());
  return 0;
}

// The template's members are defined in this file, so only these four record types can be used
// with it.
template class TkdEntityStream<kd::LineX>;
template class TkdEntityStream<kd::CircleX>;
template class TkdEntityStream<TkdStreamText>;
template class TkdEntityStream<kd::SolidX>;

int32_t TkdLineStream::Fill(TkdFrame& frame) {
  const KernelApi& k = frame.Api();
  return FillWith(frame, k.kdvcl_SelectLineCount, k.kdvcl_CopySelectLine);
}
int32_t TkdCircleStream::Fill(TkdFrame& frame) {
  const KernelApi& k = frame.Api();
  return FillWith(frame, k.kdvcl_SelectCircleCount, k.kdvcl_CopySelectCircle);
}
int32_t TkdTextStream::Fill(TkdFrame& frame) {
  const KernelApi& k = frame.Api();
  return FillWith(frame, k.kdvcl_SelectTextCount, k.kdvcl_CopySelectText);
}
int32_t TkdSolidStream::Fill(TkdFrame& frame) {
  if (frame.SelectStat() <= 0) return 0;
  const KernelApi& k = frame.Api();
  KDHANDLE h = frame.KernelHandle();
  // The kernel gives solids only in chunks: read from the first on into the
  // room its count makes, never past it.
  SetCount(k.kdvcl_SelectSolidCount(h));
  // Example: a count of 10 read in chunks of 4, 4 and 2 fills all 10. If the second call returns
  // 0, the loop stops at 4 and the stream shrinks to 4.
  int32_t cursor = 0, have = 0;
  for (int32_t n; have < Count() &&
                  (n = k.kdvcl_CopySelectSolidFrom(h, &cursor, Count() - have,
                                                   bytes_.data() + size_t(have) * RecordSize)) > 0;)
    have += n;
  // Shrinks the stream to the records actually read.
  SetCount(have);
  return 0;
}

// ---- View, texts and entities for the host's navigation ----------------------------------

bool TkdFrame::GetView(TView& v) const {
  float raw[4] = {};
  // Returns false without a kernel or when the kernel reports failure; v is then left unchanged.
  // Otherwise the four values are copied in order.
  if (!kernel_ || !api_->kdvcl_GetView(kernel_, raw)) return false;
  v = {raw[0], raw[1], raw[2], raw[3]};
  return true;
}

bool TkdFrame::SetView(float scale, float originX, float originY) {
  if (!kernel_ || !api_->kdvcl_SetView(kernel_, scale, originX, originY)) return false;
  // The kernel's scale is read back so that viewScale_ matches the view it set.
  viewScale_ = api_->kdvcl_GetFloatVaule(kernel_, 0);
  Invalidate();
  return true;
}

void TkdFrame::FitView() {
  if (!kernel_) return;
  api_->kdvcl_FitView(kernel_);
  viewScale_ = api_->kdvcl_GetFloatVaule(kernel_, 0);
  Invalidate();
}

bool TkdFrame::ZoomAt(float px, float py, float factor) {
  TView v;
  // !(factor > 0) also rejects NaN.
  if (!GetView(v) || v.Scale <= 0 || !(factor > 0)) return false;
  const double h = double(height_);
  // The drawing point under the mouse, in the kernel's units.
  const double dx = double(px) / v.Scale + v.OriginX;
  const double dy = (h - py) / v.Scale + v.OriginY;
  // The new origin keeps the same drawing point under the mouse. Example: scale 2, origin 0,0, h
  // 100, mouse 40,20, factor 2 gives point 20,40, scale 4 and origin 10,20.
  const double s = std::clamp(double(v.Scale) * factor, kLeastViewScale, kMostViewScale);
  // At a clamp limit the scale does not change, and the view is left alone.
  if (float(s) == v.Scale) return false;
  return SetView(float(s), float(dx - px / s), float(dy - (h - py) / s));
}

bool TkdFrame::PanBy(float dx, float dy) {
  TView v;
  if (!GetView(v) || v.Scale <= 0) return false;
  // x subtracts and y adds because screen y is flipped. At scale 2, a drag of 10,6 moves the
  // origin by -5 in x and +3 in y.
  return SetView(v.Scale, float(v.OriginX - double(dx) / v.Scale),
                 float(v.OriginY + double(dy) / v.Scale));
}

float TkdFrame::GroupeScale(int32_t group) const {
  // Without a kernel the result is 0.
  return kernel_ ? api_->kdvcl_GetGroupeScale(kernel_, group) : 0.0f;
}

namespace {

template <typename Rec>
std::vector<Rec> copyAll(KDHANDLE k, int32_t count, int32_t (*copy)(KDHANDLE, void*)) {
  // A null kernel or a count of 0 or less gives an empty vector without calling the kernel.
  if (!k || count <= 0) return {};
  // One record more than the count: the kernel writes what its pool holds.
  std::vector<Rec> v(size_t(count) + 1);
  copy(k, v.data());
  v.resize(size_t(count));
  return v;
}

}  // namespace

std::vector<kd::LineX> TkdFrame::AllLines() const {
  return copyAll<kd::LineX>(kernel_, kernel_ ? api_->kdvcl_GetIntVaule(kernel_, 3) : 0,
                            api_->kdvcl_CopyAllLine);
}
std::vector<kd::CircleX> TkdFrame::AllCircles() const {
  return copyAll<kd::CircleX>(kernel_, kernel_ ? api_->kdvcl_GetIntVaule(kernel_, 4) : 0,
                              api_->kdvcl_CopyAllCircle);
}
std::vector<TkdStreamText> TkdFrame::AllTexts() const {
  return copyAll<TkdStreamText>(kernel_, kernel_ ? api_->kdvcl_GetIntVaule(kernel_, 6) : 0,
                                api_->kdvcl_CopyAllText);
}
