// tarvpack manifest: the three files of a Windows Package Manager (winget) manifest for a setup
// file, so that an author can publish the product in a winget source and administrators can
// install it with `winget install`. What the setup does silently (its options, exit codes and
// entry in the list of installed programs) is described from the setup file itself.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "diagnostics.h"

namespace tarvpack {

inline constexpr char kManifestVersion[] = "1.10.0";

struct ManifestRequest {
    std::filesystem::path setup;
    std::filesystem::path folder;  // where the files go; made when missing
    std::string id;                // PackageIdentifier: Publisher.Package
    std::string url;               // InstallerUrl, where winget downloads the setup file
    std::string licence;           // License
    std::string description;       // ShortDescription
    std::string publisher;         // overrides the setup's CompanyDesc when not empty
};

// What is wrong with the request's options as winget's manifest rules see them (the identifier's
// form, an http(s) URL, the texts' lengths, UTF-8); empty when nothing is.
std::string ManifestRequestProblem(const ManifestRequest& request);

// True for an identifier of 2 to 8 dot-separated segments of 1 to 32 letters, digits, '-' or '_',
// at most 128 characters in all.
bool IsPackageIdentifier(const std::string& id);

// Reads the setup file and writes <id>.yaml, <id>.installer.yaml and <id>.locale.en-US.yaml into
// the request's folder; on any error it writes none of them. Returns the exit code.
ExitCode WriteManifests(const ManifestRequest& request, std::ostream& out, Diagnostics& diag);

}  // namespace tarvpack
