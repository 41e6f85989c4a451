// The screen as a binary PPM picture in the file TESSARY_GRAPHICS_DUMP names.
#ifndef TESSARY_GRAPHICS_SCREEN_DUMP_H_
#define TESSARY_GRAPHICS_SCREEN_DUMP_H_

#include <string>

#include "framebuffer.h"

namespace tessary::graphics {

// The file TESSARY_GRAPHICS_DUMP names; empty when it is unset or empty.
std::string DumpPath();

// Empty when a picture can be written to path, else why not. Only a regular
// file will do (it is created when missing); a FIFO or device is refused at
// once, never waited on.
std::string CheckDumpFile(const std::string& path);

// Replaces the file's content by the screen's picture. Empty on success,
// else why it failed.
std::string WriteDump(const std::string& path, const FrameBuffer& screen);

// "TESSARY_GRAPHICS_DUMP=path cannot take the screen's picture: why".
std::string DumpFailure(const std::string& path, const std::string& why);

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_SCREEN_DUMP_H_
