// LzssEncoder: its output decoded by PayloadReader gives back the original bytes, it is as small as
// the format allows, and it does not depend on how the input is fed or on the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

std::vector<uint8_t> EncodeBytes(const std::string& data) {
    return LzssEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// The smallest stream of `data` that the format allows, in bytes: the longest match at every
// position by trying every distance (the initial spaces included), then the cheapest sequence of
// literals (9 bits with their flag bit) and references (17 bits), plus the last flag byte's
// unused bits.
std::size_t OptimalSize(const std::string& data) {
    const std::string ring = std::string(4078, ' ') + data;
    const std::size_t start = 4078, n = ring.size();
    std::vector<std::size_t> bits(n + 1, 0), items(n + 1, 0);
    for (std::size_t at = n; at-- > start;) {
        std::size_t longest = 0;
        const std::size_t limit = std::min<std::size_t>(18, n - at);
        for (std::size_t distance = 1; distance <= std::min<std::size_t>(4096, at) && longest < limit;
             ++distance) {
            std::size_t length = 0;
            while (length < limit && ring[at - distance + length] == ring[at + length]) ++length;
            longest = std::max(longest, length);
        }
        bits[at] = bits[at + 1] + 9;
        items[at] = items[at + 1] + 1;
        for (std::size_t length = 3; length <= longest; ++length) {
            if (bits[at + length] + 17 < bits[at]) {
                bits[at] = bits[at + length] + 17;
                items[at] = items[at + length] + 1;
            }
        }
    }
    // bits = 8 * (item bytes) + items; the flag bytes round the items up to groups of eight.
    return (bits[start] - items[start]) / 8 + (items[start] + 7) / 8;
}

std::string Repeat(const std::string& piece, std::size_t size) {
    std::string s;
    while (s.size() < size) s += piece;
    s.resize(size);
    return s;
}

struct TrickyCase {
    std::string name;
    std::string data;
};

std::vector<TrickyCase> TrickyCases() {
    std::vector<TrickyCase> cases = {
        {"Empty", ""},
        {"OneByte", "x"},
        // The ring starts with 4078 spaces: leading spaces are references from the first byte on.
        {"EighteenSpaces", std::string(18, ' ')},
        {"SpacesThenText", std::string(5000, ' ') + test::SampleText(3000, 31)},
        {"SpacesBetweenWords", Repeat("ab" + std::string(16, ' '), 2000)},
        // A reference starting in the initial spaces and running on into the stream's own bytes.
        {"SpacesRunIntoData",
         std::string(10, ' ') + "qz" + std::string(10, ' ') + "qz" + test::SampleText(500, 3)},
        {"RunOfOneByte", std::string(1000, 'a')},
        {"RunOfZeros", std::string(5000, '\0')},
        {"RandomWithRuns", test::RandomBytes(700, 4) + std::string(100, 'q') + test::RandomBytes(700, 5)},
        {"Random", test::RandomBytes(6000, 6)},
        {"Text", test::SampleText(9000, 7)},
        // The same 4096 bytes twice: the second copy is all references of the greatest distance.
        {"RepeatAtWindowEdge", Repeat(test::RandomBytes(4096, 8), 8192)},
        {"RepeatJustInsideWindow", Repeat(test::RandomBytes(4095, 9), 8190)},
        {"RepeatJustOutsideWindow", Repeat(test::RandomBytes(4097, 10), 8194)},
    };
    // Periods 1 to 17: references overlapping their own output.
    for (std::size_t period = 1; period <= 17; ++period)
        cases.push_back(
            {"Period" + std::to_string(period), Repeat(test::RandomBytes(period, 40 + period), 1000)});
    return cases;
}

class LzssTricky : public testing::TestWithParam<TrickyCase> {};

TEST_P(LzssTricky, DecodesToTheOriginalAndIsAsSmallAsTheFormatAllows) {
    const std::string& data = GetParam().data;
    const std::string stream = test::Lzss(data);
    const test::Extraction result = test::ExtractOne(stream, false);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.output == data);
    // The three-byte matches are looked up by a hash of their bytes, which may now and then hide
    // one: a byte or two more than the optimum is not a fault, a percent would be.
    EXPECT_LE(stream.size(), OptimalSize(data) + 2);
}

INSTANTIATE_TEST_SUITE_P(Lzss, LzssTricky, testing::ValuesIn(TrickyCases()),
                         [](const testing::TestParamInfo<TrickyCase>& info) { return info.param.name; });

TEST(LzssEncoder, LeadingSpacesAreOneReferencePerEighteen) {
    struct Case {
        std::size_t spaces;
        std::size_t streamSize;
    };
    // A flag byte and one two-byte reference per 18 spaces (and a flag byte per eight items).
    for (const Case c : {Case{3, 3}, Case{18, 3}, Case{36, 5}, Case{144, 17}, Case{162, 20}}) {
        const std::string data(c.spaces, ' ');
        const std::string stream = test::Lzss(data);
        EXPECT_EQ(stream.size(), c.streamSize) << c.spaces << " spaces";
        EXPECT_TRUE(test::ExtractOne(stream, false).output == data) << c.spaces << " spaces";
    }
}

// Where taking the longest match first costs more. Each piece is "abcdefghij" "XY" "ijkl" "Z"
// "abcdefghijkl" in bytes of its own: at the second "abcdefghijkl" a greedy encoder takes the
// 10-byte match and is left with "kl" as two literals (35 bits); the cheapest stream takes
// "abcdefgh" and "ijkl" as two references (34 bits). Eight pieces make the bit a byte.
TEST(LzssEncoder, ShortensAMatchWhenThatIsCheaper) {
    std::string data;
    for (int piece = 0; piece < 8; ++piece) {
        std::string b;  // 15 bytes used nowhere else
        for (int i = 0; i < 15; ++i) b += static_cast<char>(0x80 + 15 * piece + i);
        const std::string abcdefghijkl = b.substr(0, 12);
        data += abcdefghijkl.substr(0, 10) + b.substr(12, 2) + abcdefghijkl.substr(8, 4) + b.substr(14, 1) +
                abcdefghijkl;
    }
    const std::size_t greedySize = 8 * (17 + 2 + 2) + (8 * 20 + 7) / 8;
    const std::size_t optimalSize = 8 * (17 + 4) + (8 * 19 + 7) / 8;
    ASSERT_EQ(OptimalSize(data), optimalSize);
    const std::string stream = test::Lzss(data);
    EXPECT_EQ(stream.size(), optimalSize);
    EXPECT_LT(stream.size(), greedySize);
    EXPECT_TRUE(test::ExtractOne(stream, false).output == data);
}

// Past a few MiB the encoder's match tables are moved to a new base, within the stream.
TEST(LzssEncoder, LongStreamDecodesToTheOriginal) {
    const std::string data = MakeData(Kind::Mixed, (3 << 20) + 5);
    const test::Extraction result = test::ExtractOne(test::Lzss(data), false);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.output == data);
}

TEST(LzssEncoder, AnEncoderUsedBeforeGivesTheSameBytesAsANewOne) {
    const std::string first = MakeData(Kind::Mixed, 70000);
    const std::string second = MakeData(Kind::Text, 50000);
    LzssEncoder encoder;
    std::vector<uint8_t> out;
    encoder.Write(reinterpret_cast<const uint8_t*>(first.data()), first.size(), out);
    encoder.Finish(out);
    out.clear();
    encoder.Write(reinterpret_cast<const uint8_t*>(second.data()), second.size(), out);
    encoder.Finish(out);
    EXPECT_TRUE(out == EncodeBytes(second));
}

TEST(LzssEncodeMany, GivesEachInputItsOwnStreamWhateverTheThreadCount) {
    std::vector<std::string> data;
    for (uint32_t i = 0; i < 40; ++i) {
        const auto kind = static_cast<Kind>(i % 5);
        data.push_back(MakeData(kind, i * i * 41 % 70001));
    }
    data[3] = data[17];  // the same bytes twice
    std::vector<std::pair<const uint8_t*, std::size_t>> inputs;
    std::vector<std::vector<uint8_t>> expected;
    for (const std::string& d : data) {
        inputs.emplace_back(reinterpret_cast<const uint8_t*>(d.data()), d.size());
        expected.push_back(EncodeBytes(d));
    }
    for (const unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
        const auto outputs = LzssEncodeMany(inputs, threads);
        ASSERT_EQ(outputs.size(), data.size());
        for (std::size_t i = 0; i < data.size(); ++i)
            EXPECT_TRUE(outputs[i] == expected[i]) << "input " << i << ", " << threads << " threads";
    }
    EXPECT_TRUE(LzssEncodeMany({}, 4).empty());
    // A sample decodes, so the comparison above is between right streams.
    const std::string stream(expected[17].begin(), expected[17].end());
    EXPECT_TRUE(test::ExtractOne(stream, false).output == data[17]);
}

TEST(LzssForEachParallel, CallsEveryIndexOnce) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{500}}) {
        std::vector<std::atomic<int>> calls(count);
        LzssForEachParallel(count, 4, [&](std::size_t i, LzssEncoder&) { ++calls[i]; });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i;
    }
}

TEST(LzssForEachParallel, PassesOnAJobsException) {
    const auto failAtSeven = [](std::size_t i, LzssEncoder&) {
        if (i == 7) throw std::runtime_error("job 7");
    };
    EXPECT_THROW(LzssForEachParallel(1000, 4, failAtSeven), std::runtime_error);
    // On one thread the order is fixed: the jobs after the failure are skipped.
    std::size_t calls = 0;
    EXPECT_THROW(LzssForEachParallel(1000, 1,
                                     [&](std::size_t i, LzssEncoder& encoder) {
                                         ++calls;
                                         failAtSeven(i, encoder);
                                     }),
                 std::runtime_error);
    EXPECT_EQ(calls, 8u);
}

}  // namespace
}  // namespace tarv
