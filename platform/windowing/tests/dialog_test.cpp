// Dialogs and message boxes (dialogs.cpp): modal loop, owner disabled,
// Escape and Close as command 2, focus and Tab, modeless dialogs, control
// texts.
#include <gtest/gtest.h>

#include "test_program_constants.h"
#include "test_window.h"

using namespace tessary::test_support;
namespace headless = tessary::headless;

namespace {

// Every WM_COMMAND wParam in order of arrival. The tests compare the whole list, so an extra or
// missing command fails them as well as a wrong one.
std::vector<WPARAM> dialog_commands;
// Set at WM_INITDIALOG and kept after the dialog is gone, so a test can still ask IsWindow about
// it; 0 means the procedure never got that message.
HWND dialog_seen = 0;

// Only ID_OK ends a modal dialog. The other commands are recorded and answered FALSE, so the
// IDCANCEL that Escape produces leaves the dialog open.
BOOL TestDialogProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      dialog_seen = hdlg;
      SetDlgItemText(hdlg, ID_RESULT, "set in init");
      return TRUE;
    case WM_COMMAND:
      dialog_commands.push_back(wParam);
      if (wParam == ID_OK) EndDialog(hdlg, 77);
      return wParam == ID_OK ? TRUE : FALSE;
    case WM_CLOSE:
      DestroyWindow(hdlg);
      return TRUE;
    default:
      return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  // The two globals outlive a test, so they are reset here. The main window is painted before any
  // dialog opens.
  void SetUp() override {
    StartRun();
    dialog_commands.clear();
    dialog_seen = 0;
    main = CreateTestWindow("TEST_MENU");
    UpdateWindow(main);
  }
  HWND main = 0;
};

TEST_F(DialogTest, ModalDialogBlocksOwnerUntilEndDialog) {
  // Starts as true, the wrong answer, so a queued step that never runs fails the test too.
  bool owner_enabled_inside = true;
  HWND active_inside = 0;
  // DialogBox does not return until the dialog ends, so all input is queued beforehand. This step
  // runs inside the modal loop, where it can see the disabled owner.
  headless::Call([&] {
    owner_enabled_inside = IsWindowEnabled(main);
    active_inside = headless::ActiveWindow();
  });
  headless::Click(main, 50, 50);  // lost: the owner is disabled
  headless::Key(VK_ESCAPE);       // command 2, ignored by the procedure
  headless::CloseWindow(0);       // the dialog's Close: command 2 again
  headless::ClickButton("OK");
  log.clear();
  int16_t result = DialogBox(1, "TEST_DIALOG", main, MakeProcInstance(TestDialogProc, 1));
  EXPECT_EQ(result, 77);
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_EQ(active_inside, dialog_seen);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_FALSE(IsWindow(dialog_seen));
  EXPECT_EQ(dialog_commands, (std::vector<WPARAM>{IDCANCEL, IDCANCEL, ID_OK}));
  std::vector<UINT> owner_messages = MessagesOf(main);
  EXPECT_EQ(std::count(owner_messages.begin(), owner_messages.end(), WM_LBUTTONDOWN), 0);
  // Input was left over or just enough: the dialog ended through EndDialog, not because the script
  // ran dry.
  EXPECT_FALSE(headless::ScriptExhausted());
}

TEST_F(DialogTest, FocusStartsOnFirstTabStopAndMovesWithTab) {
  bool focus_on_ok = false, focus_on_other_after_tab = false;
  char text[40] = "";
  headless::Call([&] {
    // The test against 0 matters: with no focus and no such control, both calls would give 0 and
    // compare equal.
    focus_on_ok = GetFocus() == GetDlgItem(dialog_seen, ID_OK) && GetFocus() != 0;
    GetDlgItemText(dialog_seen, ID_RESULT, text, sizeof text);
  });
  headless::Key(VK_TAB);
  headless::Call([&] {
    focus_on_other_after_tab = GetFocus() == GetDlgItem(dialog_seen, ID_OTHER) && GetFocus() != 0;
  });
  // ID_OTHER is recorded but does not end the dialog, so the next Tab and Enter still reach it and
  // add ID_OK.
  headless::Key(VK_SPACE);   // presses "Other"
  headless::Key(VK_TAB);     // back to OK
  headless::Key(VK_RETURN);  // presses OK
  DialogBox(1, "TEST_DIALOG", main, TestDialogProc);
  EXPECT_STREQ(text, "set in init");
  EXPECT_TRUE(focus_on_ok);
  EXPECT_TRUE(focus_on_other_after_tab);
  EXPECT_EQ(dialog_commands, (std::vector<WPARAM>{ID_OTHER, ID_OK}));
  EXPECT_EQ(GetFocus(), main);
}

TEST_F(DialogTest, DialogIgnoringEscapeStaysOpenUntilScriptRunsOut) {
  headless::Key(VK_ESCAPE);
  int16_t result = DialogBox(1, "TEST_DIALOG", main, TestDialogProc);
  // The one Escape gives IDCANCEL, which the procedure ignores. The loop then finds no more input
  // and gives up with -1 instead of hanging.
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(headless::ScriptExhausted());
  EXPECT_EQ(dialog_commands, (std::vector<WPARAM>{IDCANCEL}));
}

TEST_F(DialogTest, ModelessDialogIsShownAtOnceAndTakesInputThroughIsDialogMessage) {
  HWND hdlg = CreateDialog(1, "TEST_MODELESS", main, TestDialogProc);
  ASSERT_NE(hdlg, 0);
  EXPECT_TRUE(IsWindowVisible(hdlg));
  HWND frame = GetDlgItem(hdlg, ID_FRAME);
  RECT inside;
  GetClientRect(frame, &inside);
  // Black at (0, 0) and white at (2, 2) mean the frame's border is at most two pixels wide and its
  // inside is not filled.
  EXPECT_EQ(headless::ClientPixel(frame, 0, 0), headless::kBlack);
  EXPECT_EQ(headless::ClientPixel(frame, 2, 2), headless::kWhite);
  // The progress bar of a build: drawn straight into the frame's context.
  HDC hdc = GetDC(frame);
  SelectObject(hdc, GetStockObject(BLACK_BRUSH));
  Rectangle(hdc, 1, 1, static_cast<int16_t>(inside.right - 1),
            static_cast<int16_t>(inside.bottom - 1));
  ReleaseDC(frame, hdc);
  EXPECT_EQ(headless::ClientPixel(frame, inside.right / 2, inside.bottom / 2), headless::kBlack);

  headless::ClickButton("Cancel");
  MSG msg;
  // PeekMessage does not wait, so polls beyond what the click needs do nothing. A message
  // IsDialogMessage has handled must not be dispatched as well.
  for (int polls = 0; polls < 4; ++polls)
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) && !IsDialogMessage(hdlg, &msg))
      DispatchMessage(&msg);
  EXPECT_EQ(dialog_commands, (std::vector<WPARAM>{ID_CANCEL}));
  // Posted, so the dialog lives until the dispatch below, which bypasses IsDialogMessage and
  // brings WM_CLOSE to the procedure's DestroyWindow.
  PostMessage(hdlg, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  DispatchMessage(&msg);
  EXPECT_FALSE(IsWindow(hdlg));
}

TEST_F(DialogTest, UnknownTemplateGivesNoDialog) {
  // DialogBox also returns -1 when input runs out, so the check of dialog_seen below shows that
  // here no dialog was ever initialised.
  EXPECT_EQ(DialogBox(1, "NO_SUCH_BOX", main, TestDialogProc), -1);
  EXPECT_EQ(CreateDialog(1, "NO_SUCH_BOX", main, TestDialogProc), 0);
  EXPECT_EQ(dialog_seen, 0);
}

// One message box and the input that answers it. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct BoxCase {
  const char* name;
  UINT style;
  std::function<void()> answer_it;
  int16_t expected;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, ReturnsTheButtonPressed) {
  StartRun();
  HWND main = CreateTestWindow();
  UpdateWindow(main);
  bool owner_enabled_inside = true;
  headless::Call([&] { owner_enabled_inside = IsWindowEnabled(main); });
  // Queues the answer behind the step that looks at the owner, and before MessageBox, which blocks
  // until it is answered.
  GetParam().answer_it();
  EXPECT_EQ(MessageBox(main, "Are You Sure?", "Caption", GetParam().style), GetParam().expected);
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_TRUE(IsWindowEnabled(main));
  auto shown = headless::MessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Are You Sure?");
  EXPECT_EQ(shown[0].caption, "Caption");
  EXPECT_EQ(shown[0].style, GetParam().style);
  EXPECT_EQ(shown[0].answer, GetParam().expected);
  EXPECT_FALSE(headless::ScriptExhausted());
}

// A box with only OK answers IDOK even to Escape, while one with Cancel answers IDCANCEL to Escape
// and Close. MB_ICONEXCLAMATION alone sets no button bits, so it is an OK box.
INSTANTIATE_TEST_SUITE_P(
    Answers, MessageBoxTest,
    ::testing::Values(
        BoxCase{"OkByEnter", MB_OK, [] { headless::Key(VK_RETURN); }, IDOK},
        BoxCase{"OkBoxEscape", MB_ICONEXCLAMATION, [] { headless::Key(VK_ESCAPE); }, IDOK},
        BoxCase{"OkCancelEnter", MB_OKCANCEL, [] { headless::Key(VK_RETURN); }, IDOK},
        BoxCase{"OkCancelEscape", MB_OKCANCEL, [] { headless::Key(VK_ESCAPE); }, IDCANCEL},
        BoxCase{"OkCancelClickOk", MB_OKCANCEL, [] { headless::ClickButton("OK"); }, IDOK},
        BoxCase{"OkCancelClickCancel", MB_OKCANCEL, [] { headless::ClickButton("Cancel"); },
                IDCANCEL},
        BoxCase{"OkCancelClose", MB_OKCANCEL, [] { headless::CloseWindow(0); }, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Set by the dialog procedure and polled by the paint handler's loop: the only link between the
// two.
bool cancelled = false;

BOOL ProgressDialogProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && wParam == ID_CANCEL) cancelled = true;
  if (message == WM_CLOSE) DestroyWindow(hdlg);
  return message == WM_INITDIALOG || message == WM_CLOSE ||
         (message == WM_COMMAND && wParam == ID_CANCEL);
}

// The pattern of a long job inside the first paint: a modeless progress
// dialog, and a pump that passes one waiting message per step to it.
TEST(PumpInsidePaint, CancelClickReachesModelessDialogDuringFirstPaint) {
  StartRun();
  cancelled = false;
  int steps_done = 0;
  int nested_paints = 0;
  HWND progress = 0;
  handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message != WM_PAINT) return false;
    if (progress) {  // re-entered from the pump below: ignored
      ++nested_paints;
      return true;
    }
    PAINTSTRUCT paint;
    // Validates the window before the pump starts; otherwise PeekMessage could keep producing
    // WM_PAINT for it and re-enter this handler.
    BeginPaint(hwnd, &paint);
    progress = CreateDialog(1, "TEST_MODELESS", hwnd, ProgressDialogProc);
    // The limit of 100 ends the loop if the click never arrives. The pass that sets cancelled is
    // still counted: cancelled in the third pass, steps_done ends at 3.
    for (; steps_done < 100 && !cancelled; ++steps_done) {
      MSG msg;
      if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) && !IsDialogMessage(progress, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    EndPaint(hwnd, &paint);
    // Posted rather than sent, so the dialog outlasts the paint and the close waits in the queue
    // for the end of the test.
    PostMessage(progress, WM_CLOSE, 0, 0);
    return true;
  };
  HWND main = CreateTestWindow();
  // Queued ahead of the click, so the pump must pass on a message for another window before it
  // gets to Cancel.
  headless::MouseMove(main, 5, 5);  // dispatched to the main window meanwhile
  headless::ClickButton("Cancel");
  UpdateWindow(main);
  EXPECT_TRUE(cancelled);
  EXPECT_LT(steps_done, 10);
  EXPECT_EQ(nested_paints, 0);
  std::vector<UINT> main_messages = MessagesOf(main);
  // IsDialogMessage leaves messages for windows outside the dialog alone, so the loop dispatched
  // the move to the main window exactly once.
  EXPECT_EQ(std::count(main_messages.begin(), main_messages.end(), WM_MOUSEMOVE), 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CLOSE);
  DispatchMessage(&msg);
  EXPECT_FALSE(IsWindow(progress));
}

}  // namespace
