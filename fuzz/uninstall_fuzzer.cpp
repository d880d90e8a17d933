// Fuzz target for what the uninstaller reads from outside: its command line, the paths and keys its
// safety rules judge, and the uninstall log. The first byte picks the code page (1252, 936 or 950,
// where a trail byte can be a backslash); the rest is the text. Besides not crashing: a path the
// rules call plain has no "." or ".." part and lies below its root, and a readable log is named
// for its product.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "text/code_page.h"
#include "uninstall/removal_rules.h"
#include "uninstall/uninstall_log.h"

namespace {

using tarv::BoundString;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The parts of a single-byte path between backslashes, split independently of the rules.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

void CheckRules(const BoundString& text, bool singleByte) {
    const bool plain = tarv::IsPlainFullPath(text);
    const BoundString root = tarv::PathRoot(text);
    Check(plain == !root.IsEmpty());
    if (plain) {
        Check(text.Bytes().compare(0, root.Bytes().size(), root.Bytes()) == 0);
        if (singleByte) {
            for (const std::string& part : Parts(text.Bytes())) Check(part != "." && part != "..");
        }
        // The walk up to the root ends.
        BoundString folder = text;
        for (int steps = 0; steps < 4096 && !tarv::IsSameFolder(folder, root); ++steps) {
            const BoundString parent = tarv::ParentFolder(folder);
            Check(parent.Length() < folder.Length());
            folder = parent;
        }
        Check(tarv::IsSameFolder(folder, root));
        Check(!tarv::IsInsideFolder(text, text));
    }
    (void)tarv::RefusalOf(text, {"C:\\Windows", "C:\\Program Files"});
    for (auto root_kind :
         {tarv::RegistryRoot::kLocalMachine, tarv::RegistryRoot::kClassesRoot, tarv::RegistryRoot::kUsers})
        (void)tarv::IsWellKnownKey(root_kind, text);
}

void CheckCommandLine(const BoundString& text) {
    for (auto kind : {tarv::ProgramKind::kSetup, tarv::ProgramKind::kUninstaller}) {
        const tarv::CommandLineOptions options = tarv::ParseCommandLine(text, kind);
        // What is taken comes from the line: never longer than it.
        Check(options.target.Length() <= text.Length() && options.logFile.Length() <= text.Length());
        Check(options.Ok() || options.error.Length() <= text.Length());
        Check(options.hasInstallFolder == !options.installFolder.IsEmpty());
    }
    (void)tarv::CommandLineTail(text, "C:\\Windows\\Tarv-UnInstall.exe");
}

void CheckLog(const std::string& bytes) {
    const BoundString path = "C:\\App\\TarvInstall Fuzz 1.0.xml";
    const tarv::UninstallLog log = tarv::CheckUninstallLog(path, bytes);
    Check(log.state != tarv::LogState::kMissing);
    Check(log.problem.IsEmpty() == (log.state == tarv::LogState::kReadable));
    if (log.state == tarv::LogState::kReadable) Check(log.title.Upper() == BoundString("FUZZ 1.0"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const unsigned kCodePages[] = {1252, 936, 950};
    const unsigned codePage = kCodePages[data[0] % 3];
    const tarv::CodePageScope scope(codePage);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const BoundString text(bytes);
    CheckRules(text, codePage == 1252);
    CheckCommandLine(text);
    CheckLog(bytes);
    return 0;
}
