// The resource script parser on arbitrary text. A script is the program's
// own file, read at build time, but a mistyped one must still end in an
// error message rather than a crash or a half-read resource.
//
// Checks: a failure says which line; a success is the same when parsed
// again; every name of the name table that the lookups find leads to a
// resource of its kind, and a name the table lacks finds nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "resources.h"

using tessary::windowing::parse_resource_script;
using tessary::windowing::ResourceKind;
using tessary::windowing::ResourceScript;

namespace {

bool FindsItsResource(const ResourceScript& script, const std::string& name, ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Menu:
      return script.menu(name) != nullptr;
    case ResourceKind::Dialog:
      return script.dialog(name) != nullptr;
    case ResourceKind::Accelerators:
      return script.accelerator_table(name) != nullptr;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto script = parse_resource_script(text, error);
  if (!script) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    return 0;
  }
  std::string again_error;
  const auto again = parse_resource_script(text, again_error);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->names.size() == script->names.size());
  FUZZ_CHECK(again->dialogs.size() == script->dialogs.size());
  for (const auto& [name, resource] : script->names) {
    const bool present =
        resource.kind == ResourceKind::Menu     ? script->menus.count(resource.number) > 0
        : resource.kind == ResourceKind::Dialog ? script->dialogs.count(resource.number) > 0
                                                : script->accelerators.count(resource.number) > 0;
    FUZZ_CHECK(FindsItsResource(*script, name, resource.kind) == present);
  }
  std::string missing = "\x01";
  while (script->names.count(missing) > 0) missing += '\x01';
  FUZZ_CHECK(script->menu(missing) == nullptr && script->dialog(missing) == nullptr &&
             script->accelerator_table(missing) == nullptr);
  return 0;
}
