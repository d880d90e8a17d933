// OpenFile alone: the fuzz targets link a memory-backed OpenFile in its place (fuzz/memory_files),
// so that the readers run on in-memory files without a temp folder. Kept out of stdio_file.cpp so
// that the linker takes this object from tarvcore only when nothing else defines the function.
#include "payload/stdio_file.h"

#include <cstring>
#ifdef _WIN32
#include <share.h>
#endif

namespace tarv {

UniqueFile OpenFile(const char* path, const char* mode, char* buffer, std::size_t size) {
    const bool held = std::strcmp(mode, kReadHeld) == 0;
#ifdef _WIN32
    // Shared for reading only: no FILE_SHARE_WRITE, no FILE_SHARE_DELETE.
    UniqueFile file(held ? _fsopen(path, "rb", _SH_DENYWR) : std::fopen(path, mode));
#else
    UniqueFile file(std::fopen(path, held ? "rb" : mode));
#endif
    if (file && buffer) std::setvbuf(file.get(), buffer, _IOFBF, size);
    return file;
}

}  // namespace tarv
