// Reading numbers from texts: leading blanks and a sign, digits up to the first other
// character, 0 when there are none. Values beyond 32 bits saturate instead of wrapping.
#pragma once

#include <cstdint>

#include "text/bound_string.h"

namespace tarv {

int32_t ReadDecimal(const BoundString& text);
int32_t ReadDecimal(const char* text);

// The number in decimal without leading zeros.
BoundString DecimalText(long long value);

}  // namespace tarv
