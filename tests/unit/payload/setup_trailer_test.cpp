/*
 * Pins down the 76-byte trailer: a 60-byte identifier field, then four little-endian 32-bit
 * numbers. The tests cover writing, reading back and refusing short input, then the rule that an
 * identifier ends at its first NUL, which reading, setting and comparing must all follow.
 */
#include "payload/setup_trailer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarv {
namespace {

SetupTrailer MakeTrailer() {
    // The values expose mix-ups: the offset has four different bytes, the size is negative, and
    // volume 7 differs from the default of 1.
    SetupTrailer t;
    t.SetSetIdentifier("20261217194500123456789");
    t.projectOffset = 0x01020304;
    t.projectSize = -2;
    t.field68 = 2;
    t.volumeNumber = 7;
    return t;
}

TEST(SetupTrailer, SerializesLittleEndianFieldsAtFixedOffsets) {
    const SetupTrailer::Bytes b = MakeTrailer().Serialize();
    ASSERT_EQ(b.size(), 76u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 23), "20261217194500123456789");
    for (std::size_t i = 23; i < 60; ++i) EXPECT_EQ(b[i], 0) << "padding byte " << i;
    // FE FF FF FF is -2 in two's complement, low byte first.
    const uint8_t tail[16] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                              0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(b[60 + i], tail[i]) << "byte " << 60 + i;
}

TEST(SetupTrailer, ParseReadsWhatSerializeWrote) {
    const SetupTrailer original = MakeTrailer();
    const SetupTrailer::Bytes b = original.Serialize();
    SetupTrailer parsed;
    ASSERT_TRUE(parsed.Parse(b.data(), b.size()));
    EXPECT_EQ(parsed.setIdentifier, original.setIdentifier);
    EXPECT_EQ(parsed.projectOffset, 0x01020304);
    EXPECT_EQ(parsed.projectSize, -2);
    EXPECT_EQ(parsed.field68, 2);
    EXPECT_EQ(parsed.volumeNumber, 7);
}

TEST(SetupTrailer, ParseRefusesFewerThan76Bytes) {
    const SetupTrailer::Bytes b = MakeTrailer().Serialize();
    SetupTrailer parsed;
    EXPECT_FALSE(parsed.Parse(b.data(), 75));
    EXPECT_FALSE(parsed.Parse(nullptr, 76));
    // A refused parse leaves the defaults in place; the buffer holds 0x01020304 and 7, so a
    // partial read would show here.
    EXPECT_EQ(parsed.projectOffset, 0);
    EXPECT_EQ(parsed.volumeNumber, 1);
}

TEST(SetupTrailer, IdentifierIsTheBytesBeforeTheFirstNul) {
    struct Case {
        std::string raw;  // the first bytes of the identifier field, the rest NUL
        std::string expected;
    };
    // Explicit lengths keep the embedded NULs, where a plain literal would end at the first one.
    const Case cases[] = {
        {"123", "123"},
        {std::string("123\0junk", 8), "123"},
        {std::string("\0abc", 4), ""},
        {std::string(60, 'x'), std::string(60, 'x')},  // no NUL at all: the whole field
    };
    for (const Case& c : cases) {
        SetupTrailer t;
        // Written straight into the field, because SetSetIdentifier keeps the last byte for a NUL
        // and could not produce the full 60-byte case.
        std::copy(c.raw.begin(), c.raw.end(), t.setIdentifier.begin());
        EXPECT_EQ(t.SetIdentifier().Bytes(), c.expected);
    }
}

TEST(SetupTrailer, SetSetIdentifierKeepsANulAtTheEnd) {
    SetupTrailer t;
    EXPECT_TRUE(t.SetSetIdentifier(std::string(59, 'a')));
    EXPECT_EQ(t.SetIdentifier().Bytes(), std::string(59, 'a'));
    // False reports the cut, yet the first 59 bytes are still stored.
    EXPECT_FALSE(t.SetSetIdentifier(std::string(60, 'b')));
    EXPECT_EQ(t.SetIdentifier().Bytes(), std::string(59, 'b'));
    EXPECT_TRUE(t.SetSetIdentifier("short"));
    EXPECT_EQ(t.SetIdentifier().Bytes(), "short");  // the longer old text is cleared
}

TEST(SetupTrailer, SameSetComparesUpToEachFirstNul) {
    SetupTrailer a;
    a.SetSetIdentifier("123456");
    SetupTrailer b = a;
    b.setIdentifier[10] = 'z';  // behind the NUL: does not count
    EXPECT_TRUE(a.SameSet(b));
    // One identifier being the start of the other is not a match, tried in both directions.
    b.SetSetIdentifier("1234567");
    EXPECT_FALSE(a.SameSet(b));
    b.SetSetIdentifier("12345");
    EXPECT_FALSE(a.SameSet(b));
    // Makes the two equal again, so that only the first character differs in the last check.
    b.SetSetIdentifier("123456");
    b.setIdentifier[0] = 'X';
    EXPECT_FALSE(a.SameSet(b));
}

}  // namespace
}  // namespace tarv
