#include "uninstall/remover.h"

#include <windows.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "paths/folder_variables.h"
#include "payload/helper_thread.h"
#include "sys/file_digest.h"
#include "sys/file_time.h"
#include "sys/owned_handle.h"
#include "sys/private_folder.h"
#include "sys/process_launch.h"
#include "sys/registry_key.h"
#include "sys/restart_folder.h"
#include "sys/shell_link.h"
#include "text/decimal.h"
#include "text/path_helpers.h"
#include "uninstall/plain_path.h"
#include "uninstall/removal_rules.h"

namespace tarv {
namespace {

// The form in which paths enter scheduled_ and plainFolders_. Lookups must use it too, or two
// spellings that differ in case would count as two paths.
std::string Upper(const BoundString& path) { return path.Upper().Bytes(); }

BoundString ErrorText(DWORD error) { return "Windows error " + BoundString(std::to_string(error)); }

// An invalid name counts as gone as well: no file can exist under a name that the file system
// refuses.
bool IsGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Errors after which a delete at the restart is worth trying. Access denied belongs here because
// Windows reports it, not a sharing violation, for the file of a running program.
bool InUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

BoundString SystemFolder() {
    return ExpandFolderVariable(FolderVariableName(FolderVariable::kSystemDirectory), BoundString());
}

// Regsvr32 of the system folder with `arguments`, run hidden in that folder and waited for. It is
// named in full, so no search can pick another program. Empty when it ended with 0, else what
// went wrong, for the note.
BoundString RunRegsvr32(const BoundString& arguments) {
    const BoundString regsvr32 = SystemFolder() + "\\regsvr32.exe";
    uint32_t code = 0;
    if (!RunInFolderAndWait(regsvr32, arguments, SystemFolder(), SW_HIDE, &code))
        return "Regsvr32 could not be started";
    return code == 0 ? BoundString() : "Regsvr32 ended with " + BoundString(std::to_string(code));
}

// True when the system's font list names the file (by its name or its full path): the system, or
// an installer that registered it, owns it.
bool RegisteredWithTheSystem(const BoundString& path) {
    const BoundString name = FileNamePart(path).Upper();
    for (const char* key : {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts"}) {
        const OwnedKey fonts = OpenExistingKey(HKEY_LOCAL_MACHINE, key);
        if (!fonts) continue;
        for (const BoundString& valueName : ValueNames(fonts.Get())) {
            const BoundString data = ReadStringValue(fonts.Get(), valueName).Upper();
            if (data == name || data == path.Upper()) return true;
        }
    }
    return false;
}

// Through FindFirstFileA, which every Windows version has (GetFileAttributesExA came with 98).
bool LastWriteTime(const BoundString& path, FILETIME* time) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path.CStr(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    *time = found.ftLastWriteTime;
    return true;
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const char* const kPhaseNames[] = {"shortcuts", "components", "fonts",  "files",
                                   "folders",   "registry",   "finish", "undoing the installation"};

}  // namespace

// Where the files in use of one drive wait for the restart.
struct Remover::AsideFolder : RestartFolder {
    BoundString root;  // the drive's root, upper-cased
    int moved = 0;
};

// The folder of the files being deleted, held and checked once for the run of them that it holds.
struct Remover::HeldFolder {
    BoundString path;
    PlainItem item;
};

Remover::Remover(RemovalUi& ui, EventLog* log, BoundString installFolder)
    : ui_(ui), log_(log), installFolder_(std::move(installFolder)) {}

Remover::~Remover() = default;

UninstallRemover::UninstallRemover(RemovalUi& ui, const UninstallTexts& texts, EventLog* log,
                                   BoundString installFolder)
    : Remover(ui, log, std::move(installFolder)), texts_(texts), ownPath_(ThisProgramPath()) {}

void Remover::EnterPhase(RemovalPhase phase) { LogLine(log_, "-- %s", kPhaseNames[static_cast<int>(phase)]); }

void UninstallRemover::EnterPhase(RemovalPhase phase) {
    static const UninstallText kStatus[] = {
        UninstallText::kRemoveShortcuts, UninstallText::kUnregisterComponents, UninstallText::kRemoveFonts,
        UninstallText::kRemoveFiles,     UninstallText::kRemoveFolders,        UninstallText::kRemoveRegistry,
        UninstallText::kRemoveRegistry,  UninstallText::kRemoveRegistry,
    };
    ui_.SetStatus(texts_.Get(kStatus[static_cast<int>(phase)]));
    Remover::EnterPhase(phase);
}

void Remover::Note(Result result, const char* what, const BoundString& item, const BoundString& detail) {
    static const char* const kWords[] = {"removed", "already gone:", "kept",
                                         "scheduled for the restart:", "could not remove"};
    Count(result);
    if (log_ == nullptr) return;
    // Undoing, "removed" would misname a restore: what was done is said by `what`.
    const bool undoing = phase_ == RemovalPhase::kUndo && result == Result::kRemoved;
    const bool detailed = !detail.IsEmpty();
    LogLine(log_, "%s %s%s%s%s%s%s", undoing ? "undone:" : kWords[static_cast<int>(result)], what,
            *what != '\0' ? " " : "", item.CStr(), detailed ? " (" : "", detail.CStr(), detailed ? ")" : "");
}

void Remover::Count(Result result) {
    switch (result) {
    case Result::kRemoved:
        ++outcome_.removed;
        break;
    case Result::kAbsent:
        ++outcome_.absent;
        break;
    case Result::kKept:
        ++outcome_.kept;
        break;
    case Result::kScheduled:
        ++outcome_.scheduled;
        break;
    case Result::kFailed:
        ++outcome_.failed;
        break;
    }
}

RemovalOutcome Remover::Run(const RemovalPlan& plan) {
    outcome_ = RemovalOutcome();
    int total = 0;
    for (const RemovalAction& action : plan) total += action.kind == ActionKind::kKeep ? 0 : 1;
    int done = 0;
    bool first = true;
    RemovalPhase phase = RemovalPhase::kShortcuts;
    ui_.SetProgress(0);
    for (const RemovalAction& action : plan) {
        if (first || action.phase != phase) {
            phase = action.phase;
            phase_ = phase;
            first = false;
            EnterPhase(phase);
        }
        if (action.kind == ActionKind::kKeep) {
            Note(Result::kKept, "", action.path, action.why);
            continue;
        }
        ReleaseFolderUnlessFor(action);
        // Between items only: the last phase, and an undoing, run whole.
        if (phase != RemovalPhase::kFinish && phase != RemovalPhase::kUndo && ui_.StopRequested()) {
            outcome_.cancelled = true;
            LogLine(log_, "stopped by the user");
            break;
        }
        end_ = plan.data() + plan.size();
        next_ = &action + 1 < end_ ? &action + 1 : nullptr;
        Do(action);
        if (outcome_.linkFound) break;
        ++done;
        ui_.SetProgress(total > 0 ? done * 100 / total : 100);
    }
    next_ = nullptr;
    ReleaseHeldFolder();
    FinishMovedAside();
    if (log_ != nullptr) log_->Flush();
    return outcome_;
}

Remover::Result Remover::DoMore(const RemovalAction& action) {
    Note(Result::kKept, "", action.path, "not an undoing's kind of item");
    return Result::kKept;
}

Remover::Result UninstallRemover::DoMore(const RemovalAction& action) {
    switch (action.kind) {
    case ActionKind::kDeleteShortcut:
        return DeleteShortcut(action);
    case ActionKind::kRemoveFont:
        return RemoveFont(action);
    case ActionKind::kDeleteValue:
        return DeleteValue(action);
    case ActionKind::kDeleteSharedFile:
        return DeleteSharedFile(action);
    default:
        return Remover::DoMore(action);
    }
}

Remover::Result Remover::Do(const RemovalAction& action) {
    switch (action.kind) {
    case ActionKind::kUnregisterComponent:
        return UnregisterComponent(action);
    case ActionKind::kDeleteFile:
        return DeleteFile(action);
    case ActionKind::kRemoveFolder:
        return RemoveFolder(action);
    case ActionKind::kRemoveKey:
        return RemoveKey(action, false);
    case ActionKind::kDeleteEntry:
        return RemoveKey(action, true);
    case ActionKind::kRestoreFile:
        return RestoreFile(action);
    case ActionKind::kRestoreValue:
        return RestoreValue(action);
    case ActionKind::kCreateKey:
        return CreateKey(action);
    case ActionKind::kRemoveFontResource:
        return TakeOutFont(action);
    case ActionKind::kRegisterComponent:
        return RegisterComponent(action);
    case ActionKind::kCancelPendingMove:
        return CancelPendingMove(action);
    case ActionKind::kKeep:
        return Result::kKept;
    default:
        break;
    }
    return DoMore(action);
}

Remover::Result Remover::DeleteOrSchedule(const BoundString& path, const char* what) {
    DWORD error = 0;
    if (!SystemHasLinks()) {
        // Windows 95, 98 and Me: no links, no handles to act through, and no moves at the restart.
        if (::DeleteFileA(path.CStr())) {
            Note(Result::kRemoved, what, path);
            return Result::kRemoved;
        }
        error = GetLastError();
        const DWORD attributes = GetFileAttributesA(path.CStr());
        if (attributes == INVALID_FILE_ATTRIBUTES && IsGone(GetLastError())) {
            Note(Result::kAbsent, what, path);
            return Result::kAbsent;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesA(path.CStr(), attributes & ~FILE_ATTRIBUTE_READONLY);
            if (::DeleteFileA(path.CStr())) {
                Note(Result::kRemoved, what, path);
                return Result::kRemoved;
            }
            error = GetLastError();
        }
        LogFailure(log_, error, "could not remove %s %s", what, path.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    // By its name through its folder's held handle, which was checked as every item is; what that
    // cannot tell apart (a folder in its place, in use, denied) and a folder that cannot be held take
    // the long way, the whole path checked.
    PathState state = PathState::kNoAccess;
    std::unique_ptr<PlainItem> opened = TakeOpenedAhead(path, &state);
    if (opened == nullptr) {
        opened = std::make_unique<PlainItem>();
        const HANDLE folder = HoldFolderOf(path, &state, opened.get());
        if (folder != nullptr) state = OpenPlainIn(folder, path, opened.get());
    }
    PlainItem& item = *opened;
    // While this one goes, the next files of the same folder are opened and checked beside it; each
    // is deleted only in its turn, and only closed again when the run stops before it.
    OpenNextAhead(path);
    if (state == PathState::kNoAccess) {
        item.error = 0;
        state = OpenPlain(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, &item);
    }
    switch (state) {
    case PathState::kLink:
        return StopAtLink(path, item);
    case PathState::kGone:
        Note(Result::kAbsent, what, path);
        return Result::kAbsent;
    case PathState::kNoAccess:
        if (InUse(item.error)) {
            // Only a file this run holds can be moved aside; its own path is never scheduled.
            Note(Result::kFailed, what, path,
                 "in use by a program that lets it be neither removed nor moved now: " +
                     ErrorText(item.error) +
                     "; it stays, since a removal at the restart by its own path could be led elsewhere by a "
                     "link put in a folder's place before then");
            return Result::kFailed;
        }
        LogFailure(log_, item.error, "could not remove %s %s", what, path.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    case PathState::kPlain:
        break;
    }
    if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        Note(Result::kKept, what, path, "a folder is in its place");
        return Result::kKept;
    }
    error = DeleteThrough(item.handle.Get());
    // A read-only file of the product goes all the same.
    if (error != 0 && (item.attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetAttributesThrough(item.handle.Get(), item.attributes & ~FILE_ATTRIBUTE_READONLY) == 0)
        error = DeleteThrough(item.handle.Get());
    if (error == 0) {
        Note(Result::kRemoved, what, path);
        return Result::kRemoved;
    }
    if (InUse(error)) return MoveAsideAndSchedule(item.handle.Get(), path, what, error);
    LogFailure(log_, error, "could not remove %s %s", what, path.CStr());
    ++outcome_.failed;
    return Result::kFailed;
}

// One of the next files of the held folder, opened and checked on a helper thread while the ones
// before it are deleted.
struct Remover::OpenedAhead {
    HelperThread thread;
    bool running = false;
    BoundString path;
    PathState state = PathState::kNoAccess;
    std::unique_ptr<PlainItem> item;
};

void Remover::OpenNextAhead(const BoundString& current) {
    // One thread for each processor beside this one's, at most kOpenedAhead: on a single processor
    // they would only take turns with this thread.
    if (!aheadMade_) {
        aheadMade_ = true;
        const unsigned others = HelperThread::Processors() - 1;
        for (unsigned k = 0; k < others && k < static_cast<unsigned>(kOpenedAhead); ++k)
            ahead_.push_back(std::make_unique<OpenedAhead>());
    }
    if (held_ == nullptr || ahead_.empty()) return;
    // The next few files of the held folder, each on a thread of its own.
    for (const RemovalAction* next = next_; next != nullptr && next < end_ && next < next_ + ahead_.size();
         ++next) {
        if (next->kind != ActionKind::kDeleteFile || !IsSameFolder(ParentFolder(next->path), held_->path) ||
            IsSameFolder(next->path, current))
            return;
        OpenedAhead* free = nullptr;
        bool opening = false;
        for (const auto& ahead : ahead_) {
            if (ahead->running && IsSameFolder(ahead->path, next->path)) opening = true;
            if (!ahead->running && free == nullptr) free = ahead.get();
        }
        if (opening) continue;
        if (free == nullptr) return;
        OpenedAhead& ahead = *free;
        ahead.path = next->path;
        ahead.item = std::make_unique<PlainItem>();
        ahead.state = PathState::kNoAccess;
        const HANDLE folder = held_->item.handle.Get();
        ahead.running = ahead.thread.Start(
            [&ahead, folder] { ahead.state = OpenPlainIn(folder, ahead.path, ahead.item.get()); });
    }
}

std::unique_ptr<PlainItem> Remover::TakeOpenedAhead(const BoundString& path, PathState* state) {
    for (const auto& ahead : ahead_) {
        if (!ahead->running || !IsSameFolder(ahead->path, path)) continue;
        ahead->thread.Join();
        ahead->running = false;
        *state = ahead->state;
        return std::move(ahead->item);
    }
    return nullptr;
}

void Remover::DropOpenedAhead() {
    for (const auto& ahead : ahead_) {
        if (!ahead->running) continue;
        ahead->thread.Join();
        ahead->running = false;
        ahead->item.reset();
    }
}

void Remover::ReleaseHeldFolder() {
    // What was opened in it goes first: it was opened through the folder's handle.
    DropOpenedAhead();
    held_.reset();
}

HANDLE Remover::HoldFolderOf(const BoundString& path, PathState* state, PlainItem* found) {
    *state = PathState::kNoAccess;
    const BoundString folder = ParentFolder(path);
    if (folder.IsEmpty() || IsSameFolder(folder, PathRoot(path)) || !CanOpenInFolder()) return nullptr;
    if (held_ != nullptr && IsSameFolder(held_->path, folder)) return held_->item.handle.Get();
    ReleaseHeldFolder();
    auto held = std::make_unique<HeldFolder>();
    held->path = folder;
    // Without delete sharing: while it is held, the folder can be neither renamed nor replaced (nor,
    // on Windows, any folder above it renamed).
    const PathState opened = OpenPlain(folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &held->item);
    if (opened == PathState::kLink || opened == PathState::kGone) {
        // A link on the way (the item is named in the log line), or no folder: no file either.
        *state = opened;
        found->link = held->item.link;
        found->reached = held->item.reached;
        return nullptr;
    }
    if (opened != PathState::kPlain || (held->item.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return nullptr;
    held_ = std::move(held);
    return held_->item.handle.Get();
}

void Remover::ReleaseFolderUnlessFor(const RemovalAction& next) {
    if (held_ == nullptr) return;
    const bool fileToDelete =
        next.kind == ActionKind::kDeleteFile || next.kind == ActionKind::kDeleteShortcut ||
        next.kind == ActionKind::kRemoveFont || next.kind == ActionKind::kDeleteSharedFile;
    // A held answer is never kept: the folder goes back as soon as the next item is not in it (the
    // folder itself may be the next to be removed).
    if (!fileToDelete || !IsSameFolder(ParentFolder(next.path), held_->path)) ReleaseHeldFolder();
}

Remover::Result Remover::StopAtLink(const BoundString& item, const PlainItem& found) {
    outcome_.linkFound = true;
    outcome_.link = found.link;
    ++outcome_.failed;
    if (found.reached.IsEmpty()) {
        LogLine(log_,
                "stopped: %s, on the way to %s, is a link (a junction, a symbolic link or a mount point), "
                "which the installation never makes; nothing more is removed",
                found.link.CStr(), item.CStr());
    } else {
        LogLine(log_,
                "stopped: the way to %s leads to %s through a link (a junction, a symbolic link or a mount "
                "point), which the installation never makes; nothing more is removed",
                item.CStr(), found.reached.CStr());
    }
    return Result::kFailed;
}

Remover::Result Remover::MoveAsideAndSchedule(HANDLE handle, const BoundString& path, const char* what,
                                              DWORD error) {
    // A rename stays on its drive: one folder per drive, made when first needed, below the
    // Windows folder on its drive, else in the drive's root. Only administrators may change it,
    // and its name cannot be guessed beforehand, so nobody can put anything in its place.
    const BoundString root = PathRoot(path).Upper();
    AsideFolder* folder = nullptr;
    for (const auto& f : aside_) folder = f->root == root ? f.get() : folder;
    if (folder == nullptr) {
        aside_.push_back(std::make_unique<AsideFolder>());
        folder = aside_.back().get();
        folder->root = root;
        MakeRestartFolder(path, "Removed at restart ", folder);
    }
    if (!folder->handle.IsOpen()) {
        LogFailure(log_, GetLastError(),
                   "could not remove %s %s (in use now: %s): no folder for removals at the "
                   "restart could be made on its drive",
                   what, path.CStr(), ErrorText(error).CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    const BoundString name = DecimalText(folder->moved + 1);
    const DWORD moved = RenameThrough(handle, folder->handle.Get(), name, false);
    if (moved != 0) {
        LogFailure(log_, moved, "could not remove %s %s (in use now: %s), nor move it aside", what,
                   path.CStr(), ErrorText(error).CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    ++folder->moved;
    const BoundString aside = folder->path + "\\" + name;
    if (!MoveFileExA(aside.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        LogFailure(log_, GetLastError(), "could not schedule %s %s, moved aside to %s, for the restart", what,
                   path.CStr(), aside.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    scheduled_.insert(Upper(path));
    Note(Result::kScheduled, what, path, "in use now: " + ErrorText(error) + "; moved to " + aside);
    return Result::kScheduled;
}

void Remover::FinishMovedAside() {
    for (const auto& folder : aside_) {
        if (folder->path.IsEmpty()) continue;
        folder->handle.Reset();
        if (folder->moved == 0) {
            RemoveDirectoryA(folder->path.CStr());
            if (folder->madeParent) RemoveDirectoryA(folder->parent.CStr());
            continue;
        }
        // After what it holds; the folder above goes too when the restart leaves it empty (an
        // install journal that waits there keeps it).
        MoveFileExA(folder->path.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        if (!folder->parent.IsEmpty())
            MoveFileExA(folder->parent.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    aside_.clear();
}

Remover::Result Remover::DeleteFile(const RemovalAction& action) {
    return DeleteOrSchedule(action.path, "file");
}

Remover::Result UninstallRemover::DeleteShortcut(const RemovalAction& action) {
    if (GetFileAttributesA(action.path.CStr()) == INVALID_FILE_ATTRIBUTES) {
        Note(Result::kAbsent, "shortcut", action.path);
        return Result::kAbsent;
    }
    BoundString target, arguments;
    if (!ReadShortcut(action.path, &target, &arguments)) {
        Note(Result::kKept, "shortcut", action.path, "not a readable shortcut");
        return Result::kKept;
    }
    if (!(target.Upper() == action.expect.Upper()) ||
        (!action.expect2.IsEmpty() && !(arguments.Upper() == action.expect2.Upper()))) {
        Note(Result::kKept, "shortcut", action.path,
             "it points at " + target + " " + arguments + ", not at the product");
        return Result::kKept;
    }
    return DeleteOrSchedule(action.path, "shortcut");
}

Remover::Result Remover::UnregisterComponent(const RemovalAction& action) {
    // Held open, others may read it but neither change nor replace it: the file that Regsvr32
    // loads is the one whose digest was checked.
    PlainItem held;
    const PathState state =
        SystemHasLinks() ? OpenPlain(action.path, GENERIC_READ, FILE_SHARE_READ, &held) : PathState::kPlain;
    if (state == PathState::kLink) return StopAtLink(action.path, held);
    const OwnedHandle file(SystemHasLinks()
                               ? nullptr
                               : CreateFileA(action.path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const HANDLE handle = SystemHasLinks() ? held.handle.Get() : file.Get();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        const DWORD error = SystemHasLinks() ? held.error : GetLastError();
        const Result result = IsGone(error) ? Result::kAbsent : Result::kFailed;
        Note(result, "component", action.path, result == Result::kFailed ? ErrorText(error) : BoundString());
        return result;
    }
    std::string digest;
    if (!HandleSha256(handle, &digest) || digest != action.expect.Bytes()) {
        Note(Result::kKept, "registration of", action.path, "the file has changed since the installation");
        return Result::kKept;
    }
    const BoundString problem = RunRegsvr32("/u /s \"" + action.path + "\"");
    if (!problem.IsEmpty()) {
        Note(Result::kFailed, "registration of", action.path, problem);
        return Result::kFailed;
    }
    Note(Result::kRemoved, "registration of", action.path);
    return Result::kRemoved;
}

Remover::Result UninstallRemover::RemoveFont(const RemovalAction& action) {
    FILETIME written, stamped;
    if (!LastWriteTime(action.path, &written)) {
        Note(Result::kAbsent, "font", action.path);
        return Result::kAbsent;
    }
    if (RegisteredWithTheSystem(action.path)) {
        Note(Result::kKept, "font", action.path, "the system's font list names it");
        return Result::kKept;
    }
    // The setup stamped the file with the time its file list gives: another time means that
    // something else wrote it since, and it may be another program's now.
    const bool ours = FileStampAsUtc(action.expect, &stamped) && CompareFileTime(&written, &stamped) == 0;
    if (!ours && !ui_.AskRemoveSharedFile(action.path)) {
        Note(Result::kKept, "font", action.path,
             "it has changed since the installation and may be another program's");
        return Result::kKept;
    }
    if (action.flag) RemoveFontResourceA(action.path.CStr());
    return DeleteOrSchedule(action.path, "font");
}

Remover::Result Remover::RemoveFolder(const RemovalAction& action) {
    DWORD error = 0;
    if (SystemHasLinks()) {
        PlainItem item;
        switch (OpenPlain(action.path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, &item)) {
        case PathState::kLink:
            return StopAtLink(action.path, item);
        case PathState::kGone:
            Note(Result::kAbsent, "folder", action.path);
            return Result::kAbsent;
        case PathState::kNoAccess:
            error = item.error;
            break;
        case PathState::kPlain:
            if ((item.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                Note(Result::kKept, "folder", action.path, "a file is in its place");
                return Result::kKept;
            }
            // It goes when the handle is closed, at the end of this block.
            error = DeleteThrough(item.handle.Get());
            break;
        }
    } else if (GetFileAttributesA(action.path.CStr()) == INVALID_FILE_ATTRIBUTES) {
        Note(Result::kAbsent, "folder", action.path);
        return Result::kAbsent;
    } else if (!RemoveDirectoryA(action.path.CStr())) {
        error = GetLastError();
    }
    if (error == 0) {
        Note(Result::kRemoved, "folder", action.path);
        return Result::kRemoved;
    }
    // What is left in it (files in use were moved out of it).
    std::vector<BoundString> left;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((action.path + "\\*").CStr(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const BoundString name(found.cFileName);
            if (name == "." || name == "..") continue;
            left.push_back(action.path + "\\" + name);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    if (!left.empty()) {
        BoundString names = FileNamePart(left[0]);
        if (left.size() > 1) names += " and " + BoundString(std::to_string(left.size() - 1)) + " more";
        Note(Result::kKept, "folder", action.path, "it holds " + names);
        return Result::kKept;
    }
    LogFailure(log_, error, "could not remove folder %s", action.path.CStr());
    ++outcome_.failed;
    return Result::kFailed;
}

Remover::Result UninstallRemover::DeleteValue(const RemovalAction& action) {
    const BoundString item = BoundString(RootNameOf(action.root)) + ("\\" + action.key) + "\\" +
                             (action.name.IsEmpty() ? BoundString("(default)") : action.name);
    const OwnedKey key = OpenExistingKey(action.root, action.key, KEY_QUERY_VALUE | KEY_SET_VALUE);
    DWORD type = REG_NONE;
    if (!key || !HasValue(key.Get(), action.name, &type)) {
        Note(Result::kAbsent, "registry value", item);
        return Result::kAbsent;
    }
    if (action.flag) {
        bool same = false;
        if (action.type == REG_DWORD && type == REG_DWORD) {
            DWORD number = 0;
            ReadNumberValue(key.Get(), action.name, &number);
            same = number == static_cast<DWORD>(std::strtoul(action.expect.CStr(), nullptr, 10));
        } else if (action.type == REG_SZ && type == REG_SZ) {
            same = ReadStringValue(key.Get(), action.name) == action.expect;
        }
        if (!same) {
            Note(Result::kKept, "registry value", item, "it no longer holds what the installation wrote");
            return Result::kKept;
        }
    }
    const LONG status = DeleteValueOf(key.Get(), action.name);
    if (status != ERROR_SUCCESS) {
        LogFailure(log_, static_cast<DWORD>(status), "could not remove registry value %s", item.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    Note(Result::kRemoved, "registry value", item);
    return Result::kRemoved;
}

Remover::Result Remover::RemoveKey(const RemovalAction& action, bool withValues) {
    const char* what = withValues ? "registry key with its values" : "registry key";
    const BoundString item = BoundString(RootNameOf(action.root)) + ("\\" + action.key);
    OwnedKey key = OpenExistingKey(action.root, action.key);
    if (!key) {
        Note(Result::kAbsent, what, item);
        return Result::kAbsent;
    }
    const KeyCounts counts = CountsOf(key.Get());
    key.Reset();
    if (counts.subKeys != 0 || (!withValues && counts.values != 0)) {
        Note(Result::kKept, what, item, "it holds other entries");
        return Result::kKept;
    }
    const LONG status = DeleteKeyPath(action.root, action.key);
    if (status != ERROR_SUCCESS) {
        LogFailure(log_, static_cast<DWORD>(status), "could not remove %s %s", what, item.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    Note(Result::kRemoved, what, item);
    return Result::kRemoved;
}

Remover::Result UninstallRemover::DeleteSharedFile(const RemovalAction& action) {
    // This very program cannot delete itself: it goes at the next restart, which nothing needs
    // to hurry.
    if (!ownPath_.IsEmpty() && IsSameFolder(action.path, ownPath_)) {
        // By its path, which the Windows folder holds: only administrators may change that folder.
        PlainItem item;
        if (SystemHasLinks() &&
            OpenPlain(action.path, FILE_READ_ATTRIBUTES, kShareAll, &item) == PathState::kLink)
            return StopAtLink(action.path, item);
        if (MoveFileExA(action.path.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            outcome_.selfScheduled = true;
            LogLine(log_, "scheduled shared file %s for the restart (the uninstaller itself)", action.path.CStr());
            return Result::kScheduled;
        }
        LogFailure(log_, GetLastError(), "could not schedule the uninstaller itself, %s,", action.path.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    return DeleteOrSchedule(action.path, "shared file");
}


Remover::Result Remover::RestoreFile(const RemovalAction& action) {
    const BoundString& backup = action.expect;
    if (GetFileAttributesA(backup.CStr()) == INVALID_FILE_ATTRIBUTES) {
        // The change it was kept for never happened: what is at the path is the file of before.
        Note(Result::kAbsent, "backup of", action.path);
        return Result::kAbsent;
    }
    // A rename keeps the file's times and attributes; across drives it is a copy that keeps them.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
    DWORD error = 0;
    if (SystemHasLinks()) {
        // The folder it goes back into, held without delete sharing while the file goes in, and
        // checked like every item; what is at the path now goes first (moved aside when in use).
        PlainItem folder;
        const PathState state = OpenPlain(ParentFolder(action.path), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &folder);
        if (state == PathState::kLink) return StopAtLink(action.path, folder);
        if (state == PathState::kPlain) {
            PlainItem present;
            switch (OpenPlain(action.path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                              &present)) {
            case PathState::kLink:
                return StopAtLink(action.path, present);
            case PathState::kPlain:
                if (present.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                    error = ERROR_ALREADY_EXISTS;  // a folder is in its place
                    break;
                }
                error = DeleteThrough(present.handle.Get());
                if (error != 0 && (present.attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                    SetAttributesThrough(present.handle.Get(),
                                         present.attributes & ~FILE_ATTRIBUTE_READONLY) == 0)
                    error = DeleteThrough(present.handle.Get());
                if (error != 0 && InUse(error) &&
                    MoveAsideAndSchedule(present.handle.Get(), action.path, "the new", error) ==
                        Result::kScheduled)
                    error = 0;
                break;
            case PathState::kGone:
                break;
            case PathState::kNoAccess:
                error = present.error;
                break;
            }
            if (error == 0) {
                present.handle.Reset();
                const OwnedHandle from(CreateFileA(backup.CStr(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
                error = from.IsOpen()
                            ? RenameThrough(from.Get(), folder.handle.Get(), FileNamePart(action.path), true)
                            : GetLastError();
                if (error == 0) {
                    Note(Result::kRemoved, "restored", action.path);
                    return Result::kRemoved;
                }
                // Across drives: a copy by the path, while the folder's handle holds it in place.
                if (error == ERROR_NOT_SAME_DEVICE && MoveFileExA(backup.CStr(), action.path.CStr(), flags)) {
                    Note(Result::kRemoved, "restored", action.path);
                    return Result::kRemoved;
                }
                if (error == ERROR_NOT_SAME_DEVICE) error = GetLastError();
            }
        } else {
            error = folder.error;
        }
        LogFailure(log_, error, "could not restore %s from %s", action.path.CStr(), backup.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    // The Windows 9x family has no links and no MoveFileExA: the new file goes first, then a plain move.
    if ((::DeleteFileA(action.path.CStr()) || IsGone(GetLastError())) &&
        MoveFileA(backup.CStr(), action.path.CStr())) {
        Note(Result::kRemoved, "restored", action.path);
        return Result::kRemoved;
    }
    error = GetLastError();
    LogFailure(log_, error, "could not restore %s from %s", action.path.CStr(), backup.CStr());
    ++outcome_.failed;
    return Result::kFailed;
}

Remover::Result Remover::RestoreValue(const RemovalAction& action) {
    const BoundString item = BoundString(RootNameOf(action.root)) + ("\\" + action.key) + "\\" +
                             (action.name.IsEmpty() ? BoundString("(default)") : action.name);
    if (!action.flag) {
        // It was not there before: it goes.
        const OwnedKey key = OpenExistingKey(action.root, action.key, KEY_SET_VALUE);
        if (!key) {
            Note(Result::kAbsent, "registry value", item);
            return Result::kAbsent;
        }
        const LONG status = DeleteValueOf(key.Get(), action.name);
        if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
            Note(status == ERROR_SUCCESS ? Result::kRemoved : Result::kAbsent, "registry value", item);
            return status == ERROR_SUCCESS ? Result::kRemoved : Result::kAbsent;
        }
        LogFailure(log_, static_cast<DWORD>(status), "could not remove registry value %s", item.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    LONG status = ERROR_SUCCESS;
    const OwnedKey key = OpenOrCreateKey(action.root, action.key, KEY_SET_VALUE, &status);
    if (status == ERROR_SUCCESS) status = WriteValueBytes(key.Get(), action.name, action.type, action.expect.Bytes());
    if (status != ERROR_SUCCESS) {
        LogFailure(log_, static_cast<DWORD>(status), "could not restore registry value %s", item.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    Note(Result::kRemoved, "restored registry value", item);
    return Result::kRemoved;
}

Remover::Result Remover::CreateKey(const RemovalAction& action) {
    const BoundString item = BoundString(RootNameOf(action.root)) + ("\\" + action.key);
    LONG status = ERROR_SUCCESS;
    const OwnedKey key = OpenOrCreateKey(action.root, action.key, KEY_READ, &status);
    if (status != ERROR_SUCCESS) {
        LogFailure(log_, static_cast<DWORD>(status), "could not make registry key %s again", item.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    Note(Result::kRemoved, "made again registry key", item);
    return Result::kRemoved;
}

Remover::Result Remover::TakeOutFont(const RemovalAction& action) {
    // Nothing tells whether the font is still in the system's list: one removal of what one
    // addition put there.
    const bool removed = RemoveFontResourceA(action.path.CStr()) != FALSE;
    Note(removed ? Result::kRemoved : Result::kAbsent, "font from the running system", action.path);
    return removed ? Result::kRemoved : Result::kAbsent;
}

Remover::Result Remover::RegisterComponent(const RemovalAction& action) {
    if (GetFileAttributesA(action.path.CStr()) == INVALID_FILE_ATTRIBUTES) {
        Note(Result::kAbsent, "component to register again", action.path);
        return Result::kAbsent;
    }
    // Held against changes while Regsvr32 loads it, and reached without a link on the way.
    PlainItem held;
    if (SystemHasLinks() && OpenPlain(action.path, GENERIC_READ, FILE_SHARE_READ, &held) == PathState::kLink)
        return StopAtLink(action.path, held);
    const BoundString problem = RunRegsvr32("/s \"" + action.path + "\"");
    if (!problem.IsEmpty()) {
        Note(Result::kFailed, "registration again of", action.path, problem);
        return Result::kFailed;
    }
    Note(Result::kRemoved, "registered again", action.path);
    return Result::kRemoved;
}

namespace {

// A path as the restart's list of moves names it: "\??\C:\...", in UTF-16.
std::vector<wchar_t> NtPathOf(const BoundString& path) {
    std::vector<wchar_t> wide = {L'\\', L'?', L'?', L'\\'};
    const int n = MultiByteToWideChar(CP_ACP, 0, path.CStr(), path.Length(), nullptr, 0);
    if (n > 0) {
        wide.resize(4 + static_cast<std::size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, path.CStr(), path.Length(), wide.data() + 4, n);
    }
    return wide;
}

bool SameWidePath(const wchar_t* entry, const std::vector<wchar_t>& path) {
    if (*entry == L'!') ++entry;  // a move that replaces what is there
    const std::size_t length = wcslen(entry);
    if (length == 0 || path.empty()) return length == path.size();
    return length == path.size() &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, entry, static_cast<int>(length), path.data(),
                          static_cast<int>(path.size())) == CSTR_EQUAL;
}

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

}  // namespace

Remover::Result Remover::CancelPendingMove(const RemovalAction& action) {
    const char* const label = action.path.IsEmpty() ? "removal at the restart of" : "move at the restart to";
    const BoundString& named = action.path.IsEmpty() ? action.expect : action.path;
    const OwnedKey key = OpenExistingKey(HKEY_LOCAL_MACHINE, kSessionManager, KEY_QUERY_VALUE | KEY_SET_VALUE);
    const wchar_t kValue[] = L"PendingFileRenameOperations";
    DWORD type = 0;
    std::vector<wchar_t> list;
    if (!key || !ReadWideValue(key.Get(), kValue, &type, &list) || type != REG_MULTI_SZ) {
        Note(Result::kAbsent, label, named);
        return Result::kAbsent;
    }
    // Pairs of texts: what moves, and where to (empty: deleted; an action without a path takes
    // back the deletion of `expect`).
    const std::vector<wchar_t> source = NtPathOf(action.expect);
    const std::vector<wchar_t> target = action.path.IsEmpty() ? std::vector<wchar_t>() : NtPathOf(action.path);
    std::vector<wchar_t> kept;
    bool found = false;
    const wchar_t* end = list.data() + list.size() - 2;  // before the two zeros added at the end
    for (const wchar_t* from = list.data(); from < end && *from != L'\0';) {
        const wchar_t* to = from + wcslen(from) + 1;
        if (to >= end) break;
        const wchar_t* next = to + wcslen(to) + 1;
        if (!found && SameWidePath(from, source) && SameWidePath(to, target)) {
            found = true;
        } else {
            kept.insert(kept.end(), from, next);
        }
        from = next;
    }
    if (!found) {
        Note(Result::kAbsent, label, named);
        return Result::kAbsent;
    }
    LONG status;
    if (kept.empty()) {
        status = DeleteWideValue(key.Get(), kValue);
    } else {
        kept.push_back(L'\0');
        status = WriteWideValue(key.Get(), kValue, REG_MULTI_SZ, kept);
    }
    if (status != ERROR_SUCCESS) {
        LogFailure(log_, static_cast<DWORD>(status), "could not take back the %s %s", label, named.CStr());
        ++outcome_.failed;
        return Result::kFailed;
    }
    Note(Result::kRemoved, label, named);
    return Result::kRemoved;
}

}  // namespace tarv
