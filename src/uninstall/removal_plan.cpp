#include "uninstall/removal_plan.h"

#include <algorithm>
#include <set>
#include <string>

#include "paths/folder_variables.h"
#include "payload/file_entry.h"
#include "project/component_items.h"
#include "project/project_ids.h"
#include "project/shortcut_items.h"
#include "sys/registry_key.h"
#include "sys/registry_operations.h"
#include "text/decimal.h"
#include "text/message_id.h"
#include "uninstall/removal_rules.h"

namespace tarv {


namespace {

const char kChangedLog[] = "the uninstall log has changed since the installation (its digest does not match)";
// The same product installed again in another folder shares the project's registry entries,
// fonts and component registrations: they stay for it.
const char kAnotherInstallation[] =
    "another installation of the product, in the folder its key names, uses it";

// A kept item still carries its phase, so its reason appears in the plan beside the actions of
// that phase.
RemovalAction Keep(RemovalPhase phase, const BoundString& what, const BoundString& why) {
    RemovalAction action;
    action.phase = phase;
    action.kind = ActionKind::kKeep;
    action.path = what;
    action.why = why;
    return action;
}

// Leaves expect, expect2 and flag at their defaults. Callers fill them in for the kinds that are
// checked against a target, a digest or a time before they run.
RemovalAction OnPath(RemovalPhase phase, ActionKind kind, const BoundString& path) {
    RemovalAction action;
    action.phase = phase;
    action.kind = kind;
    action.path = path;
    return action;
}

// The flag stays false here, so a kDeleteValue made by this function removes the value whatever
// its data; a caller that wants the data checked sets flag, type and expect afterwards.
RemovalAction OnKey(RemovalPhase phase, ActionKind kind, HKEY root, const BoundString& key,
                    const BoundString& name = BoundString()) {
    RemovalAction action;
    action.phase = phase;
    action.kind = kind;
    action.root = root;
    action.key = key;
    action.name = name;
    return action;
}

int Depth(const BoundString& path) {
    int depth = 0;
    // Find gives a 1-based position and 0 when there is none, so passing the last hit as the start
    // resumes just after it. "C:\App\a" counts 2 and "A\B\C" also counts 2.
    for (int at = path.Find("\\"); at != 0; at = path.Find("\\", at)) ++depth;
    return depth;
}

// Compares text and ignores case, but normalizes nothing: "C:\App" and "C:\App\" differ here.
// Where a folder's spelling may vary, the code calls IsSameFolder instead.
bool SamePath(const BoundString& a, const BoundString& b) { return a.Upper() == b.Upper(); }

bool Contains(const std::vector<BoundString>& paths, const BoundString& path) {
    return std::any_of(paths.begin(), paths.end(), [&](const BoundString& p) { return SamePath(p, path); });
}

// Sorts deepest first and drops repeats (case ignored).
std::vector<BoundString> DeepestFirst(const std::vector<BoundString>& paths) {
    std::vector<BoundString> unique;
    std::set<std::string> seen;
    for (const BoundString& p : paths) {
        // The insert succeeds only for the first spelling of a path, so that spelling and its
        // place in the list are kept.
        if (seen.insert(p.Upper().Bytes()).second) unique.push_back(p);
    }
    // A folder can go only when it is empty, so children must come before their parents. The
    // stable sort keeps paths of equal depth in the order they were given.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const BoundString& a, const BoundString& b) { return Depth(a) > Depth(b); });
    return unique;
}

// Translates a root handle for the well-known-key rules, which work on the enum. A handle that
// matches none of the four tests counts as the local machine.
RegistryRoot RootOf(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return RegistryRoot::kClassesRoot;
    if (root == HKEY_CURRENT_USER) return RegistryRoot::kCurrentUser;
    if (root == HKEY_USERS) return RegistryRoot::kUsers;
    if (root == HKEY_CURRENT_CONFIG) return RegistryRoot::kCurrentConfig;
    return RegistryRoot::kLocalMachine;
}

BoundString KeyText(HKEY root, const BoundString& key) { return BoundString(RootNameOf(root)) + "\\" + key; }

// The key above a key path ("A\B" gives "A"); empty for a key one level below its root.
BoundString ParentKey(const BoundString& key) {
    // ReverseFind is 1-based too: in "A\B" the backslash is at 2, and Left(1) leaves "A". With no
    // backslash the result is empty, which is what ends the loops that climb with this function.
    const int last = key.ReverseFind('\\');
    return last == 0 ? BoundString() : key.Left(last - 1);
}

// The setup drops the key path's first character, whatever it is.
BoundString KeyPathOf(const BoundString& subKey) { return subKey.Mid(2); }

// Walks the Registry sub-tasks of the registry task in order, the root changing as the setup's
// did, and hands each operation with its root to `take`.
template <typename Take>
void WalkRegistryOperations(const InstallProject& project, Take take) {
    const Task* task = project.FindTask(TaskIdOfIndex(TaskIndex::kRegistryOperations));
    if (!task) return;
    // One keeper serves the whole walk, because the root in force after one sub-task carries over
    // to the next. Creating it inside the loop would reset the root to HKEY_LOCAL_MACHINE each
    // time.
    RegistryKey rootKeeper(HKEY_LOCAL_MACHINE);
    for (int i = 0; i < task->SubTaskCount(); ++i) {
        const SubTask& sub_task = task->SubTaskAt(i);
        if (sub_task.Type() != SubTaskType::kRegistry) continue;
        // The read may change the keeper's root, so it has to come before Root() is asked on the
        // next line.
        const RegistryOperation op = ReadRegistryOperation(rootKeeper, sub_task);
        take(rootKeeper.Root(), op);
    }
}

// An operation that writes a value the uninstall takes back: 0 wrote it, 2 records what a registry
// script wrote.
bool WritesValue(const RegistryOperation& op) {
    // An operation flagged to stay on uninstall (to_delete 0), one that touches only a key, one
    // with another data type and one aimed at a root itself all fail this test.
    return (op.oper_type == 0 || op.oper_type == 2) && op.to_delete != 0 && op.only_to_key == 0 &&
           (op.data_type == 0 || op.data_type == 1) && !KeyPathOf(op.sub_key).IsEmpty();
}

class Planner {
public:
    // Keeps references to the log and the context, so both must outlive the planner. The
    // upper-cased texts are prepared once here because they are compared with each line of the
    // file list.
    Planner(const UninstallLog& log, const PlanContext& context)
        : log_(log),
          c_(context),
          installPrefix_(c_.installFolder.Upper().Bytes() + "\\"),
          installPlain_(IsPlainFullPath(c_.installFolder)),
          fontsUpper_(c_.fontsFolder.Upper().Bytes()),
          logUpper_(log.path.Upper().Bytes()) {}

    // Runs the steps in phase order, the reverse of an installation. FontsAndFiles must come
    // before Folders, which reads the parents it gathered. The plan is moved out at the end, so a
    // planner is good for one call.
    RemovalPlan Make() {
        Shortcuts();
        Components();
        FontsAndFiles();
        Folders();
        Registry();
        Finish();
        return std::move(plan_);
    }

private:
    BoundString Expand(const BoundString& path) const { return ExpandForRemoval(path, c_); }

    // IsInsideFolder with the install folder's side worked out once: every file is asked.
    bool InsideProduct(const BoundString& path) const {
        // If the install folder is not a plain full path, nothing counts as inside it, and files
        // outside the fonts folder are kept rather than deleted.
        if (!installPlain_ || !IsPlainFullPath(path)) return false;
        const std::string upper = path.Upper().Bytes();
        // The size must exceed the prefix, so the install folder itself is not inside. With
        // "C:\App" the prefix is "C:\APP\": "C:\App\x.exe" passes, while "C:\App" and
        // "C:\App2\x.exe" do not.
        return upper.size() > installPrefix_.size() &&
               upper.compare(0, installPrefix_.size(), installPrefix_) == 0;
    }

    void Add(RemovalAction action) { plan_.push_back(std::move(action)); }

    // Picks the reason for a path that InsideProduct has already turned down; it makes no decision
    // of its own.
    BoundString OutsideWhy(const BoundString& path) const {
        return IsPlainFullPath(path) ? "outside the product's folder" : "not a plain full path";
    }

    // ---- Shortcuts: those the setup made from the shortcut task, in the three places.
    void Shortcuts() {
        const RemovalPhase phase = RemovalPhase::kShortcuts;
        // Without a program group the setup made no shortcuts at all.
        if (c_.programGroup.IsEmpty()) return;
        // Link paths already handled, across all items and places. Two items with the same
        // description, or two places that are the same folder, would otherwise plan one link
        // twice.
        std::vector<BoundString> done;
        const auto expand = [this](const BoundString& path) { return Expand(path); };
        for (const ShortcutItem& item : ShortcutItemsOf(log_.project, expand)) {
            if (!item.complete) continue;
            const struct {
                bool wanted;
                BoundString folder;
            } places[] = {
                {item.toGroup, c_.programGroup}, {item.toDesktop, c_.desktop}, {item.toStartup, c_.startup}};
            for (const auto& place : places) {
                if (!place.wanted) continue;
                const BoundString link = place.folder + "\\" + item.description + ".Lnk";
                if (Contains(done, link)) continue;
                done.push_back(link);
                // The description comes from the project and may hold a backslash: "Sub\Tool" in
                // "C:\G" gives "C:\G\Sub\Tool.Lnk", whose parent is not "C:\G", so the link is
                // kept. An unknown place folder is also caught here.
                if (place.folder.IsEmpty() || !IsPlainFullPath(link) ||
                    !IsSameFolder(ParentFolder(link), place.folder)) {
                    Add(Keep(phase, link, "not a shortcut name in its folder"));
                } else if (!c_.trusted && !InsideProduct(item.target)) {
                    Add(Keep(phase, link,
                             BoundString(kChangedLog) + ", and its target is outside the product's folder"));
                } else {
                    RemovalAction action = OnPath(phase, ActionKind::kDeleteShortcut, link);
                    // The remover deletes the link only while it still points at this target, so a
                    // link the user has since redirected stays.
                    action.expect = item.target;
                    Add(action);
                }
            }
        }
    }

    // ---- Components registered through Regsvr32, unregistered before their files go.
    void Components() {
        const RemovalPhase phase = RemovalPhase::kComponents;
        BoundStringList items;
        log_.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kComponentRegistration), SubTaskType::kGetValue,
                                    FieldCode::kFile, items);
        // Walks the list backwards so that components are unregistered in the reverse of the order
        // they were registered.
        for (int i = items.Count() - 1; i >= 0; --i) {
            const BoundString& item = items.At(i);
            const BoundString path = Expand(item);
            // The action is judged from the item as the project wrote it, while the expanded path
            // is used for the plan. The tests below run from general to specific, and the first
            // that applies supplies the reason.
            if (ComponentActionOf(item) != ComponentAction::kRegister) {
                Add(Keep(phase, path, "run or opened at installation: nothing to undo"));
            } else if (!c_.trusted) {
                Add(Keep(phase, path, kChangedLog));
            } else if (c_.productKeyIsAnothers) {
                Add(Keep(phase, path, kAnotherInstallation));
            } else if (!InsideProduct(path)) {
                Add(Keep(phase, path, "outside the product's folder: other programs may use it"));
            } else {
                const auto digest = std::find_if(
                    c_.componentDigests.begin(), c_.componentDigests.end(),
                    [&](const std::pair<BoundString, BoundString>& d) { return SamePath(d.first, path); });
                // Unregistering loads and runs the component's own code, so it is planned only
                // with a recorded digest to compare the file against.
                if (digest == c_.componentDigests.end()) {
                    Add(Keep(phase, path, "no digest of it was recorded at installation"));
                } else {
                    RemovalAction action = OnPath(phase, ActionKind::kUnregisterComponent, path);
                    action.expect = digest->second;
                    Add(action);
                }
            }
        }
    }

    // ---- Fonts (files the file list put into the fonts folder), then the product's files.
    void FontsAndFiles() {
        BoundStringList fonts;
        log_.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kFonts), SubTaskType::kGetValue,
                                    FieldCode::kFile, fonts);
        // Fonts the setup also added to the running system. The file list says which fonts were
        // copied; this list only decides the flag of each font action.
        std::vector<BoundString> addedFonts;
        for (const BoundString& font : fonts) addedFonts.push_back(Expand(font));

        BoundStringList lines;
        log_.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kExtractFiles), SubTaskType::kFileList,
                                    FieldCode::kFile, lines);
        const auto expand = [this](const BoundString& path) { return Expand(path); };
        // The file list mixes fonts and ordinary files, but the fonts phase comes first in the
        // plan. Two lists separate them while keeping each in reverse order of installation.
        std::vector<RemovalAction> fontActions;
        std::vector<RemovalAction> fileActions;
        for (int i = lines.Count() - 1; i >= 0; --i) {
            FileEntry entry;
            ParseFileListLine(entry, lines.At(i), expand);
            // Temp files are the setup's own (gone with it); the uninstaller is shared.
            if (entry.kind == FileKind::kTemp || entry.kind == FileKind::kUninstaller) continue;
            const BoundString& path = entry.destination;
            const std::string upper = path.Upper().Bytes();
            // The fonts folder is tested before the product's folder because fonts need their own
            // action. The check for an empty fonts folder prevents a path whose parent comes out
            // empty from matching it.
            if (!fontsUpper_.empty() && ParentFolder(BoundString(upper)).Bytes() == fontsUpper_ &&
                IsPlainFullPath(path)) {
                fontActions.push_back(Font(entry, Contains(addedFonts, path)));
            } else if (upper == logUpper_) {
                // The log goes last, with the product's registration.
            } else if (InsideProduct(path)) {
                fileActions.push_back(OnPath(RemovalPhase::kFiles, ActionKind::kDeleteFile, path));
                // Only files planned for deletion contribute their folder; a kept file outside the
                // product gives the folder pass nothing to try.
                folders_.push_back(ParentFolder(path));
            } else {
                fileActions.push_back(Keep(RemovalPhase::kFiles, path, OutsideWhy(path)));
            }
        }
        for (RemovalAction& action : fontActions) Add(std::move(action));
        for (RemovalAction& action : fileActions) Add(std::move(action));
    }

    // Returns the action instead of adding it, since the caller collects fonts apart from files.
    // The fonts folder is shared by the whole system, so a font goes only when the log is
    // unchanged and no other installation or product has it.
    RemovalAction Font(const FileEntry& entry, bool added) const {
        const RemovalPhase phase = RemovalPhase::kFonts;
        if (!c_.trusted) return Keep(phase, entry.destination, kChangedLog);
        if (c_.productKeyIsAnothers) return Keep(phase, entry.destination, kAnotherInstallation);
        if (Contains(c_.fontsOfOthers, entry.destination))
            return Keep(phase, entry.destination, "another installed product has it too");
        RemovalAction action = OnPath(phase, ActionKind::kRemoveFont, entry.destination);
        // The file time from the log lets the remover recognize a font that something else has
        // replaced under the same name.
        action.expect = entry.time;
        action.flag = added;
        return action;
    }

    // ---- Folders of the folder list and of the removed files, deepest first; never the install
    // folder itself here (the log is still in it).
    void Folders() {
        const RemovalPhase phase = RemovalPhase::kFolders;
        BoundStringList listed;
        log_.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kExtractFiles), SubTaskType::kFolderList,
                                    FieldCode::kFolder, listed);
        // The group's entry is compared as written in the list, before expansion, with the
        // trailing backslash that SamePath needs in order to match.
        const BoundString group = FolderVariableName(FolderVariable::kStartMenu) + "\\";
        std::vector<BoundString> candidates = folders_;
        for (const BoundString& entry : listed) {
            // The program group's entry: the group goes with the product's registration.
            if (SamePath(entry, group)) continue;
            const BoundString folder = Expand(entry);
            if (InsideProduct(folder)) {
                candidates.push_back(folder);
            } else if (!IsSameFolder(folder, c_.installFolder)) {
                Add(Keep(phase, folder, OutsideWhy(folder)));
            }
        }
        // Every folder between a removed item and the install folder (most files share theirs).
        std::vector<BoundString> chains;
        std::set<std::string> walked;
        for (const BoundString& folder : candidates) {
            // Climbs until it leaves the product or meets a folder already walked, whose parents
            // are then in the list too. In "C:\App", candidates "a\b" and "a\c" give a\b, a, then
            // a\c, and the second climb stops at a.
            for (BoundString f = folder; InsideProduct(f) && walked.insert(f.Upper().Bytes()).second;
                 f = ParentFolder(f))
                chains.push_back(f);
        }
        for (const BoundString& folder : DeepestFirst(chains))
            Add(OnPath(phase, ActionKind::kRemoveFolder, folder));
    }

    // ---- Registry: the values the project wrote, then the keys it created when they are empty.
    struct KeyRef {
        HKEY root;
        BoundString key;
        bool named;  // the log names it (not only a parent of one it names)
    };

    void Registry() {
        const RemovalPhase phase = RemovalPhase::kRegistry;
        // Registry entries lie outside the product's folder and rest on the log alone, so a
        // changed log or a second installation keeps them all, with one note for the group instead
        // of one per entry.
        if (!c_.trusted || c_.productKeyIsAnothers) {
            if (HasRegistryWork())
                Add(Keep(phase, "the registry entries of the project",
                         c_.trusted ? kAnotherInstallation : kChangedLog));
            return;
        }
        std::vector<RemovalAction> values;
        std::vector<KeyRef> keys;
        RegistryOperations(values, keys);
        UserInformation(values, keys);
        // Values are planned last written first, and before the keys, because a key is removed
        // only when it holds nothing.
        for (auto it = values.rbegin(); it != values.rend(); ++it) Add(*it);
        RemoveEmptyKeys(keys);
    }

    bool HasRegistryWork() const {
        const Task* task = log_.project.FindTask(TaskIdOfIndex(TaskIndex::kRegistryOperations));
        const Task* page = log_.project.FindTask(TaskIdOfIndex(TaskIndex::kUserInfoPage));
        return (task && task->SubTaskCount() > 0) || (page && page->IsExecuted());
    }

    void RegistryOperations(std::vector<RemovalAction>& values, std::vector<KeyRef>& keys) {
        const RemovalPhase phase = RemovalPhase::kRegistry;
        WalkRegistryOperations(log_.project, [&](HKEY root, const RegistryOperation& op) {
            // Inside this callback a return means going on to the next operation, not leaving the
            // walk.
            const BoundString key = KeyPathOf(op.sub_key);
            if (key.IsEmpty()) return;  // a root itself: nothing of it is ever removed
            // 0 wrote, 2 records what a registry script wrote; 1 deleted (the path above what it
            // deleted was created on the way). Anything else did nothing.
            if (op.oper_type != 0 && op.oper_type != 1 && op.oper_type != 2) return;
            if (op.to_delete == 0) {
                if (op.oper_type != 1)
                    values.push_back(Keep(phase, KeyText(root, key), "the project keeps it on uninstall"));
                return;
            }
            // If a whole key was deleted, the setup had at most created the keys above it:
            // deleting "Software\X\Y" leaves "Software\X" to check. If only a value was deleted,
            // the key itself is the one to check.
            if (op.oper_type == 1) {
                keys.push_back({root, op.only_to_key != 0 ? ParentKey(key) : key, false});
                return;
            }
            // The key is recorded even when its value is kept below. That does no harm, since the
            // key is removed only when it turns out empty.
            keys.push_back({root, key, op.only_to_key != 0});
            if (!WritesValue(op)) return;
            if (ClaimedByOthers(root, key, op.value_name)) {
                values.push_back(Keep(phase, KeyText(root, key) + "\\" + op.value_name,
                                      "another installed product has it too"));
                return;
            }
            RemovalAction action = OnKey(phase, ActionKind::kDeleteValue, root, key, op.value_name);
            action.flag = true;  // only while it holds what the installation wrote
            action.type = op.data_type == 1 ? REG_DWORD : REG_SZ;
            // The number is brought to plain unsigned decimal so that it can be compared with a
            // stored DWORD: a text read as -1 becomes 4294967295. String data is compared as the
            // project wrote it.
            action.expect = op.data_type == 1 ? DecimalText(static_cast<uint32_t>(ReadDecimal(op.value_text)))
                                              : op.value_text;
            values.push_back(action);
        });
    }

    bool ClaimedByOthers(HKEY root, const BoundString& key, const BoundString& name) const {
        return std::any_of(c_.valuesOfOthers.begin(), c_.valuesOfOthers.end(),
                           [&](const RegistryValueRef& v) {
                               // Key and value names ignore case, as the registry does. All three
                               // parts must match, so another product writing a different value in
                               // the same key does not hold this one back.
                               return v.root == root && SamePath(v.key, key) && SamePath(v.name, name);
                           });
    }

    // What the user information page stored: the value the user typed (whatever it is now).
    void UserInformation(std::vector<RemovalAction>& values, std::vector<KeyRef>& keys) {
        const RemovalPhase phase = RemovalPhase::kRegistry;
        const Task* page = log_.project.FindTask(TaskIdOfIndex(TaskIndex::kUserInfoPage));
        if (!page || !page->IsExecuted()) return;
        RegistryKey rootKeeper(HKEY_LOCAL_MACHINE);
        for (int i = 0; i < page->SubTaskCount(); ++i) {
            const SubTask& sub_task = page->SubTaskAt(i);
            if (sub_task.Type() != SubTaskType::kEditBox) continue;
            BoundString description;
            // Takes the first description field that is not empty; the loop condition ends the
            // search as soon as one is found.
            for (int f = 0; f < sub_task.FieldCount() && description.IsEmpty(); ++f) {
                if (sub_task.FieldAt(f).Code() == FieldCode::kDescription)
                    description = sub_task.FieldAt(f).Value();
            }
            const MessageId id = MessageIdOfPlaceholder(description);
            // Only the company and user name boxes are of interest; other edit boxes on the page
            // are skipped before their registry fields are read.
            if (id != MessageId::kRegisterInfoCompanyDesc && id != MessageId::kRegisterInfoUserDesc) continue;
            const RegistryOperation op = ReadRegistryOperation(rootKeeper, sub_task);
            const HKEY root = rootKeeper.Root();
            const BoundString key = KeyPathOf(op.sub_key);
            if (op.oper_type != 0 || key.IsEmpty()) continue;
            if (op.to_delete == 0) {
                values.push_back(Keep(phase, KeyText(root, key), "the project keeps it on uninstall"));
                continue;
            }
            keys.push_back({root, key, false});
            if (op.only_to_key != 0 || (op.data_type != 0 && op.data_type != 1)) continue;
            // The typed text is not known here, so the data cannot be checked before removal. In a
            // key the system owns the value might by now belong to something else, so it stays.
            if (IsWellKnownKey(RootOf(root), key)) {
                values.push_back(Keep(phase, KeyText(root, key) + "\\" + op.value_name,
                                      "a value the user typed, in a key the system owns"));
                continue;
            }
            // Unlike the project's own values, this one goes without a condition: flag stays
            // false.
            values.push_back(OnKey(phase, ActionKind::kDeleteValue, root, key, op.value_name));
        }
    }

    void RemoveEmptyKeys(const std::vector<KeyRef>& keys) {
        const RemovalPhase phase = RemovalPhase::kRegistry;
        struct Candidate {
            HKEY root;
            BoundString key;
        };
        std::vector<Candidate> candidates;
        const auto seen = [&candidates](HKEY root, const BoundString& key) {
            return std::any_of(candidates.begin(), candidates.end(),
                               [&](const Candidate& c) { return c.root == root && SamePath(c.key, key); });
        };
        for (const KeyRef& ref : keys) {
            if (IsWellKnownKey(RootOf(ref.root), ref.key)) {
                // A note is made only for a key the project asked for by name; a system key that
                // merely received a value is passed over quietly.
                if (ref.named) Add(Keep(phase, KeyText(ref.root, ref.key), "a key the system owns"));
                continue;
            }
            // The key and the keys above it, up to the first that the system owns.
            for (BoundString key = ref.key; !key.IsEmpty() && !IsWellKnownKey(RootOf(ref.root), key);
                 key = ParentKey(key)) {
                if (!seen(ref.root, key)) candidates.push_back({ref.root, key});
            }
        }
        // One sort covers the keys of all roots together, so each subkey is tried before its
        // parent and an emptied chain can go in one pass.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return Depth(a.key) > Depth(b.key); });
        for (const Candidate& c : candidates) Add(OnKey(phase, ActionKind::kRemoveKey, c.root, c.key));
    }

    // ---- The product's registration, the log, the install folder and the shared files.
    void Finish() {
        // The order matters throughout: the uninstall link goes before its group folder, and the
        // log before the install folder that holds it, because those folders are removed only when
        // empty.
        const RemovalPhase phase = RemovalPhase::kFinish;
        if (!c_.uninstallLink.IsEmpty()) {
            if (!c_.programGroup.IsEmpty() && IsInsideFolder(c_.uninstallLink, c_.programGroup)) {
                RemovalAction action = OnPath(phase, ActionKind::kDeleteShortcut, c_.uninstallLink);
                // Both the target and the argument must match: the uninstaller is shared, so only
                // the log path in the arguments shows that the link is this product's.
                action.expect = c_.uninstallerPath;
                action.expect2 = log_.path;
                Add(action);
            } else {
                Add(Keep(phase, c_.uninstallLink, "not in the program group"));
            }
        }
        ProgramGroup();
        Registration();
        Add(OnPath(phase, ActionKind::kDeleteFile, log_.path));
        InstallFolder();
        SharedFiles();
    }

    void ProgramGroup() {
        const RemovalPhase phase = RemovalPhase::kFinish;
        if (c_.programGroup.IsEmpty()) return;
        BoundString programs;
        // The group may lie under the common or the user's Programs folder; the one that contains
        // it becomes the limit for the climb below. A group in neither place is kept.
        for (const BoundString& root : {c_.commonPrograms, c_.userPrograms}) {
            if (!root.IsEmpty() && IsInsideFolder(c_.programGroup, root)) programs = root;
        }
        if (programs.IsEmpty()) {
            Add(Keep(phase, c_.programGroup, "not inside the Start menu's Programs folder"));
            return;
        }
        // A group inside a group: each level the setup made, up to the Programs folder.
        for (BoundString f = c_.programGroup; IsInsideFolder(f, programs); f = ParentFolder(f))
            Add(OnPath(phase, ActionKind::kRemoveFolder, f));
    }

    void Registration() {
        const RemovalPhase phase = RemovalPhase::kFinish;
        if (c_.nameKey.IsEmpty()) {
            Add(Keep(phase, "HKLM\\" + BoundString(kProductKey) + "\\" + log_.title,
                     "no registration of the product records this log, nor this folder"));
        } else if (c_.productKeyIsAnothers) {
            Add(Keep(phase, KeyText(HKEY_LOCAL_MACHINE, c_.nameKey),
                     "the product's key belongs to another installation of it"));
        } else {
            for (const char* value : {kProgramFolderValue, kUninstallLinkValue, kLogDigestValue})
                Add(OnKey(phase, ActionKind::kDeleteValue, HKEY_LOCAL_MACHINE, c_.versionKey, value));
            Add(OnKey(phase, ActionKind::kDeleteEntry, HKEY_LOCAL_MACHINE,
                      c_.versionKey + "\\" + kComponentDigestsKey));
            Add(OnKey(phase, ActionKind::kRemoveKey, HKEY_LOCAL_MACHINE, c_.versionKey));
            for (const char* value : {kPathValue, kVersionValue})
                Add(OnKey(phase, ActionKind::kDeleteValue, HKEY_LOCAL_MACHINE, c_.nameKey, value));
            Add(OnKey(phase, ActionKind::kRemoveKey, HKEY_LOCAL_MACHINE, c_.nameKey));
        }
        if (!c_.entryKey.IsEmpty())
            Add(OnKey(phase, ActionKind::kDeleteEntry, HKEY_LOCAL_MACHINE, c_.entryKey));
    }

    void InstallFolder() {
        const RemovalPhase phase = RemovalPhase::kFinish;
        Add(OnPath(phase, ActionKind::kRemoveFolder, c_.installFolder));
        // Installed where the project proposed: the folders the setup made above it on the way
        // ("TarvSoft" in "[Program Files]\TarvSoft\Viewer", "Games" in "[Absolute Directory]C:\Games\X")
        // go too when empty, up to the variable's own folder, the drive's root or a folder of the
        // system's, whichever comes first.
        const BoundString proposed = log_.project.GetFieldValue(
            TaskIdOfIndex(TaskIndex::kProjectSettings), SubTaskType::kGetAllVar, FieldCode::kInstallPath);
        // Position of the bracket that closes the folder variable: in "[Program Files]\X" it is
        // 15, and Left(15) gives the variable alone. Zero means the path has no variable, so there
        // is no upper limit to climb to.
        const int close = proposed.Find("]");
        // If the user chose a different folder, the folders above it may not be the setup's, and
        // they are left out of the plan.
        if (close == 0 || !IsSameFolder(Expand(proposed), c_.installFolder)) return;
        const BoundString head = proposed.Left(close);
        const FolderVariable variable = FolderVariableIndex(head);
        // The install directory variable expands to the install folder itself, so it cannot limit
        // a climb that starts above that folder.
        if (variable == FolderVariable::kInstallDir || variable == FolderVariable::kNone) return;
        // An absolute directory has no folder of its own to stop at, so the drive's root is the
        // limit.
        const BoundString top =
            variable == FolderVariable::kAbsoluteDirectory ? PathRoot(c_.installFolder) : Expand(head);
        if (!IsPlainFullPath(top)) return;
        for (BoundString f = ParentFolder(c_.installFolder); IsInsideFolder(f, top) && !IsProtected(f);
             f = ParentFolder(f))
            Add(OnPath(phase, ActionKind::kRemoveFolder, f));
    }

    bool IsProtected(const BoundString& folder) const {
        // Empty entries are skipped so that a folder the system did not report cannot match
        // anything.
        return std::any_of(
            c_.protectedFolders.begin(), c_.protectedFolders.end(),
            [&folder](const BoundString& p) { return !p.IsEmpty() && IsSameFolder(folder, p); });
    }

    void SharedFiles() {
        const RemovalPhase phase = RemovalPhase::kFinish;
        if (c_.sharedFilesInUse) {
            Add(Keep(phase, c_.uninstallerPath, "other installed products still use the shared uninstaller"));
            return;
        }
        for (const BoundString& file : c_.languageFiles)
            Add(OnPath(phase, ActionKind::kDeleteSharedFile, file));
        if (!c_.languageFolder.IsEmpty()) Add(OnPath(phase, ActionKind::kRemoveFolder, c_.languageFolder));
        Add(OnKey(phase, ActionKind::kDeleteValue, HKEY_LOCAL_MACHINE, kProductKey, kLastVersionValue));
        Add(OnKey(phase, ActionKind::kRemoveKey, HKEY_LOCAL_MACHINE, kProductKey));
        Add(OnKey(phase, ActionKind::kRemoveKey, HKEY_LOCAL_MACHINE, ParentKey(kProductKey)));
        Add(OnPath(phase, ActionKind::kDeleteSharedFile, c_.uninstallerPath));
    }

    const UninstallLog& log_;
    const PlanContext& c_;
    // Members are initialized in the order they are declared, so the texts from here on must stay
    // below log_ and c_, which they are computed from.
    const std::string installPrefix_;  // upper-cased, with a backslash
    const bool installPlain_;
    const std::string fontsUpper_;
    const std::string logUpper_;
    RemovalPlan plan_;
    std::vector<BoundString> folders_;  // parents of the files to remove
};

}  // namespace

BoundString ExpandForRemoval(const BoundString& path, const PlanContext& context) {
    return ExpandFolderVariable(path, context.installFolder);
}

std::vector<RegistryValueRef> RegistryValuesOf(const InstallProject& project) {
    std::vector<RegistryValueRef> values;
    WalkRegistryOperations(project, [&values](HKEY root, const RegistryOperation& op) {
        // Uses the same test as the planner, so the values listed for another product are those
        // its own uninstall would take back.
        if (WritesValue(op)) values.push_back({root, KeyPathOf(op.sub_key), op.value_name});
    });
    return values;
}

std::vector<RegistryValueRef> ValuesWrittenBy(const InstallProject& project) {
    std::vector<RegistryValueRef> values;
    WalkRegistryOperations(project, [&values](HKEY root, const RegistryOperation& op) {
        if ((op.oper_type == 0 || op.oper_type == 2) && op.only_to_key == 0 && !KeyPathOf(op.sub_key).IsEmpty())
            values.push_back({root, KeyPathOf(op.sub_key), op.value_name});
    });
    const Task* page = project.FindTask(TaskIdOfIndex(TaskIndex::kUserInfoPage));
    if (page == nullptr || !page->IsExecuted()) return values;
    RegistryKey rootKeeper(HKEY_LOCAL_MACHINE);
    for (int i = 0; i < page->SubTaskCount(); ++i) {
        const SubTask& sub_task = page->SubTaskAt(i);
        if (sub_task.Type() != SubTaskType::kEditBox) continue;
        const RegistryOperation op = ReadRegistryOperation(rootKeeper, sub_task);
        if (op.oper_type == 0 && op.only_to_key == 0 && !KeyPathOf(op.sub_key).IsEmpty())
            values.push_back({rootKeeper.Root(), KeyPathOf(op.sub_key), op.value_name});
    }
    return values;
}

RemovalPlan MakeRemovalPlan(const UninstallLog& log, const PlanContext& context) {
    return Planner(log, context).Make();
}

}  // namespace tarv
