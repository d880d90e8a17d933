/*
 * Starts other programs with no shell in between and collects what they print; it also looks a
 * program up in the PATH folders and joins arguments into the one string that Windows takes.
 * RunProgram has a version per platform, and both follow the same order: make a pipe, start the
 * child with its output and errors on the write end, close the parent's write end, read to the end
 * of the pipe, then wait for the exit status. Waiting first could block for ever on a child whose
 * pipe is full.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tarvpack {

namespace fs = std::filesystem;

namespace {

// Limits what is stored, not what is read: the pipe is drained past this point so that a talkative
// child is not left blocked.
constexpr std::size_t kOutputKept = 64 * 1024;

// Takes only what still fits: with 65000 bytes held, a block of 4096 adds 65536 - 65000 = 536, and
// later blocks are dropped.
void Keep(std::string& output, const char* data, std::size_t size) {
    if (output.size() < kOutputKept) output.append(data, std::min(size, kOutputKept - output.size()));
}

#ifdef _WIN32

// The first conversion call has no buffer and only returns the length. Empty text leaves early
// because MultiByteToWideChar rejects a length of 0.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

// Owns one Win32 handle, null meaning none. Copying is deleted because two owners would close the
// same handle.
class Handle {
public:
    Handle() = default;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE; storing it as null leaves Close a
    // single value to test.
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return h_; }
    HANDLE* Out() { return &h_; }
    void Close() {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

std::string ErrorText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

#else

// The POSIX counterpart of Handle. The empty mark is -1, since 0 is a valid descriptor.
class Fd {
public:
    Fd() = default;
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int& Ref() { return fd_; }
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

#endif

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += arg;
            continue;
        }
        // Backslashes are literal except before a quote: there they are doubled, and the quote is
        // escaped; those before the closing quote are doubled too.
        line += '"';
        // The run of backslashes not yet written; the character that ends the run decides how many
        // go out.
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Two backslashes before a quote become 2 * 2 + 1 = 5: four stand for the two, the
                // fifth escapes the quote.
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

fs::path FindOnPath(const std::string& name) {
#ifdef _WIN32
    using Text = std::wstring;
    const wchar_t* variable = _wgetenv(L"PATH");
    const Text list = variable != nullptr ? variable : L"";
    const wchar_t separator = L';';
    const Text file = Wide(name) + L".exe";
#else
    using Text = std::string;
    const char* variable = std::getenv("PATH");
    const Text list = variable != nullptr ? variable : "";
    const char separator = ':';
    const Text& file = name;
#endif
    // Leaves through the break after the last folder. A list ending in a separator still yields
    // one more, empty, folder.
    for (std::size_t start = 0; !list.empty();) {
        const std::size_t end = list.find(separator, start);
        Text folder = list.substr(start, end == Text::npos ? Text::npos : end - start);
#ifdef _WIN32
        // PATH may quote a folder on Windows.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
#else
        if (folder.empty()) folder = ".";
#endif
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / file;
            std::error_code ec;
            // With an error_code, a folder that cannot be read counts as no match instead of
            // throwing, and the search goes on.
            bool runnable = fs::is_regular_file(candidate, ec);
#ifndef _WIN32
            runnable = runnable && access(candidate.c_str(), X_OK) == 0;
#endif
            if (runnable) return candidate;
        }
        if (end == Text::npos) break;
        start = end + 1;
    }
    return fs::path();
}

#ifdef _WIN32

ChildRun RunProgram(const fs::path& program, const std::vector<std::string>& args) {
    ChildRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle readEnd, writeEnd;
    // The child must inherit the write end but not the read end, which would otherwise stay open
    // in the child too.
    if (!CreatePipe(readEnd.Out(), writeEnd.Out(), &inherit, 0) ||
        !SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0)) {
        run.failure = "cannot make a pipe: " + ErrorText(GetLastError());
        return run;
    }
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Get();
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    std::vector<std::string> argv = {program.u8string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // CreateProcessW may modify the command line in place, so it gets a writable buffer of its
    // own.
    std::wstring line = Wide(WindowsCommandLine(argv));
    PROCESS_INFORMATION process{};
    // No console: a prompt for a password finds nowhere to ask.
    if (!CreateProcessW(program.wstring().c_str(), &line[0], nullptr, nullptr, TRUE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process)) {
        run.failure = ErrorText(GetLastError());
        return run;
    }
    run.started = true;
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    // The pipe reports its end only when each write handle is closed; with the parent's copy open,
    // the loop below would not finish.
    writeEnd.Close();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        Keep(run.output, buffer, got);
    DWORD code = 0;
    if (WaitForSingleObject(processHandle.Get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(processHandle.Get(), &code)) {
        run.failure = "cannot wait for it: " + ErrorText(GetLastError());
        return run;
    }
    run.exitCode = static_cast<int>(code);
    return run;
}

#else

ChildRun RunProgram(const fs::path& program, const std::vector<std::string>& args) {
    ChildRun run;
    Fd readEnd, writeEnd;
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the child, while the dup2 copies on its standard
    // output and error lack that flag and survive.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        run.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    readEnd.Ref() = ends[0];
    writeEnd.Ref() = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    // Blocked and ignored signals pass to a new program, so the child starts with an empty mask
    // and default handling, whatever the parent has set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    // A session of its own has no controlling terminal: OpenSSL cannot open /dev/tty to ask for a
    // password, so a missing one is an error rather than a wait.
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attributes, flags);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const std::string path = program.string();
    std::vector<std::string> strings = {path};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings, so that vector must not change until the spawn is
    // done.
    for (std::string& s : strings) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // posix_spawn returns its error number; errno is not used for it.
        run.failure = std::strerror(spawned);
        return run;
    }
    run.started = true;
    writeEnd.Close();
    char buffer[4096];
    for (;;) {
        // An interrupted read is repeated. Another error ends the reading, but the child is still
        // waited for below, so it does not stay a zombie.
        const ssize_t got = read(readEnd.Get(), buffer, sizeof buffer);
        if (got > 0) {
            Keep(run.output, buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    pid_t waited;
    do waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        run.failure = std::string("cannot wait for it: ") + std::strerror(errno);
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A child killed by a signal leaves exitCode at -1, with started true and the reason in
        // failure.
        run.failure = "ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        run.failure = "ended abnormally";
    }
    return run;
}

#endif

}  // namespace tarvpack
