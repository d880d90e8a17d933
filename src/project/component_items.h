// How the component task's files are handled, by their extension: the setup registers, runs or
// opens them, and the uninstaller takes back the registrations.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// How a component file is handled, by its extension (the text after its last ".", any case; an
// item without "." counts its whole text but the first character as extension).
enum class ComponentAction { kRegister, kRun, kOpen };
ComponentAction ComponentActionOf(const BoundString& item);

}  // namespace tarv
