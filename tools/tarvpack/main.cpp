// tarvpack: the product author's packer. See docs/tarvpack.md.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include "cli.h"

namespace {

// The folder of the running executable, for the language file shipped beside it.
std::filesystem::path ExecutableFolder(const char* argv0) {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::filesystem::path(buffer).parent_path();
#else
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
#endif
    return std::filesystem::path(argv0).parent_path();
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

// The arguments as UTF-8, the form the library takes paths and texts in. Windows hands main()
// its arguments in the ANSI code page, which cannot hold every file name: ask for the wide ones.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(std::filesystem::path(wide[i]).u8string());
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

int main(int argc, char** argv) {
    const std::vector<std::string> args = Utf8Arguments(argc, argv);
    tarvpack::CliEnvironment environment;
    // The installed kit: bin/tarvpack with share/tarvinstall/ beside bin/.
    const std::filesystem::path kit =
        (ExecutableFolder(argv[0]) / ".." / "share" / "tarvinstall").lexically_normal();
    environment.defaultLanguageFiles.push_back(kit / "default.lng");
    environment.defaultLanguageFiles.push_back(ExecutableFolder(argv[0]) / "lang" / "default.lng");
    environment.defaultLanguageFiles.push_back(std::filesystem::u8path(TARVPACK_SOURCE_LANGUAGE_FILE));
    environment.defaultStubs.push_back(kit / "setup.exe");
#ifdef TARVPACK_BUILD_TREE_STUB
    environment.defaultStubs.push_back(std::filesystem::u8path(TARVPACK_BUILD_TREE_STUB));
#endif
    environment.terminal = StderrIsTerminal();
    return tarvpack::RunTarvpack(args, std::cout, std::cerr, environment);
}
