// The uninstall log: the install project as the setup saved it in the install folder, named
// "TarvInstall <product> <version>.xml". Reading it checks that it is whole and is the log of the
// product its name says; the uninstaller removes nothing on the strength of a log that fails.
#pragma once

#include "project/install_project.h"
#include "text/bound_string.h"

namespace tarv {

enum class LogState {
    kReadable,  // whole, and the log of the product its name says
    kMissing,   // no such file
    kDamaged,   // empty, cut short, not a project, or not the product its name says
};

struct UninstallLog {
    LogState state = LogState::kMissing;
    BoundString problem;  // for the run log: why it is missing or damaged
    BoundString path;
    std::string bytes;  // the file as read (what its digest covers)
    InstallProject project;
    BoundString name;  // ProjectName and ProductVersion of the project settings
    BoundString version;
    BoundString title;  // name + " " + version: the product title the setup used
};

// Larger logs are taken for damaged rather than read into memory.
inline constexpr std::size_t kMaxUninstallLogBytes = 64u << 20;

// The product title that a log's file name carries: "TarvInstall Viewer 2.0.xml" gives
// "Viewer 2.0"; empty when the name is not of that form.
BoundString TitleOfLogName(const BoundString& logPath);

// Reads and checks the log at `path` (a full path). Use the project only when the state is
// kReadable.
UninstallLog ReadUninstallLog(const BoundString& path);

// The same checks on bytes already read from `path` (its name tells the product it must be).
UninstallLog CheckUninstallLog(const BoundString& path, std::string bytes);

}  // namespace tarv
