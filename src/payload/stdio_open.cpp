// OpenFile alone: the fuzz targets link a memory-backed OpenFile in its place (fuzz/memory_files),
// so that the readers run on in-memory files without a temp folder. Kept out of stdio_file.cpp so
// that the linker takes this object from tarvcore only when nothing else defines the function.
#include "payload/stdio_file.h"

namespace tarv {

UniqueFile OpenFile(const char* path, const char* mode, char* buffer, std::size_t size) {
    UniqueFile file(std::fopen(path, mode));
    if (file && buffer) std::setvbuf(file.get(), buffer, _IOFBF, size);
    return file;
}

}  // namespace tarv
