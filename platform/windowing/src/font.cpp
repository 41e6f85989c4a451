// The layer's one font: which file it is, how text measures and how it is
// drawn into a framebuffer, mnemonic underline included. The only part that
// knows SDL2_ttf and fontconfig; dialogs, menus and buttons only measure
// and draw.
#include "font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tessary::windowing {
namespace {

// Dialog units follow the font, so changing this resizes every dialog.
constexpr int kPointSize = 14;

std::string FontFileFromFontconfig() {
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return path;
}

// TESSARY_WINDOWING_FONT first, so that a system without DejaVu Sans can
// still run; then the usual places, then whatever fontconfig offers.
std::string FindFontFile() {
  if (const char* chosen = std::getenv("TESSARY_WINDOWING_FONT")) return chosen;
  for (const char* known : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
    if (std::filesystem::exists(known)) return known;
  return FontFileFromFontconfig();
}

// font.h keeps the face opaque, so that its users need no SDL2_ttf headers.
TTF_Font* AsTtf(void* face) { return static_cast<TTF_Font*>(face); }

}  // namespace

Font& Font::Instance() {
  static Font font;
  return font;
}

Font::Font() {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    std::fprintf(stderr, "windowing: cannot start SDL2_ttf: %s\n", TTF_GetError());
    std::exit(1);
  }
  std::string file = FindFontFile();
  face_ = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), kPointSize);
  if (!face_) {
    std::fprintf(stderr,
                 "windowing: no usable font (install fonts-dejavu-core or "
                 "set TESSARY_WINDOWING_FONT): %s\n",
                 file.c_str());
    std::exit(1);
  }
  line_height_ = TTF_FontHeight(AsTtf(face_));
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int width = 0, height = 0;
  TTF_SizeUTF8(AsTtf(face_), alphabet.c_str(), &width, &height);
  // The alphabet's mean width, rounded, as the platform works out the
  // width of its dialog base unit.
  average_char_width_ = (width + 26) / 52;
}

std::string Font::WithoutMnemonic(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

char Font::Mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&')
      return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    ++i;
  }
  return 0;
}

TextSize Font::Measure(const std::string& text) const {
  std::string plain = WithoutMnemonic(text);
  TextSize size{0, line_height_};
  if (!plain.empty()) TTF_SizeUTF8(AsTtf(face_), plain.c_str(), &size.width, &size.height);
  return size;
}

int Font::PlainWidth(const std::string& text) const {
  int width = 0, height = 0;
  if (!text.empty()) TTF_SizeUTF8(AsTtf(face_), text.c_str(), &width, &height);
  return width;
}

void Font::DrawPlain(Framebuffer& target, int x, int y, const std::string& text, uint32_t rgb,
                     const Box& clip) const {
  if (text.empty()) return;
  // Rendered once in white for its coverage, which blends the wanted colour
  // into what lies beneath.
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(AsTtf(face_), text.c_str(), white);
  if (!rendered) return;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (!argb) return;
  SDL_LockSurface(argb);
  for (int row = 0; row < argb->h; ++row) {
    auto* line = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                   row * argb->pitch);
    for (int col = 0; col < argb->w; ++col) {
      auto alpha = static_cast<uint8_t>(line[col] >> 24);
      if (alpha) target.BlendPixel(x + col, y + row, rgb, alpha, clip);
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
}

// The underline spans the marked character where it stands in the text
// without its marks; only the first mark counts.
void Font::Draw(Framebuffer& target, int x, int y, const std::string& text, uint32_t rgb,
                const Box& clip) const {
  std::string plain;
  int underline_from = -1, underline_to = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    bool marked = text[i] == '&' && i + 1 < text.size();
    if (marked) ++i;
    if (marked && text[i] != '&' && underline_from < 0) {
      underline_from = PlainWidth(plain);
      underline_to = PlainWidth(plain + text[i]);
    }
    plain += text[i];
  }
  DrawPlain(target, x, y, plain, rgb, clip);
  if (underline_from >= 0) {
    int baseline = y + TTF_FontAscent(AsTtf(face_)) + 2;
    target.Fill({x + underline_from, baseline, x + underline_to, baseline + 1}, rgb, clip);
  }
}

}  // namespace tessary::windowing
