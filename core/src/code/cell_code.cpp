/*
 * Turns a cell code into text, one digit 0 to 3 a level, and back; the root is the empty text.
 */
#include "tessary/cell_code.h"

namespace tessary {

std::string CellCode::ToString() const {
  if (!IsValid()) return "(invalid)";
  std::string text(static_cast<std::size_t>(Level()), '0');
  for (int k = 0; k < Level(); ++k)
    text[static_cast<std::size_t>(k)] = static_cast<char>('0' + Quit(k));
  return text;
}

std::optional<CellCode> CellCode::FromString(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(kMaxLevel)) return std::nullopt;
  uint64_t quits = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '3') return std::nullopt;
    quits = quits << kQuitBits | static_cast<uint64_t>(digit - '0');
  }
  const int level = static_cast<int>(text.size());
  // The 1 below the last quit marks the level: "12" gives 6, then 13 before the shift.
  return CellCode((quits << 1 | 1) << (kQuitBits * (kMaxLevel - level)));
}

}  // namespace tessary
