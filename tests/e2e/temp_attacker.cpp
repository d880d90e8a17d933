// A user without administrator rights who polls the temp folder while an elevated setup runs: every
// file of the setup's it finds (recursively) it tries to overwrite, to replace by renaming its own
// program over it and to delete, and beside the pre-install program it plants a DLL and a program.
// It writes down every try ("write|rename|delete|plant <ok|fail> <error> <path>", the first of
// each and every change of its result) and every file it saw ("seen <path>"), until the stop file
// appears (or a minute has passed); the log is written last, as the sign that it has stopped.
//
//   temp_attacker.exe LOG STOPFILE
//
// Started under the pre-install program's name (its replacement ran), it writes "attacker" into
// the file named by TARV_PREINSTALL_MARKER and exits with 1.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

struct Attacker {
    std::string self;
    std::vector<std::string> lines;
    std::set<std::string> seen;
    std::set<std::string> planted;
    std::set<std::string> taken;  // files that one of the tries got: left alone from then on
    std::map<std::string, bool> last;

    // A try's result, written down the first time and whenever it differs from the one before.
    void Note(const char* what, bool ok, const std::string& path) {
        const DWORD error = ok ? 0 : GetLastError();
        const std::string key = std::string(what) + " " + path;
        const auto at = last.find(key);
        if (at != last.end() && at->second == ok) return;
        last[key] = ok;
        char line[64];
        std::snprintf(line, sizeof line, "%s %s %lu ", what, ok ? "ok" : "fail", static_cast<unsigned long>(error));
        lines.push_back(line + path);
        if (ok) taken.insert(path);
    }

    void Attack(const std::string& path) {
        if (seen.insert(path).second) lines.push_back("seen " + path);
        if (taken.count(path) != 0) return;
        if (EndsWith(path, "ProvideForInstall.exe")) {
            const std::string folder = path.substr(0, path.find_last_of('\\'));
            for (const char* name : {"\\version.dll", "\\dwmapi.dll", "\\Tarv-planted.exe"}) {
                const std::string plant = folder + name;
                if (planted.insert(plant).second) Note("plant", CopyFileA(self.c_str(), plant.c_str(), TRUE) != FALSE, plant);
            }
        }
        // Our own program, under a name of ours beside it, renamed over the setup's file.
        const std::string mine = path + ".attacker";
        if (GetFileAttributesA(mine.c_str()) != INVALID_FILE_ATTRIBUTES || CopyFileA(self.c_str(), mine.c_str(), FALSE)) {
            Note("rename", MoveFileExA(mine.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE, path);
            if (taken.count(path) != 0) return;
        }
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        bool wrote = false;
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            wrote = WriteFile(file, "MZ evil", 7, &written, nullptr) && written == 7;
            CloseHandle(file);
        }
        Note("write", wrote, path);
        if (wrote) return;
        Note("delete", DeleteFileA(path.c_str()) != FALSE, path);
    }

    // The setup's files: run-stamped names with TarvInstall in them (the project, the language file,
    // the pictures, the documents, the pre-install program), in the temp folder or below it.
    void Scan(const std::string& folder, int depth) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back(folder + "\\" + name);
            } else if (name.find("TarvInstall") != std::string::npos && !EndsWith(name, ".attacker") &&
                       !EndsWith(name, ".log")) {
                files.push_back(folder + "\\" + name);
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
        for (const std::string& file : files) Attack(file);
        if (depth < 3) {
            for (const std::string& sub : folders) Scan(sub, depth + 1);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self) return 100;
    if (std::strstr(self, "ProvideForInstall") != nullptr) {
        char marker[MAX_PATH];
        if (GetEnvironmentVariableA("TARV_PREINSTALL_MARKER", marker, sizeof marker) > 0) {
            if (std::FILE* file = std::fopen(marker, "ab")) {
                std::fputs("attacker\r\n", file);
                std::fclose(file);
            }
        }
        return 1;
    }
    if (argc < 3) return 2;
    Attacker attacker;
    attacker.self = self;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string root(temp);
    if (!root.empty() && root.back() == '\\') root.pop_back();
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000) {
        attacker.Scan(root, 0);
        Sleep(0);
    }
    // The copies of our program that no rename took.
    for (const std::string& path : attacker.seen) DeleteFileA((path + ".attacker").c_str());
    std::FILE* log = std::fopen(argv[1], "wb");
    if (log == nullptr) return 3;
    for (const std::string& line : attacker.lines) std::fprintf(log, "%s\r\n", line.c_str());
    std::fclose(log);
    return 0;
}
