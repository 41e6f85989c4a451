// Resources written back as the text of a resource script, for checking the
// script reader against itself (read, write, read again) and against
// resources made directly (write, read). Every token is followed by the
// given blank, which may be any run of white space or a comment ending in a
// line break. Constants are defined first, and every number that equals one
// is written as its name.
#ifndef TESSARY_TESTING_RESOURCE_SCRIPT_TEXT_H_
#define TESSARY_TESTING_RESOURCE_SCRIPT_TEXT_H_

#include <string>

#include "resources.h"

namespace tessary::model {

std::string ResourceScriptText(const windowing::ResourceScript& script,
                               const std::string& blank = " ");

}  // namespace tessary::model

#endif  // TESSARY_TESTING_RESOURCE_SCRIPT_TEXT_H_
