// Where an Authenticode signature changes a PE image: its CheckSum field and the certificate-table
// entry of its data directory, and where the certificate table that the signature appends lies.
// The setup program finds its trailer before that table; the integrity record leaves both fields
// out, as Authenticode's own digest does. A file of its own, so that the setup program links just
// this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv {

struct SignatureFields {
    int64_t checksum = -1;          // offset of the 4 bytes, or -1 when the file is no PE image
    int64_t securityEntry = -1;     // offset of the 8 bytes, or -1
    uint32_t certificateTable = 0;  // the entry's file offset of the certificate table (0: unsigned)
    uint32_t certificateSize = 0;
    int64_t imageEnd = -1;    // where the image's last section ends in the file, or -1
    int64_t symbolsEnd = -1;  // where a COFF symbol table's records end (its string table,
                              // which follows, says its own length), or -1 when none
};

// Reads them from the first `size` bytes of a file (1 KiB holds every header this needs, the
// section table of a program with a few sections included).
SignatureFields FindSignatureFields(const uint8_t* head, std::size_t size);

// Where the trailer of a file of `length` bytes ends: before the certificate table when the
// signature's table ends the file, else at the end.
int64_t TrailerEnd(const SignatureFields& fields, int64_t length);

}  // namespace tarv
