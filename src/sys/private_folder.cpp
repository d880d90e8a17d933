#include "sys/private_folder.h"

#include <windows.h>

namespace tarv {
namespace {

using ConvertSddl = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

}  // namespace

const char* PrivateFolderSddl() { return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"; }

bool CreatePrivateFolder(const BoundString& path) {
    // Looked up at run time: Windows 9x and NT 4 have no such function (nor, in 9x, any DACL).
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    const auto convert = advapi == nullptr
                             ? nullptr
                             : reinterpret_cast<ConvertSddl>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorA")));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (convert != nullptr && !convert(PrivateFolderSddl(), 1 /* SDDL_REVISION_1 */, &descriptor, nullptr))
        descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const bool created = CreateDirectoryA(path.CStr(), descriptor != nullptr ? &attributes : nullptr) != FALSE;
    if (descriptor != nullptr) LocalFree(descriptor);
    return created;
}

}  // namespace tarv
