// The setup files' integrity records: the CRC-32C (the processor's instruction and the table give
// the same values, in any pieces), the record's bytes, and the PE fields that a signature changes
// and the record leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "payload/crc32c.h"
#include "payload/integrity_record.h"

namespace tarv {
namespace {

std::vector<uint8_t> Random(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(Crc32cTest, KnownValues) {
    EXPECT_EQ(Crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32cByTable(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, "", 0), 0u);
    const std::vector<uint8_t> zeros(32, 0);
    EXPECT_EQ(Crc32c(0, zeros.data(), zeros.size()), 0x8A9136AAu);  // RFC 3720, B.4
    std::printf("CRC-32C with the processor's instruction: %s\n", Crc32cUsesInstruction() ? "yes" : "no");
}

TEST(Crc32cTest, InstructionAndTableAgreeInAnyPiecesAndAlignment) {
    const std::vector<uint8_t> bytes = Random(70000, 5);
    const uint32_t whole = Crc32cByTable(0, bytes.data(), bytes.size());
    EXPECT_EQ(Crc32c(0, bytes.data(), bytes.size()), whole);
    for (std::size_t start : {0u, 1u, 3u, 7u}) {
        for (std::size_t length : {0u, 1u, 5u, 8u, 13u, 4096u, 65537u}) {
            EXPECT_EQ(Crc32c(0, bytes.data() + start, length), Crc32cByTable(0, bytes.data() + start, length))
                << start << " " << length;
        }
    }
    // Continued in uneven pieces, the same as at once.
    uint32_t crc = 0;
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 1001 + 1)
        crc = Crc32c(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(crc, whole);
}

TEST(IntegrityRecordTest, RoundTripAndEveryDamagedByteRefused) {
    IntegrityRecord record;
    record.coveredLength = 0x123456789ULL;
    record.crc = 0xCAFEF00Du;
    const auto bytes = record.Serialize();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TARVSUM1");
    IntegrityRecord read;
    ASSERT_TRUE(IntegrityRecord::Parse(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read.coveredLength, record.coveredLength);
    EXPECT_EQ(read.crc, record.crc);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] ^= 0x10;
        EXPECT_FALSE(IntegrityRecord::Parse(damaged.data(), damaged.size(), &read)) << "byte " << i;
    }
    EXPECT_FALSE(IntegrityRecord::Parse(bytes.data(), bytes.size() - 1, &read));
}

TEST(IntegrityRecordTest, PaddingMakesAMultipleOfEight) {
    for (int64_t content = 0; content < 40; ++content) {
        const std::size_t padding = IntegrityPadding(content);
        EXPECT_LT(padding, 8u);
        EXPECT_EQ((content + static_cast<int64_t>(padding) + 32 + 76) % 8, 0) << content;
    }
}

// A PE32 or PE32+ header as a linker writes it, with the certificate-table entry filled in.
std::vector<uint8_t> PeHead(bool plus, uint32_t certificateTable, uint32_t certificateSize) {
    std::vector<uint8_t> head(1024, 0);
    head[0] = 'M';
    head[1] = 'Z';
    const uint32_t pe = 0x80;
    std::memcpy(&head[0x3C], &pe, 4);
    std::memcpy(&head[pe], "PE\0\0", 4);
    const std::size_t optional = pe + 24;
    head[optional] = 0x0B;
    head[optional + 1] = plus ? 0x02 : 0x01;
    const uint32_t checksum = 0x00051234;
    std::memcpy(&head[optional + 64], &checksum, 4);
    const uint32_t count = 16;
    std::memcpy(&head[optional + (plus ? 108 : 92)], &count, 4);
    const std::size_t entry = optional + (plus ? 112 : 96) + 32;
    std::memcpy(&head[entry], &certificateTable, 4);
    std::memcpy(&head[entry + 4], &certificateSize, 4);
    return head;
}

TEST(SignatureFieldsTest, FoundInPe32AndPe32PlusAndLeftOutOfTheCrc) {
    for (const bool plus : {false, true}) {
        std::vector<uint8_t> head = PeHead(plus, 0x48000, 0x1230);
        const SignatureFields fields = FindSignatureFields(head.data(), head.size());
        const int64_t optional = 0x80 + 24;
        EXPECT_EQ(fields.checksum, optional + 64);
        EXPECT_EQ(fields.securityEntry, optional + (plus ? 112 : 96) + 32);
        EXPECT_EQ(fields.certificateTable, 0x48000u);
        EXPECT_EQ(fields.certificateSize, 0x1230u);

        // The CRC is that of the bytes with both fields zero, in any pieces.
        std::vector<uint8_t> zeroed = head;
        std::memset(&zeroed[static_cast<std::size_t>(fields.checksum)], 0, 4);
        std::memset(&zeroed[static_cast<std::size_t>(fields.securityEntry)], 0, 8);
        const uint32_t expected = Crc32c(0, zeroed.data(), zeroed.size());
        EXPECT_EQ(CrcSkippingSignatureFields(0, head.data(), head.size(), 0, fields), expected);
        uint32_t crc = 0;
        for (std::size_t at = 0; at < head.size(); at += 7)
            crc = CrcSkippingSignatureFields(crc, head.data() + at, std::min<std::size_t>(7, head.size() - at),
                                             static_cast<int64_t>(at), fields);
        EXPECT_EQ(crc, expected) << "in pieces that cut the fields";
    }
}

TEST(SignatureFieldsTest, NoPeImageNoFields) {
    const std::vector<std::vector<uint8_t>> heads = {
        {},
        std::vector<uint8_t>(64, 'M'),
        Random(1024, 3),
    };
    for (const auto& head : heads) {
        const SignatureFields fields = FindSignatureFields(head.data(), head.size());
        EXPECT_EQ(fields.checksum, -1);
        EXPECT_EQ(fields.securityEntry, -1);
    }
    // A header offset that points outside the bytes read.
    std::vector<uint8_t> head = PeHead(false, 0, 0);
    const uint32_t far = 0x7FFFFFF0;
    std::memcpy(&head[0x3C], &far, 4);
    EXPECT_EQ(FindSignatureFields(head.data(), head.size()).checksum, -1);
}

}  // namespace
}  // namespace tarv
