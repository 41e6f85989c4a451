// The cursor of the real TessaryW as the screen shows it, with the pointer
// resting over the main window: the arrow during the build and the first
// drawing, another cursor (the hourglass) while a later repaint draws, and
// the arrow again once it has drawn. The arrow is told by its picture,
// compared with the server's own arrow; the cursors shown between are told
// apart by their serial numbers, as a repaint is over before its cursor
// could be read back.
#include <optional>
#include <string>
#include <vector>

#include "x_run.h"
// After x_run.h, which brings in Xlib.
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace tessary {
namespace {

// Where the pointer rests: in the main window's client area, right of the
// square drawing, where a mouse move draws nothing.
constexpr int kPointerFromTheRight = 20;

// A cursor's picture as the screen shows it.
struct CursorPicture {
  unsigned long serial = 0;
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool SameLookAs(const CursorPicture& other) const {
    return width == other.width && height == other.height && xhot == other.xhot &&
           yhot == other.yhot && pixels == other.pixels;
  }
};

CursorPicture ShownCursor(Display* display) {
  CursorPicture picture;
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return picture;
  picture.serial = image->cursor_serial;
  picture.width = image->width;
  picture.height = image->height;
  picture.xhot = image->xhot;
  picture.yhot = image->yhot;
  picture.pixels.assign(image->pixels, image->pixels + image->width * image->height);
  XFree(image);
  return picture;
}

// The server's cursor of that shape, shown for a moment by a window of the
// test's own under the pointer.
CursorPicture ServersCursor(Display* display, unsigned int shape) {
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.cursor = XCreateFontCursor(display, shape);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  const Window window =
      XCreateWindow(display, root, 0, 0, static_cast<unsigned>(screen_width),
                    static_cast<unsigned>(screen_height), 0, CopyFromParent, InputOnly,
                    CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  const CursorPicture picture = ShownCursor(display);
  XDestroyWindow(display, window);
  XFreeCursor(display, attributes.cursor);
  XSync(display, False);
  return picture;
}

class CursorRun : public TessaryWOnX {
 protected:
  // Waits until the screen shows a cursor that looks like `arrow`; that
  // cursor, or nothing when none came.
  std::optional<CursorPicture> ArrowShown(const CursorPicture& arrow) {
    std::optional<CursorPicture> found;
    WaitUntil([&] {
      if (!found) {
        const CursorPicture shown = ShownCursor(display_);
        if (shown.SameLookAs(arrow)) found = shown;
      }
      return found.has_value();
    });
    return found;
  }
};

TEST_F(CursorRun, ArrowDuringTheBuildAnotherWhileRepaintingThenTheArrow) {
  const CursorPicture arrow = ServersCursor(display_, XC_left_ptr);
  ASSERT_GT(arrow.width, 0) << "no cursor picture from the server";

  std::optional<CursorPicture> at_build_start;
  Window build_dialog = 0;
  StartProgram(true, [&](Window window, const std::string& title) {
    if (title == kMainTitle) {
      const ScreenArea area = tessary::test_support::AreaOf(display_, window);
      XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0,
                   area.x + area.width - kPointerFromTheRight, area.y + area.height / 2);
    } else if (title == kProgramTitle && build_dialog == 0) {
      // The program waits for its dialog to show before it builds.
      build_dialog = window;
      at_build_start = ShownCursor(display_);
    }
  });
  ASSERT_TRUE(WaitForDrawnRegion()) << "the region was not drawn, or the build dialog stayed";
  ASSERT_TRUE(at_build_start.has_value()) << "no build dialog was shown";
  EXPECT_TRUE(at_build_start->SameLookAs(arrow)) << "not the arrow when the build started";

  // The arrow once the repaints that follow the build are over (while one
  // draws, the hourglass shows), and the same one all along.
  const std::optional<CursorPicture> at_rest = ArrowShown(arrow);
  ASSERT_TRUE(at_rest.has_value()) << "not the arrow after the build";
  ASSERT_TRUE(WaitUntil([&] { return watch_->CursorsShownBeforeHidden(build_dialog) >= 0; }))
      << "the build dialog was not hidden";
  const int during_build = watch_->CursorsShownBeforeHidden(build_dialog);
  const std::vector<unsigned long> shown = watch_->CursorsShown();
  for (int k = 0; k < during_build; ++k)
    EXPECT_EQ(shown[k], at_rest->serial) << "another cursor during the build or the first drawing";

  // Alt+s repaints the whole client area: another cursor, then the arrow.
  // A repaint that the build dialog's going still brings may come between.
  const size_t before_repaint = watch_->CursorsShown().size();
  SendAltKey(main_window_, XK_s);
  bool other_then_arrow = false;
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<unsigned long>& now = watch_->CursorsShown();
    bool other = false;
    for (size_t k = before_repaint; k < now.size() && !other_then_arrow; ++k) {
      other = other || now[k] != at_rest->serial;
      other_then_arrow = other && now[k] == at_rest->serial;
    }
    return other_then_arrow;
  })) << "no other cursor while repainting, or the arrow did not come back";
  EXPECT_TRUE(ArrowShown(arrow).has_value()) << "not the arrow after the repaint";
  EXPECT_FALSE(program_->Ended());
}

}  // namespace
}  // namespace tessary
