// Where extract puts a file of the list: below the extraction folder, by its folder variable.
#pragma once

#include <filesystem>
#include <string>

#include "text_convert.h"

namespace tarvpack {

// The path below an extraction folder for a destination in the code page: the variable's name
// without brackets, then the folders of the rest, turned into host (UTF-8) names. False (with
// `why`) for a destination that could leave the folder or whose names do not convert.
bool ExtractionPath(const std::string& destination, std::filesystem::path& relative, std::string& why,
                    ProjectCodePage codePage = ProjectCodePage());

}  // namespace tarvpack
