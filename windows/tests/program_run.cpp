/*
 * Drives one run of the program through queued script steps and reads back what it drew. A test
 * queues its steps first and then enters WINMAIN, which takes them while it builds and handles
 * messages. Steps tell the build from what follows by whether TheRegion is still null. The
 * counters last as long as the process, and StartRun leaves them alone.
 */
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessary::test_support {
namespace {

bool program_started = false;
int probes_during_build = 0;
std::set<HDC> lent;
int most_lent = 0;

// The build has ended once the region exists (built or stopped).
bool BuildEnded() { return TheRegion != nullptr; }

// Each round queues a fresh step holding its own copy of `rest`, since the step runs after this
// call has returned.
void WaitForBuild(std::function<void()> rest) {
  tessary::headless::Call([rest] {
    if (BuildEnded()) {
      rest();
      return;
    }
    // One message for whoever takes the next one, so that this step does
    // not run again within the same request; the script holds nothing else.
    PostMessage(MainHwnd, WM_NULL, 0, 0);
    WaitForBuild(rest);
  });
}

}  // namespace

void StartRun() {
  ASSERT_FALSE(program_started) << "TessaryW runs once per process; run each test on its own";
  program_started = true;
  tessary::headless::Reset();
}

int16_t RunProgram() {
  char command_line[] = "";
  return WINMAIN(kInstance, 0, command_line, SW_SHOWNORMAL);
}

void AfterBuild(std::function<void()> rest) { WaitForBuild(std::move(rest)); }

void QueueBuildProbes(int count) {
  for (int k = 0; k < count; ++k)
    tessary::headless::Call([] {
      // Probes left over when the build ends still post their message but go uncounted, so `count`
      // must exceed the expected hook calls or it caps the result.
      if (!BuildEnded()) ++probes_during_build;
      PostMessage(MainHwnd, WM_NULL, 0, 0);
    });
}

int BuildProbesTakenDuringBuild() { return probes_during_build; }

int LentContexts() { return static_cast<int>(lent.size()); }
int MostLentContexts() { return most_lent; }

std::vector<RectangleCall> RectanglesOf(HWND hwnd) {
  std::vector<RectangleCall> drawn;
  for (const RectangleCall& call : tessary::headless::RectangleCalls())
    if (call.hwnd == hwnd) drawn.push_back(call);
  return drawn;
}

MainWindowDrawing DrawnIntoMainWindow() {
  MainWindowDrawing drawn;
  std::vector<RectangleCall> drawing;
  for (const RectangleCall& call : RectanglesOf(MainHwnd)) {
    // Status squares are told apart by their exact corners; counted as cells, they would shift
    // every later split.
    if (call.left == StatUL && call.top == StatUL && call.right == StatLR &&
        call.bottom == StatLR) {
      drawn.squares.push_back(call);
      continue;
    }
    drawing.push_back(call);
    // With 482 cells per region, 500 calls give one drawing of 482 and a last one of 18.
    if (static_cast<int16_t>(drawing.size()) == RegionNumQC) {
      drawn.drawings.push_back(drawing);
      drawing.clear();
    }
  }
  if (!drawing.empty()) drawn.drawings.push_back(std::move(drawing));
  return drawn;
}

bool AllShow(const std::vector<std::vector<RectangleCall>>& drawings,
             const std::vector<RectangleCall>& picture) {
  auto same_cell = [](const RectangleCall& a, const RectangleCall& b) {
    return a.hwnd == b.hwnd && a.left == b.left && a.top == b.top && a.right == b.right &&
           a.bottom == b.bottom && a.brush == b.brush;
  };
  return std::all_of(drawings.begin(), drawings.end(), [&](const auto& drawing) {
    // Lengths and order count too, so a drawing cut short differs from a whole picture.
    return std::equal(drawing.begin(), drawing.end(), picture.begin(), picture.end(), same_cell);
  });
}

HWND ProgressFrame() { return IsWindow(BuildHdlg) ? GetDlgItem(BuildHdlg, IDC_PROGRESS_FRAME) : 0; }

std::string ItemText(HWND hdlg, int16_t id) {
  char text[256];
  GetDlgItemText(hdlg, id, text, sizeof text);
  return text;
}

std::string Caption(HWND hwnd) {
  char text[256];
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

HWND Active() { return tessary::headless::ActiveWindow(); }

int16_t ShrinkageMenuState() { return GetMenuState(GetMenu(MainHwnd), IDM_SHRINK, MF_BYCOMMAND); }

}  // namespace tessary::test_support

// The program's GetDC and ReleaseDC calls, counted on their way to the
// layer (linked with --wrap of the two symbols).
extern "C" {
// The part after `__real_` is the mangled name of GetDC with its unsigned short parameter; if that
// type changes, these names and the link option must follow.
HDC __real__Z5GetDCt(HWND hwnd);
int16_t __real__Z9ReleaseDCtt(HWND hwnd, HDC hdc);

HDC __wrap__Z5GetDCt(HWND hwnd) {
  HDC hdc = __real__Z5GetDCt(hwnd);
  // A null result lends nothing, so it is not recorded.
  if (hdc) {
    tessary::test_support::lent.insert(hdc);
    tessary::test_support::most_lent = std::max(
        tessary::test_support::most_lent, static_cast<int>(tessary::test_support::lent.size()));
  }
  return hdc;
}

int16_t __wrap__Z9ReleaseDCtt(HWND hwnd, HDC hdc) {
  tessary::test_support::lent.erase(hdc);
  return __real__Z9ReleaseDCtt(hwnd, hdc);
}
}
