// Unit kdFrame: the drawing-kernel control and the entity stream objects.
//
// TkdFrame owns one kernel instance on a window of the platform layer. The
// window is created by the frame itself; whoever shows it (the Qt widget, or
// a test) tells the frame its size, forwards its mouse input through the entry
// points below and shows the window's pixel surface. The kernel's gestures
// come back as notification messages into the frame's window procedure and
// leave it as events; event handlers run inside the kernel call that sent them
// and may call any method of the frame.
//
// TkdLineStream, TkdCircleStream, TkdTextStream and TkdSolidStream copy the
// selected entities of their kind out of a frame's kernel as arrays of
// exchange records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/kernel_imports.h"
#include "kernel/kdvcl1_records.h"  // exchange record layouts (kd::LineX, ...)
#include "platform/gdi/surface.h"
#include "platform/system/w32types.h"

// A colour value of the component: 0x00BBGGRR, or a system colour
// (0x80000000 | index) resolved by ColorToRGB.
using TColor = int32_t;
constexpr TColor clBlack = 0x00000000;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clAqua = 0x00FFFF00;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clYellow = 0x0000FFFF;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clBlue = 0x00FF0000;
constexpr TColor clRed = 0x000000FF;
// Plain colours unchanged; system colours as the default desktop scheme has them.
w32::COLORREF ColorToRGB(TColor c);

// A window message as the events receive it.
struct TMessage {
  uint32_t Msg = 0;
  uint32_t WParam = 0;
  int32_t LParam = 0;
  int32_t Result = 0;
};

// Text style: character width, height and spacing in millimetres, pen colour.
struct TkdTextStyle {
  float Width = 0, Height = 0, Spacing = 0;
  int32_t PenColor = 0;
};
static_assert(sizeof(TkdTextStyle) == 16);

// The drawing header values exchanged as they are (70 slots of 4 bytes).
struct TkdFileHead {
  int32_t Slot[70] = {};
};
static_assert(sizeof(TkdFileHead) == 280);

// The stream text record: the text exchange record and its characters.
#pragma pack(push, 1)
struct TkdStreamText {
  kd::TextX Rec;
  char Text[160];
};
#pragma pack(pop)
static_assert(sizeof(TkdStreamText) == 192);

class TkdFrame;
using TKDCreate = std::function<void(TkdFrame& Sender)>;
using TKDMessage = std::function<void(TkdFrame& Sender, TMessage& Message)>;

enum class TMouseButton { mbLeft, mbRight };

// The kernel's notification messages to the frame's window.
namespace kdmsg {
constexpr uint32_t LClick = 0x05F4, RClick = 0x05F5;
constexpr uint32_t LUpDrag = 0x05F7, LDownDrag = 0x05F8, LLeftDrag = 0x05F9, LRightDrag = 0x05FA;
constexpr uint32_t RUpDrag = 0x05FB, RDownDrag = 0x05FC, RLeftDrag = 0x05FD, RRightDrag = 0x05FE;
constexpr uint32_t ZoomFinish = 0x05FF, ZoomStart = 0x0601, ZoomMove = 0x0603;
constexpr uint32_t LDragMove = 0x0604, RDragMove = 0x0605, MouseMoveing = 0x0606;
constexpr uint32_t DragTrap1 = 0x0608;
constexpr uint32_t First = 0x05F4, Last = 0x0615;
}  // namespace kdmsg

class TkdFrame {
 public:
  // Without an import table the program's kernel (KernelApi::Default) is used;
  // that may throw KernelImportError. No window and no kernel instance yet.
  explicit TkdFrame(std::shared_ptr<const KernelApi> api = nullptr);
  virtual ~TkdFrame();
  TkdFrame(const TkdFrame&) = delete;
  TkdFrame& operator=(const TkdFrame&) = delete;

  // ---- Window -----------------------------------------------------------------------
  // Creates the window at the current size (100 x 100 unless resized before);
  // its WM_CREATE creates the kernel instance and fires OnFrameCreate. Does
  // nothing when the window exists.
  void CreateHandle();
  bool HandleAllocated() const { return wnd_ != 0; }
  w32::HWND Handle() const { return wnd_; }
  // The kernel instance (0 until the window exists). It changes at ResetDrawing:
  // ask again rather than keeping it.
  KDHANDLE KernelHandle() const { return kernel_; }
  const KernelApi& Api() const { return *api_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The host's new client size; the kernel hears of it through WM_SIZE.
  void Resize(int width, int height);
  // The window's pixels, to be shown by the host (null without a window).
  w32::Surface* Surface() const;
  // Asks for a repaint (the host then calls Paint) / paints the invalid part now.
  void Invalidate();
  void Paint();

  // Mouse input in client pixels. `keys` is the MK_ key state; when 0 it is
  // made from the buttons the frame knows to be held.
  void MouseDown(TMouseButton button, int x, int y, uint32_t keys = 0);
  void MouseUp(TMouseButton button, int x, int y, uint32_t keys = 0);
  void MouseMove(int x, int y, uint32_t keys = 0);
  // Any message, as the window procedure handles it.
  int32_t Perform(uint32_t msg, uint32_t wParam, int32_t lParam);

  // ---- Properties ---------------------------------------------------------------------
  // A local path (UTF-8 bytes). OpenJWC, SaveJWC, RunCad, RunJWC and the DXF
  // exports hand file names to the kernel whole: a name longer than the
  // kernel's buffer (ox::FitsKernelPath) is refused with a message box and
  // the kernel is not called (the int methods give 1).
  const std::string& JWCFileName() const { return jwcFileName_; }
  void SetJWCFileName(const std::string& name) { jwcFileName_ = name; }
  TColor BackColor() const { return backColor_; }
  void SetBackColor(TColor c) { backColor_ = c; }
  // Pens 1 to 7; other numbers read clBlack and are not stored.
  TColor PenColor(int pen) const;
  void SetPenColor(int pen, TColor c);
  TColor Pen1Color() const { return PenColor(1); }
  TColor Pen2Color() const { return PenColor(2); }
  TColor Pen3Color() const { return PenColor(3); }
  TColor Pen4Color() const { return PenColor(4); }
  TColor Pen5Color() const { return PenColor(5); }
  TColor Pen6Color() const { return PenColor(6); }
  TColor Pen7Color() const { return PenColor(7); }
  void SetPen1Color(TColor c) { SetPenColor(1, c); }
  void SetPen2Color(TColor c) { SetPenColor(2, c); }
  void SetPen3Color(TColor c) { SetPenColor(3, c); }
  void SetPen4Color(TColor c) { SetPenColor(4, c); }
  void SetPen5Color(TColor c) { SetPenColor(5, c); }
  void SetPen6Color(TColor c) { SetPenColor(6, c); }
  void SetPen7Color(TColor c) { SetPenColor(7, c); }
  bool AutoZoom() const { return autoZoom_; }
  void SetAutoZoom(bool on);
  // Reserves of the next kernel instance (window creation or ResetDrawing).
  int32_t AllocSen() const { return allocSen_; }
  int32_t AllocEn() const { return allocEn_; }
  int32_t AllocTen() const { return allocTen_; }
  int32_t AllocMoji() const { return allocMoji_; }
  void SetAllocSen(int32_t n) { allocSen_ = n; }
  void SetAllocEn(int32_t n) { allocEn_ = n; }
  void SetAllocTen(int32_t n) { allocTen_ = n; }
  void SetAllocMoji(int32_t n) { allocMoji_ = n; }
  // Read from the kernel while an instance exists, else from the copy the
  // last set left; set in the kernel when an instance exists, and copied.
  uint8_t WriteGroupe() const;
  void SetWriteGroupe(uint8_t v);
  uint8_t WriteLayer() const;
  void SetWriteLayer(uint8_t v);
  uint8_t ActivePenColor() const;
  void SetActivePenColor(uint8_t v);
  uint8_t ActivePenStyle() const;
  void SetActivePenStyle(uint8_t v);
  float NowScale() const;
  void SetNowScale(float v);  // also invalidates
  int32_t Paper() const;
  void SetPaper(int32_t v);  // also invalidates
  // The view scale copied after the last paint (GetViewScale refreshes it).
  float ViewScale() const { return viewScale_; }

  // The one-record exchange buffers of methods 12 to 30.
  kd::LineX& LineRecord() { return lineRec_; }
  kd::CircleX& CircleRecord() { return circleRec_; }
  kd::PointX& PointRecord() { return pointRec_; }
  kd::TextX& TextRecord() { return textRec_; }
  std::string& TextString() { return textString_; }

  // ---- Events ---------------------------------------------------------------------------
  TKDCreate OnFrameCreate;
  TKDMessage OnFrameLClick, OnFrameRClick;
  TKDMessage OnkdL_UpDrag, OnkdL_DownDrag, OnkdL_LeftDrag, OnkdL_RightDrag;
  TKDMessage OnkdR_UpDrag, OnkdR_DownDrag, OnkdR_LeftDrag, OnkdR_RightDrag;
  TKDMessage OnkdZoomFinish, OnkdZoomStart, OnkdZoomMove;
  TKDMessage OnkdLDragMove, OnkdRDragMove, OnkdMouseMoveing, OnkdDragTrap1;
  TKDMessage OnkdMouseMoveBegin, OnkdMouseMoveEnd;  // nothing fires these

  // ---- Methods -------------------------------------------------------------------------------
  // Coordinates are millimetres.
  virtual float GetViewScale();                                                    // 1
  virtual void OpenJWC();                                                          // 2
  // What the last OpenJWC did: the reader's result code and, on a refusal,
  // the part of the file and the offset where it stopped (kd::ReadReport).
  // Read straight from the instance; all zeros without one.
  kd::ReadReport LastRead() const;
  virtual void SaveJWC();                                                          // 3
  virtual int32_t AddLine(int32_t flags, int32_t attr, float x1, float y1, float x2, float y2);
  virtual int32_t AddLineDraw(int32_t flags, int32_t attr, float x1, float y1, float x2, float y2);
  virtual int32_t AddCircle(int32_t flags, int32_t attr, float cx, float cy, float r);
  virtual int32_t AddCircleDraw(int32_t flags, int32_t attr, float cx, float cy, float r);
  virtual int32_t AddPoint(int32_t attr, int32_t flags, float x, float y);
  virtual int32_t AddPointDraw(int32_t attr, int32_t flags, float x, float y);
  virtual int32_t AddText(int32_t unused, const std::string& text, float x, float y, float angle);
  virtual int32_t AddTextDraw(int32_t unused, const std::string& text, float x, float y,
                              float angle);                                        // 11
  virtual int32_t SetLineRecPos(int32_t pos);                                      // 12
  virtual int32_t GetLineRecPos();
  virtual int32_t GetLineRec();
  virtual int32_t SetLineRec();
  virtual int32_t AppendLineRec();                                                 // 16
  virtual int32_t SetCircleRecPos(int32_t pos);                                    // 17
  virtual int32_t GetCircleRecPos();
  virtual int32_t GetCircleRec();
  virtual int32_t SetCircleRec();
  virtual int32_t AppendCircleRec();                                               // 21
  virtual int32_t SetPointRecPos(int32_t pos);                                     // 22
  virtual int32_t GetPointRecPos();
  virtual int32_t GetPointRec();
  virtual int32_t SetPointRec();
  virtual int32_t AppendPointRec();                                                // 26
  virtual int32_t SetTextRecPos(int32_t pos);                                      // 27
  virtual int32_t GetTextRec();
  virtual int32_t SetTextRec();
  virtual int32_t AppendTextRec();                                                 // 30
  virtual int32_t LineCount();                                                     // 31
  virtual int32_t CircleCount();
  virtual int32_t PointCount();
  virtual int32_t TextCount();                                                     // 34
  virtual int32_t DeleteLine();                                                    // 35
  virtual int32_t DeleteCircle();
  virtual int32_t DeletePoint();
  virtual int32_t DeleteText();                                                    // 38
  virtual int32_t SelectExec();                                                    // 39
  virtual int32_t SelectCancel();
  virtual int32_t SelectStat();                                                    // 41
  virtual int32_t SearchLine(int32_t a, int32_t b);                                // 42
  virtual int32_t SearchPoint(int32_t a, int32_t b);
  virtual int32_t SearchCircle(int32_t a, int32_t b);
  virtual int32_t SearchText(int32_t a, int32_t b);                                // 45
  virtual void Redraw();                                                           // 46
  virtual void ResetDrawing();                                                     // 47
  virtual int32_t ShowVersion();                                                   // 48
  virtual int32_t DeleteSelected();                                                // 49
  virtual int32_t DeleteSelectedLines();
  virtual int32_t DeleteSelectedCircles();
  virtual int32_t DeleteSelectedPoints();
  virtual int32_t DeleteSelectedTexts();                                           // 53
  virtual int32_t CheckTextDXF();                                                  // 54
  virtual int32_t RunCad();
  virtual int32_t RunJWC();
  virtual int32_t ExportDXF();                                                     // 57
  virtual int32_t ExportDXFTo(const std::string& fileName);                        // 58
  virtual int32_t GetLayerState(int32_t layer);                                    // 59
  virtual int32_t SetLayerState(int32_t layer, int32_t state);
  virtual int32_t GetGroupeState(int32_t group);
  virtual int32_t SetGroupeState(int32_t group, int32_t state);                    // 62
  virtual float DispToRealX(float v);                                              // 63
  virtual float DispToRealY(float v);
  virtual float RealToDispX(float v);
  virtual float RealToDispY(float v);                                              // 66
  virtual int32_t GetTextStyle(int32_t style, TkdTextStyle& rec);                  // 67
  virtual int32_t SetTextStyle(int32_t style, const TkdTextStyle& rec);            // 68
  virtual int32_t TextBufCompact();                                                // 69
  virtual std::string GetMemo(int32_t which);                                      // 70
  virtual int32_t SetMemo(int32_t which, const std::string& text);                 // 71
  virtual int32_t SetLayerState2(int32_t layer, int32_t state);                    // 72
  virtual std::string GetLayerName(int32_t index);                                 // 73
  virtual int32_t SetLayerName(int32_t index, const std::string& name);
  virtual std::string GetGroupeName(int32_t index);
  virtual int32_t SetGroupeName(int32_t index, const std::string& name);           // 76
  virtual std::string GetWriteLayerName();                                         // 77
  virtual int32_t SetWriteLayerName(const std::string& name);
  virtual std::string GetWriteGroupeName();
  virtual int32_t SetWriteGroupeName(const std::string& name);                     // 80
  virtual int32_t GetFileHead(TkdFileHead& rec);                                   // 81
  virtual int32_t SetFileHead(const TkdFileHead& rec);                             // 82

  // ---- View, texts and entities for the host's navigation ------------------------------
  // The kernel's view: pixels per drawing unit and the drawing point at the
  // window's lower left corner. GetView gives false without a kernel.
  struct TView {
    float Scale = 0, OriginX = 0, OriginY = 0, Height = 0;
  };
  bool GetView(TView& v) const;
  // Sets the view and invalidates; false (nothing changed) for a scale of 0
  // or less or a value that is no number.
  bool SetView(float scale, float originX, float originY);
  // The whole paper, as the two-button gesture's fit; invalidates.
  void FitView();
  // Magnifies by `factor` keeping the drawing point under pixel (px, py)
  // where it is, the scale held between kLeastViewScale and kMostViewScale
  // (the most the two-button gestures magnify); false when it stays.
  bool ZoomAt(float px, float py, float factor);
  static constexpr double kLeastViewScale = 0.001, kMostViewScale = 1000.0;
  // Moves the picture by (dx, dy) pixels (right and down positive).
  bool PanBy(float dx, float dy);
  // A group's scale 1:n; 0 outside 0 to 15.
  float GroupeScale(int32_t group) const;
  // Every entity of the kind, in pool order, with millimetres at the write
  // group's scale (as the streams give them); texts with their strings
  // (Shift-JIS). Empty without a kernel.
  std::vector<kd::LineX> AllLines() const;
  std::vector<kd::CircleX> AllCircles() const;
  std::vector<TkdStreamText> AllTexts() const;

  // The window procedure's work for this frame's window.
  int32_t WindowProc(uint32_t msg, uint32_t wParam, int32_t lParam);

 private:
  friend struct TkdFrameWindow;
  void CreateKernel();
  void FreeKernel();
  void FreeRetired();
  void GiveColours();
  int32_t Notify(uint32_t msg, uint32_t wParam, int32_t lParam);
  uint32_t HeldKeys() const;
  struct KernelCall;  // marks a kernel call that may send notifications

  std::shared_ptr<const KernelApi> api_;
  w32::HWND wnd_ = 0;
  KDHANDLE kernel_ = 0;
  float viewScale_ = 0;
  std::string jwcFileName_;
  TColor backColor_ = clWhite;
  TColor pens_[7] = {clAqua, clBlack, clGreen, clYellow, clNavy, clBlue, clRed};
  bool autoZoom_ = false;
  uint8_t writeGroupe_ = 0, writeLayer_ = 0, activePenColor_ = 2, activePenStyle_ = 1;
  float nowScale_ = 0;
  int32_t allocSen_ = 1000, allocEn_ = 1000, allocTen_ = 1000, allocMoji_ = 1000;
  int32_t paper_ = 0;
  kd::LineX lineRec_{};
  kd::CircleX circleRec_{};
  kd::PointX pointRec_{};
  kd::TextX textRec_{};
  std::string textString_;
  int width_ = 100, height_ = 100;
  bool leftHeld_ = false, rightHeld_ = false;
  int kernelDepth_ = 0;             // kernel calls under way that may call back
  std::vector<KDHANDLE> retired_;  // replaced inside such a call, freed after it
};

// Selected entities of one kind as an array of fixed-size records.
template <typename Record>
class TkdEntityStream {
 public:
  static constexpr size_t RecordSize = sizeof(Record);
  virtual ~TkdEntityStream() = default;

  // Sizes the stream for n records (new bytes zero); gives the size in bytes.
  int64_t SetCount(int32_t n);
  int32_t Count() const { return int32_t(bytes_.size() / RecordSize); }
  uint8_t* Memory() { return bytes_.data(); }
  const uint8_t* Memory() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }
  // Record i of Count() (unaligned data is copied out).
  Record At(int32_t i) const;
  // With a selection mode on, replaces the contents with the frame's selected
  // entities of this kind; otherwise leaves them. Gives 0.
  virtual int32_t Fill(TkdFrame& frame) = 0;
  // Frees the memory; the object stays usable (empty).
  void Release();
  // Raw size in bytes, also one that is not a whole number of records.
  void SetSize(size_t bytes) { bytes_.resize(bytes); }

 protected:
  int32_t FillWith(TkdFrame& frame, decltype(&::kdvcl_SelectLineCount) count,
                   decltype(&::kdvcl_CopySelectLine) copy);
  std::vector<uint8_t> bytes_;
};

class TkdLineStream : public TkdEntityStream<kd::LineX> {
 public:
  int32_t Fill(TkdFrame& frame) override;
};
class TkdCircleStream : public TkdEntityStream<kd::CircleX> {
 public:
  int32_t Fill(TkdFrame& frame) override;
};
class TkdTextStream : public TkdEntityStream<TkdStreamText> {
 public:
  int32_t Fill(TkdFrame& frame) override;
};
// Solids of a JWW drawing (none for a JWC one).
class TkdSolidStream : public TkdEntityStream<kd::SolidX> {
 public:
  int32_t Fill(TkdFrame& frame) override;
};

extern template class TkdEntityStream<kd::LineX>;
extern template class TkdEntityStream<kd::CircleX>;
extern template class TkdEntityStream<TkdStreamText>;
extern template class TkdEntityStream<kd::SolidX>;
