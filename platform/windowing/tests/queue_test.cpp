// Message queue (messages.cpp): order of posted, sent, quit and paint
// messages, filters, re-entrant dispatch and the end of a headless script.
#include <gtest/gtest.h>

#include "test_window.h"

using namespace tessary::test_support;
namespace headless = tessary::headless;

namespace {

// Checks in which order messages leave the queue and when the window procedure runs. Most tests
// post or send private messages to the recording window, then compare what PeekMessage or
// GetMessage returns with the shared log. The filter suite uses plain windows that are never
// shown, so its queue holds just what it posts. The last tests cover scripted input, which enters
// the queue step by step as messages are asked for.
constexpr UINT kFirst = WM_USER + 1, kSecond = WM_USER + 2, kThird = WM_USER + 3;

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRun(); }
};

// Dispatching is part of the loop's end condition: WM_PAINT comes back until the procedure has
// validated the window, so merely taking it would loop forever.
std::vector<UINT> TakeAllWithPeek() {
  std::vector<UINT> taken;
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    taken.push_back(msg.message);
    DispatchMessage(&msg);
    if (msg.message == WM_QUIT) break;
  }
  return taken;
}

// The window was invalid before anything was posted, yet WM_PAINT comes last because it is
// produced only once no posted message is left.
TEST_F(QueueTest, PostedMessagesComeInOrderAndPaintLast) {
  HWND hwnd = CreateTestWindow();  // shown, so its client area is invalid
  PostMessage(hwnd, kFirst, 0, 0);
  PostMessage(hwnd, kSecond, 0, 0);
  PostMessage(hwnd, kThird, 0, 0);
  EXPECT_EQ(TakeAllWithPeek(), (std::vector<UINT>{kFirst, kSecond, kThird, WM_PAINT}));
}

TEST_F(QueueTest, QuitComesAfterWhatWasPostedBeforeIt) {
  HWND hwnd = CreateTestWindow();
  PostMessage(hwnd, kFirst, 0, 0);
  PostQuitMessage(7);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, kFirst);
  // GetMessage returns zero for WM_QUIT but still fills in the message, so the exit code can be
  // read from wParam. The unpainted window does not delay it: quit comes ahead of the pending
  // paint.
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7);
  EXPECT_FALSE(headless::ScriptExhausted());
}

TEST_F(QueueTest, SentMessageIsHandledAtOnceAheadOfPostedOnes) {
  HWND hwnd = CreateTestWindow();
  PostMessage(hwnd, kFirst, 0, 0);
  // Creating and showing the window logged messages too; clearing them makes the sent one log[0].
  log.clear();
  EXPECT_EQ(SendMessage(hwnd, kSecond, 5, 6), 0);
  ASSERT_EQ(MessagesOf(hwnd), (std::vector<UINT>{kSecond}));
  EXPECT_EQ(log[0].wParam, 5);
  EXPECT_EQ(log[0].lParam, 6);
}

TEST_F(QueueTest, ProcedureIsReenteredFromInsideItself) {
  HWND hwnd = CreateTestWindow();
  UpdateWindow(hwnd);
  std::vector<std::string> trace;
  // kThird already waits in the queue when kFirst is sent. The handler for kFirst sends kSecond,
  // which runs nested at once, then drains the queue, so kThird also runs before kFirst returns.
  handler = [&](HWND h, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == kFirst) {
      trace.push_back("enter first");
      SendMessage(h, kSecond, 0, 0);
      MSG inner;
      while (PeekMessage(&inner, 0, 0, 0, PM_REMOVE)) DispatchMessage(&inner);
      trace.push_back("leave first");
      return true;
    }
    if (message == kSecond) trace.push_back("second");
    if (message == kThird) trace.push_back("third");
    return message == kSecond || message == kThird;
  };
  PostMessage(hwnd, kThird, 0, 0);
  SendMessage(hwnd, kFirst, 0, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"enter first", "second", "third", "leave first"}));
}

TEST_F(QueueTest, UpdateWindowPaintsAtOnceOnlyWhenInvalid) {
  HWND hwnd = CreateTestWindow();
  log.clear();
  UpdateWindow(hwnd);
  // The erase comes second because BeginPaint sends it from inside the WM_PAINT handling, and the
  // log records a message on entry. BeginPaint also validates the window, so the next UpdateWindow
  // sends nothing.
  EXPECT_EQ(MessagesOf(hwnd), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  log.clear();
  UpdateWindow(hwnd);
  EXPECT_TRUE(log.empty());
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  EXPECT_EQ(MessagesOf(hwnd), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(QueueTest, UnhandledPaintKeepsWindowInvalid) {
  CreateTestWindow();
  // Claiming WM_PAINT without calling BeginPaint leaves the window invalid, so every round finds
  // the paint again, even with PM_REMOVE.
  handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) { return message == WM_PAINT; };
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessage(&msg);
  }
}

struct PeekCase {
  const char* name;
  int window;  // 0: no filter, 1 or 2: that window
  // Both zero means no range filter; otherwise both ends are included.
  UINT first, last;
  UINT flags;
  bool found;
  int expected_window;
  UINT expected_message;
  // Four messages are posted, so this is 3 after a removal and 4 when nothing matched or
  // PM_NOREMOVE was given.
  size_t left_in_queue;
};

class PeekFilterTest : public ::testing::TestWithParam<PeekCase> {};

TEST_P(PeekFilterTest, HonoursWindowRangeAndRemoval) {
  const PeekCase& c = GetParam();
  StartRun();
  // Not shown, so no paint interferes.
  HWND one = CreateWindow("Missing", "", 0, 0, 0, 10, 10, 0, 0, 1, nullptr);
  EXPECT_EQ(one, 0);  // an unknown class gives no window
  WNDCLASS wndclass{};
  wndclass.lpfnWndProc = DefWindowProc;
  wndclass.lpszClassName = "Plain";
  RegisterClass(&wndclass);
  // Index 0 holds the null handle, so the case's window number can be used directly as an index
  // and 0 means no window filter.
  HWND windows[3] = {0, CreateWindow("Plain", "", 0, 0, 0, 10, 10, 0, 0, 1, nullptr),
                     CreateWindow("Plain", "", 0, 0, 0, 10, 10, 0, 0, 1, nullptr)};
  // The two windows alternate so that a filter has to skip earlier entries: the move of window 1
  // lies behind that of window 2.
  PostMessage(windows[1], kFirst, 0, 0);
  PostMessage(windows[2], WM_MOUSEMOVE, 0, 0);
  PostMessage(windows[1], WM_MOUSEMOVE, 0, 0);
  PostMessage(windows[2], kSecond, 0, 0);
  MSG msg{};
  BOOL found = PeekMessage(&msg, windows[c.window], c.first, c.last, c.flags);
  ASSERT_EQ(found != 0, c.found);
  if (c.found) {
    EXPECT_EQ(msg.hwnd, windows[c.expected_window]);
    EXPECT_EQ(msg.message, c.expected_message);
  }
  size_t left = 0;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) ++left;
  EXPECT_EQ(left, c.left_in_queue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeekFilterTest,
    ::testing::Values(PeekCase{"AnyMessage", 0, 0, 0, PM_REMOVE, true, 1, kFirst, 3},
                      PeekCase{"MouseMoveOfWindowOne", 1, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE,
                               true, 1, WM_MOUSEMOVE, 3},
                      PeekCase{"AnythingOfWindowTwo", 2, 0, 0, PM_REMOVE, true, 2, WM_MOUSEMOVE, 3},
                      PeekCase{"RangeOnly", 0, kSecond, kThird, PM_REMOVE, true, 2, kSecond, 3},
                      PeekCase{"NothingMatches", 1, kSecond, kSecond, PM_REMOVE, false, 0, 0, 4},
                      PeekCase{"WithoutRemoval", 2, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE, true,
                               2, WM_MOUSEMOVE, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The pending paint is served first. With no message and no script step left, GetMessage then
// reports a quit with its own exit code, where waiting would hang the test.
TEST_F(QueueTest, EmptyScriptEndsTheRunInsteadOfWaiting) {
  CreateTestWindow();
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
  EXPECT_EQ(msg.wParam, headless::kScriptExhaustedExitCode);
  EXPECT_TRUE(headless::ScriptExhausted());
}

TEST_F(QueueTest, FilteredPeekTakesNoScriptStep) {
  HWND hwnd = CreateTestWindow();
  // Painting first matters, as a pending WM_PAINT could otherwise be what the unfiltered peek
  // returns.
  UpdateWindow(hwnd);
  headless::MouseMove(hwnd, 3, 4);
  MSG msg;
  // The move is still a script step here and not yet a queued message, so the filtered peek finds
  // nothing. The unfiltered one below takes the step.
  EXPECT_FALSE(PeekMessage(&msg, hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_MOUSEMOVE);
}

TEST_F(QueueTest, MousePositionsArriveAsSignedWordsOfClientPixels) {
  HWND hwnd = CreateTestWindow();
  UpdateWindow(hwnd);
  headless::MouseMoves(hwnd, {{10, 20}, {639, 479}, {300, 5}});
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  // x is in the low word and y in the high word, so (10, 20) arrives as 20 * 65536 + 10. The
  // signed cast keeps positions left of or above the client area negative: 0xFFFF reads as -1.
  EXPECT_EQ(static_cast<int16_t>(LOWORD(msg.lParam)), 10);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(msg.lParam)), 20);
  // The other two were waiting together, so a filtered peek finds them.
  std::vector<POINT> rest;
  while (PeekMessage(&msg, hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
    rest.push_back(
        {static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))});
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].x, 639);
  EXPECT_EQ(rest[0].y, 479);
  EXPECT_EQ(rest[1].x, 300);
  EXPECT_EQ(rest[1].y, 5);
}

}  // namespace
