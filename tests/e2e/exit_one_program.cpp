// A pre-install program that lets the installation go on: it leaves "<its own path>.ran", as the
// other helper program does, and exits with 1.
#include <windows.h>

#include <cstdio>

int main() {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self) return 100;
    char marker[MAX_PATH + 8];
    std::snprintf(marker, sizeof marker, "%s.ran", self);
    if (std::FILE* file = std::fopen(marker, "ab")) {
        std::fprintf(file, "pid=%lu\r\n", static_cast<unsigned long>(GetCurrentProcessId()));
        std::fclose(file);
    }
    return 1;
}
