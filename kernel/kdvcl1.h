// libkdvcl1: the drawing kernel's exported interface.
//
// Every function has C linkage and its historical name. Handles are 32-bit
// values (the kernel handle, windows, device contexts, memory blocks). Record
// buffers pass as untyped pointers; the layouts of those a caller exchanges
// are in kdvcl1_records.h (the instance and the pools themselves are the
// kernel's own). Strings are NUL-terminated Shift-JIS bytes.
#pragma once
#include <cstdint>

#include "kdvcl1_records.h"

#define KDAPI __attribute__((visibility("default")))

using KDHANDLE = uint32_t;  // kernel handle
using KDHWND = uint32_t;    // window handle of the platform layer
using KDHDC = uint32_t;     // device context handle
using KDHGLOBAL = uint32_t; // movable memory block

extern "C" {

// --- instance and memory ---
// kdvcl_Create: a new instance with empty pools of the given reserves (negative
// ones count as 0), owned by `owner` (notifications and redraws go there).
// Returns its handle, or 0 when the instance block cannot be allocated; a pool
// that cannot be allocated gets capacity 0 (adds to it are refused).
KDAPI KDHANDLE kdvcl_Create(KDHWND owner, int32_t lineReserve, int32_t circleReserve,
                            int32_t pointReserve, int32_t textReserve);
// Frees the pools and the instance; the handle is dead afterwards. Always 0.
KDAPI int32_t kdvcl_free(KDHANDLE h, int32_t unused);
// Default colours and line types / every layer and group editable. Always 0.
KDAPI int32_t kdvcl_InitLine(KDHANDLE h);
KDAPI int32_t kdvcl_initlayer(KDHANDLE h);
// Allocate the pools for count + reserve / free them. Always 0. A pool that
// cannot be allocated gets capacity 0; a block that cannot be freed is named
// in a message box (caption "ﾒﾓﾘ割当失敗!!") and the rest are still freed.
KDAPI int32_t kd_MemAlloc(void* drawingHeader);
KDAPI int32_t kd_MemFree(void* drawingHeader);
// 1 when a coordinate of any entity lies outside -1000..1000 drawing units,
// else 0 (also for a null header). A line, circle or text pool that cannot be
// locked shows "Error Memory Subsystem" ("vedivar.dll") and the test goes on.
KDAPI int32_t kdkrnl_test(int32_t unused, void* drawingHeader);
// The kernel's build number, 700.
KDAPI int32_t kdkrnl_get_version();

// --- JWC reading and writing ---
// kd_open: reads a drawing file into the blocks given (the instance's own, or
// a preview's). Returns
//   0   read. A file that ends inside an entity section, the text buffer or
//       the names still reads: what is missing stays zero.
//   90  the file cannot be opened or is no regular file (a folder, a FIFO,
//       a device); message box: the file
//       name, "Open Error". Also 90, without a box, when a block is null.
//   95  the file ends inside the header ("P2", "Open Error"), the group
//       scales ("P2", "Open Error2f" / "Open Error2n") or the layer block
//       ("P2", "Open Error3").
//   97  line C gives a text buffer above 64000 bytes, or one that ends before
//       it starts; no message box.
//   99  the file does not begin with "jw_cad(c)data", or line A gives a
//       negative count or more records than the whole file could hold
//       ("Illegal File", "Open Error").
// On a refusal the blocks keep what the read had replaced so far (nothing
// for 90 and the header's 95 and 99; the scales for the later 95s; the scales,
// layer block, memos and line C's values for 97; those and line B's values
// for the counts' 99). The numbers are kd::kRead* in kernel/data/instance.h.
KDAPI int32_t kd_open(KDHWND owner, void* drawingHeader, void* headerImage, void* intScales,
                      void* floatScales, void* layerBlock, void* names, const char* fileName);
// kdvcl_open: kd_open into the instance. Always returns 0; the result, the
// part of the file and the offset where a refusal stopped are kept on the
// instance (kd::Instance::lastRead) until the next open. The caller repaints.
KDAPI int32_t kdvcl_open(KDHANDLE h, KDHWND owner, const char* fileName);
// A symbol file loaded whole into a new movable block (the caller frees it);
// 0 when the file cannot be opened, is over 1 GiB or the block cannot be had.
KDAPI KDHGLOBAL kd_jwkRead(const char* fileName);
// kd_save: writes the blocks as a drawing file, through a temporary file in
// the same folder renamed over the target when complete. Returns
//   0   written.
//   99  not written, the old file left as it was, after a message box with
//       caption "保存": the text buffer holds 0xFC00 bytes or more ("テキスト
//       バッファがオーバーしています。保存できません。"), or the file cannot be
//       created or written ("保存するファイルが作成出来ません"). Also 99,
//       without a box, when a block is null.
// Before writing it trims the memos and rewrites the header image's
// identification and text lines from the drawing header.
KDAPI int32_t kd_save(KDHWND owner, void* drawingHeader, void* headerImage, void* intScales,
                      void* floatScales, void* layerBlock, void* names, const char* fileName);
// kdvcl_save: kd_save of the instance. Always returns 0; failures show in
// the message boxes above, and the save's report (kdvcl_GetSaveReport) says
// what failed and why, or what the file had no place for.
KDAPI int32_t kdvcl_save(KDHANDLE h, KDHWND owner, const char* fileName);

// --- unit conversions ---
// Drawing units to millimetres (cnv1, wjv_cnv1) and back (cnv2, wjv_cnv2), at
// the current group's scale, or at the scale s given (wjv_). The 11/21 forms
// take the paper of the code given instead of the drawing's. Each returns 0
// for a dead handle or null instance, a paper without width or of an unknown
// code, a scale of 0, or a result that is not finite.
KDAPI float kdvcl_jw_cnv1(KDHANDLE h, float v);
KDAPI float kdvcl_jw_cnv2(KDHANDLE h, float v);
KDAPI float kdvcl_jw_cnv1p(void* instance, float v);
KDAPI float kdvcl_jw_cnv2p(void* instance, float v);
KDAPI float kdvcl_jw_cnv11(KDHANDLE h, float v, int32_t paper);
KDAPI float kdvcl_jw_cnv21(KDHANDLE h, float v, int32_t paper);
KDAPI float kdvcl_wjv_cnv1(KDHANDLE h, float v, float scale);
KDAPI float kdvcl_wjv_cnv2(KDHANDLE h, float v, float scale);
KDAPI float kdvcl_wjv_cnv1p(void* instance, float v, float scale);
KDAPI float kdvcl_wjv_cnv2p(void* instance, float v, float scale);

// --- adding entities (millimetres) ---
// With the current line type, pen colour, text style and write layer; drawn
// at once in wnd when it is not 0. Returns 0 added; 1 not added: a dead
// handle, or a full pool (its last slot is kept as a scratch slot, so a pool
// holds capacity - 1 entities), and for a text a full text buffer. No message
// box. kdvcl_addText with a null or empty string adds nothing and returns 0.
KDAPI int32_t kdvcl_addLine(KDHANDLE h, KDHWND wnd, float x1, float y1, float x2, float y2,
                            int32_t flags, int32_t attr);
KDAPI int32_t kdvcl_addCircle(KDHANDLE h, KDHWND wnd, float cx, float cy, float r, int32_t flags,
                              int32_t attr);
KDAPI int32_t kdvcl_addRealpoint(KDHANDLE h, KDHWND wnd, float x, float y, int32_t attr,
                                 int32_t flags);
KDAPI int32_t kdvcl_addText(KDHANDLE h, KDHWND wnd, float x, float y, float angle, int32_t flags,
                            const char* text);

// --- entity cursors ---
// Get: the kind's cursor (-1 after a search that missed; 0 for a dead handle).
// Set: returns pos whether or not it was taken; the cursor moves only when
// 0 <= pos < the kind's count.
KDAPI int32_t kdvcl_GetLineRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_GetCircleRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_GetRealpointRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_GetTextRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_SetLineRecPos(KDHANDLE h, int32_t pos);
KDAPI int32_t kdvcl_SetCircleRecPos(KDHANDLE h, int32_t pos);
KDAPI int32_t kdvcl_SetRealpointRecPos(KDHANDLE h, int32_t pos);
KDAPI int32_t kdvcl_SetTextRecPos(KDHANDLE h, int32_t pos);

// --- one record in exchange form ---
// At the kind's cursor. Get fills the exchange record (a text also copies its
// string into the text transfer string); Set erases the entity in the owner
// window, replaces it and draws it again (a text keeps its string). Both
// return 0 and do nothing for a dead handle, a null record or a cursor outside
// the pool. Add appends and draws in the owner window: 0 added; 1 for a dead
// handle, a null record or a full pool, and for a text an empty transfer
// string or a full text buffer. No message box.
KDAPI int32_t kdvcl_GetLineToVCL(KDHANDLE h, void* lineX);
KDAPI int32_t kdvcl_GetCircleToVCL(KDHANDLE h, void* circleX);
KDAPI int32_t kdvcl_GetRealpointToVCL(KDHANDLE h, void* pointX);
KDAPI int32_t kdvcl_GetTextToVCL(KDHANDLE h, void* textX);
KDAPI int32_t kdvcl_SetLineToVCL(KDHANDLE h, void* lineX);
KDAPI int32_t kdvcl_SetCircleToVCL(KDHANDLE h, void* circleX);
KDAPI int32_t kdvcl_SetRealpointToVCL(KDHANDLE h, void* pointX);
KDAPI int32_t kdvcl_SetTextToVCL(KDHANDLE h, void* textX);
KDAPI int32_t kdvcl_AddLineToVCL(KDHANDLE h, void* lineX);
KDAPI int32_t kdvcl_AddCircleToVCL(KDHANDLE h, void* circleX);
KDAPI int32_t kdvcl_AddRealpointToVCL(KDHANDLE h, void* pointX);
KDAPI int32_t kdvcl_AddTextToVCL(KDHANDLE h, void* textX);

// --- raw records on a locked instance ---
// Copy the record at the kind's cursor out of or into the pool as it is
// stored (kdvcl_GetText also fills the text transfer string). GetMojiString
// copies the string a text record points at (at most 264 bytes, whole
// characters), Get/SetTextString the transfer string. All return 0; a null
// pointer, a dead handle or a cursor outside the pool does nothing.
KDAPI int32_t kdvcl_GetLine(void* instance, void* rec);
KDAPI int32_t kdvcl_SetLine(void* instance, void* rec);
KDAPI int32_t kdvcl_GetCircle(void* instance, void* rec);
KDAPI int32_t kdvcl_SetCircle(void* instance, void* rec);
KDAPI int32_t kdvcl_GetRealpoint(void* instance, void* rec);
KDAPI int32_t kdvcl_SetRealpoint(void* instance, void* rec);
KDAPI int32_t kdvcl_GetText(void* instance, void* rec);
KDAPI int32_t kdvcl_SetText(void* instance, void* rec);
KDAPI int32_t kdvcl_GetMojiString(void* instance, void* textRec, char* dest);
KDAPI int32_t kdvcl_GetTextString(KDHANDLE h, char* dest);
KDAPI int32_t kdvcl_SetTextString(KDHANDLE h, const char* text);

// --- values, layers, groups, styles, scale ---
// The value of a code: 0 the write layer's layer, 1 its group, 2 the paper
// code, 3 to 6 the counts of lines, circles, points and texts, 10 the line
// type, 11 the pen colour, 15 the text style; 0 for any other code or a dead
// handle. Set (codes 0, 1, 2, 10, 11, 15) always returns 0; a group outside
// 0 to 15 or a text style outside 1 to 10 changes nothing.
KDAPI int32_t kdvcl_GetIntVaule(KDHANDLE h, int32_t code);
KDAPI int32_t kdvcl_SetIntVaule(KDHANDLE h, int32_t code, int32_t value);
// Code 0 only: the view's scale (pixels per drawing unit); Get gives 0 for
// any other code. Set always returns 0.
KDAPI float kdvcl_GetFloatVaule(KDHANDLE h, int32_t code);
KDAPI int32_t kdvcl_SetFloatVaule(KDHANDLE h, int32_t code, float value);
// Memo 1 or 2 (at most 32 bytes), layer names (index 0 to 255, 8 bytes) and
// group names (0 to 15, 16 bytes); dest needs one byte more for the NUL.
// Always 0; another index, a dead handle or a null dest does nothing.
KDAPI int32_t kdvcl_GetTextVaule(KDHANDLE h, int32_t which, char* dest);
KDAPI int32_t kdvcl_SetTextVaule(KDHANDLE h, int32_t which, const char* text);
KDAPI int32_t kdvcl_GetLayerText(KDHANDLE h, int32_t index, char* dest);
KDAPI int32_t kdvcl_SetLayerText(KDHANDLE h, int32_t index, const char* text);
KDAPI int32_t kdvcl_GetGroupeText(KDHANDLE h, int32_t index, char* dest);
KDAPI int32_t kdvcl_SetGroupeText(KDHANDLE h, int32_t index, const char* text);
// States: 0 hidden, 1 shown, 2 editable. Get gives a layer (0 to 15) of the
// write layer's group, or a group; 0 also for a dead handle or an index out
// of range. Set returns 1 and changes nothing for the write layer's own layer
// or group (the Ex forms take it too), else 0; a state other than 0, 1 or 2
// changes nothing.
KDAPI int32_t kdvcl_GetLayer(KDHANDLE h, int32_t layer);
KDAPI int32_t kdvcl_SetLayer(KDHANDLE h, int32_t layer, int32_t state);
KDAPI int32_t kdvcl_SetLayerEx(KDHANDLE h, int32_t layer, int32_t state);
KDAPI int32_t kdvcl_GetGroupe(KDHANDLE h, int32_t group);
KDAPI int32_t kdvcl_SetGroupe(KDHANDLE h, int32_t group, int32_t state);
KDAPI int32_t kdvcl_SetGroupeEx(KDHANDLE h, int32_t group, int32_t state);
// Text style 1 to 10 as a 16-byte record: width, height and spacing in
// millimetres (floats), then the colour number. 1 done; 0 for a dead handle,
// a null record or another style.
KDAPI int32_t kdvcl_GetTextStyle(KDHANDLE h, int32_t style, void* styleRec);
KDAPI int32_t kdvcl_SetTextStyle(KDHANDLE h, int32_t style, void* styleRec);
// The write layer's group scale (1:n); 0 for a dead handle or a scale that is
// not a usable number. Set rescales that group's entities so that they keep
// their size in millimetres; always 0.
KDAPI float kdvcl_GetNowScale(KDHANDLE h);
KDAPI int32_t kdvcl_SetNowScale(KDHANDLE h, float scale);
// A group's scale as GetNowScale; 0 for a group outside 0 to 15.
KDAPI float kdvcl_GetGroupeScale(KDHANDLE h, int32_t group);
// Packs the text buffer (each text's string once, in table order) and sets
// each text's end point from its style again. Always 0.
KDAPI int32_t kdvcl_TextBufCompact(KDHANDLE h);
// The drawing header's settings as 70 slots of 4 bytes. Always 0.
KDAPI int32_t kdvcl_GetFileHead(KDHANDLE h, void* fileHead);
KDAPI int32_t kdvcl_SetFileHead(KDHANDLE h, void* fileHead);

// --- Shift-JIS text and small utilities ---
// s itself, changed in place: trailing spaces removed / cut to 32 bytes / cut
// to n bytes (a negative n as 0), never inside a double-byte character.
KDAPI char* OwariClear(char* s);
KDAPI char* MemoKiritsume(char* s);
KDAPI char* strJcut(char* s, int32_t n);
// Bit `bit` (1 to 16) of the value's low 16 bits, 0 or 1; 0 for another bit.
KDAPI int32_t bitchk(int32_t value, int32_t bit);
// Set bit 1 to 8 of a byte, or 1 to 8 and 11 to 18 of two, to v's lowest
// bit; another bit number or a null pointer changes nothing.
KDAPI void setflag8(uint8_t* byte, int32_t bit, int32_t v);
KDAPI void setflag16(uint8_t* bytes, int32_t bit, int32_t v);
// The width of a text in half-width cells, its "^" control sequences taken
// into account; 0 for a null string.
KDAPI int32_t kd32_strlen(const char* s);
// The width in full-width characters (cells / 2). A text ending in "^1" to
// "^9" gives (cells - digit - 2) / 2 and sets *flag to 1 when that is above 0;
// otherwise the mark is cut from s and the bytes before it count. 0 for null.
KDAPI float check_rkinto(char* s, int32_t* flag);
// Replaces a two-byte special code ("$Y", "%m", "&F", ...) in text by its
// value (date, time, file name). Always 0; any other text stays as it is.
KDAPI int32_t jw_sconv(char* text, const char* fileName);
// The byte length of s without its trailing equal-spacing marks ("･", "・");
// -1 when fewer than two characters would remain, or for null.
KDAPI int32_t h_kintod(const char* s);
// Removes "^m" and the half-size marks "^c", "^d", "^u" from s in place (at
// most 255 bytes kept); marks, when given, gets '"' under each half-size
// character and ' ' elsewhere. Always 0.
KDAPI int32_t h_thenkand(char* s, char* marks);
// The path with each part as it is named on disk: 0, dest filled; 1 when the
// path is not absolute or a part does not exist (dest left as it was).
KDAPI int32_t Get_ShortFile(const char* longPath, char* dest);
// 0 when the value exists under HKEY_CURRENT_USER\keyPath+subKey, else 1.
KDAPI int32_t kd_reg_check(const char* keyPath, const char* subKey, const char* valueName);
// The key keyPath+subKey, created when missing; -1 when it cannot be had.
KDAPI int32_t kd_reg_open(const char* keyPath, const char* subKey);
// Reads a string value into dest: 0 read, or missing (dest gets the default,
// which is also stored); 234 (ERROR_MORE_DATA) when the value does not fit
// destSize (dest gets the default, nothing is stored). 0 and nothing done for
// a null dest or a size of 0 or less.
KDAPI int32_t mRegGetStr(int32_t key, const char* valueName, const char* def, char* dest,
                         int32_t destSize);
// 0 written, 1 not.
KDAPI int32_t mRegSetStr(int32_t key, const char* valueName, const char* value);

// --- view, repaint and colours ---
// Drawing units <-> window pixels at the current view; the Real forms take and
// give millimetres. 0 for a null instance or a dead handle; with a view scale
// of 0, pixels map to the view's origin.
KDAPI float data2dispxdll(void* instance, float x);
KDAPI float data2dispydll(void* instance, float y);
KDAPI float disp2dataxdll(void* instance, float px);
KDAPI float disp2dataydll(void* instance, float py);
KDAPI float RealData2dispxdll(KDHANDLE h, float x);
KDAPI float RealData2dispydll(KDHANDLE h, float y);
KDAPI float disp2RealDataxdll(KDHANDLE h, float px);
KDAPI float disp2RealDataydll(KDHANDLE h, float py);
// Repaint the window at the current view (disp) or refitted (dispadj), inside
// the host's WM_PAINT (_p) or on a DC of its own (_d); the run forms take the
// DC. Always 0; a dead handle or null instance paints nothing.
KDAPI int32_t kdvcl_disp_p(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_disp_d(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_dispadj_p(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_dispadj_d(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_disprun(KDHWND wnd, KDHDC dc, void* instance);
KDAPI int32_t kdvcl_dispadjrun(KDHWND wnd, KDHDC dc, KDHANDLE h);
// Takes the window's new client size and fit scale. Always 0.
KDAPI int32_t kdvcl_WM_SIZE(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
// Index 0 the background, 1 to 8 the colours; Get gives 0 for another index
// or a dead handle, Set changes nothing then. Set always returns 0.
KDAPI uint32_t kdvcl_GetColor(KDHANDLE h, uint32_t index);
KDAPI int32_t kdvcl_SetColor(KDHANDLE h, uint32_t index, uint32_t colour);
// The view as a whole, the state the two-button gestures change. GetView
// fills view[0..3] with the scale (pixels per drawing unit), the drawing point
// at the window's lower left corner (x, y) and the client height in pixels;
// 1 filled. SetView takes a scale above 0 (at most 1000, as the gestures
// zoom) and that corner; FitView shows the whole paper as the gestures' fit
// does. Both remember the view they replace as the previous view and leave
// the repaint to the caller; 1 set, 0 for a dead handle or a value that is
// not a finite number (SetView: or a scale of 0 or less), nothing changed.
KDAPI int32_t kdvcl_GetView(KDHANDLE h, float* view);
KDAPI int32_t kdvcl_SetView(KDHANDLE h, float scale, float originX, float originY);
KDAPI int32_t kdvcl_FitView(KDHANDLE h);
// The draw trap (mouse moves reported to the window when not 0): Set keeps
// the low byte and returns 0; Get gives it sign-extended, 0 for a dead handle.
KDAPI int32_t kdvcl_SetDrawTrap(KDHANDLE h, int32_t flag);
KDAPI int32_t kdvcl_GetDrawTrap(KDHANDLE h);

// --- line types and lines (pen set: 201 pen handles; records as in kernel/data/instance.h) ---
// All return 0. A null pointer, or a slot or type out of range for the lst_
// forms (slot 0 to 39, type 0 to 31), does nothing; kdDDASetLineType loads an
// empty pattern for a type outside 0 to 31. kd_line draws in the line's own
// colour, A in the highlight colour, B in the background; the 3 forms go on
// with the pattern where the last line left it.
KDAPI int32_t kd_create_lines2(void* colorTable, void* penSet);
KDAPI int32_t kd_rel_lines2(void* penSet);
KDAPI int32_t kd_line_BaseDef(void* colorTable, void* lineTypeState);
KDAPI int32_t kd_line(KDHDC dc, void* line, void* client, void* view, void* penSet, void* lineTypeState, void* colorTable);
KDAPI int32_t kd_line3(KDHDC dc, void* line, void* client, void* view, void* penSet, void* lineTypeState, void* colorTable);
KDAPI int32_t kd_lineA(KDHDC dc, void* line, void* client, void* view, void* penSet, void* lineTypeState, void* colorTable);
KDAPI int32_t kd_line3A(KDHDC dc, void* line, void* client, void* view, void* penSet, void* lineTypeState, void* colorTable);
KDAPI int32_t kd_lineB(KDHDC dc, void* line, void* client, void* view, void* penSet, void* lineTypeState, void* colorTable);
KDAPI int32_t kd_line3B(KDHDC dc, void* line, void* client, void* view, void* penSet, void* lineTypeState, void* colorTable);
KDAPI int32_t lst_inb(int32_t slot, void* lineTypeState);
KDAPI int32_t lst_inbv(int32_t type, void* lineTypeState);
KDAPI int32_t lst_outb(int32_t slot, void* lineTypeState);
KDAPI int32_t kdDDA2Line();
KDAPI int32_t kdDDASetLineType(int32_t type);
KDAPI int32_t kdDDA2PointLine(KDHDC dc, float x1, float y1, float x2, float y2);

// --- arcs, texts, points and whole drawings ---
// kd_enko2 (own colour, A highlight, B erase), kd_Moji, kdDraw_DataEx and
// kdDraw_DataAEx (mode 0 highlight, else own colours) return 0 and draw
// nothing when a record or table pointer is null; kd_jitten_disp likewise.
KDAPI int32_t kd_enko2(KDHDC dc, void* circle, void* client, void* view, void* penSet, void* lineTypeState);
KDAPI int32_t kd_enko2A(KDHDC dc, void* circle, void* client, void* view, void* penSet, void* lineTypeState);
KDAPI int32_t kd_enko2B(KDHDC dc, void* circle, void* client, void* view, void* penSet, void* lineTypeState);
KDAPI int32_t kd_Moji(KDHWND wnd, KDHDC dc, void* header, void* headerImage, void* intScales,
                      void* floatScales, void* layerBlock, void* colorTable, void* client,
                      void* view, void* lineTypeState, void* textRec, int32_t mode, const char* text);
KDAPI int32_t kdDraw_DataEx(KDHWND wnd, KDHDC dc, void* header, void* headerImage, void* intScales,
                            void* floatScales, void* layerBlock, void* colorTable, void* client,
                            void* view, void* lineTypeState);
KDAPI int32_t kdDraw_DataAEx(KDHWND wnd, KDHDC dc, void* header, void* headerImage, void* intScales,
                             void* floatScales, void* layerBlock, void* colorTable, void* client,
                             void* view, void* lineTypeState, int32_t mode);
KDAPI void kd_jitten_disp(KDHDC dc, int32_t mode, void* point, void* view, void* client,
                          void* colorTable, void* penSet);
// Draws a symbol block: 0 drawn; 1 when the block cannot be locked or does
// not begin with "jw_cad(c)sym" (nothing drawn, no message box).
KDAPI int32_t kd_jwkdisp(KDHWND wnd, KDHDC dc, KDHGLOBAL block);
// Reads a drawing file and draws it fitted (or at the view of the 20-byte view
// record, which gets the view used). Always 1; a file the reader refuses
// draws nothing, after the reader's message box when it shows one.
KDAPI int32_t kd_Window_draw(KDHWND wnd, KDHDC dc, const char* fileName);
KDAPI int32_t kd_Window_drawV(KDHWND wnd, KDHDC dc, const char* fileName, void* viewRecord);

// --- gestures, selection and search ---
// The host's mouse and activation messages. Always 0; what a gesture did is
// told to wnd by the notification messages, sent before these return. A dead
// handle does nothing.
KDAPI int32_t kdvcl_WM_LBUTTONDOWN(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI int32_t kdvcl_WM_RBUTTONDOWN(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI int32_t kdvcl_WM_LBUTTONUP(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI int32_t kdvcl_WM_RBUTTONUP(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI int32_t kdvcl_WM_MOUSEMOVE(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI int32_t kdvcl_WM_ACTIVATE(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI int32_t kdvcl_WM_ACTIVATEAPP(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
// Selection mode on (state 1, armed) / off (state 0); a shown selection is
// first redrawn in its own colours, its selected bits kept. Always 0.
KDAPI int32_t kdvcl_selectExec(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_selectCancel(KDHANDLE h, KDHWND wnd);
// The selection state, 0 to 5 (kd::SelectState); 0 for a dead handle.
KDAPI int32_t kdvcl_selectStat(KDHANDLE h);
// Clears the selected bit of every entity. Always 0.
KDAPI int32_t kdvcl_ResetSelect(KDHANDLE h);
KDAPI int32_t kdvcl_ResetSelectExe(void* instance);
// Sets (value odd) or clears the selected bit of the visible entities wholly
// inside the selection rectangle (a chain of lines only whole; texts only
// with includeTexts). Always 0.
KDAPI int32_t kdvcl_AriaSelect(KDHANDLE h, int32_t includeTexts, int32_t value);
KDAPI int32_t kdvcl_AriaSelectExe(void* instance, int32_t includeTexts, int32_t value);
// A visible entity within the tolerance of pixel (x, y) (the nearest; for
// circles and arcs the first in the table): 1 hit, the kind's cursor on it;
// 0 missed, the line, text or point cursor then -1 (the circle cursor stays).
// 0 for a dead handle or a view scale of 0.
KDAPI int32_t kdvcl_serchLine(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchLinerun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchCircle(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchCirclerun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchRealpoint(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchRealpointrun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchText(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchTextrun(void* instance, int32_t x, int32_t y);
// Shows "hW <wnd> VCL <owner>" in a message box captioned "Test". Always 0.
KDAPI int32_t kdvcl_Test(KDHANDLE h, KDHWND wnd);

// --- counts, copies, cuts, pastes and deletions (arrays of exchange records;
//     texts as 192-byte stream records) ---
// Count: the kind's selected visible entities (0 for a dead handle). Copy
// fills the array with those (CopyAll: every entity of the kind), in table
// order; the array must hold them, the kernel does not check. Cut copies and
// then deletes the selected entities (CutAll too deletes only those) in the
// owner window. Select..Delete removes the selected entities of the kind,
// erasing them in wnd, once a selection has been made (state above armed).
// These return 0. Paste appends count records and draws them in the owner
// window: 0 appended (also for a count of 0 or a null array); 1 refused, with
// the message box "NoMemory" ("ru/REZ") when count is negative or does not
// leave the pool's scratch slot free, or the strings overflow the text
// buffer; 1 without a box for a dead handle or a pool that cannot be locked.
#define KD_STREAM_DECL(Name)                                                     \
  KDAPI int32_t kdvcl_Select##Name##Count(KDHANDLE h);                           \
  KDAPI int32_t kdvcl_CopySelect##Name(KDHANDLE h, void* array);                 \
  KDAPI int32_t kdvcl_CopyAll##Name(KDHANDLE h, void* array);                    \
  KDAPI int32_t kdvcl_CutSelect##Name(KDHANDLE h, void* array);                  \
  KDAPI int32_t kdvcl_CutAll##Name(KDHANDLE h, void* array);                     \
  KDAPI int32_t kdvcl_Paste##Name##Stream(KDHANDLE h, void* array, int32_t count); \
  KDAPI int32_t kdvcl_Select##Name##Delete(KDHANDLE h, KDHWND wnd);
KD_STREAM_DECL(Line)
KD_STREAM_DECL(Circle)
KD_STREAM_DECL(Realpoint)
KD_STREAM_DECL(Text)
#undef KD_STREAM_DECL
// The four selection deletes, lines first. Always 0.
KDAPI int32_t kdvcl_SelectDelete(KDHANDLE h, KDHWND wnd);
// Delete the entity at the kind's cursor (a chained line with its whole
// chain) and erase it in wnd. Always 0; a cursor outside the table deletes
// nothing.
KDAPI int32_t kdvcl_LineDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_CircleDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_RealpointDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_TextDelete(KDHANDLE h, KDHWND wnd);

}  // extern "C"

// --- what the component and the tools ask of a drawing ---
// Beside the historical functions, so that no caller needs the instance's
// layout. Each returns 0 and does nothing for a dead handle or a null pointer.
extern "C" {
// Copies the report of the last kdvcl_open (kd::ReadReport). 1 copied.
KDAPI int32_t kdvcl_GetReadReport(KDHANDLE h, void* report);
// Copies the report of the last kdvcl_save or kdvcl_kdDXFout of the instance
// (kd::SaveReport; all zero before the first). 1 copied.
//   kd::SaveReport r{};
//   kdvcl_kdDXFout(h, "out.dxf");
//   if (kdvcl_GetSaveReport(h, &r) && r.code != 0) ... r.step, r.file, r.reason
KDAPI int32_t kdvcl_GetSaveReport(KDHANDLE h, void* report);
// The folder of the DXF export's header template (dxf_hdrs.dat) for this
// instance, in place of the registry's kd_path; null or empty goes back to
// the registry. 1 set; 0 for a dead handle or a folder too long to keep whole
// (nothing changed).
KDAPI int32_t kdvcl_SetDXFTemplateFolder(KDHANDLE h, const char* folder);
// Fills a kd::DrawingInfo with the drawing's header, counts, scales and
// layer states. 1 filled.
KDAPI int32_t kdvcl_GetDrawingInfo(KDHANDLE h, void* info);
// The records of the drawing that its redraw cannot show (a JWC file's
// damage), in file order: up to max kd::DamagedRecordX into records (which
// may be null for max 0); gives how many there are in all.
KDAPI int32_t kdvcl_GetDamagedRecords(KDHANDLE h, void* records, int32_t max);
// Sets the selection rectangle to the corners (x1, y1), (x2, y2) in drawing
// units, as two clicks of the area selection would; kdvcl_AriaSelect then
// selects what lies inside. Always 0.
KDAPI int32_t kdvcl_SetSelectArea(KDHANDLE h, float x1, float y1, float x2, float y2);
}  // extern "C"

// --- DXF export, related programs, version and angles ---
extern "C" {
// Writes the whole drawing as DXF, through a temporary file renamed over the
// target when complete. 0 written; 1 not written, the old file kept, after a
// message box captioned "ru/REZ error": do/32 is not set up (its template
// cannot be found), there is no file name or the file cannot be created
// ("OpenError"), the template cannot be read ("OpenError fp2"), the output
// would be far larger than the drawing can need, or writing failed
// ("WriteError"). 1 without a box for a dead handle. The template is the one
// in the folder kdvcl_SetDXFTemplateFolder gave the instance, else the one
// beside the program of the registry's kd_path. The report of the export is
// kept on the instance (kdvcl_GetSaveReport).
KDAPI int32_t kdvcl_kdDXFout(KDHANDLE h, const char* fileName);
// 1 when some text would not pass through the DXF export as it is, else 0.
KDAPI int32_t kdvcl_CheckTextDXF(KDHANDLE h);
// Start the related programs on a file, without waiting for them. 0 started;
// 1 after a message box captioned "ru/REZ Error": the program is not set up
// in the registry, the file is not on a local disk (JW_CAD), or the program
// could not be started (with its name and the system's reason).
KDAPI int32_t kdvcl_Exec_kd32(const char* fileName);
KDAPI int32_t kdvcl_Exec_kd32pf(const char* fileName);
KDAPI int32_t kdvcl_Exec_JWC(const char* fileName);
// Copies "ru/REZ version 0.96" into buffer (at least 20 bytes) and returns it.
KDAPI char* kdvcl_GetVersionText(char* buffer);
// 96.
KDAPI int32_t kdvcl_GetVersionInt();
// Shows the version dialog modally; 1 once it has closed.
KDAPI int32_t kdvcl_VersionDialog(KDHWND owner);
// atan2(y, x) in radians / the direction from (x1, y1) to (x2, y2) in radians,
// 0 for the same point.
KDAPI double F_Atan2(double y, double x);
KDAPI float FAngle(float x1, float y1, float x2, float y2);
}  // extern "C"
