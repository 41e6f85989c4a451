// Helpers for tests that run the real TessaryW procedures on the headless
// backend: one run of WINMAIN per test process, script steps that wait for
// the end of the build, and read-back of what was drawn.
#ifndef TESSARY_WINDOWS_TESTS_PROGRAM_RUN_H_
#define TESSARY_WINDOWS_TESTS_PROGRAM_RUN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessary/windowing.h"
#include "tessary/windowing_headless.h"
#include "tessaryw.h"

namespace tessary::test_support {

using tessary::headless::RectangleCall;

// The instance handle the tests hand to WINMAIN.
constexpr HINSTANCE kInstance = 42;

// Starts a fresh headless run. The program keeps its state in statics, so
// a process runs it only once; a second start in the same process fails the
// test (ctest runs every test in a process of its own).
void StartRun();

// WINMAIN as the program's main() calls it; returns its result.
int16_t RunProgram();

// Queues a step that waits, letting the build hook and the main loop take
// one message each time it comes round, until the first build has ended,
// and then queues `rest`. Queue it last: steps queued after it would be
// taken while it waits.
void AfterBuild(std::function<void()> rest);

// Queues `count` steps that each hand the program one harmless message and
// count themselves when they are taken while the build runs. As each call
// of the build hook takes one waiting message, the count is the number of
// hook calls made while they lasted.
void QueueBuildProbes(int count);
int BuildProbesTakenDuringBuild();

// Contexts that the program's GetDC calls lent and ReleaseDC has not taken
// back yet (the test executables wrap both calls to count them).
int LentContexts();
// Most contexts that were ever lent at the same time.
int MostLentContexts();

// Rectangles drawn so far into the client area of hwnd.
std::vector<RectangleCall> RectanglesOf(HWND hwnd);

// What was drawn into the main window: whole drawings of the region, one
// per paint (RegionNumQC cells each, the last one cut short when a paint is
// still drawing), and the status squares drawn between them.
struct MainWindowDrawing {
  std::vector<std::vector<RectangleCall>> drawings;
  std::vector<RectangleCall> squares;
};
MainWindowDrawing DrawnIntoMainWindow();
// True when every drawing shows the same cells as `picture` (the same
// rectangles with the same brushes, whatever the cursor was meanwhile).
bool AllShow(const std::vector<std::vector<RectangleCall>>& drawings,
             const std::vector<RectangleCall>& picture);

// The progress frame of the build dialog, 0 once the dialog is gone.
HWND ProgressFrame();

// Text of a dialog control, caption of a window.
std::string ItemText(HWND hdlg, int16_t id);
std::string Caption(HWND hwnd);

// The topmost enabled window (a dialog or message box while one runs).
HWND Active();

// Checked state of the Shrinkage menu item: MF_CHECKED or 0.
int16_t ShrinkageMenuState();

}  // namespace tessary::test_support

#endif  // TESSARY_WINDOWS_TESTS_PROGRAM_RUN_H_
