/*
 * Reads WKB in one pass and gives each polygon its own Outline. One offset moves through the
 * bytes, and each advance is covered by a Need check made before it. A geometry's header sets the
 * byte order and dimensions for its body; multi-geometries and collections then recurse into the
 * same reader. Errors leave as a CoverError, and outlines appended before the throw stay in the
 * caller's vector.
 */
#include "wkb_outline.h"

#include <bit>
#include <string>

#include "tessary/cover_error.h"

namespace tessary::python {
namespace {

constexpr std::size_t kLeastRingPositions = 4;  // a triangle and its closing position
constexpr int kMaxCollectionDepth = 64;

// Base types of WKB.
enum WkbType : uint32_t {
  kPoint = 1,
  kLineString = 2,
  kPolygon = 3,
  kMultiPoint = 4,
  kMultiLineString = 5,
  kMultiPolygon = 6,
  kGeometryCollection = 7,
};

// Extended WKB's flags in the type code.
constexpr uint32_t kZFlag = 0x80000000u;
constexpr uint32_t kMFlag = 0x40000000u;
constexpr uint32_t kSridFlag = 0x20000000u;
constexpr uint32_t kIsoDimensionStep = 1000;

class WkbReader {
 public:
  explicit WkbReader(std::span<const uint8_t> wkb) : wkb_(wkb) {}

  void ReadGeometry(std::vector<Outline>& outlines, int depth) {
    const std::size_t start = offset_;
    little_endian_ = ReadByteOrder();
    uint32_t type = ReadUint32();
    int dimensions = 2;
    if (type & kZFlag) ++dimensions;
    if (type & kMFlag) ++dimensions;
    // The SRID sits between the type code and the body, so it must be consumed here although its
    // value is dropped.
    if (type & kSridFlag) ReadUint32();
    type &= ~(kZFlag | kMFlag | kSridFlag);
    // ISO: 1000 for Z, 2000 for M, 3000 for both.
    const uint32_t iso_extra = type / kIsoDimensionStep;
    // With the flags gone, 3003 gives 3 here, so dimensions becomes 4 and the remainder 3 selects
    // a polygon.
    if (iso_extra > 3) Fail("a WKB geometry type, not " + std::to_string(type), start);
    dimensions += iso_extra == 3 ? 2 : (iso_extra > 0 ? 1 : 0);
    type %= kIsoDimensionStep;
    switch (type) {
      case kPoint:
        SkipPositions(1, dimensions);
        break;
      case kLineString:
        SkipPositions(ReadUint32(), dimensions);
        break;
      case kPolygon:
        // The outline is appended before its rings are read, so a polygon with no usable ring
        // still yields an empty one.
        ReadPolygon(outlines.emplace_back(), dimensions);
        break;
      case kMultiPoint:
      case kMultiLineString:
      case kMultiPolygon:
        ReadMembers(outlines, depth);
        break;
      case kGeometryCollection:
        // The outermost collection has depth 0, so 64 nested collections pass and the 65th fails.
        if (depth == kMaxCollectionDepth) {
          Fail(
              "GeometryCollections nested at most " + std::to_string(kMaxCollectionDepth) + " deep",
              start);
        }
        ReadMembers(outlines, depth + 1);
        break;
      default:
        Fail("a WKB geometry type, not " + std::to_string(type), start);
    }
  }

  void CheckAtEnd() const {
    if (offset_ != wkb_.size()) Fail("the end of the WKB after the geometry", offset_);
  }

 private:
  void ReadMembers(std::vector<Outline>& outlines, int depth) {
    // The count must be read before the loop: each member's header overwrites little_endian_,
    // which isn't restored afterwards.
    const uint32_t count = ReadUint32();
    for (uint32_t k = 0; k < count; ++k) ReadGeometry(outlines, depth);
  }

  void ReadPolygon(Outline& outline, int dimensions) {
    const uint32_t rings = ReadUint32();
    for (uint32_t r = 0; r < rings; ++r) {
      const uint32_t count = ReadUint32();
      // Checks the whole ring at once, in 64 bits so the product can't wrap. A huge count thus
      // fails before any position is stored, and the unchecked skip of Z and M below stays in
      // bounds.
      Need(static_cast<uint64_t>(count) * dimensions * sizeof(double));
      ring_.clear();
      for (uint32_t k = 0; k < count; ++k) {
        const double x = ReadDouble();
        const double y = ReadDouble();
        offset_ += (dimensions - 2) * sizeof(double);
        ring_.push_back({x, y});
      }
      AddPolygonRing(outline, ring_);
    }
  }

  void SkipPositions(uint64_t count, int dimensions) {
    const uint64_t bytes = count * dimensions * sizeof(double);
    Need(bytes);
    offset_ += bytes;
  }

  bool ReadByteOrder() {
    Need(1);
    const uint8_t order = wkb_[offset_];
    if (order > 1) {
      Fail("a WKB byte order of 0 or 1, not " + std::to_string(order), offset_);
    }
    ++offset_;
    return order == 1;
  }

  uint32_t ReadUint32() { return static_cast<uint32_t>(ReadUnsigned(sizeof(uint32_t))); }

  double ReadDouble() { return std::bit_cast<double>(ReadUnsigned(sizeof(uint64_t))); }

  // An unsigned number of `bytes` bytes in the geometry's byte order.
  uint64_t ReadUnsigned(std::size_t bytes) {
    Need(bytes);
    uint64_t value = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
      // For four bytes the first one is shifted by 0 in little-endian order and by 24 in
      // big-endian order.
      const std::size_t shift = 8 * (little_endian_ ? k : bytes - 1 - k);
      value |= static_cast<uint64_t>(wkb_[offset_ + k]) << shift;
    }
    offset_ += bytes;
    return value;
  }

  void Need(uint64_t bytes) const {
    // Compares with the bytes left instead of adding to offset_, which never exceeds the size, so
    // neither side can wrap.
    if (bytes > wkb_.size() - offset_) {
      Fail("WKB of " + std::to_string(offset_ + bytes) + " bytes or more, not " +
               std::to_string(wkb_.size()),
           offset_);
    }
  }

  [[noreturn]] void Fail(const std::string& expected, std::size_t at) const {
    throw CoverError("invalid WKB at byte " + std::to_string(at) + ": expected " + expected);
  }

  std::span<const uint8_t> wkb_;
  std::size_t offset_ = 0;
  bool little_endian_ = true;
  std::vector<Position> ring_;  // the ring being read
};

}  // namespace

void AddPolygonRing(Outline& outline, std::vector<Position>& ring) {
  const bool closed = ring.size() > 1 && ring.front() == ring.back();
  // Three distinct positions left open count as 3 + 1 and are kept; A, B, A is already closed,
  // counts as 3 and is dropped. An empty ring is dropped too.
  if (ring.size() + (closed ? 0 : 1) < kLeastRingPositions) return;
  if (closed) ring.pop_back();
  outline.AddRing(std::span<const Position>(ring));
}

void ReadWkbOutlines(std::span<const uint8_t> wkb, std::vector<Outline>& outlines) {
  WkbReader reader(wkb);
  reader.ReadGeometry(outlines, 0);
  reader.CheckAtEnd();
}

}  // namespace tessary::python
