#include "transaction/undo_plan.h"

#include <windows.h>

#include "sys/registry_key.h"
#include "transaction/journal_folder.h"

namespace tarv {
namespace {

RemovalAction Undo(ActionKind kind, const BoundString& path, const BoundString& expect = BoundString()) {
    RemovalAction action;
    action.phase = RemovalPhase::kUndo;
    action.kind = kind;
    action.path = path;
    action.expect = expect;
    return action;
}

RemovalAction UndoKey(ActionKind kind, const JournalRecord& record) {
    RemovalAction action = Undo(kind, BoundString());
    action.root = RootByName(record.Field(0));
    action.key = record.Field(1);
    return action;
}

void Add(RemovalPlan& plan, RemovalAction action) { plan.push_back(std::move(action)); }

void AddTemp(RemovalPlan& plan, const JournalRecord& record) {
    if (!record.Field(1).IsEmpty()) Add(plan, Undo(ActionKind::kDeleteFile, record.Field(1)));
}

// Whether a record before `index` stages a file in `folder` too (the folder goes with the oldest).
bool IsEarlierPendingIn(const std::vector<JournalRecord>& records, std::size_t index, const BoundString& folder) {
    for (std::size_t j = 0; j < index; ++j) {
        if (records[j].kind == RecordKind::kPendingFile && records[j].Field(3).Upper() == folder.Upper()) return true;
    }
    return false;
}

}  // namespace

RemovalPlan MakeUndoPlan(const std::vector<JournalRecord>& records, const std::vector<bool>* begun) {
    RemovalPlan plan;
    std::vector<RemovalAction> registerAgain;
    for (std::size_t i = records.size(); i-- > 0;) {
        if (begun != nullptr && i < begun->size() && !(*begun)[i]) continue;
        const JournalRecord& r = records[i];
        switch (r.kind) {
        case RecordKind::kFolder:
            Add(plan, Undo(ActionKind::kRemoveFolder, r.Field(0)));
            break;
        case RecordKind::kNewFile:
            AddTemp(plan, r);
            Add(plan, Undo(ActionKind::kDeleteFile, r.Field(0)));
            break;
        case RecordKind::kReplacedFile:
            AddTemp(plan, r);
            Add(plan, Undo(ActionKind::kRestoreFile, r.Field(0), r.Field(2)));
            break;
        case RecordKind::kDeletedFile:
            Add(plan, Undo(ActionKind::kRestoreFile, r.Field(0), r.Field(1)));
            break;
        case RecordKind::kPendingFile:
            // The path, the new file's source at the restart (in the staging folder, or the temp name
            // beside the path where none could be made), the temp name, the staging folder: the
            // record is written before the move, so either file may be there.
            for (std::size_t f = 1; f <= 2; ++f) {
                if (r.Field(f).IsEmpty()) continue;
                Add(plan, Undo(ActionKind::kCancelPendingMove, r.Field(0), r.Field(f)));
                Add(plan, Undo(ActionKind::kDeleteFile, r.Field(f)));
            }
            if (!r.Field(3).IsEmpty() && !IsEarlierPendingIn(records, i, r.Field(3))) {
                // After its last file: the folder's own removal at the restart, and the folder.
                Add(plan, Undo(ActionKind::kCancelPendingMove, BoundString(), r.Field(3)));
                Add(plan, Undo(ActionKind::kRemoveFolder, r.Field(3)));
            }
            break;
        case RecordKind::kKey:
            if (RootByName(r.Field(0)) != nullptr) Add(plan, UndoKey(ActionKind::kRemoveKey, r));
            break;
        case RecordKind::kKeyExisted:
            if (RootByName(r.Field(0)) != nullptr) Add(plan, UndoKey(ActionKind::kCreateKey, r));
            break;
        case RecordKind::kValue: {
            bool present = false;
            uint32_t type = 0;
            std::string data;
            if (RootByName(r.Field(0)) == nullptr || !DecodeValueState(r.Field(3), &present, &type, &data)) break;
            RemovalAction action = UndoKey(ActionKind::kRestoreValue, r);
            action.name = r.Field(2);
            action.flag = present;
            action.type = type;
            action.expect = BoundString(std::move(data));
            Add(plan, std::move(action));
            break;
        }
        case RecordKind::kFont:
            Add(plan, Undo(ActionKind::kRemoveFontResource, r.Field(0)));
            break;
        case RecordKind::kComponent:
            // Only while its file is the one registered: the same check as the uninstaller's.
            if (!r.Field(1).IsEmpty()) Add(plan, Undo(ActionKind::kUnregisterComponent, r.Field(0), r.Field(1)));
            if (r.Field(2) == "1") registerAgain.push_back(Undo(ActionKind::kRegisterComponent, r.Field(0)));
            break;
        case RecordKind::kProgram: {
            RemovalAction keep = Undo(ActionKind::kKeep, r.Field(0));
            keep.why = "a program that ran: what it did cannot be undone";
            Add(plan, std::move(keep));
            break;
        }
        case RecordKind::kHeader:
        case RecordKind::kInstallFolder:
        case RecordKind::kEarlier:
        case RecordKind::kEarlierComponent:
        case RecordKind::kCommitted:
            break;
        }
    }
    for (RemovalAction& action : registerAgain) Add(plan, std::move(action));
    return plan;
}

RemovalOutcome RunUndoPlan(const RemovalPlan& plan, RemovalUi& ui, EventLog* log, const BoundString& installFolder) {
    // A folder being emptied cannot be the process's current one.
    char system[MAX_PATH] = {};
    if (GetSystemDirectoryA(system, sizeof system) > 0) SetCurrentDirectoryA(system);
    Remover remover(ui, log, installFolder);
    return remover.Run(plan);
}

void FinishUndo(const BoundString& folder, const RemovalOutcome& outcome, EventLog* log, bool keepOnFailure) {
    LogLine(log, "undone: %d items, %d already gone, %d kept, %d at the next restart, %d could not be undone",
            outcome.removed, outcome.absent, outcome.kept, outcome.scheduled, outcome.failed);
    if (outcome.failed > 0 && keepOnFailure) {
        LogLine(log, "the install journal %s stays: the next run of the setup or the uninstaller tries again",
                folder.CStr());
        return;
    }
    DropJournalFolder(folder, log, outcome.scheduled > 0);
}

}  // namespace tarv
