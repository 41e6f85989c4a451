/*
 * Follows the windows of an X display through its events, so that a test can sleep until something
 * it waits for may have changed. The constructor selects the root window's events and puts a
 * damage object on each top-level window; WaitUntil then handles events, asks the condition and
 * sleeps on the connection in turn. When it manages windows, requests to map or configure them are
 * granted in Handle, so they take effect only while events are being handled.
 */
#include "screen_watch.h"

#include <poll.h>

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace tessary::test_support {
namespace {

// Set by the error handler while a request that may fail is checked.
bool request_failed = false;

// Stands in for Xlib's default handler, which would end the process.
int NoteError(Display*, XErrorEvent*) {
  request_failed = true;
  return 0;
}

// Takes the window manager's part, which only one client can hold.
bool RedirectTopLevelWindows(Display* display) {
  // Lets errors of earlier requests reach the previous handler, so that they are not taken for a
  // failure of this one.
  XSync(display, False);
  request_failed = false;
  auto previous = XSetErrorHandler(NoteError);
  XSelectInput(display, DefaultRootWindow(display),
               SubstructureRedirectMask | SubstructureNotifyMask);
  // XSelectInput does not wait for the server. The refusal sent when another client holds the
  // redirect must arrive before the handler is put back.
  XSync(display, False);
  XSetErrorHandler(previous);
  return !request_failed;
}

void GrantConfigure(Display* display, const XConfigureRequestEvent& request) {
  XWindowChanges changes{};
  changes.x = request.x;
  changes.y = request.y;
  changes.width = request.width;
  changes.height = request.height;
  changes.border_width = request.border_width;
  changes.sibling = request.above;
  changes.stack_mode = request.detail;
  // The mask names the fields that the client asked for; the server ignores the others set above.
  XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
}

}  // namespace

unsigned long ScreenPixel(Display* display, ScreenPoint point) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), point.x, point.y, 1, 1, AllPlanes, ZPixmap);
  // All bits set stands for a pixel that could not be read, such as one off the screen.
  if (image == nullptr) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

ScreenPoint ScreenArea::At(double x_fraction, double y_fraction) const {
  return {x + static_cast<int>(width * x_fraction), y + static_cast<int>(height * y_fraction)};
}

ScreenArea AreaOf(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a frame, so the window's
  // own corner is translated to the root.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

ScreenWatch::ScreenWatch(Display* display, bool manage_windows, BeforeMap before_map)
    : display_(display), manage_windows_(manage_windows), before_map_(std::move(before_map)) {
  int error_base = 0;
  if (!XDamageQueryExtension(display_, &damage_event_base_, &error_base)) return;
  if (manage_windows_) {
    if (!RedirectTopLevelWindows(display_)) return;
  } else {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  // Asked after the events are selected, so a window created in between is not missed. It may turn
  // up both here and in a CreateNotify, which Track allows for.
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    for (unsigned int k = 0; k < count; ++k) Track(children[k]);
    if (children) XFree(children);
  }
  // Reached only when the extension is there and, if windows are managed, the redirect was
  // granted.
  usable_ = true;
}

ScreenWatch::~ScreenWatch() {
  // Selecting no events also gives up the window manager's part, and the sync sees that done
  // before going on.
  XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
  XSync(display_, False);
}

void ScreenWatch::Track(Window window) {
  if (damages_.count(window)) return;
  // Reports once when the damage stops being empty, then stays quiet until Handle subtracts it.
  damages_[window] = XDamageCreate(display_, window, XDamageReportNonEmpty);
}

bool ScreenWatch::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
                            int also_wake_on) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    HandleEvents();
    if (ready()) return true;
    XFlush(display_);
    // The condition may make X calls of its own, which can read events off the connection into
    // Xlib's queue. poll would not see those and could sleep past them.
    if (XPending(display_) > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ready();
    pollfd watched[] = {{ConnectionNumber(display_), POLLIN, 0}, {also_wake_on, POLLIN, 0}};
    poll(watched, also_wake_on >= 0 ? 2 : 1, static_cast<int>(left.count()));
  }
}

bool ScreenWatch::FollowCursor() {
  int error_base = 0;
  if (!XFixesQueryExtension(display_, &fixes_event_base_, &error_base)) return false;
  XFixesSelectCursorInput(display_, DefaultRootWindow(display_), XFixesDisplayCursorNotifyMask);
  XSync(display_, False);
  return true;
}

int ScreenWatch::CursorsShownBeforeHidden(Window window) const {
  const auto found = cursors_shown_before_hidden_.find(window);
  return found == cursors_shown_before_hidden_.end() ? -1 : found->second;
}

void ScreenWatch::NoteHidden(Window window) {
  // emplace keeps the first count: a window unmapped after 2 cursors and destroyed after 3 stays
  // at 2.
  cursors_shown_before_hidden_.emplace(window, static_cast<int>(cursors_shown_.size()));
}

void ScreenWatch::HandleEvents() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Handle(event);
  }
}

void ScreenWatch::Handle(const XEvent& event) {
  // The server assigns extension event numbers at run time, so they cannot be case labels below.
  if (event.type == damage_event_base_ + XDamageNotify) {
    const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
    // Empties the damage, without which the next drawing would bring no event.
    XDamageSubtract(display_, notice.damage, 0, 0);
    return;
  }
  if (fixes_event_base_ >= 0 && event.type == fixes_event_base_ + XFixesCursorNotify) {
    cursors_shown_.push_back(reinterpret_cast<const XFixesCursorNotifyEvent&>(event).cursor_serial);
    return;
  }
  switch (event.type) {
    case CreateNotify:
      Track(event.xcreatewindow.window);
      break;
    case DestroyNotify:
      // Lets Track take up a later window that is given the same id.
      damages_.erase(event.xdestroywindow.window);
      NoteHidden(event.xdestroywindow.window);
      break;
    case UnmapNotify:
      NoteHidden(event.xunmap.window);
      break;
    case MapRequest:
      // The window is not on the screen until the XMapWindow below, so the callback can still act
      // before it shows.
      if (before_map_) before_map_(event.xmaprequest.window, TitleOf(event.xmaprequest.window));
      XMapWindow(display_, event.xmaprequest.window);
      break;
    case ConfigureRequest:
      GrantConfigure(display_, event.xconfigurerequest);
      break;
    default:
      break;
  }
}

std::string ScreenWatch::TitleOf(Window window) {
  char* name = nullptr;
  std::string title;
  // Copied before the name is freed; a window without one gives an empty title.
  if (XFetchName(display_, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

}  // namespace tessary::test_support
