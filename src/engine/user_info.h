// The user information that the user information page proposes and stores: the owner and
// organisation registered with Windows, written to the registry as the page's task describes.
// The page and a silent run share it.
#pragma once

#include "project/install_project.h"
#include "sys/registry_key.h"
#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

struct UserInfo {
    BoundString userName;
    BoundString company;
};

// RegisteredOwner and RegisteredOrganization of this Windows: what the page proposes.
UserInfo ReadRegisteredUser();

// Runs the registry operation of each EditBox sub-task of `task` (the user information task) whose
// Description is the company's or the user's placeholder, with the text given for it (an empty
// text stores the sub-task's own RegVarValue). Nothing for a null task. Each change is announced
// to `observer` first (the install journal).
void StoreUserInfo(const Task* task, const UserInfo& info, EventLog* log,
                   RegistryChangeObserver* observer = nullptr);

}  // namespace tarv
