/*
 * Wraps a few independent Windows calls that share no state. None of them reports an error: folder
 * creation carries on, a failed drive query gives an empty list or a zero size, and the resolution
 * falls back to a usual value.
 */
#include "sys/system_probes.h"

#include <windows.h>

#include <string>

#include "text/program_paths.h"

namespace tarv {

void CreateFolderChain(const BoundString& path) {
    for (const BoundString& folder : FolderChain(path)) CreateDirectoryA(folder.CStr(), nullptr);
}

namespace {

// The roots "C:\", "D:\", ... of every drive, however many there are.
std::vector<std::string> DriveRoots() {
    std::string buffer(128, '\0');
    for (;;) {
        // Returns the length without the final zero when the list fits, otherwise the size needed.
        // Each root takes 4 bytes with its zero, so 26 drives need 26 * 4 + 1 = 105 bytes.
        const DWORD needed = GetLogicalDriveStringsA(static_cast<DWORD>(buffer.size()), &buffer[0]);
        if (needed == 0) return {};
        if (needed < buffer.size()) break;
        buffer.assign(needed + 1, '\0');  // drives came and went since the last call
    }
    std::vector<std::string> roots;
    // The roots lie one after another, each ended by a zero, and an empty one ends the list; each
    // step jumps past a root and its zero.
    for (const char* root = buffer.c_str(); *root != '\0'; root += std::char_traits<char>::length(root) + 1)
        roots.emplace_back(root);
    return roots;
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::vector<FixedDrive> ListFixedDrives() {
    std::vector<FixedDrive> drives;
    for (const std::string& root : DriveRoots()) {
        if (static_cast<int>(drives.size()) == kMaxListedDrives) break;
        const UINT type = GetDriveTypeA(root.c_str());
        const char letter = UpperLetter(root[0]);
        // The letter is already upper case here, so this one comparison also covers a root given
        // as "a:\".
        if ((type != DRIVE_FIXED && type != DRIVE_REMOVABLE) || letter == 'A') continue;
        FixedDrive drive;
        drive.letter = letter;
        ULARGE_INTEGER available, total, free;
        // Shifting by 20 divides by 1048576, rounding down; when the call fails, freeMiB keeps its
        // initial 0.
        if (GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) drive.freeMiB = free.QuadPart >> 20;
        drives.push_back(drive);
    }
    return drives;
}

namespace {

// Owns an information context and deletes it.
class InfoContext {
public:
    // An information context answers capability queries without being a surface to draw on.
    InfoContext() : dc_(CreateICA("DISPLAY", nullptr, nullptr, nullptr)) {}
    ~InfoContext() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    InfoContext(const InfoContext&) = delete;
    InfoContext& operator=(const InfoContext&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace

int GetScreenDpi() {
    const InfoContext display;
    if (display.Get() == nullptr) return 96;
    const int dpi = GetDeviceCaps(display.Get(), LOGPIXELSY);
    // A reported value of zero or less gets the same fallback, so the result can be used as a
    // divisor.
    return dpi > 0 ? dpi : 96;
}

}  // namespace tarv
