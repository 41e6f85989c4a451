// Windows (windows.cpp, layer.cpp): creation record, default size, closing,
// moving, resizing and what a window uncovers; with them the calls of
// misc.cpp (cursors, icons, wsprintf).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "test_window.h"

using namespace tessary::test_support;
using tessary::windowing::kWsprintfLimit;
namespace headless = tessary::headless;

namespace {

// handler and log live outside the fixture and are shared by its tests. A handler may refer to
// locals of the test that set it, so it is good only while that test runs.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRun(); }
};

TEST_F(WindowTest, CreateSendsCreationRecordBeforeReturning) {
  HINSTANCE seen_instance = 0;
  void* seen_params = nullptr;
  HWND seen_hwnd = 0;
  // Returning false passes a message on to DefWindowProc; returning true answers it with the
  // untouched result, 0. For WM_CREATE that 0 matters, since -1 would tell Windows to give up the
  // creation.
  handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message != WM_CREATE) return false;
    LPCREATESTRUCT record = CreateStructFromLParam(lParam);
    seen_hwnd = hwnd;
    seen_instance = record ? record->hInstance : 0;
    seen_params = record ? record->lpCreateParams : nullptr;
    return true;
  };
  WNDCLASS wndclass{};
  // lpfnWndProc is a plain function pointer, so this lambda may capture nothing and reaches the
  // test's state through handler alone.
  wndclass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    LRESULT result = 0;
    if (handler(hwnd, message, wParam, lParam, result)) return result;
    return DefWindowProc(hwnd, message, wParam, lParam);
  };
  wndclass.lpszClassName = "Creating";
  RegisterClass(&wndclass);
  // Only the address of marker counts: finding the same pointer in the record proves that the
  // creation parameter came through unchanged.
  int marker = 0;
  HWND hwnd = CreateWindow("Creating", "T", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, 42, &marker);
  EXPECT_NE(hwnd, 0);
  EXPECT_EQ(seen_hwnd, hwnd);
  EXPECT_EQ(seen_instance, 42);
  EXPECT_EQ(seen_params, &marker);
  EXPECT_EQ(CreateStructFromLParam(hwnd), nullptr);  // only valid during WM_CREATE
}

TEST_F(WindowTest, DefaultSizeGivesSixFortyByFourEightyClientArea) {
  HWND hwnd = CreateTestWindow("TEST_MENU");
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  // Right and bottom of a RECT are exclusive, so with the origin at 0, 0 they equal the width and
  // the height.
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  char title[32];
  GetWindowText(hwnd, title, sizeof title);
  EXPECT_STREQ(title, "Test");
}

TEST_F(WindowTest, SystemMenuCloseDestroysWindowThroughDefaultHandling) {
  HWND hwnd = CreateTestWindow();
  headless::CloseWindow(hwnd);
  EXPECT_EQ(RunMessageLoop(hwnd, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  std::vector<UINT> seen = MessagesOf(hwnd);
  auto close = std::find(seen.begin(), seen.end(), WM_CLOSE);
  // The search for WM_DESTROY starts at the WM_CLOSE found here, so it checks the order of the two
  // and not just that both arrived.
  ASSERT_NE(close, seen.end());
  EXPECT_NE(std::find(close, seen.end(), WM_DESTROY), seen.end());
  EXPECT_FALSE(headless::ScriptExhausted());
}

TEST_F(WindowTest, ResizeReportsSizeAndRepaintsWholeClientArea) {
  HWND hwnd = CreateTestWindow(nullptr, LTGRAY_BRUSH);
  UpdateWindow(hwnd);
  RECT seen_client{};
  handler = [&](HWND h, UINT message, WPARAM, LPARAM, LRESULT&) {
    // The size is taken while the paint is being handled, which shows what a painting program
    // would see then. The handler returns false, so the default handling still follows.
    if (message == WM_PAINT) GetClientRect(h, &seen_client);
    return false;
  };
  headless::ResizeWindow(hwnd, 300, 200);
  headless::DragWindow(hwnd, 70, 80);
  // The quit is queued behind the resize and the drag, so the loop ends only after both have been
  // delivered.
  headless::Call([] { PostQuitMessage(0); });
  // Drops what creation and the first paint logged. The resize and the drag queued above act only
  // once the loop runs, so clearing here keeps their messages, and the WM_SIZE found below is the
  // one asked for.
  log.clear();
  RunMessageLoop(hwnd, 0);
  std::vector<UINT> seen = MessagesOf(hwnd);
  auto size =
      std::find_if(log.begin(), log.end(), [](const Logged& l) { return l.message == WM_SIZE; });
  // Has to be an ASSERT: the next lines dereference the iterator, which must not be the end of the
  // log.
  ASSERT_NE(size, log.end());
  EXPECT_EQ(LOWORD(size->lParam), 300);
  EXPECT_EQ(HIWORD(size->lParam), 200);
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_MOVE), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_PAINT), seen.end());
  EXPECT_EQ(seen_client.right, 300);
  EXPECT_EQ(seen_client.bottom, 200);
  // The last pixel of a client area of 300 by 200 is 299, 199; the light grey of the class brush
  // there shows that the background reaches the far corner.
  EXPECT_EQ(headless::ClientPixel(hwnd, 299, 199), 0xC0C0C0u);
  RECT frame;
  GetWindowRect(hwnd, &frame);
  EXPECT_EQ(frame.left, 70);
  EXPECT_EQ(frame.top, 80);
}

TEST_F(WindowTest, CursorsAndIconOfTheSystem) {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  HCURSOR wait = LoadCursor(0, IDC_WAIT);
  EXPECT_NE(arrow, 0);
  EXPECT_NE(wait, 0);
  EXPECT_NE(arrow, wait);
  EXPECT_NE(LoadIcon(0, IDI_APPLICATION), 0);
  // SetCursor returns the cursor it replaces, so this also checks that the arrow was the current
  // one at the start. The last call below puts it back.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(headless::CurrentCursor(), wait);
  EXPECT_EQ(SetCursor(arrow), wait);
}

// The number is 16 bits wide and the seconds 32, so a case can hold a value such as -70000 that
// only the wider type can carry.
struct FormatCase {
  const char* name;
  const char* format;
  int16_t number;
  int32_t seconds;
  const char* expected;
};

class WsprintfTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WsprintfTest, FormatsLikeThePlatform) {
  char buffer[80];
  // Both arguments are passed in every case; a format with a single %d leaves the second unused.
  // Since both widths go with the same %d, wsprintf has to keep the width of each argument.
  int16_t length = wsprintf(buffer, GetParam().format, GetParam().number, GetParam().seconds);
  EXPECT_STREQ(buffer, GetParam().expected);
  EXPECT_EQ(length, static_cast<int16_t>(std::strlen(GetParam().expected)));
}

// The name of a case becomes part of the test's name, where GoogleTest accepts only letters,
// digits and underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, WsprintfTest,
    ::testing::Values(FormatCase{"CountAndTime", "%d Quadcodes Built in %d Seconds", 482, 3,
                                 "482 Quadcodes Built in 3 Seconds"},
                      FormatCase{"Selection", "Unknown Selection #%d", 999, 0,
                                 "Unknown Selection #999"},
                      FormatCase{"Negative", "%d and %d", -5, -70000, "-5 and -70000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WsprintfLimit, CutsAtTheLimit) {
  std::string long_text(3000, 'a');
  // Filled with 'z' so that a byte written past the limit would show.
  std::vector<char> buffer(4000, 'z');
  int16_t length = wsprintf(buffer.data(), "%s", long_text.c_str());
  // The limit counts the terminator: kWsprintfLimit - 1 characters, then the zero, and the byte
  // after it must still be the filler.
  EXPECT_EQ(length, kWsprintfLimit - 1);
  EXPECT_EQ(buffer[kWsprintfLimit - 1], '\0');
  EXPECT_EQ(buffer[kWsprintfLimit], 'z');
}

}  // namespace

namespace {

// A second window over the first, and what happens to it.
struct UncoverCase {
  const char* name;
  std::function<void(HWND over)> act;
  bool repaints;       // the window below gets a paint, with no input at all
  bool apart = false;  // the second window was moved off the first before
};

class UncoverTest : public ::testing::TestWithParam<UncoverCase> {};

TEST_P(UncoverTest, WhatAWindowUncoversRepaintsWithoutInput) {
  StartRun();
  HWND below = CreateTestWindow();
  UpdateWindow(below);
  HWND over = CreateTestWindow(nullptr, LTGRAY_BRUSH);  // cascaded over the first
  UpdateWindow(over);
  // The window over it goes without ending the run.
  handler = [over](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    return hwnd == over && message == WM_DESTROY;
  };
  // Done before the queue is drained and the log cleared, so paints caused by this preparing move
  // are not counted.
  if (GetParam().apart) MoveWindow(over, 2000, 0, 100, 100, TRUE);
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  // With the queue drained and the log empty, a paint logged from here on comes from act.
  log.clear();

  GetParam().act(over);
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);

  const std::vector<UINT> messages = MessagesOf(below);
  // Exactly one paint is expected, so painting the window below twice fails as much as not
  // painting it at all.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_PAINT), GetParam().repaints ? 1 : 0);
  EXPECT_FALSE(headless::ScriptExhausted());
}

// The moves pass FALSE as their repaint flag, and the window below is still expected to paint. In
// the last case the window was already elsewhere, so destroying it uncovers nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UncoverTest,
    ::testing::Values(
        UncoverCase{"Destroyed", [](HWND over) { DestroyWindow(over); }, true},
        UncoverCase{"Hidden", [](HWND over) { ShowWindow(over, SW_HIDE); }, true},
        UncoverCase{"MovedAway", [](HWND over) { MoveWindow(over, 2000, 0, 100, 100, FALSE); },
                    true},
        UncoverCase{"MovedAStepAside", [](HWND over) { MoveWindow(over, 80, 80, 640, 480, FALSE); },
                    true},
        UncoverCase{"MadeSmaller", [](HWND over) { MoveWindow(over, 64, 64, 50, 50, FALSE); },
                    true},
        UncoverCase{"DestroyedApartFromIt", [](HWND over) { DestroyWindow(over); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
