#include "program/win_dll_search.h"

#include <windows.h>

namespace tarv {
namespace {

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

}  // namespace

void RestrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryAFn = BOOL(WINAPI*)(LPCSTR);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    auto set_default = SystemFunction<SetDefaultDllDirectoriesFn>(kernel32, "SetDefaultDllDirectories");
    if (set_default) set_default(kLoadLibrarySearchSystem32);
    auto set_dll_directory = SystemFunction<SetDllDirectoryAFn>(kernel32, "SetDllDirectoryA");
    if (set_dll_directory) set_dll_directory("");
}

}  // namespace tarv
