// A signed setup installs: the sample product packed into volumes behind this build's release
// setup.exe and signed with Authenticode by tarvpack build --sign, installed silently, and every
// installed file compared with the staged sample byte for byte.
//
// The packing and signing happen outside Wine, in the ctest step signed_sample_e2e_sign
// (signed_sample_e2e.cmake) with this machine's tarvpack: Wine starts a Linux program such as
// osslsigncode but gives back no handle to wait on or exit code to read, so a packer under Wine
// cannot sign. This test finds the set that step left in TARV_SIGNED_SAMPLE_DIR.
#include "uninstall_e2e_support.h"

#include <shlobj.h>

#include <string>

#include "payload/pe_signature.h"

namespace tarv::e2e {
namespace {

std::string SignedSet() { return WindowsView(TARV_SIGNED_SAMPLE_DIR); }
std::string StagedSample() { return WindowsView(TARV_SAMPLE_DIR); }

std::string ShellFolder(int csidl) {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return "";
    return folder;
}

// The sample description's files: staged source (relative to sample.ini) and where they go.
const struct {
    const char* source;
    const char* target;  // below the install folder, or (absolute) below the Windows folder
    bool inWindows;
} kFiles[] = {
    {"bin\\SampleNotes.exe", "SampleNotes.exe", false},
    {"product\\Docs\\readme.htm", "Docs\\readme.htm", false},
    {"product\\Docs\\notepad.bmp", "Docs\\notepad.bmp", false},
    {"product\\Notes\\Welcome.txt", "Notes\\Welcome.txt", false},
    {"product\\Notes\\Examples\\Recipes\\Pancakes.txt", "Notes\\Examples\\Recipes\\Pancakes.txt", false},
    {"data\\examples.zip", "Notes\\examples.zip", false},
    {"fonts\\DejaVuSansMono.ttf", "Fonts\\DejaVuSansMono.ttf", true},
};

class SignedSample : public UninstallRun {};

TEST_F(SignedSample, InstallsSilentlyWithTheProductsFilesByteForByte) {
    const std::string skipped = SignedSet() + "\\skipped.txt";
    if (Exists(skipped)) GTEST_SKIP() << tarv::test::ReadBytes(skipped);
    const std::string setup = SignedSet() + "\\out\\SampleNotesSetup.exe";
    ASSERT_TRUE(Exists(setup)) << setup << ": the ctest step signed_sample_e2e_sign makes it";
    ASSERT_TRUE(Exists(SignedSet() + "\\out\\Setup2.Cab"));

    // Signed: the certificate table that the signature appended ends the file.
    const std::string bytes = tarv::test::ReadBytes(setup);
    const SignatureFields fields = FindSignatureFields(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                       std::min<std::size_t>(bytes.size(), 1024));
    ASSERT_NE(fields.certificateTable, 0u) << "not signed";
    EXPECT_EQ(static_cast<std::size_t>(fields.certificateTable) + fields.certificateSize, bytes.size());

    const WatchedRun run = RunSetup(setup, "/S /LOG=" + SetupLogPath());
    EXPECT_EQ(run.code, 0u) << SetupLog();
    EXPECT_TRUE(run.windows.empty()) << "windows of the silent setup:\n" << Joined(run.windows);
    const std::string folder = ShellFolder(CSIDL_PROGRAM_FILES) + "\\TarvSoft\\Sample Notes";
    for (const auto& file : kFiles) {
        const std::string staged = tarv::test::ReadBytes(StagedSample() + "\\" + file.source);
        ASSERT_FALSE(staged.empty()) << "not staged: " << file.source;
        const std::string installed = (file.inWindows ? WindowsFolder() : folder) + "\\" + file.target;
        EXPECT_TRUE(tarv::test::ReadBytes(installed) == staged)
            << installed << " differs from " << file.source;
    }
}

}  // namespace
}  // namespace tarv::e2e
