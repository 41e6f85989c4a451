// How a cover differs from a raster that GDAL burned on the same grid.
//
//   tessary_raster_difference NDIV RASTER COVER [NEAR...]
//
// RASTER: a one-band raster of NDIV x NDIV pixels, row 0 first (north at row
// 0, as --bounds gives); a pixel is burned when it is not 0. COVER and each
// NEAR: covers of `tessary cover --format ranges` on that grid. A NEAR
// cover is the same polygons' cover with the grid moved by a tiny step; the
// cells in which it and COVER differ are those whose test point lies within
// that step of an edge. Prints the cells of the cover, the burned pixels,
// the cells in only one of them, and of those how many lie near an edge by
// the NEAR covers (given any). Exits 2 on bad arguments or unreadable input.
#include <gdal_priv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One bit a cell of the grid, row by row.
class CellBits {
 public:
  explicit CellBits(int64_t ndiv) : ndiv_(ndiv), bits_((ndiv * ndiv + 63) / 64, 0) {}
  void Set(int64_t row, int64_t column) {
    const int64_t k = row * ndiv_ + column;
    bits_[k / 64] |= uint64_t{1} << (k % 64);
  }
  bool Get(int64_t row, int64_t column) const {
    const int64_t k = row * ndiv_ + column;
    return ((bits_[k / 64] >> (k % 64)) & 1) != 0;
  }

 private:
  int64_t ndiv_;
  std::vector<uint64_t> bits_;
};

// The row and column of the unit cell of depth-first number z.
void CellOf(uint64_t z, int64_t& row, int64_t& column) {
  row = 0;
  column = 0;
  for (int bit = 0; bit < 32; ++bit) {
    column |= static_cast<int64_t>((z >> (2 * bit)) & 1) << bit;
    row |= static_cast<int64_t>((z >> (2 * bit + 1)) & 1) << bit;
  }
}

bool ReadRanges(const char* path, int64_t ndiv, CellBits& cells) {
  std::ifstream in(path);
  if (!in) return false;
  uint64_t first = 0;
  uint64_t last = 0;
  while (in >> first >> last) {
    for (uint64_t z = first; z <= last; ++z) {
      int64_t row = 0;
      int64_t column = 0;
      CellOf(z, row, column);
      if (row < ndiv && column < ndiv) cells.Set(row, column);
    }
  }
  return in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s NDIV RASTER COVER [NEAR...]\n", argv[0]);
    return 2;
  }
  const int64_t ndiv = std::atoll(argv[1]);
  GDALAllRegister();
  GDALDataset* raster = static_cast<GDALDataset*>(GDALOpen(argv[2], GA_ReadOnly));
  if (raster == nullptr || raster->GetRasterXSize() != ndiv || raster->GetRasterYSize() != ndiv) {
    std::fprintf(stderr, "%s: not a raster of %lld x %lld\n", argv[2], static_cast<long long>(ndiv),
                 static_cast<long long>(ndiv));
    return 2;
  }
  CellBits cover(ndiv);
  if (!ReadRanges(argv[3], ndiv, cover)) {
    std::fprintf(stderr, "%s: cannot read the ranges\n", argv[3]);
    return 2;
  }
  std::vector<CellBits> nears;
  for (int k = 4; k < argc; ++k) {
    nears.emplace_back(ndiv);
    if (!ReadRanges(argv[k], ndiv, nears.back())) {
      std::fprintf(stderr, "%s: cannot read the ranges\n", argv[k]);
      return 2;
    }
  }
  GDALRasterBand* band = raster->GetRasterBand(1);
  std::vector<uint8_t> line(static_cast<size_t>(ndiv));
  uint64_t cells = 0, pixels = 0, only_cover = 0, only_raster = 0, differing_near = 0;
  for (int64_t row = 0; row < ndiv; ++row) {
    if (band->RasterIO(GF_Read, 0, static_cast<int>(row), static_cast<int>(ndiv), 1, line.data(),
                       static_cast<int>(ndiv), 1, GDT_Byte, 0, 0) != CE_None) {
      std::fprintf(stderr, "%s: cannot read row %lld\n", argv[2], static_cast<long long>(row));
      return 2;
    }
    for (int64_t column = 0; column < ndiv; ++column) {
      const bool in_cover = cover.Get(row, column);
      const bool burned = line[static_cast<size_t>(column)] != 0;
      cells += in_cover ? 1 : 0;
      pixels += burned ? 1 : 0;
      if (in_cover == burned) continue;
      (in_cover ? only_cover : only_raster) += 1;
      bool near = false;
      for (const CellBits& moved : nears) near = near || moved.Get(row, column) != in_cover;
      differing_near += near ? 1 : 0;
    }
  }
  GDALClose(raster);
  std::printf("cells=%llu pixels=%llu only_cover=%llu only_raster=%llu",
              static_cast<unsigned long long>(cells), static_cast<unsigned long long>(pixels),
              static_cast<unsigned long long>(only_cover),
              static_cast<unsigned long long>(only_raster));
  if (!nears.empty()) {
    std::printf(" differing_near_an_edge=%llu differing_elsewhere=%llu",
                static_cast<unsigned long long>(differing_near),
                static_cast<unsigned long long>(only_cover + only_raster - differing_near));
  }
  std::printf("\n");
  return 0;
}
