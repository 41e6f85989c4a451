#include "cover_formats.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "geojson_cover_format.h"
#include "interrupt.h"

namespace tessary {
namespace {

constexpr std::string_view kEmptyListing = "(empty)";
// Room for any unsigned 64-bit number in decimal.
constexpr std::size_t kNumberRoom = 20;
// Room for any double in its shortest form.
constexpr std::size_t kDoubleRoom = 32;

// Two base-four digits for each four bits, the higher digit first.
constexpr std::array<std::array<char, 2>, 16> kDigitPairs = [] {
  std::array<std::array<char, 2>, 16> pairs{};
  for (int k = 0; k < 16; ++k)
    pairs[k] = {static_cast<char>('0' + k / 4), static_cast<char>('0' + k % 4)};
  return pairs;
}();

class ListWriter : public CoverSink {
 public:
  explicit ListWriter(OutputBuffer& out) : out_(out) {}

  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      WriteDigits(out_, code);
      out_.Append(' ');
    }
    any_ = any_ || !codes.empty();
  }

  void Finish(bool complete) override {
    if (complete && !any_) out_.Append(kEmptyListing);
  }

 private:
  OutputBuffer& out_;
  bool any_ = false;
};

class CodesWriter : public CoverSink {
 public:
  explicit CodesWriter(OutputBuffer& out) : out_(out) {}

  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      WriteDigits(out_, code);
      out_.Append('\n');
    }
  }

  void Finish(bool) override {}

 private:
  OutputBuffer& out_;
};

class RangesWriter : public CoverSink {
 public:
  RangesWriter(OutputBuffer& out, int nquits) : out_(out), nquits_(nquits) {}

  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      const uint64_t first = code.FirstUnitCell(nquits_);
      if (open_ && first == last_ + 1) {
        last_ = code.LastUnitCell(nquits_);
        continue;
      }
      if (open_) WriteRange();
      first_ = first;
      last_ = code.LastUnitCell(nquits_);
      open_ = true;
    }
  }

  // The last range may still grow while codes come; an incomplete cover
  // leaves it out.
  void Finish(bool complete) override {
    if (complete && open_) WriteRange();
  }

 private:
  void WriteRange() {
    WriteNumber(out_, first_);
    out_.Append(' ');
    WriteNumber(out_, last_);
    out_.Append('\n');
  }

  OutputBuffer& out_;
  int nquits_;
  bool open_ = false;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
};

// "X Y Z" lines, a JSON array of [X, Y, Z], or quadkey lines: codes as tiles
// of the Web Mercator grid (web_mercator.h), written the same way whatever
// the grid.
class TilesWriter : public CoverSink {
 public:
  TilesWriter(OutputBuffer& out, CoverFormat format) : out_(out), format_(format) {}

  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      if (format_ == CoverFormat::kQuadkeys) {
        WriteDigits(out_, code);
        out_.Append('\n');
        continue;
      }
      const bool json = format_ == CoverFormat::kTilesJson;
      out_.Append(!json ? "" : any_ ? ",[" : "[[");
      WriteNumber(out_, uint64_t{code.Column()});
      out_.Append(json ? ',' : ' ');
      WriteNumber(out_, uint64_t{code.Row()});
      out_.Append(json ? ',' : ' ');
      WriteNumber(out_, static_cast<uint64_t>(code.Level()));
      out_.Append(json ? "]" : "\n");
      any_ = true;
    }
  }

  void Finish(bool complete) override {
    if (complete && format_ == CoverFormat::kTilesJson) out_.Append(any_ ? "]\n" : "[]\n");
  }

 private:
  OutputBuffer& out_;
  CoverFormat format_;
  bool any_ = false;
};

// Colours of the levels, from the largest cells (dark) to unit cells (light).
struct Rgb {
  int red, green, blue;
};
constexpr Rgb kLargestCellColour = {18, 62, 110};
constexpr Rgb kUnitCellColour = {160, 210, 245};
constexpr std::string_view kOutlineColour = "#d62728";
constexpr std::string_view kFrameColour = "#888888";
constexpr int kPictureSize = 1024;                 // pixels on a side
constexpr int64_t kOutlineWidthDivisor = 512;      // the outline is ndiv / 512 units wide
constexpr int64_t kSquareEdgeWidthDivisor = 1024;  // the squares' edges half that

class SvgWriter : public CoverSink {
 public:
  SvgWriter(OutputBuffer& out, int nquits, const SvgScene& scene)
      : out_(out), nquits_(nquits), scene_(scene) {
    for (int level = 0; level <= CellCode::kMaxLevel; ++level) {
      fills_[static_cast<std::size_t>(level)] = FillOfLevel(level);
    }
  }

  void Put(std::span<const CellCode> codes) override {
    if (codes.empty()) return;
    if (!started_) WriteHeader();
    for (const CellCode code : codes) WriteSquare(code);
  }

  void Finish(bool complete) override {
    if (!complete) return;
    if (!started_) WriteHeader();
    out_.Append("</g>\n");
    WriteOutlines();
    out_.Append("</svg>\n");
  }

 private:
  std::string FillOfLevel(int level) const {
    const double t = nquits_ <= 1 ? 1.0 : static_cast<double>(level - 1) / (nquits_ - 1);
    const auto mix = [t](int from, int to) {
      return static_cast<int>(from + (to - from) * std::clamp(t, 0.0, 1.0) + 0.5);
    };
    char text[sizeof "#rrggbb"];
    std::snprintf(text, sizeof text, "#%02x%02x%02x",
                  mix(kLargestCellColour.red, kUnitCellColour.red),
                  mix(kLargestCellColour.green, kUnitCellColour.green),
                  mix(kLargestCellColour.blue, kUnitCellColour.blue));
    return text;
  }

  void WriteHeader() {
    started_ = true;
    const std::string size = std::to_string(scene_.ndiv);
    const std::string pixels = std::to_string(kPictureSize);
    out_.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out_.Append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + pixels + "\" height=\"" +
                pixels + "\" viewBox=\"0 0 " + size + " " + size + "\">\n");
    out_.Append("<path d=\"M0 0H" + size + "V" + size + "H0Z\" fill=\"#ffffff\" stroke=\"" +
                std::string(kFrameColour) + "\" stroke-width=\"" + OutlineWidth() + "\"/>\n");
    // A thin white edge on every square shows where squares of one level meet.
    out_.Append("<g stroke=\"#ffffff\" stroke-width=\"" + SquareEdgeWidth() + "\">\n");
  }

  void WriteSquare(CellCode code) {
    const int level = code.Level();
    const int64_t side = int64_t{1} << (nquits_ - level);
    out_.Append("<rect x=\"");
    WriteNumber(out_, static_cast<int64_t>(code.Column()) * side);
    out_.Append("\" y=\"");
    WriteNumber(out_, static_cast<int64_t>(code.Row()) * side);
    out_.Append("\" width=\"");
    WriteNumber(out_, side);
    out_.Append("\" height=\"");
    WriteNumber(out_, side);
    out_.Append("\" fill=\"");
    out_.Append(fills_[static_cast<std::size_t>(level)]);
    out_.Append("\"/>\n");
  }

  // Every ring of every outline, x the column and y the row, in paths of
  // at most kSvgPathVertices vertices (unless one ring is larger).
  void WriteOutlines() {
    out_.Append("<g fill=\"none\" stroke=\"");
    out_.Append(kOutlineColour);
    out_.Append("\" stroke-width=\"" + OutlineWidth() + "\" stroke-linejoin=\"round\">\n");
    for (const Outline& outline : scene_.outlines) {
      for (uint64_t r = 0; r < outline.RingCount(); ++r) {
        if (outline.HoldsPositions()) {
          WriteRing(outline.PositionRing(r));
        } else {
          WriteRing(outline.Ring(r));
        }
      }
    }
    if (path_vertices_ > 0) out_.Append("\"/>\n");
    out_.Append("</g>\n");
  }

  // A vertex equal to the one before it (as rounding onto a coarse grid
  // makes many), or one back at the start at the end, adds nothing to the
  // drawing and is left out: the path's Z draws the edge back. A ring of a
  // single point draws nothing.
  template <typename RingPoint>
  void WriteRing(std::span<const RingPoint> ring) {
    std::size_t end = ring.size();
    while (end > 1 && ring[end - 1] == ring.front()) --end;
    if (end <= 1) return;
    std::size_t vertices = 1;
    for (std::size_t k = 1; k < end; ++k) vertices += ring[k] != ring[k - 1];
    if (path_vertices_ > 0 && path_vertices_ + vertices > kSvgPathVertices) {
      out_.Append("\"/>\n");
      path_vertices_ = 0;
    }
    if (path_vertices_ == 0) out_.Append("<path d=\"");
    path_vertices_ += vertices;
    out_.Append('M');
    for (std::size_t k = 0; k < end; ++k) {
      if (k > 0 && ring[k] == ring[k - 1]) continue;
      WritePoint(ring[k]);
    }
    out_.Append("Z\n");
  }

  void WritePoint(const Vertex& v) {
    WriteNumber(out_, v.j);
    out_.Append(' ');
    WriteNumber(out_, v.i);
    out_.Append(' ');
  }

  // A position at its place in grid units, through the scene's extent (as
  // grid units already without one), in doubles: it is only drawn.
  void WritePoint(const Position& p) {
    double column = p.x, row = p.y;
    if (const std::optional<GridExtent>& extent = scene_.extent) {
      const double ndiv = static_cast<double>(scene_.ndiv);
      // + 0.0: the zero of a reversed axis, -0, drawn as 0.
      column = (p.x - extent->x0) * ndiv / (extent->x1 - extent->x0) + 0.0;
      row = (p.y - extent->y0) * ndiv / (extent->y1 - extent->y0) + 0.0;
    }
    WriteNumber(out_, column);
    out_.Append(' ');
    WriteNumber(out_, row);
    out_.Append(' ');
  }

  std::string OutlineWidth() const { return Width(kOutlineWidthDivisor); }
  std::string SquareEdgeWidth() const { return Width(kSquareEdgeWidthDivisor); }

  // ndiv / divisor, in grid units.
  std::string Width(int64_t divisor) const {
    char text[32];
    std::snprintf(text, sizeof text, "%g",
                  static_cast<double>(scene_.ndiv) / static_cast<double>(divisor));
    return text;
  }

  OutputBuffer& out_;
  int nquits_;
  const SvgScene& scene_;
  std::array<std::string, CellCode::kMaxLevel + 1> fills_;
  bool started_ = false;
  std::size_t path_vertices_ = 0;  // in the outline's open path; 0 for none
};

}  // namespace

// The quits, read as a base-four number, lie above the code's lowest set bit.
void WriteDigits(OutputBuffer& out, CellCode code) {
  const std::size_t level = static_cast<std::size_t>(code.Level());
  uint64_t quits = code.id() >> (std::countr_zero(code.id()) + 1);
  char* digits = out.Reserve(level);
  std::size_t end = level;
  for (; end >= 2; end -= 2, quits >>= 4)
    std::memcpy(digits + end - 2, kDigitPairs[quits & 15].data(), 2);
  if (end == 1) digits[0] = static_cast<char>('0' + (quits & 3));
  out.Commit(level);
}

void WriteNumber(OutputBuffer& out, uint64_t value) {
  char* digits = out.Reserve(kNumberRoom);
  out.Commit(
      static_cast<std::size_t>(std::to_chars(digits, digits + kNumberRoom, value).ptr - digits));
}

void WriteNumber(OutputBuffer& out, int64_t value) {
  char* digits = out.Reserve(kNumberRoom);
  out.Commit(
      static_cast<std::size_t>(std::to_chars(digits, digits + kNumberRoom, value).ptr - digits));
}

void WriteNumber(OutputBuffer& out, double value) {
  char* text = out.Reserve(kDoubleRoom);
  out.Commit(static_cast<std::size_t>(std::to_chars(text, text + kDoubleRoom, value).ptr - text));
}

std::unique_ptr<CoverSink> MakeFormatWriter(CoverFormat format, int nquits, OutputBuffer& out,
                                            const SvgScene& scene) {
  switch (format) {
    case CoverFormat::kList:
      return std::make_unique<ListWriter>(out);
    case CoverFormat::kCodes:
      return std::make_unique<CodesWriter>(out);
    case CoverFormat::kRanges:
      return std::make_unique<RangesWriter>(out, nquits);
    case CoverFormat::kSvg:
      return std::make_unique<SvgWriter>(out, nquits, scene);
    case CoverFormat::kGeoJsonCells:
      return MakeGeoJsonCellsWriter(nquits, out, scene.extent);
    case CoverFormat::kGeoJsonOutline:
      return MakeGeoJsonOutlineWriter(nquits, out, scene.extent);
    case CoverFormat::kTiles:
    case CoverFormat::kTilesJson:
    case CoverFormat::kQuadkeys:
      return std::make_unique<TilesWriter>(out, format);
    case CoverFormat::kCsv:
    case CoverFormat::kTsv:
    case CoverFormat::kCsvRanges:
    case CoverFormat::kTsvRanges:
      break;  // feature_formats.h
  }
  return nullptr;
}

void CodeCounts::Add(std::span<const CellCode> codes) {
  for (const CellCode code : codes) {
    const int level = code.Level();
    ++per_level_[static_cast<std::size_t>(level)];
    unit_cells_ += uint64_t{1} << (CellCode::kQuitBits * (nquits_ - level));
  }
  codes_.fetch_add(codes.size(), std::memory_order_relaxed);
}

void CoverTally::Put(std::span<const CellCode> codes) {
  if (InterruptSignal() != 0) return;
  counts_.Add(codes);
  next_.Put(codes);
}

void CoverTally::Finish(bool complete) { next_.Finish(complete && InterruptSignal() == 0); }

}  // namespace tessary
