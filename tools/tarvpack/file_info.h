// What the packer needs to know of a source file: its size and its modification time as the
// file-list time text (local time of the packing machine, "Y-M-D h:m:s" without leading zeros).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvpack {

struct SourceFileInfo {
    uint64_t size = 0;
    std::string time;
};

// False (with `why` set) when the path is missing, not a regular file or cannot be examined.
bool ExamineSourceFile(const std::filesystem::path& path, SourceFileInfo& info, std::string& why);

// The time text of a moment given in seconds since 1970 (UTC), in the local time zone.
std::string LocalTimeText(int64_t secondsSince1970);

}  // namespace tarvpack
