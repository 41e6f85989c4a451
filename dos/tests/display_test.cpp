// The graphics phase of tessaryd on the memory driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tessary/console_control.h"
#include "tessary/demo_outline.h"
#include "tessary/graphics.h"
#include "tessary/graphics_control.h"
#include "tessary/scan_codes.h"
#include "tessaryd.h"

namespace {

using tessary::graphics::OnKeyWait;
using tessary::graphics::Pixel;
using tessary::graphics::ScriptKeys;
using tessary::graphics::UseMemoryDriver;

using Screen = std::vector<int>;
using namespace tessary::scan_code;
constexpr int kExt = tessary::key_code::kExtendedPrefix;

// The demo region, built once for all tests.
RegionDisplay& DemoRegion() {
  static std::unique_ptr<RegionDisplay> region = [] {
    static Point plist[demo_outline_length];
    std::copy(demo_outline, demo_outline + demo_outline_length, plist);
    static PointListHeader phdr{demo_outline_length, demo_outline_ndiv, plist};
    SetRegionYieldFunc(DefaultRegionYieldFunc);
    return std::make_unique<RegionDisplay>(phdr);
  }();
  return *region;
}

bool UnitCellInRegion(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= 128 || j >= 128) return false;
  QuadCode qc(i, j, 7);
  return DemoRegion().InRegion(qc) != 0;
}

// Every pixel of the current screen.
Screen Snapshot() {
  Screen screen(static_cast<std::size_t>(xres) * yres);
  for (int y = 0; y < yres; ++y)
    for (int x = 0; x < xres; ++x) screen[static_cast<std::size_t>(y) * xres + x] = Pixel(x, y);
  return screen;
}

class GraphicsPhase : public ::testing::Test {
 protected:
  void SetUp() override { tessary::console::UseInput(-1); }
  void TearDown() override {
    testing::internal::CaptureStdout();
    restorecrtmode();
    testing::internal::GetCapturedStdout();
    ScriptKeys({});
    OnKeyWait(nullptr);
  }
  void Start(int width, int height, int max_color, int16_t shrinkage = 1) {
    UseMemoryDriver(width, height, max_color);
    qccolor = 1;
    xres = yres = xsize = ysize = xoffs = 0;
    shrink = shrinkage;
    init_graphics();
  }
};

TEST_F(GraphicsPhase, FiguresOfTheSixteenColourMode) {
  Start(640, 480, WHITE);
  EXPECT_EQ(xres, 640);
  EXPECT_EQ(yres, 480);
  EXPECT_EQ(qccolor, WHITE);
  DemoRegion().Display();
  EXPECT_EQ(xsize, 3);
  EXPECT_EQ(ysize, 3);
  EXPECT_EQ(xoffs, 107);
}

struct ModeCase {
  int width, height, max_color;
  int16_t qccolor, xsize, ysize, xoffs;
};

TEST_F(GraphicsPhase, ColourAndScaleFollowTheMode) {
  const ModeCase cases[] = {
      {640, 480, 15, 15, 3, 3, 107},  {640, 350, 15, 15, 3, 2, 107}, {720, 348, 1, 1, 3, 2, 120},
      {640, 200, 1, 1, 3, 1, 107},    {640, 480, 3, 2, 3, 3, 107},   {640, 480, 2, 2, 3, 3, 107},
      {640, 480, 255, 15, 3, 3, 107}, {192, 128, 1, 1, 1, 1, 32},
  };
  for (const ModeCase& c : cases) {
    Start(c.width, c.height, c.max_color);
    DemoRegion().Display();
    EXPECT_EQ(qccolor, c.qccolor) << c.width << "x" << c.height << " max " << c.max_color;
    EXPECT_EQ(xsize, c.xsize) << c.width << "x" << c.height;
    EXPECT_EQ(ysize, c.ysize) << c.width << "x" << c.height;
    EXPECT_EQ(xoffs, c.xoffs) << c.width << "x" << c.height;
    restorecrtmode();
  }
}

// Every unit cell shows whether it belongs to the region at the pixel one in
// from its top-left corner, with and without shrinkage.
TEST_F(GraphicsPhase, EveryUnitCellShowsItsMembership) {
  for (int16_t shrinkage : {0, 1}) {
    Start(640, 480, WHITE, shrinkage);
    DemoRegion().Display();
    for (int32_t i = 0; i < 128; ++i)
      for (int32_t j = 0; j < 128; ++j)
        ASSERT_EQ(Pixel(107 + 3 * j + 1, 3 * i + 1), UnitCellInRegion(i, j) ? WHITE : BLACK)
            << "cell " << i << "," << j << " shrink " << shrinkage;
    EXPECT_EQ(Pixel(106, 240), 0) << "nothing left of the drawing";
    EXPECT_EQ(Pixel(107 + 3 * 128 + 1, 240), 0) << "nothing right of it";
    restorecrtmode();
  }
}

struct Offset {
  int32_t di, dj;
};

// A level-7 cell of the region whose neighbours at the given offsets lie
// outside it, so that nothing else is drawn next to it there.
bool FindUnitCell(const std::vector<Offset>& empty_neighbours, int32_t& i, int32_t& j) {
  for (QCNode* n = DemoRegion().first_qcnode; n; n = n->next) {
    int16_t nq;
    n->ToIJ(i, j, nq);
    if (nq == 7 && std::none_of(empty_neighbours.begin(), empty_neighbours.end(),
                                [&](Offset o) { return UnitCellInRegion(i + o.di, j + o.dj); }))
      return true;
  }
  return false;
}

TEST_F(GraphicsPhase, LevelSevenCellInPixels) {
  int32_t i, j;
  ASSERT_TRUE(FindUnitCell({{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {1, -1}}, i, j));
  int x = 107 + 3 * j, y = 3 * i;
  for (int16_t shrinkage : {0, 1}) {
    Start(640, 480, WHITE, shrinkage);
    DemoRegion().Display();
    // 4 x 4 pixels from x to x + 3 without shrinkage, 2 x 2 from x + 1 to
    // x + 2 with it; the neighbours right and below draw nothing.
    for (int dy = 0; dy <= 4; ++dy)
      for (int dx = 0; dx <= 4; ++dx) {
        bool lit = shrinkage ? (dx >= 1 && dx <= 2 && dy >= 1 && dy <= 2) : (dx <= 3 && dy <= 3);
        EXPECT_EQ(Pixel(x + dx, y + dy), lit ? WHITE : BLACK)
            << "offset " << dx << "," << dy << " shrink " << shrinkage;
      }
    restorecrtmode();
  }
}

TEST_F(GraphicsPhase, ShrunkCellOnePixelHighKeepsOneRow) {
  int32_t i, j;
  ASSERT_TRUE(FindUnitCell({{-1, 0}, {1, 0}, {0, 1}}, i, j));
  Start(640, 200, 1, 1);
  DemoRegion().Display();
  int x = 107 + 3 * j, y = i;
  EXPECT_EQ(Pixel(x + 1, y + 1), 1);
  EXPECT_EQ(Pixel(x + 2, y + 1), 1);
  EXPECT_EQ(Pixel(x + 1, y), 0);
  EXPECT_EQ(Pixel(x + 1, y + 2), 0);
  EXPECT_EQ(Pixel(x + 3, y + 1), 0);
}

struct TooSmallCase {
  int width, height;
};

TEST_F(GraphicsPhase, ScreenTooSmallForTheGridEndsTheProgram) {
  const TooSmallCase cases[] = {{191, 128}, {192, 127}, {160, 96}, {1, 1}};
  for (const TooSmallCase& c : cases) {
    EXPECT_EXIT(
        {
          Start(c.width, c.height, 1);
          DemoRegion().Display();
        },
        testing::ExitedWithCode(1), "too small.*at least 192 x 128")
        << c.width << "x" << c.height;
  }
}

// What the screen should hold: the drawing as Display left it, then the
// crosshair and box drawn by their own simple rules.
class ScreenModel {
 public:
  explicit ScreenModel(Screen drawing) : px_(std::move(drawing)) {}
  void XorCross(int x, int y) {
    for (int dx = -8; dx <= 8; ++dx) Xor(x + dx, y);
    for (int dy = -9; dy <= 9; ++dy) Xor(x, y + dy);
  }
  void Box(bool full) {
    for (int y = 0; y <= 9; ++y)
      for (int x = 0; x <= 8; ++x) {
        bool edge = x == 0 || x == 8 || y == 0 || y == 9;
        At(x, y) = full || edge ? WHITE : BLACK;
      }
  }
  const Screen& Pixels() const { return px_; }

 private:
  int& At(int x, int y) { return px_[static_cast<std::size_t>(y) * 640 + x]; }
  void Xor(int x, int y) {
    if (x >= 0 && y >= 0 && x < 640 && y < 480) At(x, y) ^= WHITE;
  }
  Screen px_;
};

bool BoxFullAt(int x, int y) {
  int32_t i = y / 3, j = (x - 107) / 3;
  return UnitCellInRegion(i, j);
}

struct Step {
  std::vector<int> keys;  // typed while the program draws
  int x, y;               // where the cross is afterwards
  bool moves;             // the keys call Move
  int bells;
};

// Runs the crosshair loop on the 640 x 480 mode with one batch of keys per
// wait (Escape last) and checks the whole screen at every wait against the
// model, and the bells against the steps.
void RunAndCompare(const std::vector<Step>& steps) {
  DemoRegion().Display();
  ScreenModel model(Snapshot());
  std::vector<std::vector<int>> batches;
  for (const Step& s : steps) batches.push_back(s.keys);
  batches.push_back({ESC});
  ScriptKeys(batches);
  std::vector<Screen> seen;
  OnKeyWait([&seen] { seen.push_back(Snapshot()); });
  testing::internal::CaptureStdout();
  DemoRegion().Interact();
  std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(seen.size(), steps.size() + 1);
  int x = 320, y = 240, bells = 0;
  model.XorCross(x, y);
  for (std::size_t k = 0; k <= steps.size(); ++k) {
    model.Box(BoxFullAt(x, y));
    ASSERT_TRUE(seen[k] == model.Pixels())
        << "screen at wait " << k << ", cross at " << x << "," << y;
    if (k == steps.size()) break;
    const Step& s = steps[k];
    if (s.moves) {
      model.XorCross(x, y);
      model.XorCross(s.x, s.y);
    }
    x = s.x;
    y = s.y;
    bells += s.bells;
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), bells);
}

TEST_F(GraphicsPhase, CursorStartsInTheMiddleWithFullBox) {
  Start(640, 480, WHITE);
  ASSERT_TRUE(BoxFullAt(320, 240)) << "row 80, column 71 lies inside";
  RunAndCompare({});
}

TEST_F(GraphicsPhase, KeysMoveToggleAndRing) {
  Start(640, 480, WHITE);
  RunAndCompare({
      {{kExt, kDown}, 320, 249, true, 0},     // down, fast step 9
      {{'s'}, 320, 249, false, 0},            // slow step
      {{kExt, kRight}, 321, 249, true, 0},    // right by 1
      {{'S'}, 321, 249, false, 0},            // fast again
      {{kExt, kLeft}, 312, 249, true, 0},     // left by 9
      {{kExt, kDelete}, 312, 249, false, 0},  // Delete toggles like S
      {{kExt, kUp}, 312, 248, true, 0},       // up by 1
      {{'P'}, 312, 249, true, 0},             // P is the down arrow's code
      {{'H'}, 312, 248, true, 0},
      {{'K'}, 311, 248, true, 0},
      {{'M'}, 312, 248, true, 0},
      {{'h'}, 312, 248, false, 1},
      {{'k'}, 312, 248, false, 1},
      {{'m'}, 312, 248, false, 1},
      {{'p'}, 312, 248, false, 1},
      {{kExt, kHome}, 312, 248, false, 1},  // Home
      {{kExt, kF1}, 312, 248, false, 1},    // F1
      {{CR}, 312, 248, false, 1},
  });
}

TEST_F(GraphicsPhase, KeysTypedAheadAreDropped) {
  Start(640, 480, WHITE);
  RunAndCompare({
      {{kExt, kDown, kExt, kDown, kExt, kDown, kExt, kDown, kExt, kDown}, 320, 249, true, 0},
      {{'x', 'y', kExt, kLeft}, 311, 249, true, 0},
      {{kExt, kLeft, 'q'}, 311, 249, false, 1},
  });
}

std::vector<Step> Repeat(int times, std::vector<int> keys, int x0, int y0, int dx, int dy) {
  std::vector<Step> steps;
  int x = x0, y = y0;
  for (int k = 0; k < times; ++k) {
    x = std::clamp(x + dx, 0, 639);
    y = std::clamp(y + dy, 0, 479);
    steps.push_back({keys, x, y, true, 0});
  }
  return steps;
}

TEST_F(GraphicsPhase, CursorStopsAtEveryEdgeAndBoxEmptiesOffTheGrid) {
  Start(640, 480, WHITE);
  // 30 steps of 9 pixels reach past each edge; the clamped presses erase and
  // redraw the cross in place. Off the drawing the box shows empty.
  std::vector<Step> steps = Repeat(30, {kExt, kUp}, 320, 240, 0, -9);  // to y 0
  auto add = [&steps](std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
  };
  add(Repeat(40, {kExt, kLeft}, 320, 0, -9, 0));  // to x 0
  add(Repeat(60, {kExt, kDown}, 0, 0, 0, 9));     // to y 479
  add(Repeat(80, {kExt, kRight}, 0, 479, 9, 0));  // to x 639
  ASSERT_EQ(steps.back().x, 639);
  ASSERT_EQ(steps.back().y, 479);
  ASSERT_FALSE(BoxFullAt(0, 0));
  RunAndCompare(steps);
}

TEST_F(GraphicsPhase, CursorMovedAwayRestoresTheScreen) {
  Start(640, 480, WHITE);
  DemoRegion().Display();
  Screen drawing = Snapshot();
  Cursor csr;
  EXPECT_EQ(csr.xpos, 320);
  EXPECT_EQ(csr.ypos, 240);
  EXPECT_EQ(csr.xlen, 8);
  EXPECT_EQ(csr.ylen, 9);
  EXPECT_FALSE(Snapshot() == drawing);
  csr.Move(100, -100);
  csr.Move(-32000, 32000);
  EXPECT_EQ(csr.xpos, 0);
  EXPECT_EQ(csr.ypos, 479);
  csr.Move(32000, -32000);
  EXPECT_EQ(csr.xpos, 639);
  EXPECT_EQ(csr.ypos, 0);
  csr.Move(-319, 240);
  EXPECT_EQ(csr.xpos, 320);
  EXPECT_EQ(csr.ypos, 240);
  csr.Move(0, 0);
  // Erasing the cross where it was drawn last gives the drawing back.
  setwritemode(XOR_PUT);
  line(320 - 8, 240, 320 + 8, 240);
  line(320, 240 - 9, 320, 240 + 9);
  EXPECT_TRUE(Snapshot() == drawing);
}

}  // namespace
