// The setup files' integrity records: the CRC-32C (the processor's instruction and the table give
// the same values, in any pieces), the record's bytes, the PE fields that a signature changes and
// the record leaves out, and the check of whole files: intact, damaged in each place, cut, grown,
// signed, without a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "payload/crc32c.h"
#include "payload/integrity_check.h"
#include "payload/integrity_record.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"
#include "payload/stdio_file.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

// Gives the same bytes for the same seed on every platform, since the standard fixes the sequence
// of mt19937, so a failure can be repeated. Each draw yields one byte, its low eight bits.
std::vector<uint8_t> Random(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(Crc32cTest, KnownValues) {
    // 0xE3069283 is the published check value of CRC-32C for these nine digits. It pins the
    // polynomial, the bit order and the final inversion, which a mere comparison of the two
    // routines would not do if both were wrong in the same way.
    EXPECT_EQ(Crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32cByTable(0, "123456789", 9), 0xE3069283u);
    // No bytes leave the running value as it was, so a chain of calls may include an empty piece.
    EXPECT_EQ(Crc32c(0, "", 0), 0u);
    const std::vector<uint8_t> zeros(32, 0);
    EXPECT_EQ(Crc32c(0, zeros.data(), zeros.size()), 0x8A9136AAu);  // RFC 3720, B.4
    // Puts into the test log whether Crc32c used the instruction on this machine, and so whether
    // the comparisons with the table had two different routines to compare.
    std::printf("CRC-32C with the processor's instruction: %s\n", Crc32cUsesInstruction() ? "yes" : "no");
}

TEST(Crc32cTest, InstructionAndTableAgreeInAnyPiecesAndAlignment) {
    const std::vector<uint8_t> bytes = Random(70000, 5);
    // The table's result over all the bytes at once is the reference for the whole test, both for
    // the single call and for the chained pieces at the end.
    const uint32_t whole = Crc32cByTable(0, bytes.data(), bytes.size());
    EXPECT_EQ(Crc32c(0, bytes.data(), bytes.size()), whole);
    // The odd starts move the pointer off its alignment, and the lengths lie below, on and between
    // multiples of eight: 13 is one group of eight bytes and five more. The furthest read ends at
    // 7 + 65537 = 65544, inside the 70000 bytes.
    for (std::size_t start : {0u, 1u, 3u, 7u}) {
        for (std::size_t length : {0u, 1u, 5u, 8u, 13u, 4096u, 65537u}) {
            EXPECT_EQ(Crc32c(0, bytes.data() + start, length), Crc32cByTable(0, bytes.data() + start, length))
                << start << " " << length;
        }
    }
    // Continued in uneven pieces, the same as at once.
    uint32_t crc = 0;
    // The pieces run 1, 4, 13, 40, 121, 364, 92 and so on, from 1 to 1001 bytes. `at` must advance
    // before `piece` changes, or it would move by a length that was not the one just summed. The
    // min cuts the last piece to what is left.
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 1001 + 1)
        crc = Crc32c(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(crc, whole);
}

// Combining takes the CRC of each half, both started from 0, and the length of the second half
// only. Splits at 0 and 20000 leave one half empty, where the result must be the other half's CRC.
TEST(Crc32cTest, CombinedHalvesEqualTheWhole) {
    const std::vector<uint8_t> bytes = Random(20000, 8);
    for (std::size_t split : {0u, 1u, 7u, 4096u, 12345u, 19999u, 20000u}) {
        const uint32_t a = Crc32c(0, bytes.data(), split);
        const uint32_t b = Crc32c(0, bytes.data() + split, bytes.size() - split);
        EXPECT_EQ(Crc32cCombine(a, b, bytes.size() - split), Crc32c(0, bytes.data(), bytes.size())) << split;
    }
    // Lengths beyond what one buffer holds: B of 2^32 + 3 zero bytes, against moving on in steps.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    // `whole` starts from the CRC of "abc" and `zerosCrc` from 0, and both then take in the same
    // zeros. At the end one is the CRC of A followed by B, the other that of B alone.
    uint32_t whole = Crc32c(0, "abc", 3), zerosCrc = 0;
    // 4096 rounds of 2^20 bytes make 2^32, and the three bytes after the loop bring the length to
    // 2^32 + 3. A length cut to 32 bits would count as 3 and give a different CRC.
    for (int i = 0; i < 4096; ++i) {
        whole = Crc32c(whole, zeros.data(), zeros.size());
        zerosCrc = Crc32c(zerosCrc, zeros.data(), zeros.size());
    }
    whole = Crc32c(whole, zeros.data(), 3);
    zerosCrc = Crc32c(zerosCrc, zeros.data(), 3);
    EXPECT_EQ(Crc32cCombine(Crc32c(0, "abc", 3), zerosCrc, (uint64_t{1} << 32) + 3), whole);
}

TEST(IntegrityRecordTest, RoundTripAndEveryDamagedByteRefused) {
    IntegrityRecord record;
    // Needs more than 32 bits, so a length that lost its upper half on the way through Serialize
    // and Parse would show.
    record.coveredLength = 0x123456789ULL;
    record.crc = 0xCAFEF00Du;
    const auto bytes = record.Serialize();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TARVSUM1");
    IntegrityRecord read;
    ASSERT_TRUE(IntegrityRecord::Parse(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read.coveredLength, record.coveredLength);
    EXPECT_EQ(read.crc, record.crc);
    // Flips one bit in each byte in turn. Parse has to refuse them all, those of the length and
    // the CRC as well as the magic, so damage to the record is told apart from damage to the
    // content.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] ^= 0x10;
        EXPECT_FALSE(IntegrityRecord::Parse(damaged.data(), damaged.size(), &read)) << "byte " << i;
    }
    EXPECT_FALSE(IntegrityRecord::Parse(bytes.data(), bytes.size() - 1, &read));
}

// The 32 bytes are the record and the 76 the trailer, 108 together, which is 4 more than a
// multiple of eight. Content of 0 bytes therefore takes 4 bytes of padding, 4 bytes take none, and
// 5 bytes take 7. With the sealed file a multiple of eight long, a certificate table appended to
// it starts on the eight-byte boundary that the PE format asks for.
TEST(IntegrityRecordTest, PaddingMakesAMultipleOfEight) {
    for (int64_t content = 0; content < 40; ++content) {
        const std::size_t padding = IntegrityPadding(content);
        EXPECT_LT(padding, 8u);
        EXPECT_EQ((content + static_cast<int64_t>(padding) + 32 + 76) % 8, 0) << content;
    }
}

// A PE32 or PE32+ header as a linker writes it, with the certificate-table entry filled in.
std::vector<uint8_t> PeHead(bool plus, uint32_t certificateTable, uint32_t certificateSize) {
    // 1024 bytes hold all the headers and end at 0x400, where PeImage lets its first section
    // begin. The multi-byte fields are copied from the host's integers, so the helper relies on a
    // little-endian machine.
    std::vector<uint8_t> head(1024, 0);
    head[0] = 'M';
    head[1] = 'Z';
    const uint32_t pe = 0x80;
    // The DOS header keeps the file offset of the PE signature at 0x3C.
    std::memcpy(&head[0x3C], &pe, 4);
    std::memcpy(&head[pe], "PE\0\0", 4);
    // The optional header follows the 4-byte signature and the 20-byte COFF header, here at 0x98.
    const std::size_t optional = pe + 24;
    // The two bytes form the little-endian magic, 0x10B for PE32 and 0x20B for PE32+.
    head[optional] = 0x0B;
    head[optional + 1] = plus ? 0x02 : 0x01;
    // Not zero, so a CRC that took the checksum in would differ from one that treats it as zero.
    const uint32_t checksum = 0x00051234;
    std::memcpy(&head[optional + 64], &checksum, 4);
    const uint32_t count = 16;
    // The number of data directories. PE32+ has wider fields ahead of it, hence 108 instead of 92;
    // the checksum sits at 64 in both formats.
    std::memcpy(&head[optional + (plus ? 108 : 92)], &count, 4);
    // The directories start right after their count, eight bytes each, and the certificate table
    // is the one with index 4, hence + 32. That puts the entry at 280 for PE32 and 296 for PE32+.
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
        // Four bytes of checksum and eight of directory entry, the table's offset and its size,
        // are what signing changes in the headers.
        std::memset(&zeroed[static_cast<std::size_t>(fields.checksum)], 0, 4);
        std::memset(&zeroed[static_cast<std::size_t>(fields.securityEntry)], 0, 8);
        const uint32_t expected = Crc32c(0, zeroed.data(), zeroed.size());
        EXPECT_EQ(CrcSkippingSignatureFields(0, head.data(), head.size(), 0, fields), expected);
        uint32_t crc = 0;
        // Steps of seven cut the fields: the checksum at 216 has its first byte in the piece from
        // 210 and the other three in the next. The fourth argument is the piece's offset in the
        // file, without which the fields could not be found in a piece.
        for (std::size_t at = 0; at < head.size(); at += 7)
            crc =
                CrcSkippingSignatureFields(crc, head.data() + at, std::min<std::size_t>(7, head.size() - at),
                                           static_cast<int64_t>(at), fields);
        EXPECT_EQ(crc, expected) << "in pieces that cut the fields";
    }
}

// The heads are no bytes at all, 64 bytes that begin with the right first letter but not the
// second, and noise of full length. Both offsets must be -1, the value for a field that is not
// there.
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
    // Close to the largest signed 32-bit number: adding the 24 bytes up to the optional header
    // already passes it, so a bounds check done in that type would not hold.
    const uint32_t far = 0x7FFFFFF0;
    std::memcpy(&head[0x3C], &far, 4);
    EXPECT_EQ(FindSignatureFields(head.data(), head.size()).checksum, -1);
}

// Two sections, the second ending at `imageEnd`; optionally a COFF symbol table with a string table.
std::vector<uint8_t> PeImage(std::size_t imageEnd, bool symbols) {
    // `imageEnd` must be at least 0x600, where the second section starts; below that its size
    // would wrap round to a huge number.
    std::vector<uint8_t> image = PeHead(false, 0, 0);
    const uint32_t pe = 0x80;
    // 224 is the size of a PE32 optional header with 16 directories, 96 + 16 * 8. The section
    // table is found by it, so it has to agree with what PeHead wrote.
    const uint16_t sections = 2, optionalSize = 224;
    std::memcpy(&image[pe + 6], &sections, 2);
    std::memcpy(&image[pe + 20], &optionalSize, 2);
    const std::size_t table = pe + 24 + optionalSize;
    // Each row is a section's file offset and size. The first covers 0x400 to 0x600 and the second
    // goes on from there to `imageEnd`, so the sections leave no gap.
    const uint32_t raw[2][2] = {{0x400, 0x200}, {0x600, static_cast<uint32_t>(imageEnd - 0x600)}};
    for (int i = 0; i < 2; ++i) {
        // A section header is 40 bytes long, with the raw size at 16 and the raw offset at 20, the
        // reverse of the order in `raw`.
        std::memcpy(&image[table + 40 * i + 16], &raw[i][1], 4);
        std::memcpy(&image[table + 40 * i + 20], &raw[i][0], 4);
    }
    image.resize(imageEnd, 0x90);
    if (symbols) {
        // Three symbols of 18 bytes and a string table of 20 put 74 bytes behind the sections. The
        // string table's length counts its own four bytes, so 16 bytes of text follow it.
        const uint32_t at = static_cast<uint32_t>(imageEnd), count = 3, strings = 20;
        std::memcpy(&image[pe + 12], &at, 4);
        std::memcpy(&image[pe + 16], &count, 4);
        image.resize(imageEnd + count * 18, 0);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(&strings);
        image.insert(image.end(), s, s + 4);
        image.resize(image.size() + strings - 4, 'x');
    }
    return image;
}

// `content`, padding, a record over them and a trailer that announces it, as tarvpack seals a file.
std::vector<uint8_t> Sealed(std::vector<uint8_t> content, bool setupFile) {
    // Looked up while the content is still bare. A volume gets the default fields, and its bytes
    // go into the CRC unaltered even where they look like a program's headers.
    const SignatureFields fields =
        setupFile ? FindSignatureFields(content.data(), std::min<std::size_t>(content.size(), 1024))
                  : SignatureFields{};
    // The padding goes in before the sum is taken, so it counts as covered content and a change in
    // it is noticed.
    content.resize(content.size() + IntegrityPadding(static_cast<int64_t>(content.size())), 0);
    SetupTrailer trailer;
    trailer.projectOffset = 100;
    trailer.projectSize = 50;
    trailer.field68 = static_cast<int32_t>(kIntegrityMarker);
    trailer.volumeNumber = 1;
    // Serialized ahead of the record because the CRC runs on over the trailer, although the
    // trailer lies behind the record in the file.
    const SetupTrailer::Bytes trailerBytes = trailer.Serialize();
    IntegrityRecord record;
    // The covered length is the padded content alone. The CRC takes in that content and then the
    // trailer, and leaves out the record, which could not contain a sum over itself.
    record.coveredLength = content.size();
    record.crc = CrcSkippingSignatureFields(0, content.data(), content.size(), 0, fields);
    record.crc = Crc32c(record.crc, trailerBytes.data(), trailerBytes.size());
    const auto recordBytes = record.Serialize();
    content.insert(content.end(), recordBytes.begin(), recordBytes.end());
    content.insert(content.end(), trailerBytes.begin(), trailerBytes.end());
    return content;
}

// What Authenticode does to a file: the checksum and the certificate-table entry change, and the
// table is appended.
std::vector<uint8_t> Signed(std::vector<uint8_t> file) {
    const SignatureFields fields = FindSignatureFields(file.data(), 1024);
    // The certificate table starts where the sealed file ended, so its offset is the old size and
    // has to be taken before anything is appended.
    const uint32_t table = static_cast<uint32_t>(file.size()), size = 1000, checksum = 0x1234ABCD;
    std::memcpy(&file[static_cast<std::size_t>(fields.checksum)], &checksum, 4);
    std::memcpy(&file[static_cast<std::size_t>(fields.securityEntry)], &table, 4);
    std::memcpy(&file[static_cast<std::size_t>(fields.securityEntry) + 4], &size, 4);
    const std::vector<uint8_t> certificates = Random(size, 11);
    file.insert(file.end(), certificates.begin(), certificates.end());
    return file;
}

// Puts each case on disk and checks it through a real file handle, as the check reads from a file
// and not from memory.
class IntegrityCheckTest : public ::testing::Test {
protected:
    // Each call rewrites the same file, and "wb" empties it first, so nothing of a longer case
    // before it stays behind. The open is tested with EXPECT because ASSERT needs a function that
    // returns void.
    IntegrityCheck Check(const std::vector<uint8_t>& bytes, bool setupFile) {
        const std::string path = dir_.File("file.bin");
        Write(path, bytes);
        UniqueFile in = OpenFile(path.c_str(), "rb");
        EXPECT_TRUE(in);
        // A small buffer: the signature fields and the end of the content fall across reads.
        std::vector<uint8_t> buffer(1024 + 13);
        return CheckIntegrity(in.get(), setupFile, buffer.data(), buffer.size());
    }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        UniqueFile out = OpenFile(path.c_str(), "wb");
        ASSERT_TRUE(out);
        // An empty vector may have a null data pointer, so the empty case only creates the file.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out.get()), bytes.size());
        }
    }

    test::TempDir dir_;
};

TEST_F(IntegrityCheckTest, IntactFilesSignedOrNot) {
    std::vector<uint8_t> setup = PeImage(0x2000, false);
    const std::vector<uint8_t> payload = Random(50000, 4);
    setup.insert(setup.end(), payload.begin(), payload.end());
    const std::vector<uint8_t> sealed = Sealed(setup, true);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool setupFile;
    } cases[] = {
        {"setup file", sealed, true},
        {"signed setup file", Signed(sealed), true},
        {"volume", Sealed(payload, false), false},
        // A volume whose payload share happens to begin like a program: its bytes count as they are.
        {"volume that starts with a program", Sealed(PeImage(0x800, false), false), false},
    };
    for (const auto& c : cases) {
        const IntegrityCheck check = Check(c.bytes, c.setupFile);
        EXPECT_EQ(check.state, IntegrityState::kIntact) << c.what;
        EXPECT_EQ(check.fault, IntegrityFault::kNone) << c.what;
    }
    const IntegrityCheck check = Check(Signed(sealed), true);
    // The signed file is 1000 bytes longer than the sealed one, yet the trailer ends where it did
    // before signing. The content is 8192 + 50000 bytes and 4 of padding, so 58196 are covered,
    // and record and trailer bring the end to 58304.
    EXPECT_EQ(check.trailerEnd, static_cast<int64_t>(sealed.size()));
    EXPECT_EQ(check.covered, static_cast<int64_t>(sealed.size() - 32 - 76));
    EXPECT_EQ(check.imageEnd, 0x2000);
}

TEST_F(IntegrityCheckTest, EveryKindOfDamageIsTold) {
    std::vector<uint8_t> setup = PeImage(0x2000, false);
    const std::vector<uint8_t> payload = Random(30000, 6);
    setup.insert(setup.end(), payload.begin(), payload.end());
    const std::vector<uint8_t> sealed = Sealed(setup, true);
    // The record starts 108 bytes before the end, and the byte ahead of it is the last one of the
    // padding.
    const std::size_t size = sealed.size(), record = size - 76 - 32;
    auto flipped = [&sealed](std::size_t at) {
        std::vector<uint8_t> bytes = sealed;
        bytes[at] ^= 0x20;
        return bytes;
    };
    auto cut = [&sealed](std::size_t length) {
        return std::vector<uint8_t>(sealed.begin(), sealed.begin() + length);
    };
    std::vector<uint8_t> grown = sealed;
    // Eight bytes keep the file's length a multiple of eight, and record and trailer stay whole,
    // so only the covered length can give the change away.
    grown.insert(grown.end() - 76 - 32, 8, 0);  // content grown, record and trailer as they were
    std::vector<uint8_t> shrunk(sealed.begin(), sealed.begin() + 0x3000);
    // Joins the first 0x3000 bytes to the untouched record and trailer, the opposite case: less
    // content than the record says.
    shrunk.insert(shrunk.end(), sealed.end() - 108, sealed.end());
    std::vector<uint8_t> noMarker = sealed;
    // Overwrites the trailer's four bytes from 68, where Sealed put the marker, with a
    // little-endian 2. The record is still in the file, but nothing announces it.
    noMarker[size - 76 + 68] = 2;
    noMarker[size - 76 + 69] = noMarker[size - 76 + 70] = noMarker[size - 76 + 71] = 0;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        IntegrityState state;
        IntegrityFault fault;
    } cases[] = {
        {"a byte of the program", flipped(0x500), IntegrityState::kMismatch, IntegrityFault::kCrcMismatch},
        {"a byte of the headers", flipped(0x90), IntegrityState::kMismatch, IntegrityFault::kCrcMismatch},
        {"a byte of the payload", flipped(0x2000 + 12345), IntegrityState::kMismatch,
         IntegrityFault::kCrcMismatch},
        {"the last byte before the record", flipped(record - 1), IntegrityState::kMismatch,
         IntegrityFault::kCrcMismatch},
        {"a byte of the trailer", flipped(size - 76 + 30), IntegrityState::kMismatch,
         IntegrityFault::kCrcMismatch},
        {"a byte of the record's CRC", flipped(record + 24), IntegrityState::kDamaged,
         IntegrityFault::kRecordDamaged},
        {"the record's magic", flipped(record + 2), IntegrityState::kDamaged, IntegrityFault::kRecordDamaged},
        {"content grown", grown, IntegrityState::kDamaged, IntegrityFault::kLengthMismatch},
        {"content shrunk", shrunk, IntegrityState::kDamaged, IntegrityFault::kLengthMismatch},
        {"only a trailer", std::vector<uint8_t>(sealed.end() - 76, sealed.end()), IntegrityState::kDamaged,
         IntegrityFault::kTooShort},
        // Without its trailer, or with a trailer that announces no record, a file is one without a
        // record: the setup program's later checks refuse what is left of it.
        {"cut in the trailer", cut(size - 10), IntegrityState::kAbsent, IntegrityFault::kNone},
        {"cut in the payload", cut(0x2000 + 5000), IntegrityState::kAbsent, IntegrityFault::kNone},
        {"no marker", noMarker, IntegrityState::kAbsent, IntegrityFault::kNone},
        {"empty", {}, IntegrityState::kAbsent, IntegrityFault::kNone},
    };
    // The state alone would not do: a damaged record, a wrong length and a file too short for a
    // record all give kDamaged and differ only in the fault.
    for (const auto& c : cases) {
        const IntegrityCheck check = Check(c.bytes, true);
        EXPECT_EQ(check.state, c.state) << c.what;
        EXPECT_EQ(check.fault, c.fault) << c.what;
    }
    // The signed file's certificate table is not the record's business; its signed part is.
    std::vector<uint8_t> signedFile = Signed(sealed);
    signedFile.back() ^= 1;
    EXPECT_EQ(Check(signedFile, true).state, IntegrityState::kIntact);
    signedFile = Signed(sealed);
    signedFile[0x1000] ^= 1;
    EXPECT_EQ(Check(signedFile, true).state, IntegrityState::kMismatch);
}

// A large setup file is checked in three parts, the later two on helper threads: a change on
// either side of each split is found, and the progress runs to the end.
TEST_F(IntegrityCheckTest, TheReaderChecksALargeFileInParts) {
    std::vector<uint8_t> setup = PeImage(0x2000, false);
    const std::vector<uint8_t> payload = Random(6 << 20, 12);
    setup.insert(setup.end(), payload.begin(), payload.end());
    const std::vector<uint8_t> sealed = Signed(Sealed(setup, true));
    const std::size_t covered = setup.size() + IntegrityPadding(static_cast<int64_t>(setup.size()));
    // Below this length the file would not be split, and the cases would pass without testing the
    // parts.
    ASSERT_GE(static_cast<int64_t>(covered), kIntegritySplitLength);
    // A third of the covered length, rounded down to 4096: 6299652 covered bytes give splits at
    // 2097152 and 4198400. These have to follow the reader's own division. If that moves, the
    // cases still pass but no longer lie at the edges of the parts.
    const auto split1 = static_cast<std::ptrdiff_t>(covered / 3 / 4096 * 4096);
    const auto split2 = static_cast<std::ptrdiff_t>(covered * 2 / 3 / 4096 * 4096);
    struct Progress : IntegrityProgress {
        // Progress may stand still but not go back, even though several threads do the checking.
        void Checked(int64_t done, int64_t total) override {
            EXPECT_GE(done, last);
            last = done;
            end = total;
        }
        // The two start out unequal, so a check that never reports progress fails the comparison
        // at the end.
        int64_t last = 0, end = -1;
    };
    const struct {
        const char* what;
        std::ptrdiff_t flip;  // -1: none
        IntegrityState state;
    } cases[] = {
        {"intact", -1, IntegrityState::kIntact},
        {"first part", 5000, IntegrityState::kMismatch},
        {"last byte of the first part", split1 - 1, IntegrityState::kMismatch},
        {"first byte of the second part", split1, IntegrityState::kMismatch},
        {"last byte of the second part", split2 - 1, IntegrityState::kMismatch},
        {"first byte of the third part", split2, IntegrityState::kMismatch},
        {"last covered byte", static_cast<std::ptrdiff_t>(covered) - 1, IntegrityState::kMismatch},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = sealed;
        if (c.flip >= 0) bytes[static_cast<std::size_t>(c.flip)] ^= 0x80;
        const std::string path = dir_.File("large.exe");
        Write(path, bytes);
        std::atomic<uint8_t> stop{0};
        PayloadReader reader(stop);
        ASSERT_TRUE(reader.OpenSetupFile(path.c_str())) << c.what;
        Progress progress;
        const IntegrityCheck check = reader.CheckSetupFile(&progress);
        EXPECT_EQ(check.state, c.state) << c.what;
        // Holds for the damaged files too: a mismatch does not keep the progress from reaching its
        // total.
        EXPECT_EQ(progress.last, progress.end) << c.what;
        // The reader is back at the start, ready to extract.
        EXPECT_EQ(reader.Trailer().projectOffset, 100) << c.what;
    }
}

TEST_F(IntegrityCheckTest, WhereTheProgramEnds) {
    // A bare program, stripped or with its symbols behind its sections, ends where its file ends:
    // nothing was appended to it.
    for (const bool symbols : {false, true}) {
        const std::vector<uint8_t> program = PeImage(0x1800, symbols);
        const IntegrityCheck check = Check(program, true);
        EXPECT_EQ(check.state, IntegrityState::kAbsent);
        // With symbols the file is 6144 + 74 = 6218 bytes long, and the image has to end there and
        // not at the last section, or a program's own symbols would pass for appended data.
        EXPECT_EQ(check.imageEnd, static_cast<int64_t>(program.size())) << symbols;
        EXPECT_EQ(check.trailerEnd, static_cast<int64_t>(program.size())) << symbols;
    }
    EXPECT_EQ(Check(Random(5000, 2), true).imageEnd, -1) << "no program";
    // The volume does begin with a program's headers, but it is checked as a volume, and so no
    // image end is looked for.
    EXPECT_EQ(Check(Sealed(PeImage(0x800, false), false), false).imageEnd, -1) << "a volume is never one";
}

}  // namespace
}  // namespace tarv
