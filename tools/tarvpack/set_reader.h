// The three commands that look at a setup set: list, extract and verify. They read it through
// SetupSet, and its files through the same PayloadReader as the setup program.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "diagnostics.h"
#include "extraction_path.h"
#include "file_list_entry.h"
#include "setup_set.h"

namespace tarvpack {

ExitCode ListSet(const std::filesystem::path& setup, std::ostream& out, Diagnostics& diag);
ExitCode ExtractSet(const std::filesystem::path& setup, const std::filesystem::path& folder,
                    std::ostream& out, Diagnostics& diag);
ExitCode VerifySet(const std::filesystem::path& setup, std::ostream& out, Diagnostics& diag);

}  // namespace tarvpack
