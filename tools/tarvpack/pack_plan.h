// The pack plan: every stream of the setup in file-list order (source file, destination, kind,
// size, time), the folder list and what the registry scripts write, made from a description by
// walking its source files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "description.h"
#include "diagnostics.h"
#include "project/install_project.h"
#include "text_convert.h"

namespace tarvpack {

struct PackItem {
    std::filesystem::path source;
    std::string origin;       // "desc.ini:12": where the description asks for this file
    std::string destination;  // project code page
    char kind = 'A';          // K, A, N, L, R or U
    uint64_t size = 0;        // the source's size when it was examined
    std::string time;         // the file-list time text
};

// A key or string value that a registry script (kind R) writes, recorded in the project for the
// uninstaller, which cannot read the script: the setup deletes it after the import.
struct RegistryRecord {
    std::string root;    // HKEY_CLASSES_ROOT, ... as the script names it
    std::string subKey;  // "\" + the key path as written
    std::string name, value;
    bool keyOnly = false;  // a key line: no name and value
};

struct PackPlan {
    std::vector<PackItem> items;
    std::vector<std::string> folders;  // the folder list, project code page, parents before children
    std::vector<RegistryRecord> registryRecords;  // of the kind R files, in file order
};

// What the plan needs besides the description.
struct PlanSources {
    // Where the default language file is looked for, in order.
    std::vector<std::filesystem::path> defaultLanguageFiles;
    // The stub: the uninstaller packed by default is Tarv-UnInstall.exe beside it.
    std::filesystem::path stub;
    // The author's project in project mode: its uninstall options say whether the uninstaller is
    // needed. Null otherwise.
    const tarv::InstallProject* loaded = nullptr;
};

// The fixed destinations of the setup's own files.
extern const std::string kLanguageDestination;
extern const std::string kUninstallerDestination;
extern const char* const kUninstallerFileName;
std::string SplashDestination();
std::string BannerDestination();
std::string WelcomeDestination();
std::string LicenceDestination(bool mht);
std::string ReadmeDestination(bool mht);
std::string PreInstallDestination();

// Makes the plan. The language file is the description's, else the first of the default language
// files that exists. The uninstaller is the description's, else, when the project asks for
// uninstall support, Tarv-UnInstall.exe beside the stub. Every problem is reported; false when
// there was any error.
bool MakePackPlan(const Description& description, const PlanSources& sources, PackPlan& plan,
                  Diagnostics& diag);

// Adds `folder` (a destination folder in the code page) and the parents it needs to `folders`,
// each once (ASCII case ignored), parents first.
void AddFolderChain(const std::string& folder, std::vector<std::string>& folders,
                    ProjectCodePage codePage = ProjectCodePage());

// The kinds whose lines the setup counts (all but K).
inline bool IsCounted(char kind) { return kind != 'K'; }

}  // namespace tarvpack
