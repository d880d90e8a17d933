/*
 * Sorts the running Windows into one OsVersionCode. GetOsVersionCode collects the system's
 * numbers, and OsVersionCodeOf decides from its arguments alone, without a system call.
 */
#include "paths/os_version.h"

#include <windows.h>

namespace tarv {

OsVersionCode OsVersionCodeOf(uint32_t version, const OsVersionNumbers* numbers) {
    // The top bit marks a system outside the NT family and the low byte is the major version, so
    // 0x80000003 gives kWin32s.
    const bool nine_x = (version & 0x80000000u) != 0;
    if (nine_x && (version & 0xFFu) < 4) return OsVersionCode::kWin32s;
    if (numbers == nullptr) return nine_x ? OsVersionCode::kWindows95 : OsVersionCode::kWindowsNt;
    const unsigned major = numbers->major;
    const unsigned minor = numbers->minor;
    if (nine_x) {
        if (major == 4 && minor == 10) return OsVersionCode::kWindows98;
        if (major == 4 && minor == 90) return OsVersionCode::kWindowsMe;
        return OsVersionCode::kWindows95;
    }
    if (major == 4 && minor == 0) return OsVersionCode::kWindowsNt4;
    if (major == 5 && minor == 0) return OsVersionCode::kWindows2000;
    if (major == 5 && minor == 1) return OsVersionCode::kWindowsXp;
    // Other NT numbers end here: 5.2 and 6.1 both give kWindowsNt.
    return OsVersionCode::kWindowsNt;
}

OsVersionCode GetOsVersionCode() {
    const DWORD version = GetVersion();
    // The 148-byte record that every version of the function accepts.
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // Without the numbers, the packed value still tells the family.
    if (!GetVersionExA(&info)) return OsVersionCodeOf(version, nullptr);
    const OsVersionNumbers numbers{info.dwMajorVersion, info.dwMinorVersion};
    return OsVersionCodeOf(version, &numbers);
}

}  // namespace tarv
