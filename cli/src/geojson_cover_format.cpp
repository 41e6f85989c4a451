#include "geojson_cover_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "cover_formats.h"
#include "interrupt.h"
#include "tessary/web_mercator.h"

namespace tessary {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr unsigned char kFirstPrintable = 0x20;  // below it, control characters

struct Point {
  int64_t x = 0;  // column
  int64_t y = 0;  // row
  auto operator<=>(const Point&) const = default;
};

// Writes grid points as positions, through the extent when there is one.
class PositionWriter {
 public:
  PositionWriter(OutputBuffer& out, const std::optional<GridExtent>& extent)
      : out_(out),
        extent_(extent),
        flips_(extent && (extent->x1 < extent->x0) != (extent->y1 < extent->y0)) {}

  // A closed ring through `points`, counter-clockwise in grid units kept so
  // in the coordinates written: reversed (from the same first point) when
  // the extent flips one axis.
  void WriteRing(std::span<const Point> points) {
    out_.Append('[');
    WritePosition(points[0]);
    for (std::size_t k = 1; k < points.size(); ++k) {
      out_.Append(',');
      WritePosition(points[flips_ ? points.size() - k : k]);
    }
    out_.Append(',');
    WritePosition(points[0]);
    out_.Append(']');
  }

 private:
  void WritePosition(Point p) {
    out_.Append('[');
    if (extent_ && extent_->web_mercator) {
      const Position lonlat =
          web_mercator::LonLatOfGridPoint(p.x, p.y, Grid::QuitsFor(extent_->ndiv));
      WriteNumber(out_, lonlat.x);
      out_.Append(',');
      WriteNumber(out_, lonlat.y);
    } else if (extent_) {
      WriteCoordinate(p.x, extent_->x0, extent_->x1);
      out_.Append(',');
      WriteCoordinate(p.y, extent_->y0, extent_->y1);
    } else {
      WriteNumber(out_, p.x);
      out_.Append(',');
      WriteNumber(out_, p.y);
    }
    out_.Append(']');
  }

  // Grid line `grid` of the axis that the extent runs from `from` to `to`.
  void WriteCoordinate(int64_t grid, double from, double to) {
    WriteNumber(
        out_, from + static_cast<double>(grid) * (to - from) / static_cast<double>(extent_->ndiv));
  }

  OutputBuffer& out_;
  std::optional<GridExtent> extent_;
  bool flips_;
};

// A cell's square in grid units.
struct Square {
  int64_t column, row, side;
};

Square SquareOf(CellCode code, int nquits) {
  const int64_t side = int64_t{1} << (nquits - code.Level());
  return {static_cast<int64_t>(code.Column()) * side, static_cast<int64_t>(code.Row()) * side,
          side};
}

// The corners of a square, counter-clockwise in grid units (rows upward).
std::array<Point, 4> CornersOf(const Square& s) {
  return {{{s.column, s.row},
           {s.column + s.side, s.row},
           {s.column + s.side, s.row + s.side},
           {s.column, s.row + s.side}}};
}

constexpr std::string_view kCollectionStart = R"({"type":"FeatureCollection","features":[)";
constexpr std::string_view kFeatureStart = R"({"type":"Feature","properties":{)";
constexpr std::string_view kOutlineGeometry =
    R"(},"geometry":{"type":"MultiPolygon","coordinates":[)";
constexpr std::string_view kCollectionEnd = "\n]}\n";
constexpr std::string_view kOutlineEnd = "\n]}}";

// The properties "feature" and "flag" of the labelled formats.
class LabelWriter {
 public:
  LabelWriter(OutputBuffer& out, const FeatureLabels& labels)
      : out_(out),
        ids_(labels.ids),
        flags_{JsonString(labels.unflagged), JsonString("inside"), JsonString("boundary")} {}

  void WriteFeature(uint32_t feature) {
    out_.Append(R"("feature":)");
    out_.Append(ids_[feature]);
  }

  void WriteFlag(CellFlag flag) {
    out_.Append(R"("flag":)");
    out_.Append(flags_[static_cast<std::size_t>(flag)]);
  }

 private:
  OutputBuffer& out_;
  std::span<const std::string> ids_;
  std::array<std::string, 3> flags_;  // the CellFlags' names as JSON strings, in their order
};

// The Features of a FeatureCollection written one by one, the collection's
// start with the first of them.
class CollectionWriter {
 public:
  explicit CollectionWriter(OutputBuffer& out) : out_(out) {}

  void StartFeature() {
    out_.Append(started_ ? ",\n" : kCollectionStart);
    if (!started_) out_.Append('\n');
    started_ = true;
    out_.Append(kFeatureStart);
  }

  void Finish() {
    if (!started_) out_.Append(kCollectionStart);
    out_.Append(kCollectionEnd);
  }

 private:
  OutputBuffer& out_;
  bool started_ = false;
};

// One Feature per code. With labels, its properties are those of the
// tables' columns, feature, code, level and flag; without, code and level.
class CellsWriter : public FeatureCoverSink {
 public:
  CellsWriter(int nquits, OutputBuffer& out, const std::optional<GridExtent>& extent,
              const std::optional<FeatureLabels>& labels)
      : nquits_(nquits), out_(out), positions_(out, extent), collection_(out) {
    if (labels) labels_.emplace(out, *labels);
  }

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    for (const CellCode code : codes) WriteFeature(feature, flag, code);
  }

  void FinishFeature(uint32_t) override {}

  void Finish(bool complete) override {
    if (complete) collection_.Finish();
  }

 private:
  void WriteFeature(uint32_t feature, CellFlag flag, CellCode code) {
    collection_.StartFeature();
    if (labels_) {
      labels_->WriteFeature(feature);
      out_.Append(',');
    }
    out_.Append(R"("code":")");
    WriteDigits(out_, code);
    out_.Append(R"(","level":)");
    WriteNumber(out_, int64_t{code.Level()});
    if (labels_) {
      out_.Append(',');
      labels_->WriteFlag(flag);
    }
    out_.Append(R"(},"geometry":{"type":"Polygon","coordinates":[)");
    positions_.WriteRing(CornersOf(SquareOf(code, nquits_)));
    out_.Append("]}}");
  }

  int nquits_;
  OutputBuffer& out_;
  PositionWriter positions_;
  CollectionWriter collection_;
  std::optional<LabelWriter> labels_;
};

// A piece of the union's boundary along one grid line, directed with the
// cells on its left (rows upward).
struct Segment {
  Point start, end;
};

// Where a square's edge on a grid line begins (+1) or ends (-1) along it,
// with the square after the line (larger coordinates) or before it.
struct LineEvent {
  int64_t line, at;
  int after, before;
};

// The runs along each line where exactly one side is covered, as
// emit(line, from, to, side), side +1 for the cells after the line and -1
// for those before. Squares do not overlap, so each side is 0 or 1 deep; a
// run ends only where its side changes, so runs have no collinear joints.
template <typename Emit>
void EmitBoundaryRuns(std::vector<LineEvent> events, Emit emit) {
  std::sort(events.begin(), events.end(), [](const LineEvent& a, const LineEvent& b) {
    return a.line != b.line ? a.line < b.line : a.at < b.at;
  });
  int after = 0, before = 0, side = 0;
  int64_t run_start = 0;
  for (std::size_t k = 0; k < events.size();) {
    const int64_t line = events[k].line, at = events[k].at;
    for (; k < events.size() && events[k].line == line && events[k].at == at; ++k) {
      after += events[k].after;
      before += events[k].before;
    }
    if (after - before == side) continue;
    if (side != 0) emit(line, run_start, at, side);
    side = after - before;
    run_start = at;
  }
}

// The events of the squares' sides along the lines of one axis: the
// columns (vertical lines, positions along them rows) or the rows.
std::vector<LineEvent> SideEvents(std::span<const CellCode> codes, int nquits, bool columns) {
  std::vector<LineEvent> events;
  events.reserve(4 * codes.size());
  for (const CellCode code : codes) {
    const Square s = SquareOf(code, nquits);
    const int64_t line = columns ? s.column : s.row;
    const int64_t at = columns ? s.row : s.column;
    events.push_back({line, at, 1, 0});
    events.push_back({line, at + s.side, -1, 0});
    events.push_back({line + s.side, at, 0, 1});
    events.push_back({line + s.side, at + s.side, 0, -1});
  }
  return events;
}

// The boundary of the union of the codes' squares, in runs as long as they go.
std::vector<Segment> BoundaryOf(std::span<const CellCode> codes, int nquits) {
  std::vector<Segment> segments;
  // Cells to the right go down, cells to the left go up.
  EmitBoundaryRuns(
      SideEvents(codes, nquits, true), [&segments](int64_t x, int64_t from, int64_t to, int side) {
        segments.push_back(side > 0 ? Segment{{x, to}, {x, from}} : Segment{{x, from}, {x, to}});
      });
  // Cells above go right, cells below go left.
  EmitBoundaryRuns(
      SideEvents(codes, nquits, false), [&segments](int64_t y, int64_t from, int64_t to, int side) {
        segments.push_back(side > 0 ? Segment{{from, y}, {to, y}} : Segment{{to, y}, {from, y}});
      });
  return segments;
}

Point DirectionOf(const Segment& s) {
  return {(s.end.x > s.start.x) - (s.end.x < s.start.x),
          (s.end.y > s.start.y) - (s.end.y < s.start.y)};
}

// Links the boundary's segments into simple closed loops. Where two cells
// meet only at a corner, two segments leave the corner; each arriving
// segment takes the one to its left, staying with the cell it went along,
// so cells joined only at corners stay apart. A ring that comes back to
// such a corner is cut there into two loops.
class LoopTracer {
 public:
  explicit LoopTracer(const std::vector<Segment>& segments)
      : segments_(segments), by_start_(segments.size()), vertex_(segments.size()) {
    std::iota(by_start_.begin(), by_start_.end(), std::size_t{0});
    std::sort(by_start_.begin(), by_start_.end(),
              [&](std::size_t a, std::size_t b) { return segments[a].start < segments[b].start; });
    for (std::size_t k = 0; k < by_start_.size(); ++k) {
      const bool same = k > 0 && segments[by_start_[k]].start == segments[by_start_[k - 1]].start;
      vertex_[by_start_[k]] = same ? vertex_[by_start_[k - 1]] : k;
    }
  }

  // Every loop, as its segments in order.
  std::vector<std::vector<std::size_t>> Loops() const {
    std::vector<std::vector<std::size_t>> loops;
    std::vector<bool> used(segments_.size(), false);
    // For each vertex, where the segment leaving it lies on the ring traced.
    std::vector<std::size_t> open(segments_.size(), kNone);
    std::vector<std::size_t> ring;
    const auto cut_from = [&](std::size_t position) {
      for (std::size_t k = position; k < ring.size(); ++k) open[vertex_[ring[k]]] = kNone;
      loops.emplace_back(ring.begin() + static_cast<std::ptrdiff_t>(position), ring.end());
      ring.resize(position);
    };
    for (std::size_t first = 0; first < segments_.size(); ++first) {
      for (std::size_t s = first; !used[s]; s = Next(s)) {
        used[s] = true;
        const std::size_t v = vertex_[s];
        if (open[v] != kNone) cut_from(open[v]);
        open[v] = ring.size();
        ring.push_back(s);
      }
      if (!ring.empty()) cut_from(0);
    }
    return loops;
  }

 private:
  std::size_t Next(std::size_t s) const {
    const Point end = segments_[s].end;
    const auto k = std::lower_bound(by_start_.begin(), by_start_.end(), end,
                                    [&](std::size_t t, Point p) { return segments_[t].start < p; });
    const bool two = k + 1 != by_start_.end() && segments_[k[1]].start == end;
    if (!two) return *k;
    const Point d = DirectionOf(segments_[s]);
    const Point left = {-d.y, d.x};
    return DirectionOf(segments_[k[0]]) == left ? k[0] : k[1];
  }

  const std::vector<Segment>& segments_;
  std::vector<std::size_t> by_start_;  // the segments in the order of their starts
  std::vector<std::size_t> vertex_;    // per segment: its start's first place in by_start_
};

// A loop of segments turned to start at its lowest vertex (the leftmost of
// them), a convex corner: there an exterior, counter-clockwise, goes right.
struct Loop {
  std::vector<std::size_t> segments;
  Point first;
  bool exterior;
};

Loop LoopOf(std::vector<std::size_t> segments, const std::vector<Segment>& all) {
  const auto lowest = std::min_element(segments.begin(), segments.end(), [&](auto a, auto b) {
    const Point p = all[a].start, q = all[b].start;
    return p.y != q.y ? p.y < q.y : p.x < q.x;
  });
  std::rotate(segments.begin(), lowest, segments.end());
  const Segment& out = all[segments.front()];
  return {std::move(segments), out.start, out.start.y == out.end.y};
}

// Vertical segments' row spans along a sweep to the right: for each row, the
// loop of the last segment painted over it.
class SpanPainting {
 public:
  void Paint(int64_t from, int64_t to, std::size_t loop) {
    SplitAt(from);
    SplitAt(to);
    spans_.erase(spans_.lower_bound(from), spans_.lower_bound(to));
    spans_[from] = {to, loop};
  }

  std::size_t LoopAt(int64_t row) const { return std::prev(spans_.upper_bound(row))->second.loop; }

 private:
  struct Span {
    int64_t to;
    std::size_t loop;
  };

  void SplitAt(int64_t at) {
    auto it = spans_.upper_bound(at);
    if (it == spans_.begin()) return;
    --it;
    if (it->first < at && it->second.to > at) {
      spans_[at] = it->second;
      it->second.to = at;
    }
  }

  std::map<int64_t, Span> spans_;  // by the row where each begins
};

// For each loop, the exterior of the polygon it belongs to (itself for an
// exterior). A hole's leftmost edge has the polygon's cells on its left; the
// first edge met going left from it along that row bounds the same cells,
// and belongs to the polygon's exterior or to a hole of it found before.
std::vector<std::size_t> OwnersOf(const std::vector<Loop>& loops,
                                  const std::vector<Segment>& segments) {
  struct Edge {
    int64_t x, from, to;
    std::size_t loop;
  };
  std::vector<Edge> edges;
  std::vector<Edge> hole_edges;  // the leftmost edge of each hole
  for (std::size_t l = 0; l < loops.size(); ++l) {
    std::optional<Edge> leftmost;
    for (const std::size_t s : loops[l].segments) {
      const Segment& g = segments[s];
      if (g.start.x != g.end.x) continue;
      const Edge edge{g.start.x, std::min(g.start.y, g.end.y), std::max(g.start.y, g.end.y), l};
      edges.push_back(edge);
      if (!leftmost || edge.x < leftmost->x) leftmost = edge;
    }
    if (!loops[l].exterior) hole_edges.push_back(*leftmost);
  }
  const auto by_x = [](const Edge& a, const Edge& b) { return a.x < b.x; };
  std::sort(edges.begin(), edges.end(), by_x);
  std::sort(hole_edges.begin(), hole_edges.end(), by_x);
  std::vector<std::size_t> owners(loops.size());
  std::iota(owners.begin(), owners.end(), std::size_t{0});
  SpanPainting painting;
  auto next = edges.begin();
  for (const Edge& hole : hole_edges) {
    for (; next != edges.end() && next->x < hole.x; ++next) {
      painting.Paint(next->from, next->to, next->loop);
    }
    owners[hole.loop] = owners[painting.LoopAt(hole.from)];
  }
  return owners;
}

std::vector<Loop> LoopsOf(const std::vector<Segment>& segments) {
  std::vector<Loop> loops;
  for (std::vector<std::size_t>& loop : LoopTracer(segments).Loops()) {
    loops.push_back(LoopOf(std::move(loop), segments));
  }
  return loops;
}

// The loops as the polygons list them: polygons by their exteriors' first
// points, each exterior and then its holes by theirs.
std::vector<std::size_t> WritingOrder(const std::vector<Loop>& loops,
                                      const std::vector<std::size_t>& owners) {
  const auto key = [&](std::size_t l) {
    const Point p = loops[l].first, o = loops[owners[l]].first;
    return std::tuple(o.y, o.x, !loops[l].exterior, p.y, p.x);
  };
  std::vector<std::size_t> order(loops.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return order;
}

// The polygons of the union of the codes' squares, as a MultiPolygon's
// coordinates list them, each on a line of its own; the codes are let go
// once their boundary is found. Each step takes a while on a large cover: a
// signal stops it between them.
void WritePolygons(std::vector<CellCode>& codes, int nquits, OutputBuffer& out,
                   PositionWriter& positions) {
  const std::vector<Segment> segments = BoundaryOf(codes, nquits);
  codes = {};
  ThrowIfInterrupted();
  const std::vector<Loop> loops = LoopsOf(segments);
  ThrowIfInterrupted();
  const std::vector<std::size_t> order = WritingOrder(loops, OwnersOf(loops, segments));
  std::vector<Point> points;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Loop& loop = loops[order[k]];
    out.Append(!loop.exterior ? "," : k == 0 ? "\n[" : "],\n[");
    points.clear();
    for (const std::size_t s : loop.segments) points.push_back(segments[s].start);
    positions.WriteRing(points);
  }
  if (!order.empty()) out.Append(']');
}

// Keeps the codes, 8 bytes each, and traces them into outlines. Without
// labels: one Feature, the union of all codes, once they are all in. With
// labels: a FeatureCollection of one Feature per feature and flag that has
// codes, properties feature and flag, written as each feature is finished
// (only that feature's codes are held), in the order of the flags.
class OutlineWriter : public FeatureCoverSink {
 public:
  OutlineWriter(int nquits, OutputBuffer& out, const std::optional<GridExtent>& extent,
                const std::optional<FeatureLabels>& labels)
      : nquits_(nquits), out_(out), positions_(out, extent), collection_(out) {
    if (labels) labels_.emplace(out, *labels);
  }

  void Put(uint32_t, CellFlag flag, std::span<const CellCode> codes) override {
    std::vector<CellCode>& kept = codes_[labels_ ? static_cast<std::size_t>(flag) : 0];
    kept.insert(kept.end(), codes.begin(), codes.end());
  }

  void FinishFeature(uint32_t feature) override {
    if (!labels_) return;
    for (std::size_t flag = 0; flag < codes_.size(); ++flag) {
      if (codes_[flag].empty()) continue;
      collection_.StartFeature();
      labels_->WriteFeature(feature);
      out_.Append(',');
      labels_->WriteFlag(static_cast<CellFlag>(flag));
      WriteOutline(codes_[flag]);
    }
  }

  void Finish(bool complete) override {
    if (!complete) return;
    if (labels_) {
      collection_.Finish();
      return;
    }
    out_.Append(kFeatureStart);
    WriteOutline(codes_[0]);
    out_.Append('\n');
  }

 private:
  // The geometry of a Feature whose properties are written, and its end.
  void WriteOutline(std::vector<CellCode>& codes) {
    out_.Append(kOutlineGeometry);
    WritePolygons(codes, nquits_, out_, positions_);
    out_.Append(kOutlineEnd);
  }

  int nquits_;
  OutputBuffer& out_;
  PositionWriter positions_;
  CollectionWriter collection_;
  std::optional<LabelWriter> labels_;
  std::array<std::vector<CellCode>, 3> codes_;  // by flag; without labels all in the first
};

// A writer of feature covers taking one cover: every code of feature 0 and no flag.
class OneCoverWriter : public CoverSink {
 public:
  explicit OneCoverWriter(std::unique_ptr<FeatureCoverSink> writer) : writer_(std::move(writer)) {}

  void Put(std::span<const CellCode> codes) override { writer_->Put(0, CellFlag::kNone, codes); }
  void Finish(bool complete) override { writer_->Finish(complete); }

 private:
  std::unique_ptr<FeatureCoverSink> writer_;
};

}  // namespace

std::string JsonString(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < kFirstPrintable) {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xf];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string JsonIdOf(const InputFeature& feature) {
  switch (feature.id_kind) {
    case IdKind::kText:
      return JsonString(feature.id);
    case IdKind::kNumber:
      return feature.id;
    case IdKind::kNone:
      break;
  }
  return "null";
}

std::unique_ptr<CoverSink> MakeGeoJsonCellsWriter(int nquits, OutputBuffer& out,
                                                  const std::optional<GridExtent>& extent) {
  return std::make_unique<OneCoverWriter>(
      std::make_unique<CellsWriter>(nquits, out, extent, std::nullopt));
}

std::unique_ptr<CoverSink> MakeGeoJsonOutlineWriter(int nquits, OutputBuffer& out,
                                                    const std::optional<GridExtent>& extent) {
  return std::make_unique<OneCoverWriter>(
      std::make_unique<OutlineWriter>(nquits, out, extent, std::nullopt));
}

std::unique_ptr<FeatureCoverSink> MakeGeoJsonFeatureCellsWriter(
    int nquits, OutputBuffer& out, const std::optional<GridExtent>& extent,
    const FeatureLabels& labels) {
  return std::make_unique<CellsWriter>(nquits, out, extent, labels);
}

std::unique_ptr<FeatureCoverSink> MakeGeoJsonFeatureOutlineWriter(
    int nquits, OutputBuffer& out, const std::optional<GridExtent>& extent,
    const FeatureLabels& labels) {
  return std::make_unique<OutlineWriter>(nquits, out, extent, labels);
}

}  // namespace tessary
