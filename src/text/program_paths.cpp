#include "text/program_paths.h"

namespace tarv {

BoundString FolderOfPath(const BoundString& path) {
    const int slash = path.ReverseFind('\\');
    if (slash == 0) return BoundString();
    // Keep the backslash of a drive root (C:\); drop it behind every longer folder.
    return path.Left(slash > 3 ? slash - 1 : slash);
}

BoundString ProgramOfCommandLine(const BoundString& commandLine) {
    if (commandLine.Length() > 0 && commandLine.At(0) == '"') {
        const int close = commandLine.Find("\"", 1);
        return close ? commandLine.Mid(2, close - 2) : commandLine.Mid(2);
    }
    int end = commandLine.Length();
    for (int i = 0; i < commandLine.Length(); i = NextCharIndex(commandLine.Bytes(), i)) {
        const unsigned char c = commandLine.At(i);
        if (c == ' ' || c == '\t') {
            end = i;
            break;
        }
    }
    return commandLine.Left(end);
}

BoundString QuoteProgramPath(const BoundString& programPath) {
    if (programPath.Length() > 0 && programPath.At(0) == '"') return programPath;
    if (!programPath.Find(" ") && !programPath.Find("\t")) return programPath;
    return "\"" + programPath + "\"";
}

namespace {

// Length of the root that FolderChain starts from: \\server\share\ (up to and including the
// backslash after the share name, or the whole path when that is missing), else three.
int RootLength(const BoundString& path) {
    if (path.Length() < 2 || path.At(0) != '\\' || path.At(1) != '\\') return 3;
    const int afterServer = path.Find("\\", 2);
    if (afterServer == 0) return path.Length();
    const int afterShare = path.Find("\\", afterServer);
    return afterShare ? afterShare : path.Length();
}

}  // namespace

std::vector<BoundString> FolderChain(const BoundString& path) {
    std::vector<BoundString> steps;
    if (path.Length() < 4) return steps;
    const std::string& bytes = path.Bytes();
    const int rootLength = RootLength(path);
    // Each backslash after the root ends a level: the path up to it is one step. A trail byte
    // equal to a backslash belongs to its character and ends nothing.
    for (int i = rootLength; i < path.Length();) {
        const int next = NextCharIndex(bytes, i);
        if (next == i + 1 && bytes[i] == '\\') steps.push_back(path.Left(i));
        i = next;
    }
    if (rootLength < path.Length()) steps.push_back(path);
    return steps;
}

}  // namespace tarv
