// The kernel instance and its drawing data, as they live in movable memory.
//
// Everything here is plain data: an instance is one zero-initialised memory
// block, pools are separate blocks known by handle, and no pointer survives a
// call. Record layouts are the file's, byte for byte.
#pragma once
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kernel/kdvcl1_records.h"
#include "platform/system/w32types.h"

namespace kd {

using w32::HGLOBAL;
using w32::HWND;

constexpr int kLayerBlockSize = 560;
constexpr int kNamesSize = 2304;
constexpr int32_t kTextBufferSize = 0x40000;  // 262 144 bytes
constexpr int kStyleTableOffset = 1709;       // four tables of 11 int16 in the header image

constexpr int kLineRecSize = 22;
constexpr int kCircleRecSize = 32;
constexpr int kTextRecSize = 24;
constexpr int kPointRecSize = 12;
constexpr int kSolidRecSize = 40;

constexpr char kIdNormal[] = "jw_cad(c)data.......a...m..............";
constexpr char kIdFloat[] = "jw_cad(c)data.......a.f.m..............";

#pragma pack(push, 1)
struct LineRec {
  float x1, y1, x2, y2;
  uint8_t type, color, layer, b19, flags, attr;
};
struct CircleRec {
  float cx, cy, r;
  int16_t flat;
  int32_t start, end, tilt;
  uint8_t type, color, layer, b29, flags, attr;
};
struct TextRec {
  float x1, y1, x2, y2;
  int32_t pos;
  uint8_t style, layer, flags, attr;
};
struct PointRec {
  float x, y;
  uint8_t layer, attr, flags, b11;
};

// A solid (from a JWW drawing): a filled quadrilateral in drawing units, its
// corners in order (a triangle repeats the third). `ownColor` 1: the fill is
// `rgb` (0x00BBGGRR); 0: the fill is the pen colour `color`. Flags as a
// line's (0x02 selected).
struct SolidRec {
  float x[4], y[4];
  uint32_t rgb;
  uint8_t color, layer, flags, ownColor;
};
// A text style of the drawing's own (styles 11 to 255, from a JWW drawing):
// sizes in tenths of a millimetre on paper, as the ten styles of the header.
struct OwnTextStyle {
  float width, height, spacing;
  int32_t color;
  char face[32];  // Shift-JIS, NUL-terminated; empty for the default face
};
#pragma pack(pop)


static_assert(sizeof(SolidRec) == kSolidRecSize);
static_assert(sizeof(LineRec) == kLineRecSize);
static_assert(sizeof(CircleRec) == kCircleRecSize);
static_assert(sizeof(TextRec) == kTextRecSize);
static_assert(sizeof(PointRec) == kPointRecSize);

// The drawing header: pools, counts and every value of the file's three text
// lines (A1..A32, B1..B28, C3..C24), in memory order.
struct DrawingHeader {
  HGLOBAL linePool, circlePool, textPool, textBuffer, pointPool;
  int32_t lineCount, circleCount, textCount, pointCount;  // A1..A4
  int32_t a5;
  int32_t lineCap, circleCap, textCap, pointCap;
  int32_t lineReserve, pointReserve, circleReserve, textReserve;
  float paperWidth;     // A31
  int16_t floatScales;  // nonzero: group scales come from the float table
  int16_t textStyle;    // A6
  int16_t a7, a8, a9;
  float scale;          // A10
  int16_t writeLayer;   // A11
  int16_t paperSize;    // A12
  int16_t penColor;     // A13
  int16_t lineType;     // A14
  char memo1[33];
  char memo2[33];
  int32_t textNext;
  int32_t textUsed;
  float a15, a16, a17, a18;
  int32_t a19;
  float a20_25[6];
  float a26, a27, a28, a29, a30;
  int16_t a32;
  float b1_4[4];
  int16_t b5_10[6];
  float b11_16[6];
  int16_t b17_19[3];
  float b20_25[6];
  float b26, b27, b28;
  float c3_20[18];
  int16_t c21, c22, c23, c24;
  // Beyond the DOS format, what a JWW drawing brings; null and 0 for a JWC
  // drawing. kd_MemFree frees them, no JWC file holds them.
  HGLOBAL solidPool;     // SolidRec[solidCap]
  int32_t solidCount, solidCap;
  HGLOBAL ownStyles;     // OwnTextStyle[kLastOwnStyle + 1], entries 11..255
  int32_t ownStyleCount; // entries in use: styles 11 .. 10 + ownStyleCount
};

struct LayerBlock {
  uint8_t groupEdit[16];
  uint8_t layerEdit[256];
  uint8_t groupVisible[16];
  uint8_t layerVisible[256];
  uint8_t groupWriteLayer[16];
};
static_assert(sizeof(LayerBlock) == kLayerBlockSize);

struct Names {
  char layer[256][8];
  char group[16][16];
};
static_assert(sizeof(Names) == kNamesSize);

// Pen colours 0..9 (1..8 used), their widths and the background.
struct ColorTable {
  w32::COLORREF color[10];
  int16_t width[10];
  w32::COLORREF background;
};

struct LineTypeState {
  uint8_t bits[32];
  uint32_t user[40];
  int8_t step;
  uint32_t patterns[32];
  int16_t phase;
  int16_t penDown;
};

struct View {
  float originX, originY, scale, height;
};
struct ClientRectF {
  float left, top, right, bottom;
};
struct SavedView {
  float scale, originX, originY;
};

struct GestureState {
  uint8_t rightDown, leftDown, twoButton;
  w32::COLORREF feedbackColor;
  int32_t dragThreshold;
  w32::POINT release, press;
  w32::POINT zoomCorner;  // x -1: no zoom rectangle on screen
  uint8_t inactive;
  uint8_t drawTrap;
  SavedView fit;
  SavedView previous;
};

// The states of the selection machine, SelectionState::state; the diagram
// with every transition is in kernel/interaction/selection.cpp. The numbers
// are what kdvcl_selectStat returns and what hosts compare with.
enum SelectState : int8_t {
  kSelectOff = 0,         // no selection mode: clicks and drags go to the host
  kSelectArmed = 1,       // waiting for the first corner
  kSelectAnchored = 2,    // first corner set; the rubber band follows the mouse
  kSelectShown = 3,       // a selection is shown and can be edited by clicks
  kSelectSecondArea = 4,  // a second area that adds to or removes from it
  kSelectFixed = 5,       // the selection stands; clicks do nothing
};
// The two states in which the rubber band follows the mouse.
inline bool bandFollowsMouse(int8_t state) {
  return state == kSelectAnchored || state == kSelectSecondArea;
}

struct SelectionState {
  int8_t state;         // SelectState
  char firstButton;     // 'L' or 'R'
  uint8_t addFlag;
  uint8_t bandShown;
  float anchorX, anchorY;   // drawing units
  float secondX, secondY;
  w32::POINT anchorPixel;
  w32::POINT bandCorner;
  float tolerance;
};

struct Instance {
  HWND owner;
  View view;
  ClientRectF client;
  DrawingHeader hdr;
  ColorTable colors;
  LineTypeState lineTypes;
  uint8_t headerImage[kHeaderImageSize];
  int16_t intScales[16];
  float floatScales[16];
  LayerBlock layers;
  Names names;
  GestureState gesture;
  SelectionState selection;
  int32_t lineCursor, circleCursor, pointCursor, textCursor;
  char transfer[kTransferSize];
  ReadReport lastRead;  // the last kdvcl_open
  SaveReport lastSave;  // the last kdvcl_save or kdvcl_kdDXFout
  // The DXF export's template folder (kdvcl_SetDXFTemplateFolder); empty:
  // beside the program the registry names.
  char dxfTemplateFolder[4096];
};

// --- helpers shared by the kernel's data functions ---

// The records of a pool its walks may visit: the count, never more than the
// capacity, none for a negative count.
inline int32_t counted(int32_t count, int32_t cap) {
  return count < 0 ? 0 : (count < cap ? count : cap);
}

// Locks the instance behind a handle for the length of a scope.
class Locked {
 public:
  explicit Locked(uint32_t handle);
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  Instance* operator->() const { return inst_; }
  Instance* get() const { return inst_; }
  explicit operator bool() const { return inst_ != nullptr; }

 private:
  uint32_t handle_;
  Instance* inst_;
};

// A count of the chances anyone had to change entity records: every writable
// lock of a line, circle, point or solid pool (when it is taken and when it
// ends), every allocation of pools and every read of a drawing. The redraw's
// spatial index (kernel/display/redraw_index.h) is good while it stands still.
uint64_t entityEdits();
void noteEntityEdit();

// Locks a pool block for a scope; data() is null when the pool is missing.
// PoolLock<const T> reads only and leaves entityEdits() as it is.
template <typename T>
class PoolLock {
 public:
  explicit PoolLock(HGLOBAL h);
  ~PoolLock();
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;
  T* data() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator[](size_t i) const { return p_[i]; }

 private:
  HGLOBAL h_;
  T* p_;
};

// Allocates the five pools of a header with capacity = count + reserve, as
// kd_MemAlloc does (the old ones are not freed). Unless zeroed, their bytes
// are left as they come: for a reader that fills them and zeroes the rest.
void allocPools(DrawingHeader& d, bool zeroed);

// Paper width in millimetres of a paper code; 0 for codes without a width.
// `upTo` is the highest code the caller knows (10 or 12).
float paperMM(int code, int upTo = 12);

// Current group's scale from the tables (does not store it). A float scale
// that is not finite or larger in size than kMaxScale reads as 0.
constexpr float kMaxScale = 1e9f;
float groupScale(const Instance& in, int group);
float currentGroupScale(const Instance& in);

// Conversions shared by the exported forms.
float toMM(Instance& in, float v);       // refreshes the current scale
float toUnits(Instance& in, float v);    // refreshes the current scale
float paperMMToUnits(const Instance& in, float mm);  // the s = 1 form of the wjv conversions
float safeQuotient(double num, double den);          // 0 when den is 0 or the result is not finite

// The string of a text record, bounded by the text buffer in use; empty when
// the position is outside it.
std::string_view textString(const char* buffer, int32_t used, int32_t pos);

// kd_open with a report of what it did (report may be null). kd_open and
// kdvcl_open are this function; kdvcl_open keeps the report on the instance.
int32_t readDrawing(HWND owner, DrawingHeader& d, void* headerImage, void* intScales,
                    void* floatScales, void* layerBlock, void* names, const char* fileName,
                    ReadReport* report);

// kd_save with a report of what it did (report may be null). kd_save and
// kdvcl_save are this function; kdvcl_save keeps the report on the instance.
int32_t saveDrawing(HWND owner, DrawingHeader& d, void* headerImage, void* intScales,
                    void* floatScales, void* layerBlock, void* names, const char* fileName,
                    SaveReport* report);
// Fills the report's system reason from the file layer's words for it and
// errno as the failing call left it (0: none; a target that is a folder
// then gets EISDIR).
void setSaveReason(SaveReport& r, std::string_view reason, std::string_view path, int err);

// Width of a text in full-width characters and its extent in drawing units.
float textWidthChars(std::string_view s);
void textEndPoint(Instance& in, TextRec& t, std::string_view s, bool useHeight);

int16_t styleValue(const Instance& in, int table, int style);
int16_t styleValueIn(const uint8_t* headerImage, int table, int style);  // table 0 colour, 1 width, 2 height, 3 spacing
void setStyleValue(Instance& in, int table, int style, int16_t v);
// A style's pen colour and sizes (tenths of a millimetre on paper) as
// styleValueIn gives them for styles 1 to 10, and from the drawing's own
// styles for 11 to 255 (all 0 for a style it does not have).
struct StyleMetrics {
  double color, width, height, spacing;
};
StyleMetrics styleMetrics(const DrawingHeader& h, const uint8_t* headerImage, int style);
// The drawing's own style `style` (11 to 255); false when it has none.
bool ownStyle(const DrawingHeader& h, int style, OwnTextStyle& out);

void defaultTextStyles(uint8_t* headerImage);
void resetLayerBlock(LayerBlock& lb, bool keepWriteLayers);
void compactTextBuffer(Instance& in);

// Fit scale of a client area W x H for a paper of width p (degenerate areas give 1).
float fitScale(float w, float h, float p);

// Default colours and the 18 line-type patterns.
void lineBaseDef(ColorTable& colors, LineTypeState& lt);

// Cut s (NUL-terminated, in place) to at most n bytes without splitting a double-byte character.
void cutSjis(char* s, size_t n);
// Copy src into dst[cap] (cap includes the NUL), cut without splitting a double-byte character.
void copyCut(char* dst, size_t cap, const char* src);

}  // namespace kd

namespace kd {
int groupOfCode(int code);                    // group of a layer code; 0 when out of range
float mmAtPaper(Instance& in, float v, int paper);  // v in mm at another paper (codes up to 10)
}  // namespace kd
