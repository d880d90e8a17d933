// The entry point of setup.exe. For now it makes the DLL search safe, finds its own file and reads
// the trailer at the end of it; the start-up sequence will grow from here.
#include <windows.h>

#include <cstdint>

#include "payload/setup_trailer.h"

namespace {

// Exit codes.
constexpr int kOk = 0;
constexpr int kNoModulePath = 1;
constexpr int kCannotOpen = 2;
constexpr int kNoTrailer = 3;

// Not in the headers for the Windows versions we target; kernel32 has it from Windows 8 (and 7
// with KB2533623).
constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;

// A function that older Windows versions lack, or null.
template <typename Function>
Function SystemFunction(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // Through void(*)(), the one function pointer type that converts without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A DLL planted beside the setup file (a download folder) must never be loaded in place of a
// system one: load DLLs from system32 only, and take the current folder out of the search. Both
// calls are missing on Windows 9x and early NT versions, where nothing can be done.
void RestrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryAFn = BOOL(WINAPI*)(LPCSTR);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    auto set_default = SystemFunction<SetDefaultDllDirectoriesFn>(kernel32, "SetDefaultDllDirectories");
    if (set_default) set_default(kLoadLibrarySearchSystem32);
    auto set_dll_directory = SystemFunction<SetDllDirectoryAFn>(kernel32, "SetDllDirectoryA");
    if (set_dll_directory) set_dll_directory("");
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (IsOpen()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Reads the last SetupTrailer::kSize bytes of the file into `trailer`; 0 or an exit code.
int ReadTrailer(const char* path, tarv::SetupTrailer& trailer) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return kCannotOpen;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE || size < tarv::SetupTrailer::kSize) return kNoTrailer;
    const LONG start = static_cast<LONG>(size - tarv::SetupTrailer::kSize);
    if (SetFilePointer(file.Get(), start, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return kNoTrailer;
    uint8_t bytes[tarv::SetupTrailer::kSize];
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes, sizeof bytes, &read, nullptr) || read != sizeof bytes) return kNoTrailer;
    return trailer.Parse(bytes, read) ? kOk : kNoTrailer;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();

    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return kNoModulePath;

    tarv::SetupTrailer trailer;
    return ReadTrailer(path, trailer);
}
