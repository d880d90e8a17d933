/*
 * Digests a file in 64 KB blocks, so memory use does not grow with its size; FileSha256 only adds
 * opening and closing around HandleSha256.
 */
#include "sys/file_digest.h"

#include <vector>

#include "text/sha256.h"

namespace tarv {

bool HandleSha256(HANDLE file, std::string* hex) {
    // SetFilePointer rather than SetFilePointerEx: the programs still start on Windows 9x and NT 4.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    // From here the file position moves to the end, and the caller's handle stays open. hex is
    // written only after the last read has succeeded.
    Sha256 hash;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
        // A successful read of zero bytes marks the end, so an empty file gets the digest of no
        // data.
        if (read == 0) break;
        hash.Add(buffer.data(), read);
    }
    *hex = HexDigest(hash.Finish());
    return true;
}

bool FileSha256(const BoundString& path, std::string* hex) {
    HANDLE file = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = HandleSha256(file, hex);
    CloseHandle(file);
    return ok;
}

}  // namespace tarv
