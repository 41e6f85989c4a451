// The screen as a binary PPM picture in the file TESSARY_GRAPHICS_DUMP names.
#ifndef TESSARY_GRAPHICS_SCREEN_DUMP_H_
#define TESSARY_GRAPHICS_SCREEN_DUMP_H_

#include <string>

#include "framebuffer.h"

namespace tessary::graphics {

// The file TESSARY_GRAPHICS_DUMP names; empty when it is unset or empty.
std::string DumpPath();

// Empty when pictures can be written to path, else why not: a regular file
// (created when missing) or a FIFO will do, nothing else. Never waits.
std::string CheckDumpFile(const std::string& path);

// Replaces a regular file's content by the screen's picture, or writes it
// into a FIFO when a reader holds it open (else leaves it out): opening
// never waits. Empty on success, else why it failed.
std::string WriteDump(const std::string& path, const FrameBuffer& screen);

// "TESSARY_GRAPHICS_DUMP=path cannot take the screen's picture: why".
std::string DumpFailure(const std::string& path, const std::string& why);

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_SCREEN_DUMP_H_
