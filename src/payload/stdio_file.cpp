#include "payload/stdio_file.h"

#include <climits>

namespace tarv {

bool CloseFile(UniqueFile& file) {
    if (!file) return true;
    return std::fclose(file.release()) == 0;
}

int64_t FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    return length < 0 ? -1 : int64_t{length};
}

bool ReadExactly(std::FILE* file, void* buffer, std::size_t count) {
    return count == 0 || std::fread(buffer, 1, count, file) == count;
}

bool SeekTo(std::FILE* file, int64_t offset) {
    // fseek takes a long, which is 32 bits on Windows; payload offsets never exceed that.
    if (offset < 0 || offset > LONG_MAX) return false;
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

}  // namespace tarv
