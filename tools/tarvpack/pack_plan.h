// The pack plan: every stream of the setup in file-list order (source file, destination, kind,
// size, time) and the folder list, made from a description by walking its source files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "description.h"
#include "diagnostics.h"

namespace tarvpack {

struct PackItem {
    std::filesystem::path source;
    std::string origin;       // "desc.ini:12": where the description asks for this file
    std::string destination;  // GB2312
    char kind = 'A';          // K, A, N, L, R or U
    uint64_t size = 0;        // the source's size when it was examined
    std::string time;         // the file-list time text
};

struct PackPlan {
    std::vector<PackItem> items;
    std::vector<std::string> folders;  // the folder list, GB2312, parents before children
};

// The fixed destinations of the setup's own files.
extern const char* const kLanguageDestination;
extern const char* const kUninstallerDestination;
std::string SplashDestination();
std::string BannerDestination();
std::string WelcomeDestination();
std::string LicenceDestination(bool mht);
std::string ReadmeDestination(bool mht);
std::string PreInstallDestination();

// Makes the plan. The language file is the description's, else the first of `defaultLanguageFiles`
// that exists. Every problem is reported; false when there was any error.
bool MakePackPlan(const Description& description,
                  const std::vector<std::filesystem::path>& defaultLanguageFiles, PackPlan& plan,
                  Diagnostics& diag);

// Adds `folder` (a GB2312 destination folder) and the parents it needs to `folders`, each once
// (ASCII case ignored), parents first.
void AddFolderChain(const std::string& folder, std::vector<std::string>& folders);

// The kinds whose lines the setup counts (all but K).
inline bool IsCounted(char kind) { return kind != 'K'; }

}  // namespace tarvpack
