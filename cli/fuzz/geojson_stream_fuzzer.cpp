// The GeoJSON reader that holds a window of its input at once, on any bytes
// through a window of 1 to 256 bytes, so that a FeatureCollection is read
// feature by feature with the window moved and grown at every place: it
// either refuses with "NAME:LINE:COLUMN:" or gives a consistent outline set,
// --strict refusing exactly what would be repaired; where the whole text read
// at once gives outlines too, they are the same. The first byte picks the
// window and whether features are kept, the rest is the input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "geojson_outline.h"
#include "input_source.h"
#include "outline_checks.h"

namespace {

// The input as a file of memory, named by its /proc path, so that the
// reader opens and reads it as it would any file.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, std::size_t size) : fd_(memfd_create("stream", 0)) {
    FUZZ_CHECK(fd_ >= 0);
    for (std::size_t written = 0; written < size;) {
      const ssize_t n = write(fd_, data + written, size - written);
      FUZZ_CHECK(n > 0);
      written += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessary;
  constexpr uint8_t kWindowBits = 0x7f, kFeaturesBit = 0x80;
  if (size == 0) return 0;
  const std::size_t window = 1 + 2 * static_cast<std::size_t>(data[0] & kWindowBits);
  const FeatureReading features{(data[0] & kFeaturesBit) != 0, std::nullopt};
  const MemoryFile file(data + 1, size - 1);
  const std::string name = file.Path();
  const std::optional<OutlineSet> streamed = CheckReadings(
      [&](const ReadChecks& checks) {
        InputWindow input(name);
        return ReadGeoJsonOutlines(input, window, std::nullopt, checks, features);
      },
      ReadChecks{}, name);
  if (!streamed) return 0;
  const simdjson::padded_string json(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const OutlineSet whole = ParseGeoJsonOutlines(name, json, std::nullopt, {}, features);
    FUZZ_CHECK(RingsOf(whole) == RingsOf(*streamed));
  } catch (const InputError& error) {
    CheckRefusal(error, name);
  }
  return 0;
}
