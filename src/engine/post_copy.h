// The install worker's steps after the files are written, in the order the worker runs them:
// fonts, registry operations, component registration, junk files. Each walks one task of the
// project in order, reports nothing per item and stops on no failure; the status line is the
// caller's. Each returns false as soon as `cancel` asks to abort, true at its end.
#pragma once

#include "engine/step_context.h"
#include "project/component_items.h"
#include "project/install_project.h"
#include "sys/registry_key.h"
#include "text/bound_string.h"

namespace tarv {

// Adds each font file (the File values of the font task 2407's GetValue sub-tasks, expanded) to
// the running system with AddFontResourceA; `cancel` after each. The files must already be in
// place; a missing or broken one is passed over. Broadcasts nothing and writes no registry entry.
bool RunFontStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel);

// Runs every Registry sub-task of the registry task 2406 through `key` (RunRegistrySubTask), so a
// root chosen by one operation holds for the next one that names no root it knows; `cancel` after
// every sub-task of any type. The root is HKEY_LOCAL_MACHINE again afterwards (also on abort).
bool RunRegistryStep(const InstallProject& project, RegistryKey& key, const CancelCheck& cancel);

// The system folder's Regsvr32.exe, and its arguments for a component: the quoted path and /s.
BoundString Regsvr32Path();
BoundString RegistrationArguments(const BoundString& component_path);
// The whole line as it is started: the quoted Regsvr32 path, a blank and the arguments.
BoundString RegistrationCommandLine(const BoundString& component_path);

// For each File value of the component task 2405's GetValue sub-tasks, expanded: .ocx and .dll
// are registered silently (Regsvr32 through RunAndWait), .exe is run and waited for
// (RunProgramAndWait), anything else is opened through the shell without waiting and is followed
// by `cancel`. Every program is started by its full path, quoted. Exit codes and the shell's
// answer are not examined. A component to register is opened first, shared for reading only; its
// digest is taken through that handle, which is held until Regsvr32 has ended, so the file that
// was registered is the one digested and nobody can change it in between. Each registered
// component goes to `folders.registered_components` with that digest (a file that cannot be
// opened so is registered all the same, without a digest, and is not listed).
bool RunComponentStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel);

// Deletes each file of the junk-file task 2409's GetValue File values, expanded; `cancel` after
// each. A file that is missing or cannot be deleted is passed over.
bool RunJunkFileStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel);

}  // namespace tarv
