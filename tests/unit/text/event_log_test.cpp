// The run log's line formatting, by hand in the programs: each conversion the log calls use, the
// widest numbers, and what happens to a percent sign that is not one of them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "text/event_log.h"

namespace tarv {
namespace {

TEST(FormatLogLineTest, Conversions) {
    EXPECT_EQ(FormatLogLine("file %s (%lld bytes)", "C:\\Program Files\\a.txt", 1234567890123LL).Bytes(),
              "file C:\\Program Files\\a.txt (1234567890123 bytes)");
    EXPECT_EQ(FormatLogLine("%d %d %d", 0, -7, INT_MIN).Bytes(), "0 -7 -2147483648");
    EXPECT_EQ(FormatLogLine("%u %lu %llu", UINT_MAX, 0UL, ULLONG_MAX).Bytes(),
              "4294967295 0 18446744073709551615");
    EXPECT_EQ(FormatLogLine("%ld %lld", LONG_MIN, LLONG_MIN).Bytes(),
              std::to_string(LONG_MIN) + " -9223372036854775808");
    EXPECT_EQ(FormatLogLine("100%% done").Bytes(), "100% done");
    EXPECT_EQ(FormatLogLine("[%s]", "").Bytes(), "[]");
    // GB2312 bytes pass as they are: the log converts whole lines.
    EXPECT_EQ(FormatLogLine("%s", "\xD6\xD0\xCE\xC4").Bytes(), "\xD6\xD0\xCE\xC4");
}

// Formats that the compiler would warn about, built at run time: nothing is read for them, so a
// stray percent sign never consumes an argument or reads past the text.
std::string Format(const std::string& format) { return FormatLogLine(format.c_str(), 42).Bytes(); }

TEST(FormatLogLineTest, UnknownConversionsStayAsWritten) {
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%x", "%x"},       {"50%", "50%"}, {"%l", "%l"},     {"%lx", "%lx"},
        {"%llls", "%llls"}, {"%ls", "%ls"}, {"a%qb", "a%qb"}, {"%d", "42"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format), c.expected) << c.format;
}

class CollectingLog : public EventLog {
public:
    void Line(const BoundString& text) override { lines.push_back(text.Bytes()); }
    void Failure(const BoundString& text, unsigned long error) override {
        lines.push_back(text.Bytes() + " #" + std::to_string(error));
    }
    void Flush() override {}
    std::vector<std::string> lines;
};

TEST(LogLineTest, WritesToTheLogAndNothingWithoutOne) {
    CollectingLog log;
    LogLine(&log, "volume %d: %s", 2, "D:\\Setup2.Cab");
    LogFailure(&log, 5, "file %s could not be written", "C:\\x");
    LogLine(nullptr, "%s", "nowhere");
    LogFailure(nullptr, 5, "%s", "nowhere");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"volume 2: D:\\Setup2.Cab", "file C:\\x could not be written #5"}));
}

}  // namespace
}  // namespace tarv
