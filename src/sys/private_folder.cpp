#include "sys/private_folder.h"

#include <windows.h>

#include "sys/owned_handle.h"

namespace tarv {
namespace {

using ConvertSddl = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
using ConvertSidToText = BOOL(WINAPI*)(PSID, LPSTR*);
using CheckMembership = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);

// Looked up at run time: Windows 9x and NT 4 lack these functions (and 9x any DACL).
template <typename Function>
Function Advapi(const char* name) {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    return advapi == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(advapi, name)));
}

}  // namespace

const char* PrivateFolderSddl() { return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"; }

BoundString PrivateFolderSddlFor(const BoundString& userSid) {
    if (userSid.IsEmpty()) return PrivateFolderSddl();
    return BoundString(PrivateFolderSddl()) + "(A;OICI;FA;;;" + userSid + ")";
}

bool RunsAsAdministrator() {
    const auto check = Advapi<CheckMembership>("CheckTokenMembership");
    // BUILTIN\Administrators, S-1-5-32-544: revision 1, two sub-authorities, the NT authority
    // (5), then 32 and 544 as little-endian words.
    BYTE administrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    BOOL member = FALSE;
    return check != nullptr && check(nullptr, administrators, &member) && member;
}

BoundString ThisProcessUserSid() {
    const auto toText = Advapi<ConvertSidToText>("ConvertSidToStringSidA");
    HANDLE raw = nullptr;
    if (toText == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return BoundString();
    const OwnedHandle token(raw);
    // A TOKEN_USER and its SID: a SID has at most 15 sub-authorities (68 bytes).
    union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + 128];
    } buffer;
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, &buffer, sizeof buffer, &size)) return BoundString();
    char* text = nullptr;
    if (!toText(buffer.user.User.Sid, &text)) return BoundString();
    const BoundString sid(text);
    LocalFree(text);
    return sid;
}

BoundString PrivateFolderSddlForThisProcess() {
    return RunsAsAdministrator() ? BoundString(PrivateFolderSddl()) : PrivateFolderSddlFor(ThisProcessUserSid());
}

bool CreatePrivateFolder(const BoundString& path) { return CreatePrivateFolder(path, PrivateFolderSddl()); }

bool CreatePrivateFolder(const BoundString& path, const char* sddl) {
    const auto convert = Advapi<ConvertSddl>("ConvertStringSecurityDescriptorToSecurityDescriptorA");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (convert != nullptr && !convert(sddl, 1 /* SDDL_REVISION_1 */, &descriptor, nullptr)) descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const bool created = CreateDirectoryA(path.CStr(), descriptor != nullptr ? &attributes : nullptr) != FALSE;
    if (descriptor != nullptr) LocalFree(descriptor);
    return created;
}

}  // namespace tarv
