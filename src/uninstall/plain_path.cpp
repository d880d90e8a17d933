#include "uninstall/plain_path.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "text/path_helpers.h"
#include "uninstall/removal_rules.h"

namespace tarv {
namespace {

// The few native calls needed to act through a handle: they are in every NT version's ntdll
// (SetFileInformationByHandle came only with Vista), and Wine has them.
struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using SetInformationFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
using StatusToError = ULONG(WINAPI*)(LONG);
using FinalPathName = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
struct CountedName {
    USHORT length;
    USHORT maximumLength;
    wchar_t* buffer;
};
struct ObjectAttributes {
    ULONG length;
    HANDLE rootDirectory;
    CountedName* objectName;
    ULONG attributes;
    void* securityDescriptor;
    void* securityQualityOfService;
};
using CreateFileNt = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatus*, LARGE_INTEGER*, ULONG,
                                   ULONG, ULONG, ULONG, void*, ULONG);

const ULONG kObjCaseInsensitive = 0x40;
const ULONG kFileOpen = 1;
const ULONG kFileSynchronousIoNonalert = 0x20;
const ULONG kFileNonDirectoryFile = 0x40;
const ULONG kFileOpenReparsePoint = 0x200000;
const LONG kStatusObjectNameNotFound = static_cast<LONG>(0xC0000034);
const LONG kStatusObjectPathNotFound = static_cast<LONG>(0xC000003A);

const int kFileBasicInformation = 4;
const int kFileRenameInformation = 10;
const int kFileDispositionInformation = 13;
const int kFileAttributeTagInformation = 35;

template <typename F>
F NtdllFunction(const char* name) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll == nullptr ? nullptr
                            : reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

struct BasicInformation {
    LARGE_INTEGER times[4];  // creation, last access, last write, change: 0 leaves each as it is
    ULONG attributes;
};

// The item's attributes through its handle (GetFileInformationByHandle also asks for the
// volume, which costs more than all the rest on some systems); INVALID_FILE_ATTRIBUTES on failure.
DWORD AttributesOf(HANDLE item) {
    const auto query = NtdllFunction<QueryInformationFile>("NtQueryInformationFile");
    BasicInformation basic = {};
    IoStatus io = {};
    if (query == nullptr || query(item, &io, &basic, sizeof basic, kFileBasicInformation) < 0)
        return INVALID_FILE_ATTRIBUTES;
    return basic.attributes;
}

// The same in one query that also says whether the item is a reparse point (Windows 2000 and
// later): the attributes and the reparse tag.
DWORD AttributesAndTagOf(HANDLE item) {
    struct AttributeTag {
        ULONG attributes;
        ULONG reparseTag;
    };
    const auto query = NtdllFunction<QueryInformationFile>("NtQueryInformationFile");
    AttributeTag tag = {};
    IoStatus io = {};
    if (query != nullptr && query(item, &io, &tag, sizeof tag, kFileAttributeTagInformation) >= 0)
        return tag.attributes;
    return AttributesOf(item);
}

DWORD SetInformation(HANDLE item, void* data, ULONG size, int kind) {
    const auto set = NtdllFunction<SetInformationFile>("NtSetInformationFile");
    const auto toError = NtdllFunction<StatusToError>("RtlNtStatusToDosError");
    if (set == nullptr || toError == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
    IoStatus io = {};
    const LONG status = set(item, &io, data, size, kind);
    return status >= 0 ? 0 : static_cast<DWORD>(toError(status));
}

bool HasReparsePoint(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The first folder from the root down to `path`'s parent that is a link; empty when none is.
BoundString LinkOnTheWay(const BoundString& path) {
    const BoundString root = PathRoot(path);
    std::vector<BoundString> chain;
    for (BoundString f = ParentFolder(path); !f.IsEmpty() && IsInsideFolder(f, root); f = ParentFolder(f))
        chain.push_back(f);
    for (auto f = chain.rbegin(); f != chain.rend(); ++f) {
        if (HasReparsePoint(GetFileAttributesA(f->CStr()))) return *f;
    }
    return BoundString();
}

// The path the handle really reached, as a plain path ("C:\...", "\\server\share\..."); empty
// where the system cannot say (before Vista, some file systems).
BoundString FinalPathOf(HANDLE item) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto final = kernel == nullptr ? nullptr
                                         : reinterpret_cast<FinalPathName>(reinterpret_cast<void (*)()>(
                                               GetProcAddress(kernel, "GetFinalPathNameByHandleA")));
    if (final == nullptr) return BoundString();
    char text[MAX_PATH * 4];
    const DWORD n = final(item, text, sizeof text, 0 /* FILE_NAME_NORMALIZED | VOLUME_NAME_DOS */);
    if (n == 0 || n >= sizeof text) return BoundString();
    BoundString path(text, n);
    if (path.Left(8).Upper() == "\\\\?\\UNC\\") return "\\\\" + path.Mid(9);
    if (path.Left(4) == "\\\\?\\") return path.Mid(5);
    return path;
}

enum class Reached { kAsPlanned, kElsewhere, kUnknown };

// Whether the handle's final path is `path`: on a drive letter that stands for another place (a
// substituted or mapped drive) the root's own final path stands in for the root.
Reached ReachedAsPlanned(HANDLE item, const BoundString& path, BoundString* reached) {
    *reached = FinalPathOf(item);
    if (reached->IsEmpty()) return Reached::kUnknown;
    if (IsSameFolder(*reached, path)) return Reached::kAsPlanned;
    const BoundString root = PathRoot(path);
    const OwnedHandle rootHandle(CreateFileA(root.CStr(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BoundString rootReached = rootHandle.IsOpen() ? FinalPathOf(rootHandle.Get()) : BoundString();
    if (rootReached.IsEmpty() || IsSameFolder(rootReached, root)) return Reached::kElsewhere;
    if (rootReached.ReverseFind('\\') != rootReached.Length()) rootReached += "\\";
    return IsSameFolder(*reached, rootReached + path.Mid(root.Length() + 1)) ? Reached::kAsPlanned
                                                                             : Reached::kElsewhere;
}

std::vector<wchar_t> WideOf(const BoundString& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0);
    std::vector<wchar_t> wide(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), wide.data(), n);
    return wide;
}

}  // namespace

bool SystemHasLinks() { return (GetVersion() & 0x80000000u) == 0; }

PathState OpenPlain(const BoundString& path, DWORD access, DWORD share, PlainItem* item) {
    item->handle.Reset(CreateFileA(path.CStr(), access, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!item->handle.IsOpen()) {
        // Nothing reached: a link on the way is told from a plain absence all the same.
        item->error = GetLastError();
        item->link = LinkOnTheWay(path);
        if (!item->link.IsEmpty()) return PathState::kLink;
        const DWORD e = item->error;
        const bool gone = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME;
        if (!gone && HasReparsePoint(GetFileAttributesA(path.CStr()))) {
            item->link = path;
            return PathState::kLink;
        }
        return gone ? PathState::kGone : PathState::kNoAccess;
    }
    item->attributes = AttributesOf(item->handle.Get());
    if (item->attributes == INVALID_FILE_ATTRIBUTES) item->attributes = GetFileAttributesA(path.CStr());
    // With the handle held: the item is no link itself, and it is where the plan says. The final
    // path covers every folder on the way; where the system cannot give it (before Vista), each
    // folder from the root down is looked at instead.
    BoundString reached;
    const Reached where = HasReparsePoint(item->attributes)
                              ? Reached::kElsewhere
                              : ReachedAsPlanned(item->handle.Get(), path, &reached);
    if (where == Reached::kAsPlanned) return PathState::kPlain;
    item->link = LinkOnTheWay(path);
    if (where == Reached::kUnknown && item->link.IsEmpty()) return PathState::kPlain;
    if (item->link.IsEmpty()) {
        item->link = path;
        if (!HasReparsePoint(item->attributes)) item->reached = reached;
    }
    item->handle.Reset();
    return PathState::kLink;
}

bool CanOpenInFolder() { return SystemHasLinks() && NtdllFunction<CreateFileNt>("NtCreateFile") != nullptr; }

PathState OpenPlainIn(HANDLE folder, const BoundString& path, PlainItem* item) {
    const auto create = NtdllFunction<CreateFileNt>("NtCreateFile");
    const auto toError = NtdllFunction<StatusToError>("RtlNtStatusToDosError");
    if (create == nullptr || toError == nullptr) {
        item->error = ERROR_CALL_NOT_IMPLEMENTED;
        return PathState::kNoAccess;
    }
    std::vector<wchar_t> name = WideOf(FileNamePart(path));
    CountedName counted = {static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.data()};
    ObjectAttributes attributes = {sizeof attributes,   folder,  &counted,
                                   kObjCaseInsensitive, nullptr, nullptr};
    IoStatus io = {};
    HANDLE handle = nullptr;
    const LONG status =
        create(&handle, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, &attributes, &io,
               nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
               kFileOpenReparsePoint | kFileNonDirectoryFile | kFileSynchronousIoNonalert, nullptr, 0);
    if (status < 0) {
        item->error = static_cast<DWORD>(toError(status));
        return status == kStatusObjectNameNotFound || status == kStatusObjectPathNotFound
                   ? PathState::kGone
                   : PathState::kNoAccess;
    }
    item->handle.Reset(handle);
    // With the handle held: the item itself is no link (the folder it was opened in was checked).
    item->attributes = AttributesAndTagOf(handle);
    if (item->attributes == INVALID_FILE_ATTRIBUTES || HasReparsePoint(item->attributes)) {
        item->handle.Reset();
        if (item->attributes == INVALID_FILE_ATTRIBUTES) {
            item->error = ERROR_INVALID_FUNCTION;
            return PathState::kNoAccess;
        }
        item->link = path;
        return PathState::kLink;
    }
    return PathState::kPlain;
}

DWORD DeleteThrough(HANDLE item) {
    BOOLEAN remove = TRUE;
    return SetInformation(item, &remove, sizeof remove, kFileDispositionInformation);
}

DWORD SetAttributesThrough(HANDLE item, DWORD attributes) {
    BasicInformation basic = {};
    basic.attributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetInformation(item, &basic, sizeof basic, kFileBasicInformation);
}

DWORD RenameThrough(HANDLE item, HANDLE folder, const BoundString& name, bool replace) {
    struct Rename {
        BOOLEAN replaceIfExists;
        HANDLE rootDirectory;
        ULONG fileNameLength;
        wchar_t fileName[1];
    };
    const std::vector<wchar_t> wide = WideOf(name);
    std::vector<char> buffer(sizeof(Rename) + wide.size() * sizeof(wchar_t), '\0');
    Rename* rename = reinterpret_cast<Rename*>(buffer.data());
    rename->replaceIfExists = replace ? TRUE : FALSE;
    rename->rootDirectory = folder;
    rename->fileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
    if (!wide.empty())
        std::memcpy(buffer.data() + offsetof(Rename, fileName), wide.data(), wide.size() * sizeof(wchar_t));
    return SetInformation(item, rename, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
}

}  // namespace tarv
