#include "memory_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "payload/stdio_file.h"

namespace tarv::fuzz {
namespace {

using Bytes = std::shared_ptr<std::string>;

std::map<std::string, Bytes>& Files() {
    static std::map<std::string, Bytes> files;
    return files;
}

// The table is shared with the payload reader's helper threads, which open the files they read
// frames from themselves.
std::mutex& FilesLock() {
    static std::mutex lock;
    return lock;
}

// One open file: its bytes (shared with the table until the file is replaced or removed) and the
// position, which may lie past the end as on disk.
struct Stream {
    Bytes bytes;
    int64_t position = 0;
    bool append = false;
};

ssize_t ReadStream(void* cookie, char* buffer, std::size_t size) {
    auto& s = *static_cast<Stream*>(cookie);
    const auto length = static_cast<int64_t>(s.bytes->size());
    if (s.position >= length) return 0;
    const std::size_t n = std::min(size, static_cast<std::size_t>(length - s.position));
    std::memcpy(buffer, s.bytes->data() + s.position, n);
    s.position += static_cast<int64_t>(n);
    return static_cast<ssize_t>(n);
}

ssize_t WriteStream(void* cookie, const char* buffer, std::size_t size) {
    auto& s = *static_cast<Stream*>(cookie);
    if (s.append) s.position = static_cast<int64_t>(s.bytes->size());
    // A file system's size limit: a write far past the end fails instead of exhausting memory.
    constexpr int64_t kLargestFile = int64_t{1} << 30;
    if (s.position > kLargestFile - static_cast<int64_t>(std::min<std::size_t>(size, kLargestFile))) {
        errno = EFBIG;
        return -1;
    }
    const auto at = static_cast<std::size_t>(s.position);
    if (s.bytes->size() < at + size) s.bytes->resize(at + size);  // a gap reads as zeros, as on disk
    std::memcpy(&(*s.bytes)[at], buffer, size);
    s.position += static_cast<int64_t>(size);
    return static_cast<ssize_t>(size);
}

int SeekStream(void* cookie, off64_t* offset, int whence) {
    auto& s = *static_cast<Stream*>(cookie);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = s.position;
    if (whence == SEEK_END) base = static_cast<int64_t>(s.bytes->size());
    if (*offset < -base || *offset > INT64_MAX - base) {
        errno = EINVAL;
        return -1;
    }
    s.position = base + *offset;
    *offset = s.position;
    return 0;
}

int CloseStream(void* cookie) {
    delete static_cast<Stream*>(cookie);
    return 0;
}

}  // namespace

void PutFile(const std::string& path, std::string bytes) {
    auto shared = std::make_shared<std::string>(std::move(bytes));
    const std::lock_guard<std::mutex> lock(FilesLock());
    Files()[path] = std::move(shared);
}

const std::string* FindFile(const std::string& path) {
    const std::lock_guard<std::mutex> lock(FilesLock());
    const auto found = Files().find(path);
    return found == Files().end() ? nullptr : found->second.get();
}

void RemoveFile(const std::string& path) {
    const std::lock_guard<std::mutex> lock(FilesLock());
    Files().erase(path);
}

void RemoveAllFiles() {
    const std::lock_guard<std::mutex> lock(FilesLock());
    Files().clear();
}

}  // namespace tarv::fuzz

namespace tarv {

// The memory-backed replacement of stdio_open.cpp's OpenFile: the same modes and buffering, the
// table's files instead of the disk.
UniqueFile OpenFile(const char* path, const char* mode, char* buffer, std::size_t size) {
    auto stream = std::make_unique<fuzz::Stream>();
    {
        const std::lock_guard<std::mutex> lock(fuzz::FilesLock());
        auto& files = fuzz::Files();
        switch (mode[0]) {
        case 'r': {
            const auto found = files.find(path);
            if (found == files.end()) {
                errno = ENOENT;
                return UniqueFile();
            }
            stream->bytes = found->second;
            break;
        }
        case 'w':
            stream->bytes = files[path] = std::make_shared<std::string>();
            break;
        case 'a': {
            auto& bytes = files[path];
            if (!bytes) bytes = std::make_shared<std::string>();
            stream->bytes = bytes;
            stream->append = true;
            break;
        }
        default:
            errno = EINVAL;
            return UniqueFile();
        }
    }
    const cookie_io_functions_t functions{fuzz::ReadStream, fuzz::WriteStream, fuzz::SeekStream,
                                          fuzz::CloseStream};
    UniqueFile file(fopencookie(stream.get(), mode, functions));
    if (!file) return file;
    stream.release();  // the file owns it now: CloseStream deletes it
    if (buffer) std::setvbuf(file.get(), buffer, _IOFBF, size);
    return file;
}

}  // namespace tarv
