// The product's own pre-install program in the temp-file attack test: it writes "ours" into the file
// named by TARV_PREINSTALL_MARKER (outside the setup's temp folder, which goes at the end), then,
// with TARV_ATTACKER_STOP and TARV_ATTACKER_LOG set, makes the stop file and waits (a minute at
// most) until the attacker has written its log, so that every try is made while the setup still
// uses its files; and exits with 0, so that the setup ends before its wizard.
#include <windows.h>

#include <cstdio>

int main() {
    char marker[MAX_PATH];
    if (GetEnvironmentVariableA("TARV_PREINSTALL_MARKER", marker, sizeof marker) == 0) return 100;
    if (std::FILE* file = std::fopen(marker, "ab")) {
        std::fputs("ours\r\n", file);
        std::fclose(file);
    }
    char stop[MAX_PATH];
    char log[MAX_PATH];
    if (GetEnvironmentVariableA("TARV_ATTACKER_STOP", stop, sizeof stop) > 0 &&
        GetEnvironmentVariableA("TARV_ATTACKER_LOG", log, sizeof log) > 0) {
        if (std::FILE* file = std::fopen(stop, "wb")) std::fclose(file);
        for (int i = 0; i < 600 && GetFileAttributesA(log) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    }
    return 0;
}
