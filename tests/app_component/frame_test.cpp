// The kernel control: window messages, events from gestures, re-entrant
// handlers, properties and their copies, painting, files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frame_test_util.h"
#include "platform/system/file.h"
#include "platform/system/registry.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tests/support/temp_dir.h"

using ftest::Bench;
using ftest::Fired;

namespace {

constexpr TMouseButton L = TMouseButton::mbLeft;
constexpr TMouseButton R = TMouseButton::mbRight;

int32_t lp(int x, int y) { return w32::MAKELPARAM(x, y); }

struct TempDir : oxtest::TempDir {
  TempDir() : oxtest::TempDir("ox_component") {}
};

bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(FrameGestures, OneButtonGesturesFireTheirEvents) {
  struct Case {
    const char* what;
    TMouseButton button;
    int x0, y0, x1, y1;
    std::vector<Fired> expected;
  };
  const Case cases[] = {
      {"left click", L, 100, 100, 100, 100, {{"LClick", 0, lp(100, 100)}}},
      {"right click", R, 100, 100, 100, 100, {{"RClick", 0, lp(100, 100)}}},
      {"20 pixels is still a click", L, 100, 100, 120, 100,
       {{"LDragMove", 0, lp(120, 100)}, {"LClick", 0, lp(120, 100)}}},
      {"left drag right", L, 100, 100, 200, 110,
       {{"LDragMove", 0, lp(200, 110)}, {"L_Right", 0, lp(200, 110)}}},
      {"left drag down (45 degrees)", L, 100, 100, 150, 150,
       {{"LDragMove", 1, lp(150, 150)}, {"L_Down", 0, lp(150, 150)}}},
      {"left drag left", L, 300, 100, 200, 110,
       {{"LDragMove", 2, lp(200, 110)}, {"L_Left", 0, lp(200, 110)}}},
      {"left drag up", L, 100, 300, 100, 100,
       {{"LDragMove", 3, lp(100, 100)}, {"L_Up", 0, lp(100, 100)}}},
      {"right drag right", R, 100, 100, 200, 100,
       {{"RDragMove", 0, lp(200, 100)}, {"R_Right", 0, lp(200, 100)}}},
      {"right drag down", R, 100, 100, 100, 200,
       {{"RDragMove", 1, lp(100, 200)}, {"R_Down", 0, lp(100, 200)}}},
      {"right drag left", R, 300, 100, 200, 100,
       {{"RDragMove", 2, lp(200, 100)}, {"R_Left", 0, lp(200, 100)}}},
      {"right drag up", R, 100, 300, 100, 100,
       {{"RDragMove", 3, lp(100, 100)}, {"R_Up", 0, lp(100, 100)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.record();
    b.drag(c.button, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(b.fired, c.expected);
  }
}

TEST(FrameGestures, TwoButtonZoomWindowAndDragTrap) {
  Bench b;  // 600 x 400
  b.record();
  float s0 = b.f().GetViewScale();
  ASSERT_GT(s0, 0.0f);
  b.f().MouseDown(L, 100, 100);
  b.f().MouseDown(R, 100, 100);  // both held: the gesture starts
  b.f().MouseMove(300, 200);
  b.f().MouseUp(R, 300, 200);  // the first release changes nothing
  EXPECT_EQ(b.names(), (std::vector<std::string>{"ZoomStart", "ZoomMove"}));
  b.f().MouseUp(L, 300, 200);
  ASSERT_EQ(b.names(),
            (std::vector<std::string>{"ZoomStart", "ZoomMove", "ZoomFinish"}));
  EXPECT_EQ(b.fired[0].wp, w32::MK_LBUTTON | w32::MK_RBUTTON);
  EXPECT_EQ(b.fired[0].lp, lp(100, 100));
  EXPECT_EQ(b.fired[1], (Fired{"ZoomMove", 0, 0}));  // zoom to window predicted
  EXPECT_EQ(b.fired[2], (Fired{"ZoomFinish", 0, 0}));
  // A window of 200 x 100 pixels in 600 x 400: the view zooms by three.
  EXPECT_NEAR(b.f().GetViewScale(), 3 * s0, 1e-4 * s0);

  b.fired.clear();
  b.f().MouseDown(L, 300, 100);
  b.f().MouseDown(R, 300, 100);
  b.f().MouseUp(L, 290, 300);
  b.f().MouseUp(R, 290, 300);  // lower left, more down than left
  EXPECT_EQ(b.names(), (std::vector<std::string>{"ZoomStart", "DragTrap1", "ZoomFinish"}));
  EXPECT_EQ(b.fired[1], (Fired{"DragTrap1", uint32_t(lp(290, 300)), lp(290, 300)}));
}

TEST(FrameGestures, SelectionMovesAndUnhandledMessagesFireNothing) {
  Bench b;
  b.record();
  b.f().SelectExec();
  ASSERT_EQ(b.f().SelectStat(), 1);
  b.drag(L, 100, 100, 200, 100);  // moves become 0x0614, which has no event
  b.f().MouseMove(10, 10);        // no draw trap: plain moves are not reported
  EXPECT_TRUE(b.fired.empty());
  // A notification sent by anyone reaches its event with its values as they are.
  b.f().Perform(0x05F9, 7, -5);
  EXPECT_EQ(b.fired, (std::vector<Fired>{{"L_Left", 7, -5}}));
}

TEST(FrameReentrancy, HandlersCallTheFrameInsideTheKernelCall) {
  Bench b;
  int32_t seenCount = -1;
  b.f().OnFrameLClick = [&](TkdFrame& f, TMessage& m) {
    // Draw a short line where the click was, through the kernel that is
    // still inside its button-up handler.
    float x = f.DispToRealX(float(w32::GET_X_LPARAM(m.LParam)));
    float y = f.DispToRealY(float(w32::GET_Y_LPARAM(m.LParam)));
    EXPECT_EQ(f.AddLineDraw(0, 0, x, y, x + f.DispToRealX(40) - f.DispToRealX(0), y), 0);
    seenCount = f.LineCount();
  };
  b.f().Paint();
  b.click(L, 200, 150);
  EXPECT_EQ(seenCount, 1);
  EXPECT_EQ(b.f().LineCount(), 1);
  ASSERT_EQ(b.f().SetLineRecPos(0), 0);
  b.f().GetLineRec();
  EXPECT_NEAR(b.f().RealToDispX(b.f().LineRecord().x1), 200, 1.0);
  // The line was drawn at once, in the current pen colour 2 (black).
  int drawn = 0;
  for (int y = 149; y <= 151; ++y)
    for (int x = 200; x < 240; ++x) drawn += b.f().Surface()->at(x, y) == 0x000000;
  EXPECT_GT(drawn, 30);
}

TEST(FrameReentrancy, ResetDrawingInAHandlerFreesTheOldInstanceAfterTheKernelCall) {
  for (bool inZoom : {false, true}) {
    SCOPED_TRACE(inZoom ? "in the zoom finish" : "in the click");
    Bench b;
    b.f().AddLine(0, 0, 0, 0, 1000, 1000);
    KDHANDLE old = b.f().KernelHandle();
    const KernelApi& k = b.f().Api();
    TKDMessage reset = [&](TkdFrame& f, TMessage&) {
      f.ResetDrawing();
      // The new instance serves the handler at once ...
      EXPECT_NE(f.KernelHandle(), old);
      EXPECT_EQ(f.LineCount(), 0);
      f.AddLine(0, 0, 0, 0, 500, 500);
      // ... while the kernel still works on the old one.
      EXPECT_FLOAT_EQ(k.kdvcl_GetNowScale(old), 100.0f);
    };
    if (inZoom) {
      b.f().OnkdZoomFinish = reset;
      b.f().MouseDown(L, 100, 100);
      b.f().MouseDown(R, 100, 100);
      b.f().MouseUp(L, 300, 200);
      b.f().MouseUp(R, 300, 200);
    } else {
      b.f().OnFrameLClick = reset;
      b.click(L, 50, 50);
    }
    EXPECT_EQ(k.kdvcl_GetNowScale(old), 0.0f);  // freed once the gesture was over
    EXPECT_EQ(b.f().LineCount(), 1);
    // The new instance is on the same window and reports its gestures.
    int clicks = 0;
    b.f().OnFrameLClick = [&](TkdFrame&, TMessage&) { ++clicks; };
    b.click(L, 60, 60);
    EXPECT_EQ(clicks, 1);
  }
}

TEST(FrameReentrancy, WindowClosedInAHandler) {
  Bench b;
  KDHANDLE old = b.f().KernelHandle();
  b.f().SetWriteLayer(6);
  b.f().OnFrameRClick = [&](TkdFrame& f, TMessage&) { w32::DestroyWindow(f.Handle()); };
  b.click(R, 50, 50);
  EXPECT_FALSE(b.f().HandleAllocated());
  EXPECT_EQ(b.f().KernelHandle(), 0u);
  EXPECT_EQ(b.f().Api().kdvcl_GetNowScale(old), 0.0f);
  EXPECT_EQ(b.f().WriteLayer(), 6);  // the copy
  b.click(L, 50, 50);                // no window: nothing happens
}

TEST(FrameReentrancy, SelectionStartedInAHandlerTakesTheNextClicks) {
  Bench b;
  int clicks = 0;
  b.f().OnFrameLClick = [&](TkdFrame& f, TMessage&) {
    ++clicks;
    f.SelectExec();
  };
  b.click(L, 50, 50);
  b.click(L, 80, 80);  // the selection's anchor, not an event
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.f().SelectStat(), 2);
}

TEST(FrameProperties, CopiesBeforeTheWindowAndAfterItsInstance) {
  Bench b(300, 200, false);
  TkdFrame& f = b.f();
  EXPECT_EQ(f.KernelHandle(), 0u);
  EXPECT_EQ(f.WriteLayer(), 0);
  EXPECT_EQ(f.ActivePenColor(), 2);
  EXPECT_EQ(f.ActivePenStyle(), 1);
  f.SetWriteLayer(5);
  f.SetActivePenColor(4);
  EXPECT_EQ(f.WriteLayer(), 5);
  EXPECT_EQ(f.ActivePenColor(), 4);

  KDHANDLE atCreate = 0;
  f.OnFrameCreate = [&](TkdFrame& s) {
    atCreate = s.KernelHandle();
    EXPECT_EQ(s.LineCount(), 0);
  };
  f.CreateHandle();
  ASSERT_NE(atCreate, 0u);
  EXPECT_EQ(f.KernelHandle(), atCreate);
  // Values set before the window stay in the copies; the instance has its own.
  EXPECT_EQ(f.WriteLayer(), 0);
  EXPECT_EQ(f.ActivePenColor(), 2);

  f.SetWriteGroupe(3);
  f.SetWriteLayer(4);
  f.SetActivePenColor(5);
  f.SetActivePenStyle(2);
  f.SetNowScale(50);
  f.SetLayerName(3 * 16 + 4, "walls");
  f.SetGroupeName(3, "plan");
  EXPECT_EQ(f.WriteGroupe(), 3);
  EXPECT_EQ(f.WriteLayer(), 4);
  EXPECT_EQ(f.ActivePenColor(), 5);
  EXPECT_EQ(f.ActivePenStyle(), 2);
  EXPECT_FLOAT_EQ(f.NowScale(), 50.0f);
  EXPECT_EQ(f.GetWriteLayerName(), "walls");
  EXPECT_EQ(f.GetWriteGroupeName(), "plan");

  // A fresh instance: everything back to its initial values.
  f.ResetDrawing();
  EXPECT_EQ(f.WriteGroupe(), 0);
  EXPECT_EQ(f.WriteLayer(), 0);
  EXPECT_EQ(f.ActivePenColor(), 2);
  EXPECT_EQ(f.ActivePenStyle(), 1);
  EXPECT_FLOAT_EQ(f.NowScale(), 100.0f);
  EXPECT_EQ(f.GetLayerName(3 * 16 + 4), "");

  // Without the window (closed by someone else) the copies answer again.
  w32::DestroyWindow(f.Handle());
  EXPECT_FALSE(f.HandleAllocated());
  EXPECT_EQ(f.KernelHandle(), 0u);
  EXPECT_EQ(f.WriteGroupe(), 3);
  EXPECT_EQ(f.WriteLayer(), 4);
  EXPECT_EQ(f.ActivePenColor(), 5);
  EXPECT_EQ(f.ActivePenStyle(), 2);
  EXPECT_FLOAT_EQ(f.NowScale(), 50.0f);
  f.ResetDrawing();  // nothing to replace without a window
  EXPECT_EQ(f.KernelHandle(), 0u);
}

TEST(FrameProperties, ReservesTakeEffectAtTheNextInstance) {
  Bench b;
  b.f().SetAllocSen(10);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(b.f().AddLine(0, 0, 0, float(i), 10, float(i)), 0);
  b.f().ResetDrawing();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b.f().AddLine(0, 0, 0, float(i), 10, float(i)), 0);
  EXPECT_EQ(b.f().AddLine(0, 0, 0, 9, 10, 9), 1);  // the pool is full
  EXPECT_EQ(b.f().LineCount(), 9);
}

TEST(FramePaint, ColoursApplyAtThePaintOrRedraw) {
  Bench b(120, 80);
  TkdFrame& f = b.f();
  f.Paint();
  EXPECT_EQ(f.Surface()->at(5, 5), 0xFFFFFFu);
  f.SetBackColor(clRed);
  f.Paint();  // nothing invalid: nothing painted
  EXPECT_EQ(f.Surface()->at(5, 5), 0xFFFFFFu);
  f.Redraw();
  EXPECT_EQ(f.Surface()->at(5, 5), 0xFF0000u);
  f.SetBackColor(clNavy);
  size_t before = b.host.invalidations.size();
  f.SetAutoZoom(true);  // invalidates
  EXPECT_GT(b.host.invalidations.size(), before);
  f.Paint();
  EXPECT_EQ(f.Surface()->at(5, 5), 0x000080u);
  EXPECT_GT(f.ViewScale(), 0.0f);

  // No width: the colours are given, nothing is drawn.
  f.Resize(0, 80);
  f.SetBackColor(clGreen);
  f.Redraw();
  EXPECT_EQ(f.Surface()->width, 0);
  f.Resize(120, 80);
  f.Paint();
  EXPECT_EQ(f.Surface()->at(5, 5), 0x008000u);
}

TEST(FrameFiles, OpenTheSampleAndItsCounts) {
  Bench b;
  TkdFrame& f = b.f();
  f.OpenJWC();  // no name: nothing happens
  EXPECT_EQ(f.LineCount(), 0);
  EXPECT_TRUE(b.host.messageBoxes.empty());

  jwcfix::Drawing d = jwcfix::sampleDrawing();
  f.SetJWCFileName(ftest::sourcePath("examples/sample.jwc"));
  f.OpenJWC();
  EXPECT_TRUE(b.host.messageBoxes.empty());
  EXPECT_EQ(f.LineCount(), int32_t(d.lines.size()));
  EXPECT_EQ(f.CircleCount(), int32_t(d.circles.size()));
  EXPECT_EQ(f.TextCount(), int32_t(d.texts.size()));
  EXPECT_EQ(f.PointCount(), int32_t(d.points.size()));
  TkdTextStyle s;
  EXPECT_EQ(f.GetTextStyle(4, s), 1);
  EXPECT_FLOAT_EQ(s.Width, d.styles.width[4] / 10.0f);
  EXPECT_EQ(s.PenColor, d.styles.colour[4]);
  EXPECT_FLOAT_EQ(f.NowScale(), 100.0f);
  // Painting the drawing puts more than the background on the surface.
  f.Paint();
  int ink = 0;
  const w32::Surface& px = *f.Surface();
  for (auto p : px.pixels) ink += p != 0xFFFFFFu;
  EXPECT_GT(ink, 500);
}

// A damaged drawing is read once: the reason for the refusal comes from the
// instance, not from a second read (ox-convert relies on it).
TEST(FrameFiles, ARefusedDrawingIsOpenedOnceAndSaysWhy) {
  TempDir tmp;
  std::vector<uint8_t> bytes = jwcfix::build(jwcfix::sampleDrawing());
  bytes.resize(1797 + 20);  // ends inside the group scales
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("cut.jwc"), bytes));
  struct Count {
    std::string path;
    int opens = 0;
  } count{tmp.file("cut.jwc")};
  w32::FileOpenObserver before = w32::SetFileOpenHook(
      {[](const std::string& path, void* c) {
         auto* n = static_cast<Count*>(c);
         if (path == n->path) ++n->opens;
       },
       &count});
  Bench b;
  TkdFrame& f = b.f();
  EXPECT_EQ(f.LastRead().code, kd::kReadOk);  // nothing read yet
  f.SetJWCFileName(count.path);
  f.OpenJWC();
  kd::ReadReport r = f.LastRead();
  w32::SetFileOpenHook(before);
  EXPECT_EQ(count.opens, 1);
  EXPECT_EQ(r.code, kd::kReadTooShort);
  EXPECT_EQ(r.part, kd::FilePart::GroupScales);
  EXPECT_EQ(r.offset, 1797);
  EXPECT_EQ(r.fileSize, 1797 + 20);
  ASSERT_EQ(b.host.messageBoxes.size(), 1u);  // the kernel's own box is still shown
}

TEST(FrameFiles, SaveAndReopenKeepsAddedEntities) {
  TempDir tmp;
  Bench b;
  TkdFrame& f = b.f();
  f.SetJWCFileName(tmp.file("new.jwc"));
  f.AddLine(0, 0, 0, 0, 1000, 500);
  f.AddCircle(0, 0, 200, 300, 50);
  f.TextString() = "ab";
  f.TextRecord() = kd::TextX{100, 100, 200, 100, 3, 0, 0, 0};
  f.AppendTextRec();
  f.SaveJWC();
  f.ResetDrawing();
  f.OpenJWC();
  EXPECT_TRUE(b.host.messageBoxes.empty());
  EXPECT_EQ(f.LineCount(), 1);
  EXPECT_EQ(f.CircleCount(), 1);
  ASSERT_EQ(f.TextCount(), 1);
  f.SetTextRecPos(0);
  f.GetTextRec();
  EXPECT_EQ(f.TextString(), "ab");
  EXPECT_NEAR(f.TextRecord().x1, 100, 0.01);
}

// A registry in a temporary folder whose related-program path points at our
// DXF header template, for the life of a test.
struct DxfSetup {
  TempDir cfg;
  std::string saved;
  bool had;
  DxfSetup() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had = old != nullptr;
    saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", cfg.path.c_str(), 1);
    w32::HKEY k = 0;
    EXPECT_EQ(w32::RegCreateKeyExA(w32::HKEY_CURRENT_USER,
                                   "Software\\Office_Kestrel\\kd32\\ViewOption", &k),
              w32::ERROR_SUCCESS);
    std::string path = ftest::sourcePath("resources/dxf/kd32.exe");
    w32::RegSetValueExA(k, "kd_path", w32::REG_SZ, reinterpret_cast<const w32::BYTE*>(path.c_str()),
                        w32::DWORD(path.size() + 1));
    w32::RegCloseKey(k);
  }
  ~DxfSetup() {
    if (had) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
};

TEST(FrameFiles, ExportDXFNextToTheDrawing) {
  DxfSetup dxf;
  TempDir tmp;
  std::filesystem::create_directory(tmp.file("d.x"));
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"b.jwc", "b.dxf"},
      {"c", "c.dxf"},
      {"d.x/e", "d.x/e.dxf"},
      {"two.dots.jwc", "two.dots.dxf"},
      // A double-byte character whose second byte is a backslash.
      {"\x95\x5C.jwc", "\x95\x5C.dxf"},
  };
  Bench b;
  TkdFrame& f = b.f();
  f.AddLine(0, 0, 0, 0, 1000, 500);
  EXPECT_EQ(f.ExportDXF(), 0);  // no name: nothing written
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.SetJWCFileName(tmp.file(c.name));
    EXPECT_EQ(f.ExportDXF(), 0);
    EXPECT_TRUE(exists(tmp.file(c.expected)));
  }
  EXPECT_TRUE(b.host.messageBoxes.empty());
  EXPECT_EQ(f.ExportDXFTo(tmp.file("other.dxf")), 0);
  EXPECT_TRUE(exists(tmp.file("other.dxf")));
}

TEST(FrameRecords, OneRecordMethodsAndNames) {
  Bench b;
  TkdFrame& f = b.f();
  f.AddLine(0, 0, 10, 20, 30, 40);
  f.AddPoint(0, 0, 5, 6);
  f.SetLineRecPos(0);
  ASSERT_EQ(f.GetLineRecPos(), 0);
  f.GetLineRec();
  EXPECT_NEAR(f.LineRecord().x2, 30, 0.01);
  f.LineRecord().x2 = 60;
  f.SetLineRec();
  f.AppendLineRec();
  EXPECT_EQ(f.LineCount(), 2);
  f.SetLineRecPos(1);
  f.GetLineRec();
  EXPECT_NEAR(f.LineRecord().x2, 60, 0.01);
  f.SetPointRecPos(0);
  f.GetPointRec();
  EXPECT_NEAR(f.PointRecord().y, 6, 0.01);

  // Long strings reach the kernel cut to what it keeps, whole characters only.
  EXPECT_EQ(f.SetMemo(1, std::string(40, 'm')), 0);
  EXPECT_EQ(f.GetMemo(1), std::string(32, 'm'));
  f.SetLayerName(17, "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0");  // five double-byte characters
  EXPECT_EQ(f.GetLayerName(17), "\x82\xa0\x82\xa0\x82\xa0\x82\xa0");
  f.SetGroupeName(2, std::string(300, 'g'));
  EXPECT_EQ(f.GetGroupeName(2), std::string(16, 'g'));
  TkdFileHead head;
  f.GetFileHead(head);
  head.Slot[0] = 7;
  f.SetFileHead(head);
  TkdFileHead back;
  f.GetFileHead(back);
  EXPECT_EQ(back.Slot[0], 7);
}

}  // namespace
