#include "project/shortcut_items.h"

#include "text/decimal.h"

namespace tarv {
namespace {

// A location flag: any number but 0 sets it ("1", "2"); empty text, "0" and words do not.
bool FlagIsSet(const BoundString& value) { return ReadDecimal(value) != 0; }

// Stores the sub-task's fields into the carried values; tells whether it had a non-empty
// Description and File of its own.
bool TakeFields(const SubTask& sub_task, ShortcutItem& item, BoundString& folder, BoundString& file) {
    bool own_description = false;
    bool own_file = false;
    for (int i = 0; i < sub_task.FieldCount(); ++i) {
        const Field& field = sub_task.FieldAt(i);
        const BoundString& v = field.Value();
        switch (field.Code()) {
        case FieldCode::kDescription:
            item.description = v;
            own_description = !v.IsEmpty();
            break;
        case FieldCode::kFile:
            file = v;
            own_file = !v.IsEmpty();
            break;
        case FieldCode::kFolder:
            folder = v;
            break;
        case FieldCode::kParameter:
            item.parameter = v;
            break;
        case FieldCode::kIconFile:
            item.iconFile = v;
            break;
        case FieldCode::kIsToFileLinkGroup:
            item.toGroup = FlagIsSet(v);
            break;
        case FieldCode::kIsToDesktop:
            item.toDesktop = FlagIsSet(v);
            break;
        case FieldCode::kIsToStartup:
            item.toStartup = FlagIsSet(v);
            break;
        default:
            break;
        }
    }
    return own_description && own_file;
}

}  // namespace

std::vector<ShortcutItem> ShortcutItemsOf(const InstallProject& project, const PathExpander& expand) {
    std::vector<ShortcutItem> items;
    const Task* task = project.FindTask(TaskIdOfIndex(TaskIndex::kShortcuts));
    if (!task) return items;
    ShortcutItem carried;
    BoundString folder, file;
    for (int i = 0; i < task->SubTaskCount(); ++i) {
        const SubTask& sub_task = task->SubTaskAt(i);
        if (sub_task.Type() != SubTaskType::kCreateShortcutMenu) continue;
        carried.complete = TakeFields(sub_task, carried, folder, file);
        // Carried on as the full target path: a later sub-task without a Folder builds on it.
        folder = expand(folder + "\\" + file);
        carried.target = folder;
        carried.iconFile = expand(carried.iconFile);
        items.push_back(carried);
    }
    return items;
}

}  // namespace tarv
