#include "engine/run_folder.h"

#include <fcntl.h>
#include <io.h>

#include <string>

#include "sys/file_digest.h"
#include "sys/private_folder.h"
#include "text/program_paths.h"
#include "text/sha256.h"

namespace tarv {
namespace {

using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
using AcquireContext = BOOL(WINAPI*)(ULONG_PTR*, LPCSTR, LPCSTR, DWORD, DWORD);
using CryptRandom = BOOL(WINAPI*)(ULONG_PTR, DWORD, BYTE*);
using ReleaseContext = BOOL(WINAPI*)(ULONG_PTR, DWORD);

template <typename Function>
Function Advapi(const char* name) {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    return advapi == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(advapi, name)));
}

bool SystemRandom(BYTE* bytes, DWORD count) {
    // RtlGenRandom, exported as SystemFunction036 (XP and later).
    if (const auto generate = Advapi<GenRandom>("SystemFunction036")) {
        if (generate(bytes, count)) return true;
    }
    const auto acquire = Advapi<AcquireContext>("CryptAcquireContextA");
    const auto random = Advapi<CryptRandom>("CryptGenRandom");
    const auto release = Advapi<ReleaseContext>("CryptReleaseContext");
    if (acquire == nullptr || random == nullptr || release == nullptr) return false;
    ULONG_PTR provider = 0;
    if (!acquire(&provider, nullptr, nullptr, 1 /* PROV_RSA_FULL */, 0xF0000000 /* CRYPT_VERIFYCONTEXT */))
        return false;
    const bool ok = random(provider, count, bytes) != FALSE;
    release(provider, 0);
    return ok;
}

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

}  // namespace

BoundString RandomHex32() {
    BYTE bytes[16] = {};
    if (!SystemRandom(bytes, sizeof bytes)) {
        // No generator at all (Windows 95 without the CryptoAPI): the name is then only unique,
        // and the folder's creation still never takes over one that is there.
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        const DWORD seed[] = {GetTickCount(), GetCurrentProcessId(), GetCurrentThreadId(),
                              static_cast<DWORD>(counter.LowPart), static_cast<DWORD>(counter.HighPart)};
        Sha256 hash;
        hash.Add(seed, sizeof seed);
        const auto digest = hash.Finish();
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = digest[i];
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (BYTE b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return BoundString(std::move(hex));
}

bool RunFolder::Create(const BoundString& parent) {
    Remove();
    const BoundString sddl = PrivateFolderSddlForThisProcess();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const BoundString path = parent + "\\Tarv-" + RandomHex32();
        if (!CreatePrivateFolder(path, sddl.CStr())) {
            // Something is there already (planted, or a name met twice): never taken over.
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        path_ = path;
        removed_ = false;
        // Held without delete sharing: the folder cannot be renamed away and replaced while the run
        // uses it. The Windows 9x family cannot open a folder: there the hold is left out.
        folder_.Reset(CreateFileA(path.CStr(), FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return true;
    }
    return false;
}

bool RunFolder::Contains(const BoundString& path) const {
    if (path_.IsEmpty() || path.Length() <= path_.Length() + 1) return false;
    if (path.Left(path_.Length() + 1).Upper() != (path_ + "\\").Upper()) return false;
    return path.Mid(path_.Length() + 2).Find("\\") == 0;
}

RunFolder::Held* RunFolder::Find(const BoundString& path) {
    for (const auto& held : files_) {
        if (held->path == path) return held.get();
    }
    return nullptr;
}

bool RunFolder::Holds(const BoundString& path) const {
    for (const auto& held : files_) {
        if (held->path == path && held->handle.IsOpen()) return true;
    }
    return false;
}

UniqueFile RunFolder::OpenNew(const BoundString& path) {
    if (!Contains(path) || Find(path) != nullptr) return UniqueFile();
    HANDLE file = CreateFileA(path.CStr(), GENERIC_READ | GENERIC_WRITE | FILE_EXECUTE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return UniqueFile();
    files_.push_back(std::make_unique<Held>(path, file));
    HANDLE writer = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &writer, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return UniqueFile();
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(writer);
        return UniqueFile();
    }
    UniqueFile stream(_fdopen(descriptor, "wb"));
    if (!stream) _close(descriptor);
    return stream;
}

void RunFolder::Drop(const BoundString& path) {
    if (Held* held = Find(path)) held->handle.Reset();
}

bool RunFolder::HoldForReading(const BoundString& path) {
    Held* held = Find(path);
    if (held == nullptr || !held->handle.IsOpen()) return false;
    std::string written;
    BY_HANDLE_FILE_INFORMATION identity;
    if (!HandleSha256(held->handle.Get(), &written) || !GetFileInformationByHandle(held->handle.Get(), &identity)) {
        held->handle.Reset();
        return false;
    }
    // The writing handle must go before a hold shared for reading only can open. Meanwhile a
    // handle shared for writing bars renaming and deleting the file, and a program's image section
    // (which only a valid program gets) bars writing to it as well: the system does not let a file
    // be changed that a process may be running from.
    OwnedHandle image(CreateFileMappingA(held->handle.Get(), nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr));
    OwnedHandle bridge(
        CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    const bool bridged = bridge.IsOpen() && SameFile(bridge.Get(), held->handle.Get());
    held->handle.Reset();
    if (!bridged) return false;
    held->handle.Reset(CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // Anyone who opened the file for writing in between still holds it, or has written to it:
    // what is held must be the same file with the same bytes.
    BY_HANDLE_FILE_INFORMATION now;
    std::string bytes;
    if (!held->handle.IsOpen() || !GetFileInformationByHandle(held->handle.Get(), &now) ||
        now.nFileIndexHigh != identity.nFileIndexHigh || now.nFileIndexLow != identity.nFileIndexLow ||
        now.dwVolumeSerialNumber != identity.dwVolumeSerialNumber || !HandleSha256(held->handle.Get(), &bytes) ||
        bytes != written) {
        held->handle.Reset();
        return false;
    }
    return true;
}

void RunFolder::Remove() {
    if (!IsOpen()) return;
    for (const auto& held : files_) {
        held->handle.Reset();
        DeleteFileA(held->path.CStr());
    }
    files_.clear();
    // Whatever else is there (a program's leftovers, or anything planted where the system keeps no
    // DACL): files and links are deleted, folders and links to folders removed, none followed.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").CStr(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const BoundString name(found.cFileName);
            if (name == "." || name == "..") continue;
            const BoundString entry = path_ + "\\" + name;
            if (IsDirectory(found.dwFileAttributes)) {
                RemoveDirectoryA(entry.CStr());
            } else {
                if ((found.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                    FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesA(entry.CStr(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(entry.CStr());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // A program started from the folder made it this process's current directory, which the
    // system does not let go.
    char current[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length > 0 && length < sizeof current &&
        (BoundString(current).Upper() == path_.Upper() || Contains(BoundString(current) + "\\x")))
        SetCurrentDirectoryA(FolderOfPath(path_).CStr());
    folder_.Reset();
    RemoveDirectoryA(path_.CStr());
    removed_ = true;
}

}  // namespace tarv
