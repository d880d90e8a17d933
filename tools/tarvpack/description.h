// The packer's description of a setup: what an author writes (an INI file, see docs/tarvpack.md),
// checked and with every text that goes into the project already converted to the project's code
// page (GB2312 or Big5).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "text_convert.h"

namespace tarvpack {

// A file on the packing machine, named by the description.
struct SourceRef {
    std::filesystem::path path;  // resolved against the description's folder
    std::string written;         // as the author wrote it, for messages
    int line = 0;                // 0: not given

    bool Given() const { return line > 0 || !written.empty(); }
};

// A value of a list key (fonts, components, junk files, empty folders): a destination in the
// project's code page.
struct ListValue {
    std::string text;
    int line = 0;
};

struct FileSpec {
    bool isFolder = false;  // Folder = SOURCE -> DESTINATION (recursive) rather than File =
    SourceRef source;
    std::string destination;  // project code page, folder variable in its canonical spelling
    char kind = 'A';          // A, N, L or R (a folder: A or N for all its files)
    int line = 0;
};

struct ShortcutSpec {
    std::string name, folder, file, arguments, icon;  // project code page
    bool group = true, desktop = false, startup = false;
    int line = 0;
};

struct RegistrySpec {
    std::string root = "HKEY_LOCAL_MACHINE";
    std::string key, name, value;  // project code page
    int type = 0;                  // 0 string, 1 number
    int action = 0;                // 0 write, 1 delete
    bool keyOnly = false;
    bool deleteOnUninstall = true;
    int line = 0;
};

struct RunSpec {
    std::string description, folder, file, arguments;  // project code page
    int line = 0;
};

enum class FinishPage { kNone, kRestart, kRun };

struct Description {
    std::string file;              // the description's name as given, for messages
    std::filesystem::path folder;  // relative source paths start here

    // [Product] (texts in the project's code page)
    ProjectCodePage codePage;  // CodePage; in project mode without it, what the project declares
    std::string name, version, company, installPath, programGroup, languages;
    // For the list of installed programs: the file whose icon it shows (a destination, with an
    // optional ",N" icon index), the product's web page and its support page (http or https).
    std::string icon, aboutUrl, helpUrl;
    int64_t volumeSize = 0;  // 0: no volumes
    int volumeSizeLine = 0;
    SourceRef project;  // given: a complete project XML instead of the settings below

    // [Setup]
    SourceRef languageFile, splash, banner, welcome, licence, readme, preInstall, uninstaller;
    bool noUninstaller = false;  // Uninstaller = none
    int setupLine = 0;
    bool licenceIsMht = false, readmeIsMht = false;

    // [Pages]
    bool pageWelcome = true, pageLicence = false, pageReadme = false, pageUserInfo = false;
    bool pageProgramFolder = false, pageInstallPath = true;
    FinishPage finish = FinishPage::kRun;

    // [UserInfo]
    std::string userRoot = "HKEY_LOCAL_MACHINE", userKey, userValue = "User", companyValue = "Company";
    std::string defaultUser, defaultCompany;

    // [Files]
    std::vector<FileSpec> files;
    std::vector<ListValue> emptyFolders;
    std::vector<std::string> storeExtensions;  // lower case, without "*."

    std::vector<ShortcutSpec> shortcuts;
    std::vector<RegistrySpec> registry;
    std::vector<RunSpec> runs;
    std::vector<ListValue> fonts, components, junkFiles;

    // [Uninstall]
    bool uninstallListEntry = true, uninstallShortcut = true;
    std::string uninstallExtra;
    int uninstallLine = 0;
};

// Reads and checks the description at `path` (`shown` is its name in messages). `projectOverride`,
// when not empty, is the --project file (the description then may not carry settings of its own).
// Every problem found is reported; false when there was any error.
bool LoadDescription(const std::filesystem::path& path, const std::string& shown,
                     const std::filesystem::path& projectOverride, Description& description,
                     Diagnostics& diag);

// The nine folder variables in their canonical spelling, "[Program Files]" to "[Startup]".
const std::vector<std::string>& FolderVariableNames();

// Checks a destination written by the author (UTF-8) and gives it in the code page with the
// variable's canonical spelling. False with a reason otherwise.
bool CanonicalDestination(const std::string& utf8, std::string& converted, std::string& why,
                          ProjectCodePage codePage = ProjectCodePage());

}  // namespace tarvpack
