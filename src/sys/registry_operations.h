// The install project's registry operations: one sub-task describes one key or value to create,
// write or delete.
#pragma once

#include "project/project_model.h"
#include "sys/registry_key.h"
#include "text/bound_string.h"

namespace tarv {

// Runs the registry operation of one sub-task (its RegRootKey, RegSubKey, RegVarName,
// RegVarValue, RegDataType, RegOperType and IsOnlyToKey fields) through `key`. A root name that is
// not recognised leaves the key's root as the previous operation set it. A non-empty
// `override_text` replaces RegVarValue (the user information page passes what the user typed).
// A missing number field counts as 0, as an empty one does. Nothing is reported: a step that
// Windows refuses is skipped.
void RunRegistrySubTask(RegistryKey& key, const SubTask& sub_task, const BoundString& override_text);

}  // namespace tarv
