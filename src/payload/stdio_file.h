// Owning C stdio file handles: the portable core reads and writes files with fopen and friends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace tarv {

struct StdioFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// Opens `path` (bytes in the ANSI code page) with the fopen mode; empty on failure. With a
// `buffer`, the file uses it (it must outlive the file) instead of the library's own. Defined in
// stdio_open.cpp, which the fuzz targets replace by files in memory. The mode kReadHeld opens for
// binary reading and holds the file: while it is open, others may read it but not write, rename
// or delete it (on Windows; elsewhere it is "rb").
inline constexpr const char* kReadHeld = "rh";
UniqueFile OpenFile(const char* path, const char* mode, char* buffer = nullptr, std::size_t size = 0);

// Closes the file and tells whether everything written to it reached the file.
bool CloseFile(UniqueFile& file);

// The length of the file in bytes (the read position moves to the end), or -1 if unknown.
int64_t FileLength(std::FILE* file);

// Reads exactly `count` bytes; false when fewer arrive.
bool ReadExactly(std::FILE* file, void* buffer, std::size_t count);

// Seeks to `offset` from the start; false for offsets the C library cannot address.
bool SeekTo(std::FILE* file, int64_t offset);

}  // namespace tarv
