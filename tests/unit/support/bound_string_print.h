// Lets GoogleTest show a BoundString's bytes in a failure message.
#pragma once

#include <ostream>

#include "text/bound_string.h"

namespace tarv {

inline void PrintTo(const BoundString& text, std::ostream* os) { *os << '"' << text.Bytes() << '"'; }

}  // namespace tarv
