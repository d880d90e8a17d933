// The sample product of the source tree, staged for the packer's tests. Only tarvpack_tests knows
// where the source tree is (TARVPACK_SAMPLE_DIR, TARVPACK_DEFAULT_LANGUAGE_FILE).
#pragma once

#include <filesystem>
#include <system_error>

#include "tarvpack_test_support.h"

namespace tarvpack::test {

// The sample product copied into `w` as sample/, with a stand-in program and uninstaller, and the
// default language file for its builds. False where the source tree does not reach (as under
// Wine): the caller skips.
inline bool StageSampleProduct(Workspace& w) {
    const std::filesystem::path sample = std::filesystem::u8path(TARVPACK_SAMPLE_DIR);
    const std::filesystem::path language = std::filesystem::u8path(TARVPACK_DEFAULT_LANGUAGE_FILE);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(sample / "sample.ini", ec) ||
        !std::filesystem::is_regular_file(language, ec))
        return false;
    std::filesystem::copy(sample, w.Path("sample"), std::filesystem::copy_options::recursive);
    w.Write("sample/bin/SampleNotes.exe", "MZ" + RandomBytes(30000, 5));
    // The uninstaller is taken from beside the stub, as the Windows builds place it.
    w.Write("Tarv-UnInstall.exe", "MZ" + RandomBytes(4000, 6));
    w.SetDefaultLanguageFile(language);
    return true;
}

}  // namespace tarvpack::test
