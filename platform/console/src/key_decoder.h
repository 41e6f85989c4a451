#ifndef TESSARY_CONSOLE_KEY_DECODER_H_
#define TESSARY_CONSOLE_KEY_DECODER_H_
// Turns the bytes a terminal sends for key presses into PC keyboard codes:
// plain characters as themselves, extended keys as 0 followed by the scan
// code. Pure: no I/O and no clock; the caller decides when a pending Escape
// has waited long enough and then calls Expire.
#include <string>
#include <vector>

namespace tessary::console {

class KeyDecoder {
 public:
  // Decodes one byte; appends any keys it completes.
  void Feed(unsigned char byte, std::vector<int>& keys);
  // No further byte came in time: what is pending is typed keys, not a
  // sequence (a lone Escape, or Escape followed by ordinary characters).
  void Expire(std::vector<int>& keys);
  // True while bytes wait for the rest of an escape sequence.
  bool Pending() const { return !pending_.empty(); }

 private:
  void FeedPlain(unsigned char byte, std::vector<int>& keys);
  void FinishCsi(unsigned char final_byte, std::vector<int>& keys);
  void FinishSs3(unsigned char final_byte, std::vector<int>& keys);

  std::string pending_;  // starts with Escape when not empty
};

}  // namespace tessary::console

#endif  // TESSARY_CONSOLE_KEY_DECODER_H_
