#ifndef TESSARY_GRAPHICS_GRAPHICS_CONTROL_H_
#define TESSARY_GRAPHICS_GRAPHICS_CONTROL_H_
// Access to the graphics layer beyond the usual calls: the driver setting,
// checked ahead of initgraph; and for tests, the memory driver, its pixels and
// its scripted keys.
#include <functional>
#include <vector>

namespace tessary::graphics {

// Whether initgraph with DETECT will know the driver TESSARY_GRAPHICS names,
// opening nothing: a program can refuse a bad setting before the work that
// comes ahead of its graphics. When false, graphresult and grapherrormsg
// tell why, in the words initgraph would use.
bool DriverSettingIsKnown();
// Makes every later initgraph use the memory driver with this mode.
void UseMemoryDriver(int width, int height, int max_color);
// Undoes UseMemoryDriver: initgraph goes by its arguments and the environment.
void UseConfiguredDriver();
// Keys the memory driver hands out: one batch each time the program waits
// for a key, as if the user had typed the batch while the program was busy.
// When the batches are used up the driver delivers no more keys.
void ScriptKeys(std::vector<std::vector<int>> batches);
// Called each time the program waits for a key, before the next batch is
// handed out; the screen can be read with Pixel there.
void OnKeyWait(std::function<void()> hook);
// Colour number of a pixel of the current (or last) graphics screen.
int Pixel(int x, int y);

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_GRAPHICS_CONTROL_H_
