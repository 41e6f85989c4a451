#include "ogr_outline.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "errors.h"
#include "interrupt.h"
#include "ogr_module.h"

namespace tessary {
namespace {

constexpr const char* kProgramLink = "/proc/self/exe";

[[noreturn]] void FailToLoad(const std::string& path, std::string reason) {
  // The loader's reason names the file first; the line names it once.
  if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
  throw std::runtime_error("cannot load " + path +
                           ", the module that reads through GDAL's OGR: " + reason);
}

// TESSARY_OGR_MODULE_PATH from the folder of the running program.
std::string ModulePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink(kProgramLink, error);
  if (error)
    FailToLoad(TESSARY_OGR_MODULE_PATH, std::string(kProgramLink) + ": " + error.message());
  return (program.parent_path() / TESSARY_OGR_MODULE_PATH).lexically_normal().string();
}

// The module's table, its version checked. The module stays loaded to the
// end of the run.
const OgrModule& LoadModule() {
  const std::string path = ModulePath();
  // Bound lazily, as the program's own libraries are: binding every symbol
  // of GDAL's many libraries at once would add milliseconds to each run.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) FailToLoad(path, dlerror());
  void* entry = dlsym(handle, kOgrModuleEntryName);
  if (entry == nullptr) FailToLoad(path, dlerror());
  const OgrModule* module = reinterpret_cast<OgrModuleEntry>(entry)();
  if (module->version != kOgrModuleVersion) {
    FailToLoad(path, "it is of version " + std::to_string(module->version) + ", the program of " +
                         std::to_string(kOgrModuleVersion));
  }
  return *module;
}

// Loaded on the first read; a failed load is tried again by the next.
const OgrModule& Module() {
  static const OgrModule& module = LoadModule();
  return module;
}

bool SignalReceived() { return InterruptSignal() != 0; }

// Runs `read` on the module's table and throws again, as the program's
// own, what the module caught.
template <typename Read>
OutlineSet ThroughModule(const std::string& source_name, const std::optional<GridExtent>& extent,
                         const ReadChecks& checks, const FeatureReading& features,
                         const OgrReading& reading, const Read& read) {
  const OgrModule& module = Module();
  const OgrRequest request{source_name, extent, checks, features, reading, &SignalReceived};
  OutlineSet set;
  std::string message;
  switch (read(module, request, set, message)) {
    case OgrOutcome::kRead:
      return set;
    case OgrOutcome::kInputError:
      throw InputError(message);
    case OgrOutcome::kInterrupted:
      throw Interrupted{};
    case OgrOutcome::kOutOfMemory:
      throw std::bad_alloc();
    case OgrOutcome::kFailure:
      break;
  }
  throw std::runtime_error(message);
}

}  // namespace

OutlineSet ReadOgrOutlines(const std::string& source_name, const std::string& gdal_name,
                           const std::optional<GridExtent>& extent, const ReadChecks& checks,
                           const FeatureReading& features, const OgrReading& reading) {
  return ThroughModule(
      source_name, extent, checks, features, reading,
      [&](const OgrModule& module, const OgrRequest& request, OutlineSet& set,
          std::string& message) { return module.read_file(request, gdal_name, set, message); });
}

OutlineSet ReadOgrOutlinesInMemory(const std::string& source_name, std::string_view content,
                                   const std::optional<GridExtent>& extent,
                                   const ReadChecks& checks, const FeatureReading& features,
                                   const OgrReading& reading) {
  return ThroughModule(
      source_name, extent, checks, features, reading,
      [&](const OgrModule& module, const OgrRequest& request, OutlineSet& set,
          std::string& message) { return module.read_in_memory(request, content, set, message); });
}

}  // namespace tessary
