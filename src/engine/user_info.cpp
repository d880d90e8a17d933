#include "engine/user_info.h"

#include "paths/os_version.h"
#include "sys/registry_key.h"
#include "sys/registry_operations.h"
#include "text/message_id.h"

namespace tarv {

UserInfo ReadRegisteredUser() {
    // Windows 98 and Me keep the registered user in the Windows key, the NT family in its own.
    const OsVersionCode version = GetOsVersionCode();
    const bool windows9x = version == OsVersionCode::kWindows98 || version == OsVersionCode::kWindowsMe;
    const BoundString keyPath = windows9x ? "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
                                          : "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    RegistryKey key(HKEY_LOCAL_MACHINE);
    key.Open(keyPath, true);
    // The member order of UserInfo decides the pairing: owner to userName, organisation to
    // company.
    return {key.ReadString("RegisteredOwner"), key.ReadString("RegisteredOrganization")};
}

void StoreUserInfo(const Task* task, const UserInfo& info, EventLog* log, RegistryChangeObserver* observer) {
    if (task == nullptr) return;
    RegistryKey key(HKEY_LOCAL_MACHINE);
    key.SetLog(log);
    key.SetObserver(observer);
    for (int s = 0; s < task->SubTaskCount(); ++s) {
        const SubTask& subTask = task->SubTaskAt(s);
        if (subTask.Type() != SubTaskType::kEditBox) continue;
        for (int f = 0; f < subTask.FieldCount(); ++f) {
            const Field& field = subTask.FieldAt(f);
            if (field.Code() != FieldCode::kDescription) continue;
            switch (MessageIdOfPlaceholder(field.Value())) {
            case MessageId::kRegisterInfoCompanyDesc:
                RunRegistrySubTask(key, subTask, info.company);
                break;
            case MessageId::kRegisterInfoUserDesc:
                RunRegistrySubTask(key, subTask, info.userName);
                break;
            default:
                break;
            }
        }
    }
    key.Close();
}

}  // namespace tarv
