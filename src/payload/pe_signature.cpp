/*
 * Parses the headers at the front of a PE image into file offsets, without reading past the bytes
 * it is given. FindSignatureFields fills its result in stages and returns early, so each field not
 * reached keeps its default of -1 or 0. TrailerEnd then needs just the certificate fields of that
 * result and the file's full length.
 */
#include "payload/pe_signature.h"

#include <algorithm>
#include <cstring>

namespace tarv {
namespace {

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

}  // namespace

SignatureFields FindSignatureFields(const uint8_t* head, std::size_t size) {
    SignatureFields fields;
    if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return fields;
    const uint32_t pe = Get32(head + 0x3C);
    // Comparing pe with size first keeps size - pe from wrapping. The 26 bytes are the 4-byte
    // signature, the 20-byte COFF header and the magic read next.
    if (pe > size || size - pe < 24 + 2 || std::memcmp(head + pe, "PE\0\0", 4) != 0) return fields;
    const std::size_t optional = pe + 24;
    const uint32_t magic = static_cast<uint32_t>(head[optional]) | static_cast<uint32_t>(head[optional + 1])
                                                                       << 8;
    // PE32 or PE32+: where the directory count and the directories begin.
    const std::size_t count = optional + (magic == 0x20B ? 108 : 92);
    const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
    // Room for five 8-byte directories also covers the checksum and the directory count, which lie
    // before them.
    if ((magic != 0x10B && magic != 0x20B) || directories + 5 * 8 > size) return fields;
    fields.checksum = static_cast<int64_t>(optional + 64);
    // The section table follows the optional header; whatever lies after the last section's raw
    // data was appended to the program.
    const std::size_t sections = optional + Get16(head + pe + 20);
    const std::size_t sectionCount = Get16(head + pe + 6);
    // imageEnd stays -1 unless the whole section table lies within the given bytes.
    if (sections <= size && (size - sections) / 40 >= sectionCount) {
        int64_t end = 0;
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const uint8_t* section = head + sections + 40 * i;
            // Raw offset plus raw size is added in 64 bits, as two 32-bit values can exceed 32
            // bits. The maximum is taken because sections need not be stored in table order.
            end = std::max<int64_t>(end, int64_t{Get32(section + 20)} + Get32(section + 16));
        }
        fields.imageEnd = end;
    }
    // A program that was not stripped carries its symbols behind the sections.
    const uint32_t symbols = Get32(head + pe + 12);
    if (symbols != 0) fields.symbolsEnd = int64_t{symbols} + int64_t{Get32(head + pe + 16)} * 18;
    // The certificate table is directory 4, so a shorter list has no entry for it; the fields
    // found so far are still returned.
    if (Get32(head + count) < 5) return fields;
    const std::size_t entry = directories + 4 * 8;
    fields.securityEntry = static_cast<int64_t>(entry);
    fields.certificateTable = Get32(head + entry);
    fields.certificateSize = Get32(head + entry + 4);
    return fields;
}

int64_t TrailerEnd(const SignatureFields& fields, int64_t length) {
    // With a table at 1000 of size 200, a length of 1200 gives 1000, but 1300 gives 1300.
    if (fields.certificateTable != 0 &&
        static_cast<int64_t>(fields.certificateTable) + fields.certificateSize == length)
        return fields.certificateTable;
    return length;
}

}  // namespace tarv
