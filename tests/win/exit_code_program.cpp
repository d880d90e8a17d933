// A small program that the process tests start: it appends a line to "<its own path>.ran" with
// its process id, current directory and command line, and exits with the code given as its
// first argument (0 without one). A second argument is the value of an event handle of the
// starting process: the program sets that event, which it can only if it inherited the handle. A copy of it named C:\Program.exe serves as the decoy that an
// unquoted "C:\Program Files\..." command line would start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    char self[MAX_PATH];
    char folder[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self || GetCurrentDirectoryA(sizeof folder, folder) == 0) return 100;
    char marker[MAX_PATH + 8];
    std::snprintf(marker, sizeof marker, "%s.ran", self);
    if (std::FILE* file = std::fopen(marker, "ab")) {
        std::fprintf(file, "pid=%lu\r\ncwd=%s\r\ncmd=%s\r\n",
                     static_cast<unsigned long>(GetCurrentProcessId()), folder, GetCommandLineA());
        if (argc > 2) {
            const bool set = SetEvent(reinterpret_cast<HANDLE>(std::strtoul(argv[2], nullptr, 10))) != FALSE;
            std::fprintf(file, "event %s set=%d\r\n", argv[2], set ? 1 : 0);
        }
        std::fclose(file);
    }
    ExitProcess(argc > 1 ? static_cast<UINT>(std::strtoul(argv[1], nullptr, 10)) : 0);
}
