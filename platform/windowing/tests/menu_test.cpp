// Menus (menus.cpp) from the class's menu name, popups by mouse and
// Alt+mnemonic, check marks, and accelerators through TranslateAccelerator.
#include <gtest/gtest.h>

#include "test_program_constants.h"
#include "test_window.h"

using namespace tessary::test_support;
namespace headless = tessary::headless;

namespace {

// Feeds scripted keys, menu choices and callbacks to a window with a menu, then checks the
// commands it logged, the state of its items or the pixels of an open popup. Input is only queued
// at first and takes effect inside RunMessageLoop, so each script ends with a callback that posts
// the quit message. CommandsReceived picks the WM_COMMAND entries out of the shared log, which
// StartRun has to clear beforehand.
std::vector<WPARAM> CommandsReceived() {
  std::vector<WPARAM> commands;
  for (const Logged& entry : log)
    if (entry.message == WM_COMMAND) commands.push_back(entry.wParam);
  return commands;
}

struct InputCase {
  const char* name;
  // Runs before the message loop and only adds steps to the script; the window sees them later, in
  // the same order.
  std::function<void(HWND)> queue_input;
  bool with_table;
  std::vector<WPARAM> expected_commands;
};

class MenuInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(MenuInputTest, GivesTheCommandOfTheItemOrKey) {
  StartRun();
  HWND hwnd = CreateTestWindow("TEST_MENU");
  UpdateWindow(hwnd);
  // Without a table the loop gets a null handle, so TranslateAccelerator has nothing to match and
  // keys go on to normal handling.
  HACCEL accel = GetParam().with_table ? LoadAccelerators(1, "TEST_KEYS") : 0;
  GetParam().queue_input(hwnd);
  headless::Call([] { PostQuitMessage(0); });
  EXPECT_EQ(RunMessageLoop(hwnd, accel), 0);
  EXPECT_EQ(CommandsReceived(), GetParam().expected_commands);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MenuInputTest,
    ::testing::Values(
        InputCase{"MenuItemByMouse",
                  [](HWND h) { headless::ChooseMenuItem(h, ID_ABOUT); },
                  true,
                  {ID_ABOUT}},
        InputCase{"ItemOfSecondPopup",
                  [](HWND h) { headless::ChooseMenuItem(h, ID_SHRINK); },
                  true,
                  {ID_SHRINK}},
        InputCase{"AltMnemonicThenItemMnemonic",
                  [](HWND) {
                    // The first key needs Alt to open the popup, the second is a plain letter read
                    // by the open popup. Alt+X with no popup open is the accelerator instead and
                    // gives ID_ALT_X.
                    headless::Key('F', true);
                    headless::Key('X');
                  },
                  true,
                  {ID_EXIT}},
        InputCase{"AltMnemonicArrowAndEnter",
                  [](HWND) {
                    headless::Key('O', true);
                    // A single Down is enough to reach ID_SHRINK in this popup, and Enter then
                    // chooses it.
                    headless::Key(VK_DOWN);
                    headless::Key(VK_RETURN);
                  },
                  true,
                  {ID_SHRINK}},
        InputCase{"EscapeClosesPopup",
                  [](HWND) {
                    headless::Key('F', true);
                    headless::Key(VK_ESCAPE);
                  },
                  true,
                  {}},
        InputCase{"AcceleratorAltX", [](HWND) { headless::Key('X', true); }, true, {ID_ALT_X}},
        InputCase{"AcceleratorAltS", [](HWND) { headless::Type("s", true); }, true, {ID_ALT_S}},
        InputCase{"LetterWithoutAltIsNoAccelerator", [](HWND) { headless::Type("x"); }, true, {}},
        InputCase{"NoTableNoAccelerator", [](HWND) { headless::Key('S', true); }, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr int16_t kItemRow = 8;  // a row through the popup's first item

// The open popup lies over the client area right below the menu bar; its
// left border is the first dark pixel of an item row.
int16_t PopupLeftBorder(HWND hwnd) {
  // Scanning from the left meets the border before any item text. This relies on a white client
  // area with nothing else drawn in it; -1 means no popup is open.
  for (int16_t x = 0; x < 640; ++x)
    if (headless::ClientPixel(hwnd, x, kItemRow) == headless::kBlack) return x;
  return -1;
}

// Ink in the check column (the popup's first 18 pixels) of the first item.
bool CheckColumnHasInk(HWND hwnd) {
  // Starting two pixels in keeps the black border out of the search: with the border at 50,
  // columns 52 to 67 are read. Any pixel that is not white counts as ink.
  int16_t left = PopupLeftBorder(hwnd);
  if (left < 0) return false;
  for (int16_t y = 2; y < 16; ++y)
    for (int16_t x = left + 2; x < left + 18; ++x)
      if (headless::ClientPixel(hwnd, x, y) != headless::kWhite) return true;
  return false;
}

class MenuStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRun();
    hwnd = CreateTestWindow("TEST_MENU");
    UpdateWindow(hwnd);
  }
  HWND hwnd = 0;
};

// CheckMenuItem returns the state from before the call, so each result matches the previous
// GetMenuState and not the new setting. An unknown command gives -1, which differs from
// MF_UNCHECKED, whose value is 0.
TEST_F(MenuStateTest, CheckMarksFollowCheckMenuItem) {
  HMENU menu = GetMenu(hwnd);
  ASSERT_NE(menu, 0);
  EXPECT_EQ(GetMenuState(menu, ID_SHRINK, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(menu, ID_SHRINK, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, ID_SHRINK, MF_BYCOMMAND), 0);
  EXPECT_EQ(CheckMenuItem(menu, ID_SHRINK, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(menu, ID_SHRINK, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND | MF_CHECKED), -1);
}

TEST_F(MenuStateTest, OpenPopupShowsCheckMarkOnlyWhenChecked) {
  // The starting values are the opposite of what is expected, so the test also fails if a callback
  // never runs.
  bool ink_when_checked = false, ink_when_unchecked = true;
  int16_t popup_left = -1;
  headless::Key('O', true);
  // The popup exists only between the Alt key and Escape, so its pixels have to be read by a
  // callback queued between them. The captured locals stay valid because the loop runs within this
  // function.
  headless::Call([&] {
    popup_left = PopupLeftBorder(hwnd);
    ink_when_checked = CheckColumnHasInk(hwnd);
  });
  headless::Key(VK_ESCAPE);
  // The mark changes while the popup is closed, and the second opening has to draw the new state.
  headless::Call([&] { CheckMenuItem(GetMenu(hwnd), ID_SHRINK, MF_UNCHECKED); });
  headless::Key('O', true);
  headless::Call([&] { ink_when_unchecked = CheckColumnHasInk(hwnd); });
  headless::Key(VK_ESCAPE);
  headless::Call([] { PostQuitMessage(0); });
  RunMessageLoop(hwnd, 0);
  EXPECT_GT(popup_left, 0);  // the second popup opens right of the first
  EXPECT_TRUE(ink_when_checked);
  EXPECT_FALSE(ink_when_unchecked);
  EXPECT_EQ(PopupLeftBorder(hwnd), -1);  // closed again: the client is white
}

TEST_F(MenuStateTest, MissingResourceNamesGiveNull) {
  EXPECT_EQ(LoadAccelerators(1, "NO_SUCH_TABLE"), 0);
  EXPECT_EQ(LoadAccelerators(1, "TEST_MENU"), 0);  // a menu, not a table
  EXPECT_NE(LoadAccelerators(1, "TEST_KEYS"), 0);
  // A class may name a menu that does not exist: the window is still created, only without a menu.
  HWND plain = CreateTestWindow("NO_SUCH_MENU");
  EXPECT_EQ(GetMenu(plain), 0);
  RECT client;
  GetClientRect(plain, &client);
  EXPECT_EQ(client.bottom, 480);
}

}  // namespace
