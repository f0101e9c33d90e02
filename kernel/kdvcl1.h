// libkdvcl1: the drawing kernel's exported interface.
//
// Every function has C linkage and its historical name. Handles are 32-bit
// values (the kernel handle, windows, device contexts, memory blocks). Record
// buffers and the locked instance pass as untyped pointers; their layouts are
// in kernel/data/instance.h. Strings are NUL-terminated Shift-JIS bytes.
#pragma once
#include <cstdint>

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
// Allocate the pools for count + reserve / free them. Always 0.
KDAPI int32_t kd_MemAlloc(void* drawingHeader);
KDAPI int32_t kd_MemFree(void* drawingHeader);
KDAPI int32_t kdkrnl_test(int32_t unused, void* drawingHeader);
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
// kdvcl_save: kd_save of the instance. Always returns 0; failures show only
// in the message boxes above.
KDAPI int32_t kdvcl_save(KDHANDLE h, KDHWND owner, const char* fileName);

// --- unit conversions ---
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
KDAPI int32_t kdvcl_addLine(KDHANDLE h, KDHWND wnd, float x1, float y1, float x2, float y2,
                            int32_t flags, int32_t attr);
KDAPI int32_t kdvcl_addCircle(KDHANDLE h, KDHWND wnd, float cx, float cy, float r, int32_t flags,
                              int32_t attr);
KDAPI int32_t kdvcl_addRealpoint(KDHANDLE h, KDHWND wnd, float x, float y, int32_t attr,
                                 int32_t flags);
KDAPI int32_t kdvcl_addText(KDHANDLE h, KDHWND wnd, float x, float y, float angle, int32_t flags,
                            const char* text);

// --- entity cursors ---
KDAPI int32_t kdvcl_GetLineRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_GetCircleRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_GetRealpointRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_GetTextRecPos(KDHANDLE h);
KDAPI int32_t kdvcl_SetLineRecPos(KDHANDLE h, int32_t pos);
KDAPI int32_t kdvcl_SetCircleRecPos(KDHANDLE h, int32_t pos);
KDAPI int32_t kdvcl_SetRealpointRecPos(KDHANDLE h, int32_t pos);
KDAPI int32_t kdvcl_SetTextRecPos(KDHANDLE h, int32_t pos);

// --- one record in exchange form ---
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
KDAPI int32_t kdvcl_GetIntVaule(KDHANDLE h, int32_t code);
KDAPI int32_t kdvcl_SetIntVaule(KDHANDLE h, int32_t code, int32_t value);
KDAPI float kdvcl_GetFloatVaule(KDHANDLE h, int32_t code);
KDAPI int32_t kdvcl_SetFloatVaule(KDHANDLE h, int32_t code, float value);
KDAPI int32_t kdvcl_GetTextVaule(KDHANDLE h, int32_t which, char* dest);
KDAPI int32_t kdvcl_SetTextVaule(KDHANDLE h, int32_t which, const char* text);
KDAPI int32_t kdvcl_GetLayerText(KDHANDLE h, int32_t index, char* dest);
KDAPI int32_t kdvcl_SetLayerText(KDHANDLE h, int32_t index, const char* text);
KDAPI int32_t kdvcl_GetGroupeText(KDHANDLE h, int32_t index, char* dest);
KDAPI int32_t kdvcl_SetGroupeText(KDHANDLE h, int32_t index, const char* text);
KDAPI int32_t kdvcl_GetLayer(KDHANDLE h, int32_t layer);
KDAPI int32_t kdvcl_SetLayer(KDHANDLE h, int32_t layer, int32_t state);
KDAPI int32_t kdvcl_SetLayerEx(KDHANDLE h, int32_t layer, int32_t state);
KDAPI int32_t kdvcl_GetGroupe(KDHANDLE h, int32_t group);
KDAPI int32_t kdvcl_SetGroupe(KDHANDLE h, int32_t group, int32_t state);
KDAPI int32_t kdvcl_SetGroupeEx(KDHANDLE h, int32_t group, int32_t state);
KDAPI int32_t kdvcl_GetTextStyle(KDHANDLE h, int32_t style, void* styleRec);
KDAPI int32_t kdvcl_SetTextStyle(KDHANDLE h, int32_t style, void* styleRec);
KDAPI float kdvcl_GetNowScale(KDHANDLE h);
KDAPI int32_t kdvcl_SetNowScale(KDHANDLE h, float scale);
KDAPI float kdvcl_GetGroupeScale(KDHANDLE h, int32_t group);
KDAPI int32_t kdvcl_TextBufCompact(KDHANDLE h);
KDAPI int32_t kdvcl_GetFileHead(KDHANDLE h, void* fileHead);
KDAPI int32_t kdvcl_SetFileHead(KDHANDLE h, void* fileHead);

// --- Shift-JIS text and small utilities ---
KDAPI char* OwariClear(char* s);
KDAPI char* MemoKiritsume(char* s);
KDAPI char* strJcut(char* s, int32_t n);
KDAPI int32_t bitchk(int32_t value, int32_t bit);
KDAPI void setflag8(uint8_t* byte, int32_t bit, int32_t v);
KDAPI void setflag16(uint8_t* bytes, int32_t bit, int32_t v);
KDAPI int32_t kd32_strlen(const char* s);
KDAPI float check_rkinto(char* s, int32_t* flag);
KDAPI int32_t jw_sconv(char* text, const char* fileName);
KDAPI int32_t h_kintod(const char* s);
KDAPI int32_t h_thenkand(char* s, char* marks);
KDAPI int32_t Get_ShortFile(const char* longPath, char* dest);
KDAPI int32_t kd_reg_check(const char* keyPath, const char* subKey, const char* valueName);
KDAPI int32_t kd_reg_open(const char* keyPath, const char* subKey);
KDAPI int32_t mRegGetStr(int32_t key, const char* valueName, const char* def, char* dest,
                         int32_t destSize);
KDAPI int32_t mRegSetStr(int32_t key, const char* valueName, const char* value);

// --- view, repaint and colours ---
KDAPI float data2dispxdll(void* instance, float x);
KDAPI float data2dispydll(void* instance, float y);
KDAPI float disp2dataxdll(void* instance, float px);
KDAPI float disp2dataydll(void* instance, float py);
KDAPI float RealData2dispxdll(KDHANDLE h, float x);
KDAPI float RealData2dispydll(KDHANDLE h, float y);
KDAPI float disp2RealDataxdll(KDHANDLE h, float px);
KDAPI float disp2RealDataydll(KDHANDLE h, float py);
KDAPI int32_t kdvcl_disp_p(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_disp_d(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_dispadj_p(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_dispadj_d(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_disprun(KDHWND wnd, KDHDC dc, void* instance);
KDAPI int32_t kdvcl_dispadjrun(KDHWND wnd, KDHDC dc, KDHANDLE h);
KDAPI int32_t kdvcl_WM_SIZE(KDHANDLE h, KDHWND wnd, uint32_t wParam, int32_t lParam);
KDAPI uint32_t kdvcl_GetColor(KDHANDLE h, uint32_t index);
KDAPI int32_t kdvcl_SetColor(KDHANDLE h, uint32_t index, uint32_t colour);
KDAPI int32_t kdvcl_SetDrawTrap(KDHANDLE h, int32_t flag);
KDAPI int32_t kdvcl_GetDrawTrap(KDHANDLE h);

// --- line types and lines (pen set: 201 pen handles; records as in kernel/data/instance.h) ---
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
KDAPI int32_t kd_jwkdisp(KDHWND wnd, KDHDC dc, KDHGLOBAL block);
KDAPI int32_t kd_Window_draw(KDHWND wnd, KDHDC dc, const char* fileName);
KDAPI int32_t kd_Window_drawV(KDHWND wnd, KDHDC dc, const char* fileName, void* viewRecord);

// --- gestures, selection and search ---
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
KDAPI int32_t kdvcl_ResetSelect(KDHANDLE h);
KDAPI int32_t kdvcl_ResetSelectExe(void* instance);
KDAPI int32_t kdvcl_AriaSelect(KDHANDLE h, int32_t includeTexts, int32_t value);
KDAPI int32_t kdvcl_AriaSelectExe(void* instance, int32_t includeTexts, int32_t value);
KDAPI int32_t kdvcl_serchLine(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchLinerun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchCircle(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchCirclerun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchRealpoint(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchRealpointrun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchText(KDHANDLE h, int32_t x, int32_t y);
KDAPI int32_t kdvcl_serchTextrun(void* instance, int32_t x, int32_t y);
KDAPI int32_t kdvcl_Test(KDHANDLE h, KDHWND wnd);

// --- counts, copies, cuts, pastes and deletions (arrays of exchange records;
//     texts as 192-byte stream records) ---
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
KDAPI int32_t kdvcl_SelectDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_LineDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_CircleDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_RealpointDelete(KDHANDLE h, KDHWND wnd);
KDAPI int32_t kdvcl_TextDelete(KDHANDLE h, KDHWND wnd);

}  // extern "C"

// --- DXF export, related programs, version and angles ---
extern "C" {
// Writes the whole drawing as DXF; 0 written, 1 not (a message box says why).
KDAPI int32_t kdvcl_kdDXFout(KDHANDLE h, const char* fileName);
// 1 when some text would not pass through the DXF export as it is, else 0.
KDAPI int32_t kdvcl_CheckTextDXF(KDHANDLE h);
// Start the related programs on a file; 0 started, 1 not installed (or not a local file).
KDAPI int32_t kdvcl_Exec_kd32(const char* fileName);
KDAPI int32_t kdvcl_Exec_kd32pf(const char* fileName);
KDAPI int32_t kdvcl_Exec_JWC(const char* fileName);
KDAPI char* kdvcl_GetVersionText(char* buffer);  // at least 20 bytes
KDAPI int32_t kdvcl_GetVersionInt();
KDAPI int32_t kdvcl_VersionDialog(KDHWND owner);
KDAPI double F_Atan2(double y, double x);
KDAPI float FAngle(float x1, float y1, float x2, float y2);
}  // extern "C"
