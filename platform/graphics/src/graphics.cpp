// The graphics calls: one frame buffer, the drawing state, and the driver
// that shows it.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "backend.h"
#include "framebuffer.h"
#include "screen_dump.h"
#include "tessary/console_control.h"
#include "tessary/graphics.h"
#include "tessary/graphics_control.h"

namespace tessary::graphics {
namespace {

// Drawing calls change only an in-memory frame buffer; the picture reaches the display when the
// console, about to wait for a key, calls the session's BeforeWait. initgraph settles on a driver,
// opens it, sizes the buffer to its mode and attaches the session to the console as its key
// source; restorecrtmode undoes this. One process-wide State holds the session, the last error and
// its words. Failures are recorded there through Fail for graphresult and grapherrormsg to report,
// so drawing before initgraph does nothing but set an error.
constexpr const char* kDriverVariable = "TESSARY_GRAPHICS";

// The open graphics screen; also the key source that keeps it up to date.
class Session : public tessary::console::KeySource {
 public:
  Session(std::unique_ptr<Backend> backend, FrameBuffer screen)
      : backend_(std::move(backend)), screen_(std::move(screen)) {
    // Reads the member screen_, since the parameter of the similar name has already been moved
    // from.
    color_ = fill_color_ = screen_.MaxColor();
  }

  // Versions are compared rather than pixels, so a wait with nothing drawn since the last one
  // costs neither a redraw nor another dump file.
  void BeforeWait() override {
    if (screen_.Version() == presented_version_) return;
    backend_->Present(screen_);
    DumpIfAsked();
    presented_version_ = screen_.Version();
  }
  // Both steps are needed: Invalidate makes the backend forget what it showed, and resetting the
  // version stops BeforeWait from returning early when nothing new was drawn.
  void Redraw() override {
    backend_->Invalidate();
    presented_version_ = kNeverPresented;
  }
  void Poll(std::vector<int>& keys) override { backend_->PollKeys(keys); }
  bool Wait(std::vector<int>& keys, int timeout_ms) override {
    return backend_->WaitKeys(keys, timeout_ms);
  }

  void Close() { backend_->Close(); }

  FrameBuffer& Screen() { return screen_; }
  int color_ = 0, fill_color_ = 0;
  int fill_pattern_ = SOLID_FILL;
  WriteMode write_mode_ = WriteMode::kCopy;

 private:
  // Writes the screen's picture where TESSARY_GRAPHICS_DUMP says. The file
  // was fine when graphics started; when it fails now the program ends, as
  // it would have then.
  void DumpIfAsked() const {
    const std::string path = DumpPath();
    if (path.empty()) return;
    const std::string why = WriteDump(path, screen_);
    if (why.empty()) return;
    // The terminal is given back before the message is printed, so the words do not land in the
    // full-screen picture.
    tessary::console::RestoreTerminal();
    std::fprintf(stderr, "Graph Error: %s\n", DumpFailure(path, why).c_str());
    std::exit(1);
  }

  std::unique_ptr<Backend> backend_;
  FrameBuffer screen_;
  // A new buffer starts at version 0, so 0 could not serve as the mark; with the largest 64-bit
  // value even an untouched blank screen is presented at the first wait.
  static constexpr uint64_t kNeverPresented = ~uint64_t{0};
  uint64_t presented_version_ = kNeverPresented;
};

struct State {
  std::unique_ptr<Session> session;
  // The last screen stays readable after restorecrtmode, for tests.
  std::optional<FrameBuffer> last_screen;
  int result = grOk;
  // Outlives the reset of result in graphresult, so a program can read the code first and ask for
  // the words afterwards.
  std::string detail;  // words for the last error
  std::optional<MemoryMode> forced_memory;
};

// Built on first use, so the calls work whatever order static objects in other files are
// initialised in.
State& TheState() {
  static State state;
  return state;
}

int Fail(int code, std::string detail) {
  TheState().result = code;
  TheState().detail = std::move(detail);
  return code;
}

// Empty when the directory may be used, else why not.
std::string CheckDriverDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  struct stat info;
  // stat follows symbolic links, so a link to a directory is accepted.
  if (stat(path, &info) != 0)
    return std::string("the driver directory \"") + path +
           "\" does not exist (BGIDIR names it; the drivers are built in, so "
           "BGIDIR may be left unset)";
  if (!S_ISDIR(info.st_mode))
    return std::string("the driver directory \"") + path + "\" is not a directory (check BGIDIR)";
  return {};
}

// The sides and colours a memory mode may have: coordinates are 16-bit, and a
// pixel holds its colour number in a byte.
constexpr int kLargestSide = INT16_MAX;
constexpr int kLargestColor = UINT8_MAX;
constexpr const char* kMemoryPrefix = "memory:";

// One whole number from 1 to largest at the start of text, followed by
// `then` (or by the end of text when then is '\0'); text moves past both.
std::optional<int> ReadField(std::string_view& text, int largest, char then) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too big for int arrives as an error, and a negative one parses but falls below 1;
  // both are refused.
  if (error != std::errc() || value < 1 || value > largest) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  if (then == '\0') return text.empty() ? std::optional<int>(value) : std::nullopt;
  if (text.empty() || text.front() != then) return std::nullopt;
  text.remove_prefix(1);
  return value;
}

// "WxHxC", all of it; nullopt when it is anything else.
std::optional<MemoryMode> ParseMemoryMode(std::string_view text) {
  std::optional<int> width = ReadField(text, kLargestSide, 'x');
  // Each field is read only if the one before it was good, because all three consume the same text
  // from left to right.
  std::optional<int> height = width ? ReadField(text, kLargestSide, 'x') : std::nullopt;
  std::optional<int> max_color = height ? ReadField(text, kLargestColor, '\0') : std::nullopt;
  if (!max_color) return std::nullopt;
  return MemoryMode{*width, *height, *max_color};
}

struct Choice {
  int driver = DETECT;
  MemoryMode memory;
};

// Names must match exactly, including case. Plain "memory" gets the default 640 x 480 mode with
// largest colour 15, while "memory:" followed by a malformed mode falls through to nullopt instead
// of using that default.
std::optional<Choice> ChoiceByName(const std::string& name) {
  if (name.empty() || name == "auto") return Choice{DETECT, {}};
  if (name == "window") return Choice{WINDOW_DRIVER, {}};
  if (name == "terminal") return Choice{TERMINAL_DRIVER, {}};
  if (name == "memory") return Choice{MEMORY_DRIVER, {}};
  if (name.starts_with(kMemoryPrefix)) {
    std::optional<MemoryMode> mode =
        ParseMemoryMode(std::string_view(name).substr(std::strlen(kMemoryPrefix)));
    if (mode) return Choice{MEMORY_DRIVER, *mode};
  }
  return std::nullopt;
}

// The driver TESSARY_GRAPHICS names; nullopt with an error when none.
std::optional<Choice> DriverByName(const std::string& name) {
  std::optional<Choice> choice = ChoiceByName(name);
  if (!choice)
    Fail(grUnknownDriver, std::string(kDriverVariable) + "=" + name +
                              " is not a graphics setting; use window, terminal, memory, auto, or "
                              "memory:WxHxC for a memory screen W pixels wide and H high (1 to " +
                              std::to_string(kLargestSide) +
                              " each) whose largest colour is C (1 to " +
                              std::to_string(kLargestColor) + "), such as memory:640x480x15");
  return choice;
}

// The driver TESSARY_GRAPHICS names, as DriverByName.
std::optional<Choice> ConfiguredDriver() {
  const char* name = std::getenv(kDriverVariable);
  // An unset variable is treated like an empty one, which means detection.
  return DriverByName(name ? name : "");
}

// Returns a backend that is already open, or nullptr with the reason in why. It records no error
// itself, so that Detect can try a second driver before anything counts as a failure.
std::unique_ptr<Backend> OpenDriver(int driver, const MemoryMode& memory, std::string& why) {
  std::unique_ptr<Backend> backend;
  switch (driver) {
    case WINDOW_DRIVER:
      backend = MakeWindowBackend();
      break;
    case TERMINAL_DRIVER:
      backend = MakeTerminalBackend();
      break;
    case MEMORY_DRIVER:
      backend = MakeMemoryBackend(memory);
      break;
    default:
      why = "no such driver number";
      return nullptr;
  }
  if (!backend->Open(why)) return nullptr;
  return backend;
}

// Window first, then terminal.
std::unique_ptr<Backend> Detect(int& driver) {
  std::string window_why;
  if (auto backend = OpenDriver(WINDOW_DRIVER, {}, window_why)) {
    driver = WINDOW_DRIVER;
    return backend;
  }
  std::string terminal_why;
  if (auto backend = OpenDriver(TERMINAL_DRIVER, {}, terminal_why)) {
    driver = TERMINAL_DRIVER;
    return backend;
  }
  Fail(grNotDetected, "no graphics display found: " + window_why + ", and " + terminal_why +
                          "; run it in a terminal or on a desktop, or pick a "
                          "driver with " +
                          kDriverVariable + "=window|terminal|memory");
  return nullptr;
}

// False with an error when TESSARY_GRAPHICS_DUMP names a file that cannot
// take the screen's picture.
bool DumpFileUsable() {
  const std::string dump = DumpPath();
  if (dump.empty()) return true;
  const std::string why = CheckDumpFile(dump);
  if (!why.empty()) Fail(grDumpFailed, DumpFailure(dump, why));
  return why.empty();
}

// The frame buffer of the driver's mode; nullopt with an error when there is
// not enough memory for it.
std::optional<FrameBuffer> ScreenFor(const Backend& backend) {
  // The pixel store takes one byte per pixel, so the largest memory mode, 32767 x 32767, asks for
  // about 1 GiB and can really fail here.
  try {
    return FrameBuffer(backend.Width(), backend.Height(), backend.MaxColor());
  } catch (const std::bad_alloc&) {
    Fail(grNoMemory, "not enough memory for a screen of " + std::to_string(backend.Width()) +
                         " x " + std::to_string(backend.Height()) + " pixels");
    return std::nullopt;
  }
}

// Does nothing without a session, so initgraph can call it unconditionally.
void CloseSession() {
  State& state = TheState();
  if (!state.session) return;
  // Detached first, because the console holds a plain pointer to the session, which is destroyed
  // below.
  tessary::console::DetachKeySource(state.session.get());
  state.session->Close();
  // Copies the buffer while the session still owns it; after the reset there would be nothing left
  // to copy.
  state.last_screen = state.session->Screen();
  state.session.reset();
}

// Gate for the calls that draw or set drawing state: they go ahead only on a non-null result. The
// getmax functions look at the session directly, so they return 0 without setting an error.
Session* Open() {
  Session* session = TheState().session.get();
  if (session == nullptr) Fail(grNoInitGraph, "graphics have not been started");
  return session;
}

}  // namespace

// Takes effect at the next initgraph and leaves an open session alone. It outranks both the driver
// argument and the environment.
void UseMemoryDriver(int width, int height, int max_color) {
  TheState().forced_memory = MemoryMode{width, height, max_color};
}

void UseConfiguredDriver() { TheState().forced_memory.reset(); }

bool DriverSettingIsKnown() {
  // Clears any earlier unread error, so that what graphresult returns afterwards is about the
  // setting alone.
  TheState().result = grOk;
  return TheState().forced_memory.has_value() || ConfiguredDriver().has_value();
}

int Pixel(int x, int y) {
  State& state = TheState();
  if (state.session) return state.session->Screen().Pixel(x, y);
  return state.last_screen ? state.last_screen->Pixel(x, y) : 0;
}

}  // namespace tessary::graphics

using namespace tessary::graphics;

void initgraph(int* driver, int* mode, const char* driver_path) {
  State& state = TheState();
  // The old screen goes before anything is checked, so a failed initgraph leaves no session open.
  CloseSession();
  state.result = grOk;
  if (std::string why = CheckDriverDirectory(driver_path); !why.empty()) {
    Fail(grNoDriverDir, why);
    return;
  }
  Choice choice{driver ? *driver : DETECT, {}};
  if (state.forced_memory) {
    choice = {MEMORY_DRIVER, *state.forced_memory};
  } else if (choice.driver == DETECT) {
    std::optional<Choice> named = ConfiguredDriver();
    if (!named) return;
    choice = *named;
  }
  // Checked before a driver opens, so a bad dump path is reported without a window or full-screen
  // picture appearing first.
  if (!DumpFileUsable()) return;
  std::unique_ptr<Backend> backend;
  if (choice.driver == DETECT) {
    backend = Detect(choice.driver);
  } else {
    std::string why;
    backend = OpenDriver(choice.driver, choice.memory, why);
    if (!backend) Fail(grDriverFailed, "the graphics driver cannot start: " + why);
  }
  if (!backend) return;
  std::optional<FrameBuffer> screen = ScreenFor(*backend);
  if (!screen) {
    // No session owns the opened driver yet, so CloseSession would not reach it; it has to be
    // closed here.
    backend->Close();
    return;
  }
  state.session = std::make_unique<Session>(std::move(backend), std::move(*screen));
  tessary::console::AttachKeySource(state.session.get());
  // The caller's variables change only once everything has succeeded; after a failure they keep
  // what was passed in.
  if (driver) *driver = choice.driver;
  if (mode) *mode = 0;
}

int graphresult() {
  int result = TheState().result;
  TheState().result = grOk;
  return result;
}

const char* grapherrormsg(int error_code) {
  // Static so the returned pointer stays valid after the call, but the next call overwrites the
  // text.
  static std::string text;
  State& state = TheState();
  switch (error_code) {
    case grOk:
      text = "no error";
      break;
    case grNoInitGraph:
    case grNotDetected:
    case grNoDriverDir:
    case grUnknownDriver:
    case grDriverFailed:
    case grNoMemory:
    case grDumpFailed:
      // detail belongs to the most recent failure, whichever of these codes is passed in.
      text = state.detail;
      break;
    default:
      text = "unknown graphics error " + std::to_string(error_code);
  }
  return text.c_str();
}

int getmaxx() {
  Session* s = TheState().session.get();
  return s ? s->Screen().Width() - 1 : 0;
}

int getmaxy() {
  Session* s = TheState().session.get();
  return s ? s->Screen().Height() - 1 : 0;
}

int getmaxcolor() {
  Session* s = TheState().session.get();
  return s ? s->Screen().MaxColor() : 0;
}

void setcolor(int color) {
  // Reduced to the mode's colours when set: with largest colour 15, 17 is stored as 1 and -1 as
  // 15; on a monochrome screen even numbers become 0.
  if (Session* s = Open()) s->color_ = s->Screen().ReduceColor(color);
}

void setfillstyle(int pattern, int color) {
  if (Session* s = Open()) {
    s->fill_pattern_ = pattern == EMPTY_FILL ? EMPTY_FILL : SOLID_FILL;
    s->fill_color_ = s->Screen().ReduceColor(color);
  }
}

void setwritemode(int mode) {
  if (Session* s = Open()) {
    // Any other number leaves the current mode as it was.
    if (mode == COPY_PUT) s->write_mode_ = WriteMode::kCopy;
    if (mode == XOR_PUT) s->write_mode_ = WriteMode::kXor;
  }
}

void line(int x1, int y1, int x2, int y2) {
  if (Session* s = Open()) s->Screen().Line(x1, y1, x2, y2, s->color_, s->write_mode_);
}

void bar(int left, int top, int right, int bottom) {
  if (Session* s = Open()) {
    // The fill colour is kept while EMPTY_FILL is in force; the choice of 0 is made afresh for
    // each bar.
    int color = s->fill_pattern_ == EMPTY_FILL ? 0 : s->fill_color_;
    s->Screen().Bar(left, top, right, bottom, color);
  }
}

void rectangle(int left, int top, int right, int bottom) {
  if (Session* s = Open())
    s->Screen().Rectangle(left, top, right, bottom, s->color_, s->write_mode_);
}

void restorecrtmode() {
  // Without a session nothing is printed, so a second call adds no extra blank line.
  if (!TheState().session) return;
  CloseSession();
  // Written after the driver has closed, so the new line goes to the ordinary screen rather than
  // the graphics one.
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
