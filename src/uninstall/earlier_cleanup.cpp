#include "uninstall/earlier_cleanup.h"

#include <windows.h>

#include <set>
#include <string>

#include "paths/folder_variables.h"
#include "payload/file_entry.h"
#include "payload/stdio_file.h"
#include "project/project_ids.h"
#include "sys/registry_key.h"
#include "text/sha256.h"
#include "uninstall/removal_rules.h"
#include "uninstall/uninstall_context.h"

namespace tarv {
namespace {

std::string Upper(const BoundString& text) { return text.Upper().Bytes(); }

std::string ValueIdentity(HKEY root, const BoundString& key, const BoundString& name) {
    return "V" + Upper(BoundString(RootNameOf(root)) + "\\" + key + "\\" + name);
}

// What an action is about, so that an action of the earlier plan can be matched with what the
// new installation has: a path, a registry value, an entry. Empty for what is only removed when
// empty (folders, keys): those stay when the new installation has put something in them.
std::string Identity(const RemovalAction& action) {
    switch (action.kind) {
    case ActionKind::kDeleteFile:
    case ActionKind::kRemoveFont:
    case ActionKind::kDeleteShortcut:
    case ActionKind::kDeleteSharedFile:
    case ActionKind::kUnregisterComponent:
    case ActionKind::kKeep:
        return action.path.IsEmpty() ? std::string() : "P" + Upper(action.path);
    case ActionKind::kDeleteValue:
        return ValueIdentity(action.root, action.key, action.name);
    case ActionKind::kDeleteEntry:
        return "E" + Upper(BoundString(RootNameOf(action.root)) + "\\" + action.key);
    default:
        return std::string();
    }
}

// Everything the new installation has, as identities: the files of its file list, its log, the
// shortcuts and components of its project, every registry value it writes, and what its own
// removal would take (its registration).
std::set<std::string> OwnedBy(const UninstallLog& log, const BoundString& earlierLog) {
    std::set<std::string> owned;
    const BoundString folder = ParentFolder(log.path);
    const auto expand = [&folder](const BoundString& path) { return ExpandFolderVariable(path, folder); };
    BoundStringList lines;
    log.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kExtractFiles), SubTaskType::kFileList, FieldCode::kFile,
                               lines);
    for (const BoundString& line : lines) {
        FileEntry entry;
        ParseFileListLine(entry, line, expand);
        owned.insert("P" + Upper(entry.destination));
    }
    owned.insert("P" + Upper(log.path));
    for (const RegistryValueRef& value : ValuesWrittenBy(log.project)) {
        owned.insert(ValueIdentity(value.root, value.key, value.name));
        // As a kept item names it.
        owned.insert("P" + Upper(BoundString(RootNameOf(value.root)) + "\\" + value.key + "\\" + value.name));
    }
    const PlanContext context = ReadPlanContext(log, folder, ProtectedFolders(), earlierLog);
    for (const RemovalAction& action : MakeRemovalPlan(log, context)) {
        const std::string id = Identity(action);
        if (!id.empty()) owned.insert(id);
    }
    return owned;
}

// What every product of ours shares: never the earlier installation's to take.
bool IsShared(const RemovalAction& action) {
    if (action.kind == ActionKind::kDeleteSharedFile) return true;
    return action.kind == ActionKind::kDeleteValue && action.root == HKEY_LOCAL_MACHINE &&
           Upper(action.key) == Upper(kProductKey) && Upper(action.name) == "LASTVERSION";
}

// The earlier installation's own registration, which nothing else uses once it is replaced.
bool IsOwnRegistration(const RemovalAction& action, const BoundString& earlierVersionKey, bool sameVersion) {
    if (action.phase != RemovalPhase::kFinish) return false;
    switch (action.kind) {
    case ActionKind::kDeleteEntry:
        return !sameVersion || !(Upper(action.key) == Upper(earlierVersionKey + "\\RegisteredComponents"));
    case ActionKind::kDeleteShortcut:
    case ActionKind::kDeleteFile:
        return true;
    case ActionKind::kDeleteValue:
    case ActionKind::kRemoveKey:
        return !sameVersion && Upper(action.key).rfind(Upper(earlierVersionKey), 0) == 0;
    default:
        return false;
    }
}

bool ReadBytes(const BoundString& path, std::string* bytes) {
    UniqueFile file = OpenFile(path.CStr(), "rb");
    if (!file) return false;
    const int64_t length = FileLength(file.get());
    if (length < 0 || static_cast<uint64_t>(length) > kMaxUninstallLogBytes || !SeekTo(file.get(), 0)) return false;
    bytes->assign(static_cast<std::size_t>(length), '\0');
    return length == 0 || ReadExactly(file.get(), &(*bytes)[0], bytes->size());
}

}  // namespace

RemovalPlan LeftoversOfEarlier(const RemovalPlan& earlierPlan, const UninstallLog& newLog,
                               const BoundString& newVersion, const BoundString& earlierLog) {
    RemovalPlan left;
    if (newLog.state == LogState::kReadable) {
        const std::set<std::string> owned = OwnedBy(newLog, earlierLog);
        for (const RemovalAction& action : earlierPlan) {
            if (IsShared(action)) continue;
            const std::string id = Identity(action);
            const bool newHasIt = !id.empty() && owned.count(id) != 0;
            if (action.kind != ActionKind::kKeep && newHasIt) continue;
            left.push_back(action);
            // Kept because the new installation's log names it: that is the reason to say.
            if (action.kind == ActionKind::kKeep && newHasIt) left.back().why = "the new installation has it";
        }
        return left;
    }
    // Without the new log nobody can tell what the new installation uses: only the earlier one's
    // registration goes.
    BoundString versionKey;
    bool sameVersion = false;
    for (const RemovalAction& action : earlierPlan) {
        if (action.kind == ActionKind::kRemoveKey && action.phase == RemovalPhase::kFinish && versionKey.IsEmpty() &&
            Upper(action.key).rfind(Upper(kProductKey) + "\\", 0) == 0 &&
            action.key.ReverseFind('\\') > BoundString(kProductKey).Length() + 1) {
            versionKey = action.key;
            sameVersion = Upper(action.key.Mid(action.key.ReverseFind('\\') + 1)) == Upper(newVersion);
        }
    }
    for (const RemovalAction& action : earlierPlan) {
        if (!IsShared(action) && IsOwnRegistration(action, versionKey, sameVersion)) left.push_back(action);
    }
    return left;
}

RemovalOutcome RemoveEarlierInstallation(const JournalState& journal, RemovalUi& ui, const UninstallTexts& texts,
                                         EventLog* log) {
    const EarlierInstallation& earlier = journal.earlier;
    if (!earlier.found) return RemovalOutcome();
    LogLine(log, "removing what only %s had, in %s", earlier.title.CStr(), earlier.folder.CStr());
    const BoundString earlierLogPath = CanonicalPath(earlier.logPath);
    std::string bytes;
    UninstallLog old;
    if (!journal.earlierLogCopy.IsEmpty() && ReadBytes(journal.earlierLogCopy, &bytes)) {
        old = CheckUninstallLog(earlierLogPath, std::move(bytes));
    } else {
        old.state = LogState::kMissing;
        old.path = earlierLogPath;
        old.problem = "no uninstall log was there";
    }
    const BoundString earlierFolder = ParentFolder(earlierLogPath);
    std::vector<BoundString> guarded = ProtectedFolders();
    const BoundString refusal = RefusalOf(earlierFolder, guarded);
    if (old.state != LogState::kReadable || !refusal.IsEmpty()) {
        LogLine(log, "%s: nothing of it is removed but its entry in the list of installed programs",
                old.state != LogState::kReadable ? old.problem.CStr() : refusal.CStr());
        // Its entry still names its log: a removal from there would find nothing to go on.
        RemovalPlan plan;
        if (!earlier.entryName.IsEmpty() && !(Upper(earlier.title) == Upper(journal.product.title))) {
            RemovalAction entry;
            entry.phase = RemovalPhase::kFinish;
            entry.kind = ActionKind::kDeleteEntry;
            entry.root = HKEY_LOCAL_MACHINE;
            entry.key = BoundString(kUninstallListKey) + "\\" + earlier.entryName;
            for (const BoundString& name : EntriesNamingLog(earlierLogPath, ExpandFolderVariable(
                                                                                 "[Windows Directory]\\Tarv-UnInstall.exe",
                                                                                 BoundString())))
                if (Upper(name) == Upper(earlier.entryName)) plan.push_back(entry);
        }
        UninstallRemover remover(ui, texts, log, earlierFolder);
        return remover.Run(plan);
    }
    const BoundString newLogPath = CanonicalPath(journal.logPath);
    PlanContext context = ReadPlanContext(old, earlierFolder, std::move(guarded), newLogPath);
    // Its registration as it was before the new installation wrote its own, under the names the
    // journal recorded (not those its log's texts would make).
    if (!earlier.name.IsEmpty() && !earlier.version.IsEmpty()) {
        context.nameKey = BoundString(kProductKey) + "\\" + earlier.name;
        context.versionKey = context.nameKey + "\\" + earlier.version;
    }
    context.programGroup = earlier.programFolder;
    context.uninstallLink = earlier.uninstallLink;
    context.trusted = !earlier.logDigest.IsEmpty() && earlier.logDigest.Bytes() == Sha256Hex(old.bytes);
    context.componentDigests = earlier.components;
    context.productKeyIsAnothers = false;
    const UninstallLog newLog = ReadUninstallLog(newLogPath);
    if (newLog.state != LogState::kReadable)
        LogLine(log, "the new installation's uninstall log cannot be read (%s): only %s's registration goes",
                newLog.problem.CStr(), earlier.title.CStr());
    const RemovalPlan plan =
        LeftoversOfEarlier(MakeRemovalPlan(old, context), newLog, journal.product.version, earlierLogPath);
    UninstallRemover remover(ui, texts, log, earlierFolder);
    return remover.Run(plan);
}

}  // namespace tarv
