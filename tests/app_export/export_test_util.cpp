/*
 * Opens a drawing file through the kernel on a headless window, marks every line, circle, text and
 * solid as selected, and reads them back through the kernel's selection-copy calls, together with
 * the text styles and scale. It also filters a metafile's records by type and names a temporary
 * folder. The host stays scoped from the kernel's creation until it is freed.
 */
#include "export_test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_jww.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "tests/support/temp_dir.h"

namespace xtest {

namespace {
// Returns 0 for messages in this range without handling them; every other message goes to the
// default procedure.
w32::LRESULT quietProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  if (m >= 0x05F4 && m <= 0x0615) return 0;
  return w32::DefWindowProcA(h, m, wp, lp);
}
}  // namespace

Records LoadAllVisible(const std::string& jwcPath) {
  Records out;
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  w32::HWND wnd = w32::CreateWindowHost(quietProc, 800, 600);
  KDHANDLE k = kdvcl_Create(wnd, 100, 100, 100, 100);
  kdvcl_InitLine(k);
  kdvcl_initlayer(k);
  kdvcl_open(k, wnd, jwcPath.c_str());
  {
    // Select everything: the copies then take what is visible.
    kd::Locked in(k);
    kd::DrawingHeader& hdr = in->hdr;
    EXPECT_GT(hdr.lineCount + hdr.circleCount + hdr.textCount, 0) << jwcPath;
    {
      // Each pool is locked only while its records are marked; if a pool fails to lock, its
      // records stay unmarked.
      kd::PoolLock<kd::LineRec> p(hdr.linePool);
      for (int32_t i = 0; p && i < hdr.lineCount; ++i) p[i].flags |= 0x02;
    }
    {
      kd::PoolLock<kd::CircleRec> p(hdr.circlePool);
      for (int32_t i = 0; p && i < hdr.circleCount; ++i) p[i].flags |= 0x02;
    }
    {
      kd::PoolLock<kd::TextRec> p(hdr.textPool);
      for (int32_t i = 0; p && i < hdr.textCount; ++i) p[i].flags |= 0x02;
    }
    {
      kd::PoolLock<kd::SolidRec> p(hdr.solidPool);
      for (int32_t i = 0; p && i < hdr.solidCount; ++i) p[i].flags |= 0x02;
    }
    in->selection.state = 1;
  }
  // Each vector is sized from the kernel's count and filled only when non-empty, so no copy call
  // gets the data pointer of an empty vector.
  out.lines.resize(size_t(kdvcl_SelectLineCount(k)));
  if (!out.lines.empty()) kdvcl_CopySelectLine(k, out.lines.data());
  out.circles.resize(size_t(kdvcl_SelectCircleCount(k)));
  if (!out.circles.empty()) kdvcl_CopySelectCircle(k, out.circles.data());
  out.texts.resize(size_t(kdvcl_SelectTextCount(k)));
  if (!out.texts.empty()) kdvcl_CopySelectText(k, out.texts.data());
  out.solids.resize(size_t(kdvcl_SelectSolidCount(k)));
  int32_t from = 0;
  for (size_t have = 0; have < out.solids.size();) {
    // The kernel moves `from` forward on each call; a call that copies nothing ends the loop,
    // leaving later entries value-initialised.
    int32_t n = kdvcl_CopySelectSolidFrom(k, &from, int32_t(out.solids.size() - have),
                                          out.solids.data() + have);
    if (n <= 0) break;
    have += size_t(n);
  }
  for (int s = 1; s <= 10; ++s) kdvcl_GetTextStyle(k, s, &out.styles[s]);
  // Styles from 11 up are read until the first number the kernel does not return.
  for (int s = 11; s <= 255; ++s) {
    ox::TOwnTextStyle o;
    if (!kdvcl_GetTextStyle(k, s, &o.Style)) break;
    // The zeroed buffer keeps the face name terminated.
    char face[64] = {};
    if (kdvcl_GetTextStyleFace(k, s, face)) o.Face = face;
    out.own.push_back(o);
  }
  out.drawingScale = int(kdvcl_GetNowScale(k));
  // The kernel is freed before the window it was created on is destroyed.
  kdvcl_free(k, 0);
  w32::DestroyWindow(wnd);
  return out;
}

std::vector<w32::EmfRecord> RecordsOf(const w32::Metafile& mf, uint32_t type) {
  std::vector<w32::EmfRecord> out;
  for (w32::EmfRecord r : mf)
    if (r.type == type) out.push_back(r);
  return out;
}

// The trailing slash lets callers append file names directly.
std::string TempDir() { return oxtest::TempFolder("ox-export") + "/"; }

}  // namespace xtest
