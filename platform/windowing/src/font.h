// The one user-interface font of the layer (a TrueType face from the
// system's fonts, drawn with SDL2_ttf) and its dialog base units. One font
// for menus, dialogs and buttons, so that they all measure alike on both
// backends.
#ifndef TESSARY_WINDOWING_FONT_H_
#define TESSARY_WINDOWING_FONT_H_

#include <string>

#include "framebuffer.h"

namespace tessary::windowing {

struct TextSize {
  int width = 0;
  int height = 0;
};

class Font {
 public:
  // Opens the font; ends the program with a message when none is found.
  static Font& Instance();

  TextSize Measure(const std::string& text) const;
  int LineHeight() const { return line_height_; }
  int AverageCharWidth() const { return average_char_width_; }
  // Draws text with its top-left corner at (x, y). A "&" marks the next
  // character as the mnemonic, drawn underlined ("&&" draws one "&").
  void Draw(Framebuffer& target, int x, int y, const std::string& text, uint32_t rgb,
            const Box& clip) const;
  // Text without mnemonic marks, for measuring menu and button labels.
  static std::string WithoutMnemonic(const std::string& text);
  // Lower-case mnemonic character of text, or 0.
  static char Mnemonic(const std::string& text);

 private:
  Font();
  int PlainWidth(const std::string& text) const;
  void DrawPlain(Framebuffer& target, int x, int y, const std::string& text, uint32_t rgb,
                 const Box& clip) const;

  void* face_ = nullptr;  // TTF_Font, kept opaque here
  int line_height_ = 0;
  int average_char_width_ = 0;
};

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_FONT_H_
