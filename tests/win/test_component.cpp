// A tiny COM server DLL for the component registration tests: registering it writes the value
// Registered (its own path) under HKEY_CURRENT_USER\Software\TarvComponentTest, unregistering
// deletes the key. While the key HKEY_CURRENT_USER\Software\TarvComponentTamper exists,
// registering also plays a writer racing the registration: it tries to open its own file for
// writing (anyone's sharing allowed) and append to it, then to rename it away and put other bytes
// in its place, and leaves the error codes (0: it could) as the values WriteError and
// RenameError of that key.
#include <windows.h>

namespace {

const char kKey[] = "Software\\TarvComponentTest";
HMODULE g_module = nullptr;  // set once at load, read only afterwards

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

namespace {

const char kTamperKey[] = "Software\\TarvComponentTamper";

void TryToChange(const char* path) {
    HKEY tamper = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTamperKey, 0, KEY_WRITE, &tamper) != ERROR_SUCCESS) return;
    const DWORD anyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, anyone, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD writeError = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file, "changed", 7, &written, nullptr);
        CloseHandle(file);
    }
    char moved[MAX_PATH + 8];
    lstrcpynA(moved, path, MAX_PATH);
    lstrcatA(moved, ".moved");
    const DWORD renameError = MoveFileA(path, moved) ? 0 : GetLastError();
    if (renameError == 0) {
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, "another component", 17, &written, nullptr);
            CloseHandle(file);
        }
    }
    RegSetValueExA(tamper, "WriteError", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&writeError), sizeof writeError);
    RegSetValueExA(tamper, "RenameError", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&renameError),
                   sizeof renameError);
    RegCloseKey(tamper);
}

}  // namespace

extern "C" HRESULT WINAPI DllRegisterServer() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(g_module, path, sizeof path);
    if (n == 0 || n >= sizeof path) return E_FAIL;
    TryToChange(path);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    const LONG result =
        RegSetValueExA(key, "Registered", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), n + 1);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    return RegDeleteKeyA(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS ? S_OK : E_FAIL;
}
