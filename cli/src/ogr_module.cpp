// The module that reads vector data through GDAL's OGR (see ogr_module.h):
// ReadOgrOutlines and ReadOgrOutlinesInMemory as ogr_outline.h describes
// them, behind the table that tessary_ogr_module gives.
#include "ogr_module.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "errors.h"
#include "grid_coordinates.h"
#include "quoted_text.h"

namespace tessary {
namespace {

constexpr int kLayersNamed = 5;  // in the message of a missing layer
constexpr const char* kMemoryFileName = "/vsimem/tessary-input";

// GDAL's drivers, registered once; its messages go to the one line that
// each failure ends in, never straight to standard error.
void SetUpGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    // The program's own GeoJSON reader has no bound on a feature's size;
    // GDAL's, read with --ogr, none either.
    CPLSetConfigOption("OGR_GEOJSON_MAX_OBJ_SIZE", "0");
  });
}

// GDAL's last message on one line, its line ends and runs of blanks made
// single spaces.
std::string GdalReason() {
  std::string reason;
  for (const char c : std::string_view(CPLGetLastErrorMsg())) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (reason.empty() || reason.back() == ' ')) continue;
    reason += blank ? ' ' : c;
  }
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  return reason;
}

// The reason, for the end of a line of ours.
std::string GdalMessage() {
  const std::string reason = GdalReason();
  return reason.empty() ? "GDAL gives no reason" : "GDAL: " + reason;
}

std::string Quoted(std::string_view text) { return QuotedForMessage(text, '\''); }

struct OgrDatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, OgrDatasetCloser>;

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* transform) const {
    OGRCoordinateTransformation::DestroyCT(transform);
  }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

class OgrLayerReader {
 public:
  explicit OgrLayerReader(const OgrRequest& request)
      : source_name_(request.source_name),
        checks_(request.checks),
        features_(request.features),
        reading_(request.reading),
        interrupted_(request.interrupted),
        exact_(CoverExtentOf(request.extent)) {
    if (const std::optional<GridExtent>& extent = request.extent; extent && extent->snap) {
      const double ndiv = static_cast<double>(extent->ndiv);
      columns_ = AxisMapping{extent->x0, ndiv / (extent->x1 - extent->x0), true};
      rows_ = AxisMapping{extent->y0, ndiv / (extent->y1 - extent->y0), true};
    }
  }

  OutlineSet Read(const std::string& gdal_name) {
    SetUpGdal();
    CPLErrorReset();
    const Dataset dataset(GDALDataset::Open(gdal_name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) {
      const std::string reason = GdalReason();
      Fail(Unreadable(gdal_name) + (reason.empty() ? "" : " (GDAL: " + reason + ")"));
    }
    OGRLayer& layer = ChooseLayer(*dataset);
    layer_name_ = layer.GetName();
    Filter(layer);
    SetUpTransform(layer);
    const int id_field = IdField(layer);
    CPLErrorReset();
    layer.ResetReading();
    for (;;) {
      const OGRFeatureUniquePtr feature(layer.GetNextFeature());
      if (!feature) break;
      ReadFeature(*feature, id_field);
      if (interrupted_()) throw Interrupted{};
    }
    if (CPLGetLastErrorType() == CE_Failure) FailInLayer("cannot be read (" + GdalMessage() + ")");
    return std::move(set_);
  }

 private:
  // What is said of an input that GDAL cannot open.
  std::string Unreadable(const std::string& gdal_name) const {
    if (NeedsOgr(reading_)) {
      return "GDAL reads no vector data in it (--ogr, --layer and --where read through GDAL "
             "only)";
    }
    std::string said = "neither the text form, GeoJSON nor vector data that GDAL reads";
    if (gdal_name == kMemoryFileName) {
      said +=
          " (from standard input or a pipe, only in a format it knows by content, not by a "
          "file name)";
    }
    return said;
  }

  OGRLayer& ChooseLayer(GDALDataset& dataset) {
    const int count = dataset.GetLayerCount();
    if (count == 0) Fail("GDAL finds no layer in it");
    if (!reading_.layer) {
      OGRLayer& first = *dataset.GetLayer(0);
      if (count > 1) {
        std::fprintf(
            stderr,
            "tessary: warning: %s: %d layers; reading the first, %s (--layer NAME for another)\n",
            source_name_.c_str(), count, Quoted(first.GetName()).c_str());
      }
      return first;
    }
    if (OGRLayer* named = dataset.GetLayerByName(reading_.layer->c_str())) return *named;
    std::string names;
    for (int k = 0; k < count && k < kLayersNamed; ++k) {
      names += (k == 0 ? "" : ", ") + Quoted(dataset.GetLayer(k)->GetName());
    }
    if (count > kLayersNamed) names += " and " + std::to_string(count - kLayersNamed) + " more";
    Fail("no layer " + Quoted(*reading_.layer) + "; its layers: " + names);
  }

  void Filter(OGRLayer& layer) {
    if (!reading_.where) return;
    CPLErrorReset();
    // Some drivers check the filter only when it first selects a feature.
    bool accepted = layer.SetAttributeFilter(reading_.where->c_str()) == OGRERR_NONE;
    if (accepted) {
      layer.ResetReading();
      accepted = OGRFeatureUniquePtr(layer.GetNextFeature()) || CPLGetLastErrorType() != CE_Failure;
    }
    if (!accepted) {
      Fail("--where " + QuotedForMessage(*reading_.where, '"') + " is no filter of layer " +
           Quoted(layer_name_) + " (" + GdalMessage() + ")");
    }
  }

  void SetUpTransform(OGRLayer& layer) {
    if (!reading_.to_lon_lat) return;
    const OGRSpatialReference* data_system = layer.GetSpatialRef();
    if (data_system == nullptr) {
      FailInLayer(
          "has no coordinate system to transform to longitude and latitude from (give it one, "
          "with ogr2ogr -a_srs say, or leave --lonlat out when its positions are longitudes and "
          "latitudes already)");
    }
    OGRSpatialReference from(*data_system);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference lon_lat;
    lon_lat.importFromEPSG(4326);
    lon_lat.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (from.IsSame(&lon_lat)) return;  // positions kept exactly as they are
    CPLErrorReset();
    transform_.reset(OGRCreateCoordinateTransformation(&from, &lon_lat));
    if (!transform_) {
      FailInLayer("cannot be transformed to longitude and latitude (" + GdalMessage() + ")");
    }
  }

  // The field of --id-property; -1 for the FID.
  int IdField(OGRLayer& layer) {
    if (!features_.per_feature || !features_.id_property) return -1;
    const std::string& name = *features_.id_property;
    const int field = layer.GetLayerDefn()->GetFieldIndex(name.c_str());
    if (field >= 0) return field;
    if (name == layer.GetFIDColumn()) return -1;
    FailInLayer("has no field " + Quoted(name) + " for --id-property");
  }

  void ReadFeature(const OGRFeature& feature, int id_field) {
    feature_id_ = feature.GetFID();
    const std::size_t first = set_.outlines.size();
    if (const OGRGeometry* geometry = feature.GetGeometryRef()) ReadGeometry(*geometry, 0);
    if (!features_.per_feature) return;
    InputFeature kept = IdOf(feature, id_field);
    kept.first_outline = first;
    kept.outline_count = set_.outlines.size() - first;
    set_.features.push_back(std::move(kept));
  }

  // The feature with its id, its outlines not yet counted.
  InputFeature IdOf(const OGRFeature& feature, int id_field) const {
    if (id_field >= 0) {
      if (!feature.IsFieldSetAndNotNull(id_field)) return {"", IdKind::kNone};
      return {feature.GetFieldAsString(id_field), KindOfField(feature, id_field)};
    }
    if (feature.GetFID() == OGRNullFID) {
      return {std::to_string(set_.features.size()), IdKind::kNumber};
    }
    return {std::to_string(feature.GetFID()), IdKind::kNumber};
  }

  // A number for integers and finite reals, which OGR writes as numbers are
  // written; text for the rest.
  static IdKind KindOfField(const OGRFeature& feature, int field) {
    switch (feature.GetFieldDefnRef(field)->GetType()) {
      case OFTInteger:
      case OFTInteger64:
        return IdKind::kNumber;
      case OFTReal:
        return std::isfinite(feature.GetFieldAsDouble(field)) ? IdKind::kNumber : IdKind::kText;
      default:
        return IdKind::kText;
    }
  }

  void ReadGeometry(const OGRGeometry& geometry, int depth) {
    if (depth > kMaxCollectionDepth) {
      FailAtFeature("geometries nested at most " + std::to_string(kMaxCollectionDepth) + " deep");
    }
    if (geometry.hasCurveGeometry()) {
      const std::unique_ptr<OGRGeometry> lines(geometry.getLinearGeometry());
      if (lines) ReadGeometry(*lines, depth);
      return;
    }
    switch (wkbFlatten(geometry.getGeometryType())) {
      case wkbPolygon:
      case wkbTriangle:
        ReadPolygon(*geometry.toPolygon());
        break;
      case wkbMultiPolygon:
      case wkbGeometryCollection:
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) {
          ReadGeometry(*part, depth + 1);
        }
        break;
      case wkbPolyhedralSurface:
      case wkbTIN:
        for (const OGRPolygon* patch : *geometry.toPolyhedralSurface()) {
          ReadGeometry(*patch, depth + 1);
        }
        break;
      default:  // points and lines: no area
        break;
    }
  }

  void ReadPolygon(const OGRPolygon& polygon) {
    Outline& outline = set_.outlines.emplace_back();
    for (const OGRLinearRing* ring : polygon) ReadRing(*ring, outline);
  }

  // Reads a ring, repairs it (see the header) and adds it to `outline`,
  // unless it is left out.
  void ReadRing(const OGRLinearRing& ring, Outline& outline) {
    const std::size_t count = static_cast<std::size_t>(ring.getNumPoints());
    xs_.resize(count);
    ys_.resize(count);
    if (count > 0) ring.getPoints(xs_.data(), sizeof(double), ys_.data(), sizeof(double));
    TransformRing();
    const bool closed = count > 1 && xs_.front() == xs_.back() && ys_.front() == ys_.back();
    const RingRepair repair = RepairRing(count, closed, checks_.strict, set_.repairs);
    if (repair.refusal) FailAtFeature("expected " + *repair.refusal);
    if (!repair.keep) return;
    // The outline closes itself: the repeated first position goes.
    const std::size_t kept = closed ? count - 1 : count;
    if (exact_) {
      KeepRing(
          positions_, kept,
          [&](std::size_t k) {
            return Position{xs_[k], ys_[k]};
          },
          outline);
    } else {
      KeepRing(
          vertices_, kept,
          [&](std::size_t k) {
            return Vertex{static_cast<int64_t>(FitOnGrid(ys_[k], rows_)),
                          static_cast<int64_t>(FitOnGrid(xs_[k], columns_))};
          },
          outline);
    }
  }

  void TransformRing() {
    if (!transform_ || xs_.empty()) return;
    if (!transform_->Transform(xs_.size(), xs_.data(), ys_.data())) {
      FailAtFeature("a position that cannot be transformed to longitude and latitude (" +
                    GdalMessage() + ")");
    }
  }

  // Adds the first `count` points of the ring, made by `point`, to
  // `outline`: those outside the grid counted, or with --strict the first of
  // them refused.
  template <typename RingPoint, typename MakePoint>
  void KeepRing(std::vector<RingPoint>& points, std::size_t count, MakePoint point,
                Outline& outline) {
    points.clear();
    uint64_t outside = 0;
    for (std::size_t k = 0; k < count; ++k) {
      RefuseNonFinite(xs_[k], ys_[k]);
      points.push_back(point(k));
      if (!IsOutside(points.back())) continue;
      if (checks_.strict) FailAtFeature(Refusal(points.back()));
      ++outside;
    }
    set_.repairs.outside_vertices += outside;
    set_.AddRing(outline, points);
  }

  void RefuseNonFinite(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) {
      FailAtFeature("expected a finite position, not x " + FormatNumber(x) + ", y " +
                    FormatNumber(y));
    }
  }

  bool IsOutside(const Vertex& v) const { return OutsideTheGrid(v, checks_.ndiv); }
  bool IsOutside(const Position& p) const { return OutsideTheGrid(p, *exact_); }
  std::string Refusal(const Vertex& v) const { return OutsideTheGridRefusal(v, checks_.ndiv); }
  std::string Refusal(const Position& p) const { return OutsideTheGridRefusal(p, *exact_); }

  // The grid coordinate of a data coordinate.
  double FitOnGrid(double value, const AxisMapping& axis) const {
    double grid = 0;
    const GridFit fit = FitCoordinate(value, axis, grid);
    if (fit != GridFit::kFits) FailAtFeature("expected " + GridFitRefusal(fit, value));
    return grid;
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw InputError(source_name_ + ": " + message);
  }

  [[noreturn]] void FailInLayer(const std::string& message) const {
    Fail("layer " + Quoted(layer_name_) + " " + message);
  }

  [[noreturn]] void FailAtFeature(const std::string& message) const {
    Fail("layer " + Quoted(layer_name_) + ", feature " + std::to_string(feature_id_) + ": " +
         message);
  }

  const std::string& source_name_;
  const ReadChecks& checks_;
  const FeatureReading& features_;
  const OgrReading& reading_;
  bool (*interrupted_)();
  // The extent, when positions are kept as they are; else the mapping of
  // each axis onto grid points.
  std::optional<Extent> exact_;
  AxisMapping columns_;
  AxisMapping rows_;
  Transform transform_;  // to longitude and latitude, when they are asked for and differ
  std::string layer_name_;
  GIntBig feature_id_ = OGRNullFID;
  OutlineSet set_;
  std::vector<double> xs_, ys_;  // the ring being read
  std::vector<Vertex> vertices_;
  std::vector<Position> positions_;
};

OutlineSet ReadFile(const OgrRequest& request, const std::string& gdal_name) {
  return OgrLayerReader(request).Read(gdal_name);
}

OutlineSet ReadInMemory(const OgrRequest& request, std::string_view content) {
  SetUpGdal();
  // GDAL reads the bytes where they are; the file only names them.
  VSILFILE* file = VSIFileFromMemBuffer(kMemoryFileName,
                                        reinterpret_cast<GByte*>(const_cast<char*>(content.data())),
                                        static_cast<vsi_l_offset>(content.size()), FALSE);
  if (file == nullptr) throw InputError(request.source_name + ": cannot hand it to GDAL");
  VSIFCloseL(file);
  struct Unlink {
    ~Unlink() { VSIUnlink(kMemoryFileName); }
  } unlink;
  return ReadFile(request, kMemoryFileName);
}

// The outcome of `read`, which fills `into`, and the message of what it
// threw: nothing leaves the module as an exception.
template <typename Read>
OgrOutcome Caught(const Read& read, OutlineSet& into, std::string& message) noexcept {
  try {
    into = read();
    return OgrOutcome::kRead;
  } catch (const InputError& error) {
    message = error.what();
    return OgrOutcome::kInputError;
  } catch (const Interrupted&) {
    return OgrOutcome::kInterrupted;
  } catch (const std::bad_alloc&) {
    return OgrOutcome::kOutOfMemory;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "the OGR reader failed for a reason it cannot name";
  }
  return OgrOutcome::kFailure;
}

OgrOutcome CaughtReadFile(const OgrRequest& request, const std::string& gdal_name, OutlineSet& into,
                          std::string& message) noexcept {
  return Caught([&] { return ReadFile(request, gdal_name); }, into, message);
}

OgrOutcome CaughtReadInMemory(const OgrRequest& request, std::string_view content, OutlineSet& into,
                              std::string& message) noexcept {
  return Caught([&] { return ReadInMemory(request, content); }, into, message);
}

}  // namespace

const OgrModule* tessary_ogr_module() {
  static constexpr OgrModule kModule{kOgrModuleVersion, &CaughtReadFile, &CaughtReadInMemory};
  return &kModule;
}

}  // namespace tessary
