// Streams a cover into a sink of one's own, which never holds the codes:
// it counts them and the unit cells they cover. Then asks for a grid of no
// divisions, to show how the library refuses bad input.
//   stream_cover NDIV I J I J I J ...
// prints "codes C cells U" and the refusal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "tessary/cover.h"

namespace {

class CountingSink final : public tessary::CoverSink {
 public:
  explicit CountingSink(tessary::Grid grid) : grid_(grid) {}

  void Put(std::span<const tessary::CellCode> codes) override {
    for (const tessary::CellCode code : codes) {
      const int levels_below = grid_.Quits() - code.Level();
      cells_ += uint64_t{1} << (2 * levels_below);
    }
    codes_ += codes.size();
  }
  void Finish(bool complete) override { complete_ = complete; }

  uint64_t Codes() const { return codes_; }
  uint64_t Cells() const { return cells_; }
  bool Complete() const { return complete_; }

 private:
  tessary::Grid grid_;
  uint64_t codes_ = 0;
  uint64_t cells_ = 0;
  bool complete_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return 2;
  std::vector<tessary::Vertex> ring;
  for (int k = 2; k + 1 < argc; k += 2) {
    ring.push_back({std::atoll(argv[k]), std::atoll(argv[k + 1])});
  }
  tessary::Outline outline;
  outline.AddRing(ring);

  tessary::CoverOptions options;
  options.grid = tessary::Grid(std::atoll(argv[1]));
  options.progress = [](double fraction_done) { return fraction_done <= 1.0; };
  CountingSink sink(options.grid);
  const tessary::CoverReport report = tessary::StreamCover({&outline, 1}, options, sink);
  if (report.status != tessary::CoverStatus::kComplete || !sink.Complete()) return 1;
  std::printf("codes %llu cells %llu\n", static_cast<unsigned long long>(sink.Codes()),
              static_cast<unsigned long long>(sink.Cells()));

  options.grid = tessary::Grid();
  try {
    tessary::StreamCover({&outline, 1}, options, sink);
  } catch (const tessary::CoverError& error) {
    std::printf("refused: %s\n", error.what());
  }
  return 0;
}
