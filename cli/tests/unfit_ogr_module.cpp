// Stand-ins for the OGR module that the program must refuse: built with
// TESSARY_UNFIT_VERSION, a module whose table is of that version (its
// functions never called); without it, a shared object with no entry.
#include "ogr_module.h"

#ifdef TESSARY_UNFIT_VERSION
namespace tessary {

const OgrModule* tessary_ogr_module() {
  static constexpr OgrModule kModule{TESSARY_UNFIT_VERSION, nullptr, nullptr};
  return &kModule;
}

}  // namespace tessary
#endif
