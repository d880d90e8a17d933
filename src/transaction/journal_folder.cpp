#include "transaction/journal_folder.h"

#include <windows.h>

#include <vector>

#include "transaction/install_transaction.h"
#include "uninstall/removal_rules.h"

namespace tarv {
namespace {

// The files (or, `folders`, the folders) in a folder.
std::vector<BoundString> FilesIn(const BoundString& folder, bool folders = false) {
    std::vector<BoundString> files;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").CStr(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        const BoundString name(found.cFileName);
        if (name == "." || name == "..") continue;
        if (((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders) files.push_back(folder + "\\" + name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// True when the file is still there afterwards. Gone is asked only after a failed delete: under
// Wine each look for a missing name reads its folder, and thousands of them made the end of an
// upgrade take seconds.
bool DeleteNowOrAtRestart(const BoundString& path, bool now, EventLog* log) {
    if (now) {
        if (DeleteFileA(path.CStr())) return false;
        // A backup keeps the attributes of its file: read-only ones refuse the first delete.
        SetFileAttributesA(path.CStr(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileA(path.CStr())) return false;
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return false;
    }
    if (MoveFileExA(path.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        LogLine(log, "%s goes at the next restart", path.CStr());
    } else if (now) {
        LogFailure(log, GetLastError(), "%s could not be deleted", path.CStr());
    }
    return true;
}

void RemoveFolderNowOrAtRestart(const BoundString& folder, bool now, EventLog* log) {
    if (now && RemoveDirectoryA(folder.CStr())) return;
    if (GetFileAttributesA(folder.CStr()) == INVALID_FILE_ATTRIBUTES) return;
    // Once what is in it has gone at the restart, the folder goes after it.
    if (!MoveFileExA(folder.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        LogFailure(log, GetLastError(), "the folder %s could not be removed", folder.CStr());
}

}  // namespace

BackupDeleter::BackupDeleter(const BoundString& journalFolder) : shards_(FilesIn(journalFolder + "\\b", true)) {
    for (int t = 0; t < kThreads; ++t) {
        shares_[t] = {&shards_, t};
        DWORD id = 0;
        threads_[t] = CreateThread(nullptr, 0, Run, &shares_[t], 0, &id);
    }
}

BackupDeleter::~BackupDeleter() {
    for (void* thread : threads_) {
        if (thread == nullptr) continue;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

unsigned long __stdcall BackupDeleter::Run(void* parameter) {
    const Share& share = *static_cast<Share*>(parameter);
    for (std::size_t k = static_cast<std::size_t>(share.first); k < share.shards->size(); k += kThreads) {
        for (const BoundString& backup : FilesIn((*share.shards)[k])) DeleteFileA(backup.CStr());
    }
    return 0;
}

void DropJournalFolder(const BoundString& folder, EventLog* log, bool keepBackups) {
    if (folder.IsEmpty() || GetFileAttributesA(folder.CStr()) == INVALID_FILE_ATTRIBUTES) return;
    bool later = keepBackups;
    // The backups lie in folders of 256 below "b".
    for (const BoundString& shard : FilesIn(folder + "\\b", true)) {
        bool shardLater = keepBackups;
        for (const BoundString& backup : FilesIn(shard))
            shardLater = DeleteNowOrAtRestart(backup, !keepBackups, log) || shardLater;
        RemoveFolderNowOrAtRestart(shard, !shardLater, log);
        later = later || shardLater;
    }
    RemoveFolderNowOrAtRestart(folder + "\\b", !later, log);
    for (const BoundString& file : FilesIn(folder)) later = DeleteNowOrAtRestart(file, true, log) || later;
    RemoveFolderNowOrAtRestart(folder, !later, log);
    if (later) return;
    // The root's folders, when no other product's journal is in them: the root, and the
    // TarvInstall folder in the Windows folder that holds it.
    const BoundString parent = ParentFolder(folder);
    if (IsSameFolder(parent, InstallTransaction::JournalRoots().front()) && RemoveDirectoryA(parent.CStr()))
        RemoveDirectoryA(ParentFolder(parent).CStr());
}

}  // namespace tarv
