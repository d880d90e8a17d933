// Links for the tests of the removal's link rule: Wine shows a Unix symbolic link to a folder as
// a folder that is a reparse point (attributes 0x410), the tests' stand-in for a junction.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tarv {
namespace test {

// The Unix path of a Windows path in the prefix (Wine's own export).
inline std::string UnixPathOf(const std::string& windowsPath) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return "";
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unix = unixName(wide.c_str());
    const std::string path = unix != nullptr ? unix : "";
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

// Starts a host program (Wine starts a Unix program like any other).
inline void RunHostTool(const std::string& tool, const std::string& arguments) {
    std::string line = tool + " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(("Z:\\bin\\" + tool).c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << line;
    // What Wine gives back for a Unix program is no process of its own to wait for or close
    // (closing it closes other handles of this process): the caller looks for the program's effect.
}

// `link` (not there yet) becomes a link to the folder `target`.
inline void MakeLink(const std::string& link, const std::string& target) {
    const std::size_t slash = link.rfind('\\');
    ASSERT_NO_FATAL_FAILURE(RunHostTool("ln", "-s \"" + UnixPathOf(target) + "\" \"" +
                                                  UnixPathOf(link.substr(0, slash + 1)) + "/" +
                                                  link.substr(slash + 1) + "\""));
    // Wine does not wait for a Unix program's end: the link is there once it is seen.
    const DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    for (int i = 0; i < 600 && GetFileAttributesA(link.c_str()) != kLink; ++i) Sleep(50);
    ASSERT_EQ(GetFileAttributesA(link.c_str()), kLink) << link;
}

inline void RemoveLink(const std::string& link) {
    RunHostTool("rm", "\"" + UnixPathOf(link) + "\"");
    for (int i = 0; i < 600 && GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

}  // namespace test
}  // namespace tarv
