// The Windows version probe: which of the versions whose folders differ the program runs on.
#pragma once

#include <cstdint>

namespace tarv {

enum class OsVersionCode : int {
    kWin32s = 0,       // Windows 3.x with Win32s
    kWindowsNt = 1,    // NT family, any version not listed below (NT 3.x, and every one after XP)
    kWindows95 = 2,    // 9x family, any version not listed below
    kWindows98 = 3,    // 4.10
    kWindowsMe = 4,    // 4.90
    kWindowsNt4 = 5,   // NT 4.0
    kWindows2000 = 6,  // 5.0
    kWindowsXp = 7,    // 5.1
};

// Major and minor version as GetVersionExA reports them.
struct OsVersionNumbers {
    unsigned major = 0;
    unsigned minor = 0;
};

// The decision alone: `version` is what GetVersion returns (its high bit marks the 9x family), and
// `numbers` the version record, or nullptr when there is none (then 9x gives kWindows95, NT
// kWindowsNt).
OsVersionCode OsVersionCodeOf(uint32_t version, const OsVersionNumbers* numbers);

// The code for the running system, asked afresh on each call.
OsVersionCode GetOsVersionCode();

}  // namespace tarv
