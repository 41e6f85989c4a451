#ifndef TESSARY_GRAPHICS_GRAPHICS_CONTROL_H_
#define TESSARY_GRAPHICS_GRAPHICS_CONTROL_H_
// Test access to the graphics layer: the memory driver, its pixels and its
// scripted keys.
#include <functional>
#include <vector>

namespace tessary::graphics {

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
