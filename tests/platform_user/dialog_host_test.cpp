// Dialogs from templates, and what the headless host records.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/messagebox.h"
#include "platform/user/dialog.h"
#include "platform/user/host.h"

using namespace w32;

namespace {

// A version dialog: a frame, two bitmaps, three texts and an OK button.
DialogTemplate versionTemplate() {
  DialogTemplate t;
  t.caption = "Version";
  t.style |= DS_CENTER | DS_3DLOOK | DS_SETFONT;
  t.x = 63, t.y = 58, t.cx = 216, t.cy = 159;
  t.fontFace = "Sans";
  // The banner's 98 by 23 matches control 105's size; the first test reads this width back through
  // the template.
  auto banner = std::make_shared<Surface>(98, 23, 0x336699);
  auto emblem = std::make_shared<Surface>(63, 26, 0x996633);
  // The items are not in id order, and tests index them by position, so items[2] is control 105.
  t.items = {
      {1, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 88, 140, 48, 16, nullptr},
      {102, "STATIC", "", SS_ETCHEDFRAME, 4, 4, 208, 132, nullptr},
      {105, "STATIC", "", SS_BITMAP | SS_SUNKEN, 60, 12, 98, 23, banner},
      {101, "STATIC", "version in the template", SS_CENTER, 44, 44, 132, 8, nullptr},
      {104, "STATIC", "made with this kit", SS_LEFT, 12, 60, 192, 28, nullptr},
      {106, "STATIC", "", SS_BITMAP | SS_SUNKEN, 80, 88, 63, 26, emblem},
      {103, "STATIC", "credits", SS_LEFT, 16, 116, 188, 20, nullptr},
  };
  return t;
}

// Shared across tests, so each test that checks it clears it before running a dialog.
std::vector<UINT> g_seen;
// Receives the init parameter passed to DialogBoxParamA, for example 99 in the first test.
LPARAM g_initParam = 0;

INT_PTR versionProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  g_seen.push_back(msg);
  if (msg == WM_INITDIALOG) {
    g_initParam = lp;
    // Replaces the template text "version in the template". The host's recorded texts and
    // GetDlgItemTextA both see this value, while control 103 keeps its template text.
    SetDlgItemTextA(d, 101, "version 2.5");
  } else if (msg == WM_COMMAND && LOWORD(wp) == 1) {
    // Control id 1 is the OK button, so pressing it gives 1 and the close box gives 0.
    EndDialog(d, 1);
  } else if (msg == WM_SYSCOMMAND && LOWORD(wp) == SC_CLOSE) {
    EndDialog(d, 0);
  }
  return 0;
}

// Never calls EndDialog, so the result depends on the host alone.
INT_PTR ignoringProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

INT_PTR endAtOnceProc(HWND d, UINT msg, WPARAM, LPARAM) {
  // Ending during WM_INITDIALOG returns 42 without the dialog ever reaching the host's RunDialog.
  if (msg == WM_INITDIALOG) EndDialog(d, 42);
  return 0;
}

}  // namespace

TEST(Dialogs, HeadlessHostRecordsTheDialogAndPressesOk) {
  HeadlessHost host;
  ScopedHost scoped(&host);
  RegisterDialogTemplate("VERSIONDIALOG", versionTemplate());
  g_seen.clear();
  // The headless host presses OK, which sends WM_COMMAND with id 1, and versionProc ends the
  // dialog with 1. The owner 0x1234 is recorded too.
  EXPECT_EQ(DialogBoxParamA(0, "VERSIONDIALOG", 0x1234, versionProc, 99), 1);
  EXPECT_EQ(g_initParam, 99);
  // Only the first two messages are checked, so further messages are allowed.
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0], WM_INITDIALOG);
  EXPECT_EQ(g_seen[1], WM_COMMAND);

  ASSERT_EQ(host.dialogs.size(), 1u);
  const auto& d = host.dialogs[0];
  EXPECT_EQ(d.owner, 0x1234u);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.tmpl.caption, "Version");
  EXPECT_EQ(d.tmpl.items.size(), 7u);
  EXPECT_EQ(d.texts.at(101), "version 2.5");  // set during WM_INITDIALOG
  EXPECT_EQ(d.texts.at(103), "credits");      // as the template has it
  EXPECT_EQ(d.tmpl.items[2].bitmap->width, 98);
  EXPECT_FALSE(IsWindow(d.dialog));  // gone once DialogBoxParamA returned
}

TEST(Dialogs, EndingAndRefusals) {
  HeadlessHost host;
  ScopedHost scoped(&host);
  const DialogTemplate t = versionTemplate();
  // A procedure that never ends the dialog: the headless host closes it as OK.
  EXPECT_EQ(DialogBoxIndirectParamA(0, &t, 0, ignoringProc, 0), IDOK);
  // Ended during WM_INITDIALOG: the host is never asked to show it.
  EXPECT_EQ(DialogBoxIndirectParamA(0, &t, 0, endAtOnceProc, 0), 42);
  // The endAtOnceProc dialog left no record, so only the ignoringProc run counts.
  EXPECT_EQ(host.dialogs.size(), 1u);
  // An unregistered name and a null template both give -1 without calling the procedure.
  EXPECT_EQ(DialogBoxParamA(0, "NO SUCH DIALOG", 0, versionProc, 0), -1);
  EXPECT_EQ(DialogBoxIndirectParamA(0, nullptr, 0, versionProc, 0), -1);
  // 0x7777 is not a live dialog, so both calls refuse.
  EXPECT_FALSE(EndDialog(0x7777, 1));
  EXPECT_FALSE(SetDlgItemTextA(0x7777, 101, "x"));
}

TEST(Dialogs, ItemTextsWhileRunning) {
  struct TextHost : HeadlessHost {
    std::string got;
    int changes = 0;
    void DialogItemChanged(HWND, int, const std::string&) override { ++changes; }
    void RunDialog(HWND dlg, const DialogTemplate&, HWND) override {
      char buf[8];
      // With an 8-byte buffer, "version 2.5" is cut to 7 characters plus the terminator, and the
      // call returns 7.
      EXPECT_EQ(GetDlgItemTextA(dlg, 101, buf, sizeof buf), 7u);  // cut to the buffer
      got = buf;
      // An unknown id returns 0 and still leaves an empty string in the buffer.
      EXPECT_EQ(GetDlgItemTextA(dlg, 999, buf, sizeof buf), 0u);
      EXPECT_EQ(buf[0], 0);
      EXPECT_FALSE(SetDlgItemTextA(dlg, 999, "no such control"));
      SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
    }
  } host;
  ScopedHost scoped(&host);
  const DialogTemplate t = versionTemplate();
  EXPECT_EQ(DialogBoxIndirectParamA(0, &t, 0, versionProc, 0), 0);
  EXPECT_EQ(host.got, "version");
  // The count is 1: only the WM_INITDIALOG change to control 101 was reported, not the refused
  // change to 999.
  EXPECT_EQ(host.changes, 1);
}

TEST(HostTest, MessageBoxesGoToTheInstalledHost) {
  HeadlessHost host;
  // The headless host returns this answer instead of asking anyone.
  host.messageBoxAnswer = IDCANCEL;
  {
    ScopedHost scoped(&host);
    // The text is passed as raw bytes and recorded without conversion.
    EXPECT_EQ(MessageBoxA(0x42, "\x95\xdb\x91\xb6", "caption", MB_OKCANCEL | MB_ICONHAND), IDCANCEL);
    EXPECT_EQ(&GetHost(), &host);
  }
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].owner, 0x42u);
  EXPECT_EQ(host.messageBoxes[0].text, "\x95\xdb\x91\xb6");  // Shift-JIS bytes as given
  EXPECT_EQ(host.messageBoxes[0].caption, "caption");
  EXPECT_EQ(host.messageBoxes[0].type, MB_OKCANCEL | MB_ICONHAND);
  // Uninstalled: back to the default, which does not reach this host.
  EXPECT_NE(&GetHost(), &host);
  // Once the scope has ended, the default host prints "caption: text" to stderr and answers IDOK.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(0, "text", "caption", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
  EXPECT_EQ(host.messageBoxes.size(), 1u);
}
