// A console program that wine_run_check.sh runs through scripts/wine-run to see what a program
// under it gets. Usage: wine_run_probe COMMAND [ARGS...]
//   exit N ARGS...  prints "acp=<system code page>", "version=<GetVersion in hex>", "dpi=<screen dpi>"
//                   and "arg=<text>" per argument, exits with N
//   mark            creates tarv-marker.txt on the user's desktop
//   marked          exits 0 when that file exists, else 1
//   wait            prints "waiting" and sleeps until it is killed
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string MarkerPath() {
    char profile[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("USERPROFILE", profile, sizeof profile);
    if (n == 0 || n >= sizeof profile) return std::string();
    return std::string(profile) + "\\Desktop\\tarv-marker.txt";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    const char* command = argv[1];
    if (std::strcmp(command, "exit") == 0 && argc >= 3) {
        std::printf("acp=%u\n", GetACP());
        std::printf("version=%08lx\n", static_cast<unsigned long>(GetVersion()));
        HDC screen = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
        std::printf("dpi=%d\n", screen ? GetDeviceCaps(screen, LOGPIXELSY) : -1);
        if (screen) DeleteDC(screen);
        for (int i = 3; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
        std::fflush(stdout);
        return std::atoi(argv[2]);
    }
    if (std::strcmp(command, "mark") == 0) {
        const std::string path = MarkerPath();
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 101;
        CloseHandle(file);
        return 0;
    }
    if (std::strcmp(command, "marked") == 0) {
        const std::string path = MarkerPath();
        return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
    }
    if (std::strcmp(command, "wait") == 0) {
        std::printf("waiting\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    return 100;
}
