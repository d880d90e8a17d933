/*
 * Converts between decimal text and numbers, clamping what is read to the 32-bit range.
 */
#include "text/decimal.h"

#include <cstdio>
#include <limits>

namespace tarv {

int32_t ReadDecimal(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    // The limit is 2147483648, one above the largest int32_t, so that "-2147483648" comes out
    // exactly; without a minus sign the same digits are cut to 2147483647 below.
    const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit) value = limit;  // saturate; keeps reading the digits
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int32_t ReadDecimal(const BoundString& text) { return ReadDecimal(text.CStr()); }

BoundString DecimalText(long long value) { return BoundString(std::to_string(value)); }

}  // namespace tarv
