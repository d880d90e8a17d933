#include "text/decimal.h"

#include <cstdio>
#include <limits>

namespace tarv {

namespace {

// The magnitude saturates at `limit`; the digits are read on.
int64_t ReadSaturated(const char* p, int64_t limit) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

int32_t ReadDecimal(const char* p) {
    const int64_t value = ReadSaturated(p, int64_t{std::numeric_limits<int32_t>::max()} + 1);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int32_t ReadDecimal(const BoundString& text) { return ReadDecimal(text.CStr()); }

int64_t ReadDecimal64(const BoundString& text) {
    return ReadSaturated(text.CStr(), std::numeric_limits<int64_t>::max());
}

bool ReadPlainDecimal(const BoundString& text, int64_t* value) {
    const std::string& bytes = text.Bytes();
    if (bytes.empty() || bytes.size() > 18) return false;
    int64_t v = 0;
    for (const char c : bytes) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

BoundString DecimalText(long long value) { return BoundString(std::to_string(value)); }

}  // namespace tarv
