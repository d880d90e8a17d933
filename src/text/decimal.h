// Reading numbers from texts: leading blanks and a sign, digits up to the first other
// character, 0 when there are none. Values beyond 32 bits saturate instead of wrapping.
#pragma once

#include <cstdint>

#include "text/bound_string.h"

namespace tarv {

int32_t ReadDecimal(const BoundString& text);
int32_t ReadDecimal(const char* text);
// The same, to 64 bits.
int64_t ReadDecimal64(const BoundString& text);

// A field of this program's own formats: only the digits 0-9 (at least one, at most 18), no
// blanks, sign or anything after them. False (value untouched) for anything else.
bool ReadPlainDecimal(const BoundString& text, int64_t* value);

// The number in decimal without leading zeros.
BoundString DecimalText(long long value);

}  // namespace tarv
