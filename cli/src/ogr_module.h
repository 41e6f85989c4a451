// The boundary between the program and the module that reads vector data
// through GDAL's OGR. The program loads the module (tessary_ogr.so) with
// dlopen only when an input needs OGR, so that a run without one never maps
// libgdal and the libraries it brings.
//
// The module exports one C function, tessary_ogr_module, which gives a
// table of functions; the program checks the table's version before it
// calls any of them. Both are built together, by the same compiler from the
// same headers, and installed together, so the program's own types
// (OutlineSet, ReadChecks, ...) cross by reference as they are; the version
// changes whenever they or the table do.
//
// No exception crosses. The module keeps its symbols to itself (its copies
// of the program's code are hidden), so the program could not count on
// catching the module's InputError as its own; each function of the table
// catches whatever its read throws and returns the outcome and its message
// instead, which the program throws again as its own error.
#ifndef TESSARY_CLI_OGR_MODULE_H_
#define TESSARY_CLI_OGR_MODULE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "geojson_outline.h"
#include "ogr_outline.h"
#include "outline_set.h"

namespace tessary {

inline constexpr int32_t kOgrModuleVersion = 1;
// The name of the module's one exported function.
inline constexpr const char* kOgrModuleEntryName = "tessary_ogr_module";

// How a read through the module ended.
enum class OgrOutcome : int32_t {
  kRead,         // the outline set is filled
  kInputError,   // the message is an InputError's, a whole line "NAME: ..."
  kInterrupted,  // OgrRequest::interrupted said so; no message
  kOutOfMemory,  // no message
  kFailure,      // any other exception; the message is its what()
};

// What one read asks: the arguments of ReadOgrOutlines.
struct OgrRequest {
  const std::string& source_name;
  const std::optional<GridExtent>& extent;
  const ReadChecks& checks;
  const FeatureReading& features;
  const OgrReading& reading;
  // Whether a signal has asked the program to stop; the module asks now and
  // then while it reads (its handlers are the program's).
  bool (*interrupted)();
};

struct OgrModule {
  int32_t version;  // kOgrModuleVersion
  // ReadOgrOutlines of `gdal_name`: fills `into` (given empty), or says in
  // `message` why not.
  OgrOutcome (*read_file)(const OgrRequest& request, const std::string& gdal_name, OutlineSet& into,
                          std::string& message) noexcept;
  // ReadOgrOutlinesInMemory of `content`, likewise.
  OgrOutcome (*read_in_memory)(const OgrRequest& request, std::string_view content,
                               OutlineSet& into, std::string& message) noexcept;
};

// The module's table, the same one on every call.
extern "C" [[gnu::visibility("default")]] const OgrModule* tessary_ogr_module();
using OgrModuleEntry = decltype(&tessary_ogr_module);

}  // namespace tessary

#endif  // TESSARY_CLI_OGR_MODULE_H_
