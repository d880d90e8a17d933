// The install project's registry operations: one sub-task describes one key or value to create,
// write or delete.
#pragma once

#include <cstdint>

#include "project/project_model.h"
#include "sys/registry_key.h"
#include "text/bound_string.h"

namespace tarv {

// The registry fields of one sub-task, as an operation reads them: the last of a repeated field
// counts; the three numbers are read as decimal numbers (missing or empty: 0).
struct RegistryOperation {
    BoundString sub_key;      // RegSubKey, with its leading backslash
    BoundString value_name;   // RegVarName
    BoundString value_text;   // RegVarValue
    int32_t data_type = 0;    // RegDataType: 0 string, 1 number
    int32_t oper_type = 0;    // RegOperType: 0 create or write, 1 delete
    int32_t only_to_key = 0;  // IsOnlyToKey
    int32_t to_delete = 0;    // IsToDelete: read by the uninstaller only
};

// Reads the sub-task's registry fields in their stored order, setting `key`'s root at once as each
// RegRootKey field is met (a name it does not know leaves the root as it was).
RegistryOperation ReadRegistryOperation(RegistryKey& key, const SubTask& sub_task);

// Runs the registry operation of one sub-task (its RegRootKey, RegSubKey, RegVarName,
// RegVarValue, RegDataType, RegOperType and IsOnlyToKey fields) through `key`. A root name that is
// not recognised leaves the key's root as the previous operation set it. A non-empty
// `override_text` replaces RegVarValue (the user information page passes what the user typed).
// A missing number field counts as 0, as an empty one does. Nothing is reported: a step that
// Windows refuses is skipped.
void RunRegistrySubTask(RegistryKey& key, const SubTask& sub_task, const BoundString& override_text);

}  // namespace tarv
