// Drawing (gdi.cpp): isotropic mapping and DPtoLP, Rectangle edges,
// clipping, checked on the pixels the headless backend keeps.
#include <gtest/gtest.h>

#include "test_window.h"

using namespace tessary::test_support;
namespace headless = tessary::headless;

namespace {

// Draws through GetDC into windows of the headless backend and reads single client pixels back.
// StartRun comes first in each test, then WindowOfClientSize makes a gray window that is already
// painted. The mapping suite converts device points to logical ones and back, while the rectangle
// tests share a fixture that holds one window and one device context for the length of a test.
// Gray as the background tells untouched pixels apart from both the black outline and the white
// fill.
constexpr uint32_t kBackground = 0xC0C0C0;  // LTGRAY_BRUSH, the class brush here

// The tests expect pixels outside a drawn shape to be gray, so the class brush has to be on the
// window before they draw. UpdateWindow paints it at once, without a message loop.
HWND WindowOfClientSize(int16_t width, int16_t height) {
  HWND hwnd = CreateTestWindow(nullptr, LTGRAY_BRUSH);
  MoveWindow(hwnd, 0, 0, width, height, TRUE);
  UpdateWindow(hwnd);
  return hwnd;
}

// The mode comes first because extents can be set only in a scalable mode. MM_ISOTROPIC then
// shrinks the longer viewport side so both axes share one scale: 300 x 200 pixels become 200 x 200
// for the 1024 x 1024 units.
void SetSquareDrawing(HDC hdc, int16_t width, int16_t height) {
  SetMapMode(hdc, MM_ISOTROPIC);
  SetViewportExt(hdc, width, height);
  SetWindowExt(hdc, 1024, 1024);
  SetWindowOrg(hdc, 0, 0);
}

struct MappingCase {
  int16_t client_width, client_height;
  POINT device;
  POINT logical;
};

class IsotropicTest : public ::testing::TestWithParam<MappingCase> {
 protected:
  void SetUp() override { StartRun(); }
};

TEST_P(IsotropicTest, DeviceToLogicalKeepsUnitsEqual) {
  const MappingCase& c = GetParam();
  HWND hwnd = WindowOfClientSize(c.client_width, c.client_height);
  HDC hdc = GetDC(hwnd);
  ASSERT_NE(hdc, 0);
  SetSquareDrawing(hdc, c.client_width, c.client_height);
  POINT point = c.device;
  ASSERT_TRUE(DPtoLP(hdc, &point, 1));
  EXPECT_EQ(point.x, c.logical.x);
  EXPECT_EQ(point.y, c.logical.y);
  // The logical point was rounded, so the way back may miss by a fraction: 213 * 480 / 1024 is
  // 99.84 for device 100. Hence the tolerance of one pixel.
  POINT back = c.logical;
  LPtoDP(hdc, &back, 1);
  EXPECT_NEAR(back.x, c.device.x, 1);
  EXPECT_NEAR(back.y, c.device.y, 1);
  ReleaseDC(hwnd, hdc);
}

// Results are rounded to the nearest unit: 479 * 1024 / 480 is 1021.87 and gives 1022. Points
// beyond the shrunk square are not clamped but keep its scale, so x = 639 gives 1363.
INSTANTIATE_TEST_SUITE_P(
    ClientSizes, IsotropicTest,
    ::testing::Values(
        // 640 x 480: the viewport shrinks to 480 x 480.
        MappingCase{640, 480, {0, 0}, {0, 0}}, MappingCase{640, 480, {240, 240}, {512, 512}},
        MappingCase{640, 480, {479, 479}, {1022, 1022}}, MappingCase{640, 480, {480, 0}, {1024, 0}},
        MappingCase{640, 480, {639, 100}, {1363, 213}},
        // Taller than wide: the height shrinks.
        MappingCase{480, 640, {100, 479}, {213, 1022}}, MappingCase{480, 640, {0, 600}, {0, 1280}},
        // Square: one pixel is one logical unit.
        MappingCase{1024, 1024, {5, 1023}, {5, 1023}},
        // Narrow: 100 x 100 of the 100 x 300 area hold the drawing.
        MappingCase{100, 300, {50, 50}, {512, 512}},
        MappingCase{100, 300, {99, 200}, {1014, 2048}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique, so a case with a negative coordinate would need another spelling.
      const MappingCase& c = info.param;
      return std::to_string(c.client_width) + "x" + std::to_string(c.client_height) + "_at_" +
             std::to_string(c.device.x) + "_" + std::to_string(c.device.y);
    });

class RectangleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRun();
    hwnd = WindowOfClientSize(200, 150);
    hdc = GetDC(hwnd);
  }
  void TearDown() override { ReleaseDC(hwnd, hdc); }
  uint32_t At(int16_t x, int16_t y) const { return headless::ClientPixel(hwnd, x, y); }
  HWND hwnd = 0;
  HDC hdc = 0;
};

TEST_F(RectangleTest, OutlineWithPenFillWithBrushRightAndBottomExcluded) {
  SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  ASSERT_TRUE(Rectangle(hdc, 10, 20, 30, 40));
  struct Point {
    const char* name;
    int16_t x, y;
    uint32_t colour;
  };
  // The rectangle spans columns 10 to 29 and rows 20 to 39. The outline lies inside that span,
  // which leaves columns 11 to 28 for the brush.
  for (const Point& p :
       {Point{"top-left corner", 10, 20, headless::kBlack},
        Point{"last column and row", 29, 39, headless::kBlack},
        Point{"top edge", 20, 20, headless::kBlack}, Point{"left edge", 10, 30, headless::kBlack},
        Point{"inside", 20, 30, headless::kWhite},
        Point{"just inside bottom-right", 28, 38, headless::kWhite},
        Point{"right coordinate itself", 30, 30, kBackground},
        Point{"bottom coordinate itself", 20, 40, kBackground},
        Point{"left of it", 9, 30, kBackground}, Point{"above it", 20, 19, kBackground}})
    EXPECT_EQ(At(p.x, p.y), p.colour) << p.name;
}

TEST_F(RectangleTest, SelectedBlackBrushFillsAndPreviousBrushIsReturned) {
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  // SelectObject returns the object it replaces, which shows that a fresh context starts with the
  // white brush.
  EXPECT_EQ(SelectObject(hdc, black), GetStockObject(WHITE_BRUSH));
  Rectangle(hdc, 50, 50, 60, 60);
  EXPECT_EQ(At(55, 55), headless::kBlack);
  EXPECT_EQ(At(60, 55), kBackground);
  auto calls = headless::RectangleCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hwnd, hwnd);
  EXPECT_EQ(calls[0].left, 50);
  EXPECT_EQ(calls[0].bottom, 60);
  EXPECT_EQ(calls[0].brush, black);
}

TEST_F(RectangleTest, DrawingIsClippedToTheClientArea) {
  SelectObject(hdc, GetStockObject(BLACK_BRUSH));
  Rectangle(hdc, 190, 140, 400, 400);
  EXPECT_EQ(At(199, 149), headless::kBlack);
  EXPECT_EQ(At(190, 140), headless::kBlack);
}

// Logical 1024 maps to pixel 150, which is excluded, so 149 is the last black column and row.
TEST_F(RectangleTest, IsotropicRectangleCoversScaledArea) {
  SetSquareDrawing(hdc, 200, 150);  // 150 x 150 pixels hold 1024 x 1024
  SelectObject(hdc, GetStockObject(BLACK_BRUSH));
  Rectangle(hdc, 0, 0, 1024, 1024);
  EXPECT_EQ(At(0, 0), headless::kBlack);
  EXPECT_EQ(At(149, 149), headless::kBlack);
  EXPECT_EQ(At(150, 10), kBackground);
}

TEST_F(RectangleTest, BeginPaintErasesWithClassBrush) {
  SelectObject(hdc, GetStockObject(BLACK_BRUSH));
  Rectangle(hdc, 0, 0, 200, 150);
  ASSERT_EQ(At(100, 100), headless::kBlack);
  // TRUE asks for an erase, which happens when the window procedure calls BeginPaint during
  // UpdateWindow.
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  EXPECT_EQ(At(100, 100), kBackground);
}

TEST(DeviceContext, NoContextForAMissingWindow) {
  StartRun();
  EXPECT_EQ(GetDC(1234), 0);
}

}  // namespace
