/*
 * Loads an uninstall log and decides whether a removal may be based on it. `ReadUninstallLog`
 * fetches the bytes and tells a missing file from an unreadable one; `CheckUninstallLog` then
 * tests their shape, parses them and compares the product named inside with the file's name. A log
 * counts as damaged until the last test is passed, and `problem` holds the reason when one fails.
 */
#include "uninstall/uninstall_log.h"

#include <cerrno>
#include <utility>

#include "payload/stdio_file.h"
#include "project/project_ids.h"
#include "text/bound_string_list.h"
#include "text/path_helpers.h"

namespace tarv {
namespace {

// In capitals because they are compared with upper-cased names.
const char kLogPrefix[] = "TARVINSTALL ";
const char kLogSuffix[] = ".XML";

bool StartsWith(const BoundString& line, const char* head) {
    const BoundString h(head);
    return line.Length() >= h.Length() && line.Left(h.Length()).Upper() == h.Upper();
}

// Reads the whole file; false (with `missing` telling why) when it cannot be opened or read.
bool ReadWhole(const BoundString& path, std::string* bytes, bool* missing, BoundString* problem) {
    // Cleared so that an ENOENT left by an earlier call is not taken for a missing file.
    errno = 0;
    UniqueFile file = OpenFile(path.CStr(), "rb");
    if (!file) {
        *missing = errno == ENOENT;
        *problem = *missing ? "no such file" : "the file cannot be opened";
        return false;
    }
    *missing = false;
    const int64_t length = FileLength(file.get());
    if (length < 0 || !SeekTo(file.get(), 0)) {
        *problem = "the file cannot be read";
        return false;
    }
    // Negative lengths are ruled out above, since the cast would make them huge. The limit is
    // tested before memory is set aside for the content.
    if (static_cast<uint64_t>(length) > kMaxUninstallLogBytes) {
        *problem = "the file is larger than any uninstall log";
        return false;
    }
    bytes->assign(static_cast<std::size_t>(length), '\0');
    // An empty file is not read and counts as a success here; `ShapeProblem` reports it.
    if (length > 0 && !ReadExactly(file.get(), &(*bytes)[0], bytes->size())) {
        *problem = "the file cannot be read";
        return false;
    }
    return true;
}

// Why the text is not a whole project document as the setup writes it, or empty.
BoundString ShapeProblem(const std::string& bytes) {
    if (bytes.empty()) return "the file is empty";
    if (bytes.find('\0') != std::string::npos) return "the file holds NUL bytes";
    const BoundStringList lines = SplitLines(BoundString(bytes));
    // The count is tested first, so the lines looked at next exist. Four is the least:
    // declaration, opening tag, version and closing tag.
    if (lines.Count() < 4 || !StartsWith(lines.At(0), "<?xml") ||
        !(lines.At(1).Upper() == "<INSTALLPROJECT>") || !StartsWith(lines.At(2), "<Version>"))
        return "the file does not begin like an install project";
    if (!(lines.At(lines.Count() - 1).Upper() == "</INSTALLPROJECT>")) return "the file is cut short";
    return BoundString();
}

}  // namespace

BoundString TitleOfLogName(const BoundString& logPath) {
    // The text after the last "\\" (or "/", which a test's host path uses).
    BoundString name = FileNamePart(logPath);
    const int slash = name.ReverseFind('/');
    if (slash != 0) name = name.Mid(slash + 1);
    // `sizeof` counts the terminator, hence the 1 taken off: the lengths are 12 and 4.
    const int prefix = static_cast<int>(sizeof kLogPrefix) - 1;
    const int suffix = static_cast<int>(sizeof kLogSuffix) - 1;
    // At 16 characters or fewer there is no room for a title.
    if (name.Length() <= prefix + suffix) return BoundString();
    if (!(name.Left(prefix).Upper() == kLogPrefix)) return BoundString();
    if (!(name.Mid(name.Length() - suffix + 1).Upper() == kLogSuffix)) return BoundString();
    // "TarvInstall Paint 2.0.xml" has 25 characters: the suffix starts at 22, and `Mid(13, 9)`
    // gives "Paint 2.0".
    return name.Mid(prefix + 1, name.Length() - prefix - suffix);
}

UninstallLog ReadUninstallLog(const BoundString& path) {
    std::string bytes;
    bool missing = false;
    BoundString problem;
    if (!ReadWhole(path, &bytes, &missing, &problem)) {
        UninstallLog log;
        log.path = path;
        log.state = missing ? LogState::kMissing : LogState::kDamaged;
        log.problem = problem;
        return log;
    }
    return CheckUninstallLog(path, std::move(bytes));
}

UninstallLog CheckUninstallLog(const BoundString& path, std::string bytes) {
    UninstallLog log;
    log.path = path;
    // Kept unchanged because the digest recorded at installation is compared with exactly these
    // bytes.
    log.bytes = std::move(bytes);
    log.state = LogState::kDamaged;
    log.problem = ShapeProblem(log.bytes);
    // Text of the wrong shape never reaches the parser.
    if (!log.problem.IsEmpty()) return log;

    log.project.ParseProject(BoundString(log.bytes));
    log.project.SetProjectPath(path);
    const BoundString settings = TaskIdOfIndex(TaskIndex::kProjectSettings);
    log.name = log.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProjectName);
    log.version = log.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProductVersion);
    log.title = log.name + " " + log.version;
    if (log.name.IsEmpty()) {
        log.problem = "the project names no product";
        return log;
    }
    BoundStringList files;
    log.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kExtractFiles), SubTaskType::kFileList,
                               FieldCode::kFile, files);
    if (files.Count() == 0) {
        log.problem = "the project has no file list";
        return log;
    }
    // The setup names its log after the product: another name means another product's log, or
    // a log put in place of this one.
    if (!(TitleOfLogName(path).Upper() == log.title.Upper())) {
        log.problem = "the log is named for another product than \"" + log.title + "\"";
        return log;
    }
    log.state = LogState::kReadable;
    return log;
}

}  // namespace tarv
