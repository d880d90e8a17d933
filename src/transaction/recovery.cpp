#include "transaction/recovery.h"

#include <windows.h>

#include "transaction/journal_folder.h"
#include "transaction/undo_plan.h"
#include "uninstall/removal_rules.h"
#include "uninstall/uninstall_log.h"

namespace tarv {
namespace {

bool ReadAll(HANDLE file, std::string* bytes) {
    bytes->clear();
    char block[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) return false;
        if (got == 0) return true;
        bytes->append(block, got);
        if (bytes->size() > (256u << 20)) return false;  // no journal of ours is that large
    }
}

bool StateOf(const BoundString& folder, const std::string& bytes, JournalState* state) {
    *state = JournalState();
    state->folder = folder;
    state->records = DecodeJournal(bytes);
    if (state->records.empty() || state->records.front().kind != RecordKind::kHeader) return false;
    const JournalRecord& header = state->records.front();
    state->product = {header.Field(1), header.Field(2), header.Field(3)};
    for (const JournalRecord& r : state->records) {
        if (r.kind == RecordKind::kInstallFolder) {
            state->installFolder = r.Field(0);
            state->logPath = r.Field(1);
            state->logPaths.push_back(r.Field(1));
        } else if (r.kind == RecordKind::kCommitted) {
            state->committed = true;
        }
    }
    BoundString copy;
    state->earlier = EarlierFromRecords(state->records, &copy);
    if (!copy.IsEmpty()) state->earlierLogCopy = folder + "\\" + copy;
    return true;
}

}  // namespace

std::vector<BoundString> JournalFolders() {
    std::vector<BoundString> folders;
    for (const BoundString& root : InstallTransaction::JournalRoots()) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((root + "\\*").CStr(), &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const BoundString name(found.cFileName);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == "." || name == "..") continue;
            // Only folders of our own: a link planted there leads nowhere of ours.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
            const BoundString folder = root + "\\" + name;
            if (GetFileAttributesA((folder + "\\" + kJournalFileName).CStr()) != INVALID_FILE_ATTRIBUTES)
                folders.push_back(folder);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    return folders;
}

bool ReadJournal(const BoundString& folder, JournalState* state) {
    // The writer lets others read and asks to write: this reader must let it.
    const OwnedHandle file(CreateFileA((folder + "\\" + kJournalFileName).CStr(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    return file.IsOpen() && ReadAll(file.Get(), &bytes) && StateOf(folder, bytes, state);
}

std::vector<BoundString> JournalsOfProduct(const BoundString& projectName) {
    std::vector<BoundString> found;
    for (const BoundString& folder : JournalFolders()) {
        JournalState state;
        if (ReadJournal(folder, &state) && state.product.name.Upper() == projectName.Upper()) found.push_back(folder);
    }
    return found;
}

std::vector<BoundString> JournalsOfLog(const BoundString& logPath) {
    std::vector<BoundString> found;
    for (const BoundString& folder : JournalFolders()) {
        JournalState state;
        if (!ReadJournal(folder, &state)) continue;
        bool names = state.earlier.found && IsSameFolder(state.earlier.logPath, logPath);
        for (const BoundString& path : state.logPaths) names = names || IsSameFolder(path, logPath);
        const BoundString title = TitleOfLogName(logPath);
        names = names || (!title.IsEmpty() && title.Upper() == state.product.title.Upper());
        if (names) found.push_back(folder);
    }
    return found;
}

bool TakenJournal::Take(const BoundString& folder, bool* inUse) {
    *inUse = false;
    handle_.Reset(CreateFileA((folder + "\\" + kJournalFileName).CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle_.IsOpen()) {
        *inUse = GetLastError() == ERROR_SHARING_VIOLATION;
        return false;
    }
    std::string bytes;
    if (!ReadAll(handle_.Get(), &bytes) || !StateOf(folder, bytes, &state_)) {
        handle_.Reset();
        return false;
    }
    return true;
}

RemovalOutcome TakenJournal::RollBack(RemovalUi& ui, EventLog* log) {
    LogLine(log, "undoing the installation of %s that the journal %s records (%d records)",
            state_.product.title.CStr(), state_.folder.CStr(), static_cast<int>(state_.records.size()));
    const RemovalOutcome outcome = RunUndoPlan(MakeUndoPlan(state_.records), ui, log, state_.installFolder);
    handle_.Reset();
    // A second try that fails too would fail at every run: what is left is in the log.
    FinishUndo(state_.folder, outcome, log, false);
    return outcome;
}

void TakenJournal::Drop(EventLog* log) {
    handle_.Reset();
    DropJournalFolder(state_.folder, log);
}

}  // namespace tarv
