// Snaps GeoJSON polygons onto a grid the way `tessary cover --extent --snap`
// does and writes them back as GeoJSON of integer grid positions, one Feature
// per polygon, so that tessary and gdal_rasterize can be given the very same
// polygons.
//   tessary_snap_geojson NDIV X0 Y0 X1 Y1 IN.json OUT.json
#include <cstdio>
#include <cstdlib>
#include <string>

#include "geojson_outline.h"
#include "input_source.h"
#include "output_target.h"

namespace tessary {
namespace {

constexpr int kArgumentCount = 8;

void WriteNumber(OutputBuffer& out, int64_t value) { out.Append(std::to_string(value)); }

void WritePosition(OutputBuffer& out, const Vertex& v) {
  out.Append('[');
  WriteNumber(out, v.j);
  out.Append(',');
  WriteNumber(out, v.i);
  out.Append(']');
}

void WritePolygon(OutputBuffer& out, const Outline& outline) {
  out.Append(R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[)");
  for (uint64_t r = 0; r < outline.RingCount(); ++r) {
    if (r > 0) out.Append(',');
    out.Append('[');
    for (const Vertex& v : outline.Ring(r)) {
      WritePosition(out, v);
      out.Append(',');
    }
    if (!outline.Ring(r).empty()) WritePosition(out, outline.Ring(r).front());
    out.Append(']');
  }
  out.Append("]}}");
}

int Snap(char** argv) {
  GridExtent extent{std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]),
                    std::atoll(argv[1])};
  extent.snap = true;
  const InputSource source = ReadInputSource(argv[6]);
  const OutlineSet set = ParseGeoJsonOutlines(source.name, source.content, extent);
  OutputTarget target{std::string(argv[7])};
  OutputBuffer& out = target.Buffer();
  out.Append(R"({"type":"FeatureCollection","features":[)");
  for (std::size_t k = 0; k < set.outlines.size(); ++k) {
    out.Append(k == 0 ? "\n" : ",\n");
    WritePolygon(out, set.outlines[k]);
  }
  out.Append("\n]}\n");
  target.Commit();
  std::printf("polygons=%zu rings=%llu vertices=%llu\n", set.outlines.size(),
              static_cast<unsigned long long>(set.rings),
              static_cast<unsigned long long>(set.vertices));
  return 0;
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  if (argc != tessary::kArgumentCount) {
    std::fprintf(stderr, "usage: tessary_snap_geojson NDIV X0 Y0 X1 Y1 IN.json OUT.json\n");
    return 2;
  }
  try {
    return tessary::Snap(argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessary_snap_geojson: %s\n", error.what());
    return 1;
  }
}
