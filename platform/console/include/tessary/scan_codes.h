// The codes of the PC keyboard as getch gives them: a key that types a
// character gives its code, an extended key gives kExtendedPrefix and then
// its scan code.
#ifndef TESSARY_CONSOLE_SCAN_CODES_H_
#define TESSARY_CONSOLE_SCAN_CODES_H_

namespace tessary {

// Codes of keys that type a control character.
namespace key_code {

inline constexpr int kExtendedPrefix = 0;  // the first code of an extended key
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;  // a carriage return
inline constexpr int kEscape = 27;
// Ctrl+A types 1, Ctrl+B 2, ... Ctrl+Z 26.
inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlC = 3;

}  // namespace key_code

// Second codes of the extended keys.
namespace scan_code {

inline constexpr int kCtrlAt = 3;  // Ctrl+@, the key that types NUL
inline constexpr int kF1 = 59;
inline constexpr int kF10 = 68;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;  // the same number as the character 'S'

// F1 to F10 have consecutive codes.
constexpr int FunctionKey(int number) { return kF1 + number - 1; }

}  // namespace scan_code
}  // namespace tessary

#endif  // TESSARY_CONSOLE_SCAN_CODES_H_
