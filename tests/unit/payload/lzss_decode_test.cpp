// Hand-made LZSS streams decoded by PayloadReader::ExtractFile from a real setup file.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "payload/lzss_format.h"
#include "payload_test_support.h"

namespace tarv {
namespace {

using test::ExtractOne;

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Reference to ring `position` with `length`, as the two stream bytes.
std::string Ref(unsigned position, unsigned length) {
    return Bytes({lzss::ReferenceByte1(position), lzss::ReferenceByte2(position, length)});
}

struct DecodeCase {
    const char* name;
    std::string stream;
    int32_t statedLength;  // -1: the whole stream
    std::string expected;
};

class HandMadeStream : public testing::TestWithParam<DecodeCase> {};

TEST_P(HandMadeStream, DecodesToExpectedBytes) {
    const DecodeCase& c = GetParam();
    const test::Extraction result = ExtractOne(c.stream, false, c.statedLength);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, c.expected);
}

const std::string kTwenty = "ABCDEFGHIJKLMNOPQRST";

INSTANTIATE_TEST_SUITE_P(
    Lzss, HandMadeStream,
    testing::Values(
        DecodeCase{"Literals", Bytes({0xFF}) + "abcdefgh" + Bytes({0x03}) + "ij", -1, "abcdefghij"},
        // Flag bits are used from the least significant: literal, reference, literal.
        DecodeCase{"FlagBitsLsbFirst", Bytes({0x05}) + "a" + Ref(4078, 3) + "b", -1, "aaaab"},
        DecodeCase{"FirstReferenceReadsInitialSpaces", Bytes({0x00}) + Ref(4060, 18), -1,
                   std::string(18, ' ')},
        DecodeCase{"ReferenceOverlapsItsOwnOutput", Bytes({0x01}) + "a" + Ref(4078, 18), -1,
                   std::string(19, 'a')},
        // 20 literals fill ring 4078..4095 and 0..1; the reference reads 4094, 4095, 0, 1.
        DecodeCase{"ReferenceWrapsAroundTheRing",
                   Bytes({0xFF}) + kTwenty.substr(0, 8) + Bytes({0xFF}) + kTwenty.substr(8, 8) +
                       Bytes({0x0F}) + kTwenty.substr(16, 4) + Ref(4094, 4),
                   -1, kTwenty + "QRST"},
        DecodeCase{"EndRightAfterFlagByte", Bytes({0xFF}) + "abcdefgh" + Bytes({0xFF}), -1, "abcdefgh"},
        DecodeCase{"EndBetweenTheBytesOfAReference", Bytes({0x01}) + "a" + Ref(4078, 18), 3, "a"},
        DecodeCase{"EndInsideAGroupIgnoresTheRestOfItsFlags", Bytes({0x00}) + Ref(4060, 18) + Ref(4060, 18),
                   4, std::string(18, ' ')},
        DecodeCase{"StatedLengthShorterThanTheBytesInTheFile",
                   Bytes({0xFF}) + "abcdefgh" + Bytes({0xFF}) + "ijklmnop", 7, "abcdef"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(LzssDecode, ZeroLengthTruncatesTheDestinationWithoutReading) {
    test::TempDir dir;
    test::SetupBuilder builder;
    const std::string setup = builder.Write(dir.Path(), 0);
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    ASSERT_TRUE(reader.OpenSetupFile(setup));
    reader.SetVolumeMode(true);
    reader.SetVolumeSize(1 << 30);
    const std::string out = dir.File("empty.bin");
    test::WriteBytes(out, "old contents");
    // Far behind the end of the file: any read would fail.
    for (bool stored : {false, true}) {
        EXPECT_TRUE(reader.ExtractFile(out, 100000000, 0, stored));
        EXPECT_TRUE(test::FileExists(out));
        EXPECT_EQ(test::ReadBytes(out), "");
    }
}

TEST(LzssDecode, EachStreamStartsWithAFreshRing) {
    test::TempDir dir;
    test::SetupBuilder builder;
    const test::StreamRef first = builder.Add(test::Lzss(test::RandomBytes(5000, 3)));
    const test::StreamRef second = builder.Add(Bytes({0x00}) + Ref(4090, 6) + Ref(4060, 18));
    const std::string setup = builder.Write(dir.Path(), 0);
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    ASSERT_TRUE(reader.OpenSetupFile(setup));
    reader.SetVolumeMode(true);
    reader.SetVolumeSize(1 << 30);
    const std::string out = dir.File("out.bin");
    ASSERT_TRUE(reader.ExtractFile(out, first.offset, first.length, false));
    ASSERT_TRUE(reader.ExtractFile(out, second.offset, second.length, false));
    // Whatever the stream before left in the ring: 4090..4095, not yet written by this stream,
    // read as zeros, and 4060..4077 as spaces.
    EXPECT_EQ(test::ReadBytes(out), std::string(6, '\0') + std::string(18, ' '));
}

// The classic byte-at-a-time loop: every byte through the ring, stream end checked per byte.
std::string ClassicDecode(const std::string& stream) {
    uint8_t ring[4096] = {};
    for (int i = 0; i < 4078; ++i) ring[i] = ' ';
    unsigned r = 4078, flags = 0;
    std::size_t at = 0;
    std::string out;
    auto next = [&](unsigned& c) {
        if (at == stream.size()) return false;
        c = static_cast<uint8_t>(stream[at++]);
        return true;
    };
    for (;;) {
        unsigned c, c2;
        if (((flags >>= 1) & 0x100) == 0) {
            if (!next(c)) break;
            flags = c | 0xFF00;
        }
        if (!next(c)) break;
        if (flags & 1) {
            out += static_cast<char>(c);
            ring[r++ & 4095] = static_cast<uint8_t>(c);
            continue;
        }
        if (!next(c2)) break;
        const unsigned position = c | ((c2 & 0xF0) << 4);
        for (unsigned k = 0; k < (c2 & 0x0F) + 3u; ++k) {
            const uint8_t b = ring[(position + k) & 4095];
            out += static_cast<char>(b);
            ring[r++ & 4095] = b;
        }
    }
    return out;
}

// Streams of random items whose references mostly reach a few bytes back, so that every kind of
// overlap (a repeat of 1 to 7 bytes, of 8 to 18, none) occurs often.
std::string ShortReachStream(std::size_t groups, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s;
    unsigned produced = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned flags = gen() & 0xFF;
        s += static_cast<char>(flags);
        for (int item = 0; item < 8; ++item) {
            if (flags >> item & 1) {
                s += static_cast<char>('a' + gen() % 4);
                ++produced;
                continue;
            }
            const unsigned back = gen() % 8 == 0 ? 1 + gen() % 4096 : 1 + gen() % 24;
            const unsigned length = 3 + gen() % 16;
            s += Ref((4078 + produced - back) & 4095, length);
            produced += length;
        }
    }
    return s;
}

// Whatever the bytes say, the decoder produces exactly what the byte-at-a-time loop produces, and
// (in the sanitizer build) never reads or writes out of bounds.
TEST(LzssDecode, ArbitraryStreamsDecodeLikeTheClassicLoop) {
    const std::string streams[] = {
        test::RandomBytes(1, 1),
        test::RandomBytes(17, 2),
        test::RandomBytes(8193, 3),
        test::RandomBytes(60000, 4),
        std::string(30000, '\0'),    // references only: ring position 0, length 3
        std::string(30000, '\xFF'),  // literals
        ShortReachStream(10, 5),
        ShortReachStream(5000, 6),  // crosses several input and output blocks
        ShortReachStream(5000, 7).substr(0, 40001),
    };
    for (const std::string& s : streams) {
        const test::Extraction result = ExtractOne(s, false);
        EXPECT_TRUE(result.ok) << "stream of " << s.size() << " bytes";
        EXPECT_TRUE(result.output == ClassicDecode(s)) << "stream of " << s.size() << " bytes";
    }
    // Groups of a zero flag byte and eight 3-byte references; the last one cut off after five
    // whole references and half of the sixth.
    EXPECT_EQ(ClassicDecode(std::string(30000, '\0')), std::string(30000 / 17 * 24 + 5 * 3, ' '));
}

}  // namespace
}  // namespace tarv
