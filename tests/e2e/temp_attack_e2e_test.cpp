// The setup's temp files attacked while it runs: a program of a user without administrator rights
// (temp_attacker.exe, in the same prefix, since Wine enforces share modes between Wine processes
// only) polls the temp folder and tries to overwrite, rename over and delete every file of the
// setup's it finds, and plants a DLL and a program beside the pre-install program, during the
// splash's five seconds and up to the pre-install program's run (which stops it). The pre-install program that
// runs must be the product's own (it writes "ours" into a marker file outside the temp folder;
// the attacker's replacement would write "attacker"), every try on a file of the setup's must have
// failed, and the run's folder must be gone afterwards. Wine keeps no file DACLs: what stands
// here is the files' holds; the folder's DACL is tested as a security descriptor
// (run_folder_test.cpp), and the plants succeed here where that DACL would refuse them. And the
// one-setup-at-a-time mutex's old global name, taken first by somebody else, blocks no setup.
#include "wizard_e2e_support.h"

#include "text/sha256.h"

#include <sstream>
#include <string>
#include <vector>

namespace tarv::e2e {
namespace {

// A 24-bit bitmap file of one colour.
std::string Bitmap(int width, int height) {
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = row * static_cast<uint32_t>(height);
    std::string bytes = "BM";
    auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    bytes.append(pixels, '\x40');
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

class TempFileAttack : public WizardRun {};

TEST_F(TempFileAttack, NoTempFileCanBeChangedAndOnlyTheProductsPreInstallProgramRuns) {
    ws_.AddHelper("run/pre.exe", TARV_PREINSTALL_MARKER_PROGRAM);
    ws_.w.Write("art/splash.bmp", Bitmap(160, 120));
    ws_.w.Write("art/banner.bmp", Bitmap(40, 20));
    ws_.w.Write("app/readme.txt", "read me\r\n");
    Product product;
    product.name = "E2E Temp Attack";
    product.setupLines = "SplashPicture = art/splash.bmp\nBannerPicture = art/banner.bmp\nPreInstall = run/pre.exe\n";
    product.fileLines = "File = app/readme.txt -> [InstallDir]\\readme.txt\n";
    ASSERT_TRUE(ws_.Pack(product));

    // Outside the temp folder, which the attacker scans and the setup's folder leaves.
    const std::string marker = ws_.w.Path("preinstall-marker.txt").string();
    const std::string attackLog = ws_.w.Path("attacks.txt").string();
    const std::string stop = ws_.w.Path("attacker.stop").string();
    // The product's pre-install program stops the attacker and waits for its log: every try falls
    // in the time the setup uses its files, up to the program's run, before the cleanup.
    ASSERT_TRUE(SetEnvironmentVariableA("TARV_PREINSTALL_MARKER", marker.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("TARV_ATTACKER_STOP", stop.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("TARV_ATTACKER_LOG", attackLog.c_str()));
    robot::Process attacker;
    ASSERT_TRUE(attacker.Start(WindowsView(TARV_TEMP_ATTACKER), "\"" + attackLog + "\" \"" + stop + "\"",
                               ws_.OutFolder(), &error_))
        << error_;
    Start(ws_.SetupPath());
    // The product's pre-install program exits with 0: the setup ends before its wizard.
    EXPECT_EQ(WaitForExit(), 3u);
    tarv::test::WriteBytes(stop, "");  // should the program not have run
    DWORD code = 0;
    ASSERT_TRUE(attacker.WaitForExit(kWait, &code, &error_)) << error_;
    ASSERT_EQ(code, 0u);

    EXPECT_EQ(tarv::test::ReadBytes(marker), "ours\r\n") << "the pre-install program that ran";
    const std::vector<std::string> lines = Lines(tarv::test::ReadBytes(attackLog));
    int seen = 0;
    bool sawProgram = false;
    bool sawPicture = false;
    std::string succeeded;
    for (const std::string& line : lines) {
        if (line.compare(0, 5, "seen ") == 0) {
            ++seen;
            sawProgram = sawProgram || EndsWith(line, "~TarvInstall-ProvideForInstall.exe");
            sawPicture = sawPicture || EndsWith(line, "~TarvInstall-AdPicture.bmp");
            // Every file of the setup's lies in the run's folder, "Tarv-" and 32 hexadecimal digits.
            const std::size_t at = line.find("\\Tarv-");
            EXPECT_NE(at, std::string::npos) << line;
            continue;
        }
        // Plants in the folder succeed where no DACL is kept (Wine); the holds are what is shown.
        if (line.compare(0, 6, "plant ") == 0) continue;
        if (line.find(" ok ") != std::string::npos) succeeded += line + "\n";
    }
    EXPECT_TRUE(sawProgram) << "the attacker never saw the pre-install program:\n" << tarv::test::ReadBytes(attackLog);
    EXPECT_TRUE(sawPicture) << tarv::test::ReadBytes(attackLog);
    EXPECT_GE(seen, 5) << "the project, the language file, two pictures and the program";
    EXPECT_EQ(succeeded, "") << "tries that changed a file of the setup's";

    // The run's folder went, with the plants in it (WizardRun's teardown checks the temp folder too).
    for (const std::string& name : TempFolderNames())
        EXPECT_FALSE(IsRunFolderName(name)) << "left: " << name;
    for (const char* name : {"TARV_PREINSTALL_MARKER", "TARV_ATTACKER_STOP", "TARV_ATTACKER_LOG"})
        SetEnvironmentVariableA(name, nullptr);
}

// The one-setup-at-a-time mutex's old name taken first, as a user without administrator rights can:
// the real setup still runs (its pre-install program, which exits with 0, ends it with 3; a blocked
// setup would end with 6 before it).
TEST_F(TempFileAttack, AMutexOfTheOldNameMadeFirstBlocksNoSetup) {
    ws_.AddHelper("run/pre.exe", TARV_PREINSTALL_MARKER_PROGRAM);
    ws_.w.Write("app/readme.txt", "read me\r\n");
    Product product;
    product.name = "E2E Lock Taken";
    product.setupLines = "PreInstall = run/pre.exe\n";
    product.fileLines = "File = app/readme.txt -> [InstallDir]\\readme.txt\n";
    ASSERT_TRUE(ws_.Pack(product));
    // The setup names its mutex after the product as its project records it.
    std::string hex;
    {
        std::string upper = product.name;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        hex = tarv::Sha256Hex(upper).substr(0, 32);
    }
    HANDLE taken = CreateMutexA(nullptr, FALSE, ("Global\\TarvSetup-" + hex).c_str());
    ASSERT_NE(taken, nullptr);
    const std::string marker = ws_.w.Path("preinstall-marker.txt").string();
    ASSERT_TRUE(SetEnvironmentVariableA("TARV_PREINSTALL_MARKER", marker.c_str()));
    Start(ws_.SetupPath());
    EXPECT_EQ(WaitForExit(), 3u) << "6: blocked by the mutex somebody else made";
    EXPECT_EQ(tarv::test::ReadBytes(marker), "ours\r\n");
    SetEnvironmentVariableA("TARV_PREINSTALL_MARKER", nullptr);
    CloseHandle(taken);
}

}  // namespace
}  // namespace tarv::e2e
