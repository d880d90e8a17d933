#include "project/product_version.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

struct VersionCase {
    const char* a;
    const char* b;
    int expected;  // the sign of the comparison
};

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

TEST(ProductVersion, ComparesPartByPart) {
    const VersionCase cases[] = {
        {"2.1", "2.0", 1},
        {"2.0", "2.1", -1},
        {"2.10", "2.9", 1},  // numbers as numbers, not as text
        {"10.0", "9.9", 1},
        {"2.0", "2.0", 0},
        {"2", "2.0", 0},  // missing parts are 0
        {"2.0.0", "2", 0},
        {"2.0.1", "2", 1},
        {"02.007", "2.7", 0},  // leading zeros do not count
        {"1.0", "1.", 0},      // an empty part is 0
        {"", "0", 0},
        {"", "0.1", -1},
        {" 2.1 ", "2.1", 0},  // blanks around the version are not part of it
        {"2.0a", "2.0A", 0},  // text parts ignore the case of a-z
        {"2.0b", "2.0a", 1},
        {"2.0a", "2.0", 1},  // "0A" against "0" as text
        {"2.x", "2.9", 1},   // a text part against a number: as text, "X" after "9"
        {"1.2.3.4", "1.2.3.10", -1},
        {"123456789012345678901234567890", "123456789012345678901234567891", -1},  // no overflow
        {"99999999999999999999.1", "100000000000000000000.0", -1},
        {"\xb0\xe6\xb1\xbe 2", "\xb0\xe6\xb1\xbe 1", 1},  // GB2312 text parts, byte by byte
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(Sign(CompareProductVersions(c.a, c.b)), c.expected) << "\"" << c.a << "\" vs \"" << c.b << "\"";
        EXPECT_EQ(Sign(CompareProductVersions(c.b, c.a)), -c.expected) << "\"" << c.b << "\" vs \"" << c.a << "\"";
    }
}

}  // namespace
}  // namespace tarv
