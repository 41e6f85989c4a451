/*
 * Turns Python objects into outlines. FeatureSet::Add hands each object to a GeometryReader, which
 * picks a way of reading by the object's type and appends to the set's one vector of outlines; Add
 * then records where the feature ends. Rings pass through a single scratch buffer on their way
 * into an outline, while WKB is parsed straight into the vector. Features cuts the vector into one
 * span per feature by the recorded ends. All of it works on Python objects and so needs the GIL.
 */
#include "geometry_input.h"

#include <pybind11/numpy.h>

#include <span>
#include <string>

#include "tessary/cover_error.h"
#include "wkb_outline.h"

namespace tessary::python {
namespace {

namespace py = pybind11;

constexpr int kMaxCollectionDepth = 64;

[[noreturn]] void FailGeoJson(const std::string& expected) {
  throw CoverError("invalid GeoJSON: expected " + expected);
}

std::string TypeName(py::handle object) {
  return py::str(py::type::handle_of(object).attr("__name__"));
}

// A member of a GeoJSON mapping.
py::object Member(py::handle mapping, const char* key) {
  // The lookup returns a new reference, which reinterpret_steal takes over without counting it
  // again. On failure Python's own error is cleared, as the CoverError takes its place.
  PyObject* value = PyMapping_GetItemString(mapping.ptr(), key);
  if (value == nullptr) {
    PyErr_Clear();
    FailGeoJson(std::string("a member \"") + key + "\"");
  }
  return py::reinterpret_steal<py::object>(value);
}

// A coordinate; TypeError for what is not a number.
double NumberOf(py::handle value) {
  const double number = PyFloat_AsDouble(value.ptr());
  // -1.0 is a valid coordinate as well as the error return, so only PyErr_Occurred tells the two
  // apart.
  if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return number;
}

// The ring of a sequence of positions, each of two or more numbers.
void ReadPositionRing(py::handle positions, std::vector<Position>& ring) {
  if (!PySequence_Check(positions.ptr())) FailGeoJson("a ring: an array of positions");
  const py::sequence sequence = py::reinterpret_borrow<py::sequence>(positions);
  ring.clear();
  for (const py::handle position : sequence) {
    if (!PySequence_Check(position.ptr()) || PySequence_Size(position.ptr()) < 2) {
      FailGeoJson("a position of at least two numbers [x, y]");
    }
    const py::sequence xy = py::reinterpret_borrow<py::sequence>(position);
    // Just the first two numbers are used: [x, y, z] loses its z.
    ring.push_back({NumberOf(xy[0]), NumberOf(xy[1])});
  }
}

// The ring of an array of shape (n, 2).
void ReadArrayRing(py::handle array, std::vector<Position>& ring) {
  // Converts to contiguous doubles where needed, so integer or strided arrays work too; the result
  // is null when no conversion is possible.
  const auto xy = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!xy || xy.ndim() != 2 || xy.shape(1) != 2) {
    PyErr_Clear();
    throw py::type_error("a ring as an array of shape (n, 2)");
  }
  // Unchecked access skips the bounds tests, which the shape test above makes possible.
  const auto view = xy.unchecked<2>();
  ring.clear();
  for (py::ssize_t k = 0; k < view.shape(0); ++k) ring.push_back({view(k, 0), view(k, 1)});
}

// A number, not an array (which numpy lets pass for one).
bool IsNumber(py::handle value) {
  return PyNumber_Check(value.ptr()) && !PySequence_Check(value.ptr());
}

// The object's __geo_interface__, or a null object when it has none.
py::object GeoInterfaceOf(py::handle object) {
  PyObject* mapping = PyObject_GetAttrString(object.ptr(), "__geo_interface__");
  if (mapping == nullptr) PyErr_Clear();
  return py::reinterpret_steal<py::object>(mapping);
}

// Appends the outlines of one geometry to the vector it was given. It keeps references to both
// constructor arguments, so it must not outlive them; Add makes one for a single call.
class GeometryReader {
 public:
  GeometryReader(std::vector<Outline>& outlines, const ShapelyAccess& shapely)
      : outlines_(outlines), shapely_(shapely) {}

  // The order of the tests matters. Bytes and numpy arrays also pass as Python sequences, so they
  // are taken out before the sequence branch could read them as rings. A str passes as a sequence
  // too and is excluded there by name, which sends it to the TypeError. None returns at once and
  // adds no outline.
  void Read(py::handle geometry) {
    if (geometry.is_none()) return;
    if (PyBytes_Check(geometry.ptr()) || PyByteArray_Check(geometry.ptr()) ||
        PyMemoryView_Check(geometry.ptr())) {
      ReadWkb(geometry);
    } else if (py::isinstance<py::array>(geometry)) {
      ReadArrayRing(geometry, ring_);
      AddPolygonRing(outlines_.emplace_back(), ring_);
    } else if (shapely_.geometry && py::isinstance(geometry, shapely_.geometry)) {
      // A shapely geometry hands over its WKB faster than its mapping.
      ReadWkb(shapely_.write_wkb ? shapely_.write_wkb(geometry) : geometry.attr("wkb"));
    } else if (const py::object mapping = GeoInterfaceOf(geometry)) {
      ReadMapping(mapping, 0);
    } else if (PyMapping_Check(geometry.ptr()) && !PySequence_Check(geometry.ptr())) {
      ReadMapping(geometry, 0);
    } else if (PySequence_Check(geometry.ptr()) && !PyUnicode_Check(geometry.ptr())) {
      ReadRings(geometry);
    } else {
      throw py::type_error(
          "a geometry: a shapely geometry, an object with __geo_interface__, a GeoJSON mapping, "
          "WKB bytes or coordinate arrays, not " +
          TypeName(geometry));
    }
  }

 private:
  void ReadWkb(py::handle bytes) {
    // info keeps the buffer exported until the parsing is done. Its size counts items, so itemsize
    // is needed to get bytes.
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(bytes).request();
    ReadWkbOutlines(std::span<const uint8_t>(static_cast<const uint8_t*>(info.ptr),
                                             static_cast<std::size_t>(info.size * info.itemsize)),
                    outlines_);
  }

  // Coordinates: one ring of positions, or a sequence of rings, one polygon.
  void ReadRings(py::handle rings) {
    // Added before the input is looked at, so an empty sequence still gives one outline, without
    // rings. The reference holds because nothing else is appended to outlines_ during this call.
    Outline& outline = outlines_.emplace_back();
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(rings);
    if (sequence.size() == 0) return;
    const py::object first = sequence[0];
    // Looks two levels down to tell one ring from several. In [[0, 0], [4, 0], [4, 4]] the first
    // item starts with a number, so the whole is a ring; in [[[0, 0], [4, 0], [4, 4]]] it starts
    // with a position, so each item is a ring.
    const bool one_ring = PySequence_Check(first.ptr()) && PySequence_Size(first.ptr()) > 0 &&
                          IsNumber(py::sequence(py::reinterpret_borrow<py::object>(first))[0]);
    if (one_ring) {
      ReadAnyRing(rings);
      AddPolygonRing(outline, ring_);
      return;
    }
    for (const py::handle ring : sequence) {
      ReadAnyRing(ring);
      AddPolygonRing(outline, ring_);
    }
  }

  void ReadAnyRing(py::handle ring) {
    if (py::isinstance<py::array>(ring)) {
      ReadArrayRing(ring, ring_);
    } else {
      ReadPositionRing(ring, ring_);
    }
  }

  void ReadMapping(py::handle mapping, int depth) {
    if (!PyMapping_Check(mapping.ptr())) FailGeoJson("a GeoJSON object");
    const py::object type_member = Member(mapping, "type");
    if (!PyUnicode_Check(type_member.ptr())) FailGeoJson("a \"type\" string");
    const std::string type = type_member.cast<std::string>();
    if (type == "Polygon") {
      ReadPolygon(Member(mapping, "coordinates"));
    } else if (type == "MultiPolygon") {
      for (const py::handle polygon : Sequence(Member(mapping, "coordinates"))) {
        ReadPolygon(polygon);
      }
    } else if (type == "GeometryCollection" || type == "FeatureCollection") {
      // The outermost collection has depth 0 and each one inside adds 1, so 64 nested collections
      // are read and the 65th is refused.
      if (depth == kMaxCollectionDepth) {
        FailGeoJson("collections nested at most " + std::to_string(kMaxCollectionDepth) + " deep");
      }
      const char* key = type == "GeometryCollection" ? "geometries" : "features";
      for (const py::handle member : Sequence(Member(mapping, key))) ReadMapping(member, depth + 1);
    } else if (type == "Feature") {
      const py::object geometry = Member(mapping, "geometry");
      if (!geometry.is_none()) ReadMapping(geometry, depth);
    } else if (type != "Point" && type != "MultiPoint" && type != "LineString" &&
               type != "MultiLineString") {
      // Points and lines match no branch and add nothing; only a type that is none of the known
      // names gets here.
      FailGeoJson("a GeoJSON geometry, Feature or FeatureCollection, not \"" + type + "\"");
    }
  }

  // Outer ring and holes go into the same outline, without being told apart.
  void ReadPolygon(py::handle rings) {
    Outline& outline = outlines_.emplace_back();
    for (const py::handle ring : Sequence(rings)) {
      ReadPositionRing(ring, ring_);
      AddPolygonRing(outline, ring_);
    }
  }

  // A str is a sequence to Python, so without the second test its characters would be taken for
  // members.
  static py::sequence Sequence(py::handle value) {
    if (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr())) FailGeoJson("an array");
    return py::reinterpret_borrow<py::sequence>(value);
  }

  std::vector<Outline>& outlines_;
  const ShapelyAccess& shapely_;
  std::vector<Position> ring_;  // the ring being read
};

}  // namespace

// Looks for shapely once per set, so that Add needs no imports. Whatever is not found stays a null
// object, which the reader tests before using it.
FeatureSet::FeatureSet() {
  try {
    shapely_.geometry = py::module_::import("shapely.geometry.base").attr("BaseGeometry");
  } catch (const py::error_already_set&) {
    return;  // without shapely, no geometry is one of its
  }
  try {
    // Shapely 1's geometry.wkb makes a writer each time; one writer for all
    // takes half the time.
    const py::module_ geos = py::module_::import("shapely.geos");
    shapely_.write_wkb = geos.attr("WKBWriter")(geos.attr("lgeos")).attr("write");
  } catch (const py::error_already_set&) {
    // Shapely 2 has no such writer: geometry.wkb it is.
  }
}

void FeatureSet::Add(py::handle geometry) {
  GeometryReader(outlines_, shapely_).Read(geometry);
  // Recorded even when the geometry added nothing, so features keep the numbering of the input.
  // Two outlines, then None, then three give {2, 2, 5}.
  feature_ends_.push_back(outlines_.size());
}

std::vector<FeatureOutlines> FeatureSet::Features() const {
  std::vector<FeatureOutlines> features;
  std::size_t begin = 0;
  // Each feature begins where the one before ended; for ends {2, 2, 5} the second span is empty
  // and the third holds outlines 2 to 4.
  for (const std::size_t end : feature_ends_) {
    features.push_back(FeatureOutlines(outlines_).subspan(begin, end - begin));
    begin = end;
  }
  return features;
}

}  // namespace tessary::python
