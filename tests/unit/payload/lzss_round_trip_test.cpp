// LzssEncoder output decoded by PayloadReader gives back the original bytes.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "payload/lzss_encoder.h"
#include "payload_test_support.h"

namespace tarv {
namespace {

enum class Kind { Random, Zeros, Text, Spaces, Mixed };

std::string MakeData(Kind kind, std::size_t size) {
    switch (kind) {
    case Kind::Random:
        return test::RandomBytes(size, 11);
    case Kind::Zeros:
        return std::string(size, '\0');
    case Kind::Text:
        return test::SampleText(size, 12);
    // Matches the initial ring contents from the first byte on.
    case Kind::Spaces:
        return std::string(size / 2, ' ') + test::SampleText(size - size / 2, 13);
    case Kind::Mixed: {
        std::string s;
        for (uint32_t i = 0; s.size() < size; ++i)
            s += i % 2 ? test::RandomBytes(777, i) : test::SampleText(1500, i);
        s.resize(size);
        return s;
    }
    }
    return {};
}

const char* KindName(Kind kind) {
    static const char* const kNames[] = {"Random", "Zeros", "Text", "Spaces", "Mixed"};
    return kNames[static_cast<int>(kind)];
}

class LzssRoundTrip : public testing::TestWithParam<std::tuple<Kind, std::size_t>> {};

TEST_P(LzssRoundTrip, DecodesToTheOriginal) {
    const auto [kind, size] = GetParam();
    const std::string data = MakeData(kind, size);
    const std::string stream = test::Lzss(data);
    const test::Extraction result = test::ExtractOne(stream, false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output.size(), data.size());
    EXPECT_TRUE(result.output == data);
    // A literal costs 9 bits: no input grows by more than one flag byte per 8 bytes.
    EXPECT_LE(stream.size(), size + (size + 7) / 8);
}

// Sizes around the group, ring and 8192-byte input and output blocks.
INSTANTIATE_TEST_SUITE_P(Lzss, LzssRoundTrip,
                         testing::Combine(testing::Values(Kind::Random, Kind::Zeros, Kind::Text, Kind::Spaces,
                                                          Kind::Mixed),
                                          testing::Values(0, 1, 2, 3, 18, 19, 4095, 4096, 4097, 8191, 8192,
                                                          8193, 8210, 8211, 16384, 65543, 300000)),
                         [](const testing::TestParamInfo<std::tuple<Kind, std::size_t>>& info) {
                             return std::string(KindName(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(LzssEncoder, CompressesRepetitiveAndTextData) {
    // 18-byte references of 2 bytes each, plus the flag bytes.
    EXPECT_LT(test::Lzss(std::string(100000, 'z')).size(), 100000u / 18 * 2 * 9 / 8 + 40);
    EXPECT_LT(test::Lzss(test::SampleText(100000, 5)).size(), 100000u * 45 / 100);
}

// A reference reaches back at most 4096 bytes: data repeating with that period compresses,
// one byte more does not.
TEST(LzssEncoder, UsesTheWholeWindowAndNoMore) {
    struct Case {
        std::size_t period;
        bool compresses;
    };
    for (const Case c : {Case{4095, true}, Case{4096, true}, Case{4097, false}}) {
        const std::string block = test::RandomBytes(c.period, 21);
        const std::string data = block + block + block;
        const std::string stream = test::Lzss(data);
        EXPECT_EQ(stream.size() < data.size() / 2, c.compresses) << "period " << c.period;
        EXPECT_TRUE(test::ExtractOne(stream, false).output == data) << "period " << c.period;
    }
}

TEST(LzssEncoder, StreamingGivesTheSameBytesAsOneCall) {
    const std::string data = MakeData(Kind::Mixed, 400000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const std::vector<uint8_t> whole = LzssEncode(bytes, data.size());

    LzssEncoder encoder;
    for (int round = 0; round < 2; ++round) {  // Finish makes the encoder ready for a new stream
        std::vector<uint8_t> pieces;
        std::size_t at = 0;
        for (std::size_t step = 1; at < data.size(); step = step * 7 % 100003 + 1) {
            const std::size_t n = std::min(step, data.size() - at);
            encoder.Write(bytes + at, n, pieces);
            at += n;
        }
        encoder.Finish(pieces);
        EXPECT_TRUE(pieces == whole) << "round " << round;
    }
}

}  // namespace
}  // namespace tarv
