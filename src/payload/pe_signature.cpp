#include "payload/pe_signature.h"

#include <cstring>

namespace tarv {
namespace {

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

SignatureFields FindSignatureFields(const uint8_t* head, std::size_t size) {
    SignatureFields fields;
    if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return fields;
    const uint32_t pe = Get32(head + 0x3C);
    if (pe > size || size - pe < 24 + 2 || std::memcmp(head + pe, "PE\0\0", 4) != 0) return fields;
    const std::size_t optional = pe + 24;
    const uint32_t magic = static_cast<uint32_t>(head[optional]) | static_cast<uint32_t>(head[optional + 1]) << 8;
    // PE32 or PE32+: where the directory count and the directories begin.
    const std::size_t count = optional + (magic == 0x20B ? 108 : 92);
    const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
    if ((magic != 0x10B && magic != 0x20B) || directories + 5 * 8 > size) return fields;
    fields.checksum = static_cast<int64_t>(optional + 64);
    if (Get32(head + count) < 5) return fields;
    const std::size_t entry = directories + 4 * 8;
    fields.securityEntry = static_cast<int64_t>(entry);
    fields.certificateTable = Get32(head + entry);
    fields.certificateSize = Get32(head + entry + 4);
    return fields;
}

int64_t TrailerEnd(const SignatureFields& fields, int64_t length) {
    if (fields.certificateTable != 0 && static_cast<int64_t>(fields.certificateTable) + fields.certificateSize == length)
        return fields.certificateTable;
    return length;
}

}  // namespace tarv
