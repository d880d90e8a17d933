#include "sys/program_lock.h"

#include <windows.h>

#include <aclapi.h>

#include <cstring>

#include "sys/private_folder.h"
#include "text/sha256.h"

namespace tarv {
namespace {

using CreateBoundary = HANDLE(WINAPI*)(LPCSTR, ULONG);
using AddSidToBoundary = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundary = VOID(WINAPI*)(HANDLE);
using CreateNamespace = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCSTR);
using OpenNamespace = HANDLE(WINAPI*)(LPVOID, LPCSTR);
using CloseNamespace = BOOLEAN(WINAPI*)(HANDLE, ULONG);
using ConvertSddl = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
using SecurityInfoOf = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                      PSECURITY_DESCRIPTOR*);

template <typename Function>
Function Exported(const char* module, const char* name) {
    HMODULE handle = GetModuleHandleA(module);
    return handle == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

// The namespace's alias; its objects are named alias + "\" + the object's name.
constexpr const char* kNamespace = "TarvSetup";

// BUILTIN\Administrators (S-1-5-32-544) and SYSTEM (S-1-5-18) as SID bytes.
constexpr BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
constexpr BYTE kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

bool SidIs(PSID sid, const BYTE* bytes, std::size_t size) {
    return sid != nullptr && std::memcmp(sid, bytes, size) == 0;
}

// A security descriptor from SDDL, freed with the object; none where the system has no SDDL.
class Descriptor {
public:
    explicit Descriptor(const char* sddl) {
        const auto convert =
            Exported<ConvertSddl>("advapi32.dll", "ConvertStringSecurityDescriptorToSecurityDescriptorA");
        if (convert != nullptr && !convert(sddl, 1 /* SDDL_REVISION_1 */, &descriptor_, nullptr)) descriptor_ = nullptr;
        attributes_ = {sizeof attributes_, descriptor_, FALSE};
    }
    ~Descriptor() {
        if (descriptor_ != nullptr) LocalFree(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// Whether the mutex behind `mutex` was made by an administrator: its owner is the Administrators
// group or SYSTEM. Where the system cannot say (no security functions), it is taken for a setup's.
bool MadeByAdministrator(HANDLE mutex) {
    const auto query = Exported<SecurityInfoOf>("advapi32.dll", "GetSecurityInfo");
    if (query == nullptr) return true;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (query(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS)
        return false;
    const bool administrator =
        SidIs(owner, kAdministrators, sizeof kAdministrators) || SidIs(owner, kSystem, sizeof kSystem);
    LocalFree(descriptor);
    return administrator;
}

}  // namespace

BoundString ProgramMutexName(const char* prefix, const BoundString& text) {
    return BoundString(prefix + Sha256Hex(text.Upper().Bytes()).substr(0, 32));
}

ProgramLock::ProgramLock(const BoundString& name, EventLog* log) {
    if (InPrivateNamespace(name)) {
        place_ = ProgramLockPlace::kPrivateNamespace;
        return;
    }
    UnderGlobalName(name, log);
}

ProgramLock::~ProgramLock() {
    mutex_.Reset();
    if (namespace_ != nullptr) {
        if (const auto close = Exported<CloseNamespace>("kernel32.dll", "ClosePrivateNamespace")) close(namespace_, 0);
    }
    if (boundary_ != nullptr) {
        if (const auto remove = Exported<DeleteBoundary>("kernel32.dll", "DeleteBoundaryDescriptor")) remove(boundary_);
    }
}

bool ProgramLock::InPrivateNamespace(const BoundString& name) {
    // Windows Vista and later; Wine (8.0) has none of these.
    const auto createBoundary = Exported<CreateBoundary>("kernel32.dll", "CreateBoundaryDescriptorA");
    const auto addSid = Exported<AddSidToBoundary>("kernel32.dll", "AddSIDToBoundaryDescriptor");
    const auto create = Exported<CreateNamespace>("kernel32.dll", "CreatePrivateNamespaceA");
    const auto open = Exported<OpenNamespace>("kernel32.dll", "OpenPrivateNamespaceA");
    if (createBoundary == nullptr || addSid == nullptr || create == nullptr || open == nullptr) return false;
    boundary_ = createBoundary(kNamespace, 0);
    BYTE administrators[sizeof kAdministrators];
    std::memcpy(administrators, kAdministrators, sizeof administrators);
    if (boundary_ == nullptr || !addSid(&boundary_, administrators)) return false;
    // Only a process whose token holds the boundary's SID, enabled, may create or open the namespace;
    // the DACL keeps everyone else out of what is in it.
    Descriptor descriptor("D:(A;;GA;;;SY)(A;;GA;;;BA)");
    namespace_ = create(descriptor.Attributes(), boundary_, kNamespace);
    if (namespace_ == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) namespace_ = open(boundary_, kNamespace);
    if (namespace_ == nullptr) return false;
    mutex_.Reset(CreateMutexA(nullptr, FALSE, (BoundString(kNamespace) + "\\" + name).CStr()));
    if (!mutex_.IsOpen()) return false;
    alone_ = GetLastError() != ERROR_ALREADY_EXISTS;
    return true;
}

void ProgramLock::UnderGlobalName(const BoundString& name, EventLog* log) {
    const BoundString global = "Global\\" + name;
    // Owned by the Administrators group, which only an administrator's process may name as owner:
    // that tells a setup's mutex from one anybody else made.
    Descriptor owned("O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)");
    mutex_.Reset(CreateMutexA(owned.Attributes(), FALSE, global.CStr()));
    DWORD error = GetLastError();
    if (!mutex_.IsOpen() && error != ERROR_ACCESS_DENIED) {
        // Not allowed to name that owner (no administrator): as the system makes it.
        mutex_.Reset(CreateMutexA(nullptr, FALSE, global.CStr()));
        error = GetLastError();
    }
    if (mutex_.IsOpen()) {
        place_ = ProgramLockPlace::kGlobalName;
        if (error != ERROR_ALREADY_EXISTS) {
            alone_ = true;
        } else if (!MadeByAdministrator(mutex_.Get()) && RunsAsAdministrator()) {
            LogLine(log, "the mutex %s was made by someone without administrator rights: passed over", global.CStr());
            alone_ = true;
        }
        return;
    }
    // A setup's mutex grants every administrator access: one that refuses an administrator is
    // not a setup's. Without those rights, it is another user's setup.
    if (error == ERROR_ACCESS_DENIED && RunsAsAdministrator()) {
        LogLine(log, "the mutex %s was made by someone without administrator rights: passed over", global.CStr());
        alone_ = true;
    }
}

}  // namespace tarv
