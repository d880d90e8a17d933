/*
 * Turns the fields of one sub-task into at most one registry action on a RegistryKey that the
 * caller shares between sub-tasks. Reading the fields already changes that key's root, and the
 * root persists, so sub-tasks must run in their stored order. The operation type then selects
 * between opening and writing, or deleting.
 */
#include "sys/registry_operations.h"

#include <cstdint>

#include "text/decimal.h"

namespace tarv {
namespace {

// These numbers are compared with those stored in the sub-task's fields, so they must not be
// renumbered.
enum RegDataType : int32_t { kStringValue = 0, kNumberValue = 1 };
enum RegOperType : int32_t { kCreateOrWrite = 0, kDelete = 1 };

}  // namespace

RegistryOperation ReadRegistryOperation(RegistryKey& key, const SubTask& sub_task) {
    RegistryOperation op;
    for (int i = 0; i < sub_task.FieldCount(); ++i) {
        const Field& field = sub_task.FieldAt(i);
        switch (field.Code()) {
        case FieldCode::kRegRootKey:
            key.SetRootByName(field.Value());
            break;
        case FieldCode::kRegSubKey:
            op.sub_key = field.Value();
            break;
        case FieldCode::kRegVarName:
            op.value_name = field.Value();
            break;
        case FieldCode::kRegVarValue:
            op.value_text = field.Value();
            break;
        case FieldCode::kRegDataType:
            op.data_type = ReadDecimal(field.Value());
            break;
        case FieldCode::kRegOperType:
            op.oper_type = ReadDecimal(field.Value());
            break;
        case FieldCode::kIsOnlyToKey:
            op.only_to_key = ReadDecimal(field.Value());
            break;
        case FieldCode::kIsToDelete:
            op.to_delete = ReadDecimal(field.Value());
            break;
        default:
            break;
        }
    }
    return op;
}

void RunRegistrySubTask(RegistryKey& key, const SubTask& sub_task, const BoundString& override_text) {
    const RegistryOperation op = ReadRegistryOperation(key, sub_task);
    // Binds to one of two texts that both outlive the call, so nothing is copied.
    const BoundString& data = override_text.IsEmpty() ? op.value_text : override_text;
    if (op.oper_type == kCreateOrWrite) {
        // Must precede the writes, which go to whatever key is open. Its result is not needed
        // because the writes test for an open key themselves.
        key.Open(op.sub_key, true);
        if (op.only_to_key != 0) return;
        if (op.data_type == kStringValue) {
            key.WriteString(op.value_name, data);
        } else if (op.data_type == kNumberValue) {
            // A negative number wraps to its unsigned form: -1 is stored as 4294967295.
            key.WriteNumber(op.value_name, static_cast<uint32_t>(ReadDecimal(data)));
        }
    } else if (op.oper_type == kDelete) {
        if (op.only_to_key != 0) {
            key.DeleteKey(op.sub_key);
        } else {
            // DeleteValue splits this again at the last backslash, which returns both parts as
            // long as the value name contains none.
            key.DeleteValue(op.sub_key + "\\" + op.value_name);
        }
    }
}

}  // namespace tarv
