// The kernel's functions as the component uses them: a table of function
// pointers resolved by name from libkdvcl1.so when the program starts.
//
// The table is loaded once (KernelApi::Default) or from a given library or
// resolver; a library or a name that cannot be found raises KernelImportError
// naming it, so that the program can say what is wrong instead of crashing on
// its first call.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_chunks.h"
#include "kernel/kdvcl1_jww.h"

// Every kernel function the component and its streams call, by name.
#define KD_IMPORTED_FUNCTIONS(X)                                                            \
  X(kdvcl_Create) X(kdvcl_free) X(kdvcl_InitLine) X(kdvcl_initlayer)                        \
  X(kdvcl_open) X(kdvcl_save)                                                               \
  X(kdvcl_addLine) X(kdvcl_addCircle) X(kdvcl_addRealpoint) X(kdvcl_addText)                \
  X(kdvcl_GetLineRecPos) X(kdvcl_GetCircleRecPos) X(kdvcl_GetRealpointRecPos)               \
  X(kdvcl_GetTextRecPos) X(kdvcl_SetLineRecPos) X(kdvcl_SetCircleRecPos)                    \
  X(kdvcl_SetRealpointRecPos) X(kdvcl_SetTextRecPos)                                        \
  X(kdvcl_GetLineToVCL) X(kdvcl_GetCircleToVCL) X(kdvcl_GetRealpointToVCL)                  \
  X(kdvcl_GetTextToVCL) X(kdvcl_SetLineToVCL) X(kdvcl_SetCircleToVCL)                       \
  X(kdvcl_SetRealpointToVCL) X(kdvcl_SetTextToVCL) X(kdvcl_AddLineToVCL)                    \
  X(kdvcl_AddCircleToVCL) X(kdvcl_AddRealpointToVCL) X(kdvcl_AddTextToVCL)                  \
  X(kdvcl_GetTextString) X(kdvcl_SetTextString)                                             \
  X(kdvcl_GetIntVaule) X(kdvcl_SetIntVaule) X(kdvcl_GetFloatVaule)                          \
  X(kdvcl_GetTextVaule) X(kdvcl_SetTextVaule) X(kdvcl_GetLayerText) X(kdvcl_SetLayerText)   \
  X(kdvcl_GetGroupeText) X(kdvcl_SetGroupeText) X(kdvcl_GetLayer) X(kdvcl_SetLayer)         \
  X(kdvcl_GetGroupe) X(kdvcl_SetGroupe) X(kdvcl_GetTextStyle) X(kdvcl_SetTextStyle)         \
  X(kdvcl_GetNowScale) X(kdvcl_SetNowScale) X(kdvcl_TextBufCompact)                         \
  X(kdvcl_GetFileHead) X(kdvcl_SetFileHead)                                                 \
  X(RealData2dispxdll) X(RealData2dispydll) X(disp2RealDataxdll) X(disp2RealDataydll)       \
  X(kdvcl_disp_p) X(kdvcl_disp_d) X(kdvcl_dispadj_p) X(kdvcl_dispadj_d) X(kdvcl_WM_SIZE)    \
  X(kdvcl_SetColor)                                                                         \
  X(kdvcl_WM_LBUTTONDOWN) X(kdvcl_WM_RBUTTONDOWN) X(kdvcl_WM_LBUTTONUP)                     \
  X(kdvcl_WM_RBUTTONUP) X(kdvcl_WM_MOUSEMOVE)                                               \
  X(kdvcl_selectExec) X(kdvcl_selectCancel) X(kdvcl_selectStat)                             \
  X(kdvcl_serchLine) X(kdvcl_serchCircle) X(kdvcl_serchRealpoint) X(kdvcl_serchText)        \
  X(kdvcl_SelectLineCount) X(kdvcl_SelectCircleCount) X(kdvcl_SelectTextCount)             \
  X(kdvcl_CopySelectLine) X(kdvcl_CopySelectCircle) X(kdvcl_CopySelectText)                 \
  X(kdvcl_CopySelectLineFrom) X(kdvcl_CopySelectCircleFrom) X(kdvcl_CopySelectTextFrom)     \
  X(kdvcl_SelectLineBox) X(kdvcl_SelectRealpointCount) X(kdvcl_CopySelectRealpoint)         \
  X(kdvcl_SelectDelete) X(kdvcl_SelectLineDelete) X(kdvcl_SelectCircleDelete)               \
  X(kdvcl_SelectRealpointDelete) X(kdvcl_SelectTextDelete)                                  \
  X(kdvcl_LineDelete) X(kdvcl_CircleDelete) X(kdvcl_RealpointDelete) X(kdvcl_TextDelete)    \
  X(kdvcl_kdDXFout) X(kdvcl_CheckTextDXF) X(kdvcl_Exec_kd32) X(kdvcl_Exec_JWC)              \
  X(kdvcl_VersionDialog)                                                                     \
  X(kdvcl_SelectSolidCount) X(kdvcl_CopySelectSolidFrom) X(kdvcl_GetSolidCount)            \
  X(kdvcl_SelectSolidDelete) X(kdvcl_GetTextStyleFace) X(kdvcl_GetJwwVersion)            \
  X(kdvcl_GetReadReport) X(kdvcl_GetView) X(kdvcl_SetView) X(kdvcl_FitView)                \
  X(kdvcl_CopyAllLine) X(kdvcl_CopyAllCircle) X(kdvcl_CopyAllText) X(kdvcl_GetGroupeScale)

// A library or a function that could not be imported.
class KernelImportError : public std::runtime_error {
 public:
  KernelImportError(std::string what, std::string library, std::string name)
      : std::runtime_error(std::move(what)), library_(std::move(library)), name_(std::move(name)) {}
  const std::string& library() const { return library_; }
  const std::string& name() const { return name_; }  // empty when the library itself failed

 private:
  std::string library_, name_;
};

struct KernelApi {
  // One pointer per imported function, named as the kernel exports it and
  // typed from the kernel's own declaration.
#define KD_IMPORT_MEMBER(name) decltype(&::name) name = nullptr;
  KD_IMPORTED_FUNCTIONS(KD_IMPORT_MEMBER)
#undef KD_IMPORT_MEMBER

  KernelApi() = default;
  KernelApi(const KernelApi&) = delete;
  KernelApi& operator=(const KernelApi&) = delete;
  ~KernelApi();

  // Finds an address by name; null when the name is not there.
  using Resolver = std::function<void*(const char* name)>;

  // Imports every function through `resolve`; `source` names where they come
  // from in the error. Throws KernelImportError for the first missing name.
  static std::shared_ptr<const KernelApi> FromResolver(const Resolver& resolve,
                                                       const std::string& source);
  // Opens the shared library at `path` (a bare file name goes through the
  // normal library search) and imports from it. Throws KernelImportError.
  static std::shared_ptr<const KernelApi> Load(const std::string& path);
  // The kernel of this program, loaded on first use: libkdvcl1.so from the
  // ../lib folder beside the executable, else through the library path.
  // Throws KernelImportError when neither gives a complete kernel.
  static std::shared_ptr<const KernelApi> Default();

  // Where the functions came from.
  const std::string& Source() const { return source_; }

 private:
  void* library_ = nullptr;  // dlopen handle, closed with the table
  std::string source_;
};
