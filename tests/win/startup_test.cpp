// Start-up without a display: extraction of the temp files, the page metrics, the wizard's
// defaults and the earlier installation's folder, the splash's decision, and setup files that
// start-up must refuse quietly.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/setup_session.h"
#include "paths/folder_variables.h"
#include "payload/setup_trailer.h"
#include "program/command_line.h"
#include "startup/ad_picture.h"
#include "startup/loading_dialog.h"
#include "startup/setup_app.h"
#include "startup_fixture.h"
#include "support/temp_dir.h"
#include "sys/system_probes.h"
#include "text/damaged_setup_text.h"

namespace tarv {
namespace {

using test::AnyTempFileLeft;
using test::FileExists;
using test::ReadBytes;
using test::StartupWorkspace;
using test::TempFilePath;
using test::WriteBytes;

using ExtractTempFilesTest = test::LoadedSetupTest;

TEST_F(ExtractTempFilesTest, NothingAfterTheLanguageFileIsASuccess) {
    ASSERT_NO_FATAL_FAILURE(Load(""));
    const int before = session_.tempFiles.Count();
    EXPECT_TRUE(ExtractTempFiles(session_));
    EXPECT_EQ(session_.installStop.load(), 0);
    EXPECT_EQ(session_.tempFiles.Count(), before);
}

TEST_F(ExtractTempFilesTest, WritesEveryTempFileButNeverTheFirstLine) {
    ASSERT_NO_FATAL_FAILURE(Load(StartupWorkspace::AllTempFiles()));
    // The project document and the language file, which LoadSetupData wrote.
    ASSERT_EQ(session_.tempFiles.Count(), 2);
    const std::string language = session_.tempFiles.At(1).Bytes();

    // The language file is held since it was written: extracting it again would fail.
    EXPECT_TRUE(ExtractTempFiles(session_));
    EXPECT_EQ(session_.installStop.load(), 0);
    EXPECT_TRUE(FileExists(language));
    ASSERT_EQ(session_.tempFiles.Count(), 2 + 5) << "the first line is not extracted again";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(session_.tempFiles.At(2 + i).Bytes(), TempFilePath(session_, test::kTempNames[i]));
    }
    EXPECT_EQ(ReadBytes(TempFilePath(session_, "~TarvInstall-AdPicture.bmp")), test::Bitmap24(400, 300));
    EXPECT_EQ(ReadBytes(TempFilePath(session_, "~TarvInstall-SoftReadme.HTM")), "<p>readme</p>");
}

TEST_F(ExtractTempFilesTest, StopsAtTheFirstFileThatCannotBeWritten) {
    ASSERT_NO_FATAL_FAILURE(Load(StartupWorkspace::AllTempFiles()));
    // A folder of the third file's name: the file cannot be created.
    const std::string blocked = TempFilePath(session_, test::kTempNames[2]);
    ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));

    EXPECT_FALSE(ExtractTempFiles(session_));
    RemoveDirectoryA(blocked.c_str());
    ASSERT_EQ(session_.tempFiles.Count(), 2 + 3);
    EXPECT_EQ(session_.tempFiles.At(4).Bytes(), blocked) << "the failed name is kept for the cleanup";
    EXPECT_TRUE(FileExists(TempFilePath(session_, test::kTempNames[0])));
    EXPECT_TRUE(FileExists(TempFilePath(session_, test::kTempNames[1])));
    EXPECT_FALSE(FileExists(TempFilePath(session_, test::kTempNames[3])));
    EXPECT_FALSE(FileExists(TempFilePath(session_, test::kTempNames[4])));
}

TEST(PageMetrics, SmallUpTo96DpiLargeAbove) {
    struct Case {
        int dpi, width, height, banner;
    };
    const Case cases[] = {
        {72, 548, 314, 64}, {96, 548, 314, 64}, {97, 730, 386, 80}, {120, 730, 386, 80}, {144, 730, 386, 80}};
    for (const Case& c : cases) {
        SetupSession session(0x409);
        session.SetPageMetrics(c.dpi);
        EXPECT_EQ(session.pageWidth, c.width) << c.dpi;
        EXPECT_EQ(session.pageHeight, c.height) << c.dpi;
        EXPECT_EQ(session.bannerHeight, c.banner) << c.dpi;
    }
}

// Runs in the default entry (96 dpi) and again in an entry at 120 dpi: start-up takes the
// metrics from the display before anything else, even for a file it then refuses.
TEST(PageMetrics, StartUpTakesThemFromTheDisplay) {
    const int dpi = GetScreenDpi();
    SetupSession session(0x409);
    session.SetPageMetrics(dpi == 96 ? 120 : 96);
    EXPECT_EQ(RunSetup(session, "", StartupParts{}), kExitNoSetupData);
    EXPECT_EQ(session.pageWidth, dpi > 96 ? 730 : 548) << dpi;
    EXPECT_EQ(session.pageHeight, dpi > 96 ? 386 : 314) << dpi;
    EXPECT_EQ(session.bannerHeight, dpi > 96 ? 80 : 64) << dpi;
    if (const char* expected = std::getenv("TARV_EXPECT_DPI")) {
        EXPECT_EQ(dpi, std::atoi(expected));
    }
}

class WizardDefaultsTest : public ::testing::Test {
protected:
    static constexpr const char* kProductKey = "SOFTWARE\\TarvSoft\\TarvInstall\\Viewer";

    void SetUp() override {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProductKey);
        ASSERT_TRUE(ws_.Pack(""));
        ASSERT_TRUE(LoadSetupData(session_, ws_.SetupPath().c_str()));
    }
    void TearDown() override {
        CleanUpTempFiles(session_);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProductKey);
    }

    StartupWorkspace ws_;
    SetupSession session_{0x409};
};

TEST_F(WizardDefaultsTest, AFirstRunTakesTheProjectsFolderAndCreatesTheProductKey) {
    session_.productKeyPath = "\\elsewhere";
    SetWizardDefaults(session_);
    EXPECT_EQ(session_.productKeyPath.Bytes(), "\\SOFTWARE\\TarvSoft\\TarvInstall");
    EXPECT_EQ(session_.programFolder.Bytes(), "TarvSoft Viewer");
    EXPECT_EQ(session_.installFolder.Bytes(),
              ExpandFolderVariable("[Program Files]\\TarvSoft\\Viewer", "").Bytes());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 99;
    DWORD subkeys = 99;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(subkeys, 0u);
}

TEST_F(WizardDefaultsTest, AnEarlierInstallationsPathWins) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char path[] = "D:\\Games";
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path);
    RegCloseKey(key);
    EXPECT_EQ(ReadEarlierInstallPath(session_).Bytes(), "D:\\Games");
    SetWizardDefaults(session_);
    EXPECT_EQ(session_.installFolder.Bytes(), "D:\\Games");
}

TEST_F(WizardDefaultsTest, AnEmptyPathKeepsTheProjectsFolder) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(key);
    SetWizardDefaults(session_);
    EXPECT_EQ(session_.installFolder.Bytes(),
              ExpandFolderVariable("[Program Files]\\TarvSoft\\Viewer", "").Bytes());
}

TEST(SplashPosition, CentredWithTruncatedHalves) {
    struct Case {
        int screenWidth, screenHeight, width, height;
        LONG x, y;
    };
    const Case cases[] = {
        {1024, 768, 400, 300, 312, 234},
        {1024, 768, 401, 301, 311, 233},
        {800, 600, 1001, 601, -100, 0},  // toward zero, not down
        {640, 480, 640, 480, 0, 0},
    };
    for (const Case& c : cases) {
        const POINT at = CentredPosition(c.screenWidth, c.screenHeight, c.width, c.height);
        EXPECT_EQ(at.x, c.x) << c.width;
        EXPECT_EQ(at.y, c.y) << c.height;
    }
}

// These return before any window would be shown; a wrong answer shows up as a splash that never
// gets a display here.
TEST(SplashDecision, NoSwitchOrAnUnreadablePictureShowsNothing) {
    StartupWorkspace ws;
    {
        // A picture in the payload, but no AdPicture switch in the project.
        ASSERT_TRUE(ws.Pack("BannerPicture = art/splash.bmp\n"));
        SetupSession session(0x409);
        ASSERT_TRUE(LoadSetupData(session, ws.SetupPath().c_str()));
        ASSERT_TRUE(ExtractTempFiles(session));
        EXPECT_FALSE(ShowSplash(session));
        CleanUpTempFiles(session);
    }
    {
        ASSERT_TRUE(ws.Pack("SplashPicture = art/splash.bmp\n"));
        SetupSession session(0x409);
        ASSERT_TRUE(LoadSetupData(session, ws.SetupPath().c_str()));
        ASSERT_TRUE(ExtractTempFiles(session));
        int width = -1;
        int height = -1;
        EXPECT_TRUE(ReadPictureSize(TempFilePath(session, "~TarvInstall-AdPicture.bmp").c_str(), width, height));
        EXPECT_EQ(width, 400);
        EXPECT_EQ(height, 300);
        CleanUpTempFiles(session);
    }
    // The picture packed broken (the temp file, held by the setup, cannot be changed afterwards;
    // the packer takes only what begins as a bitmap file does).
    for (const std::string& picture : {std::string("BM"), test::Bitmap24(4, 4).substr(0, 20)}) {
        ws.w.Write("art/splash.bmp", picture);
        ASSERT_TRUE(ws.Pack("SplashPicture = art/splash.bmp\n"));
        SetupSession session(0x409);
        ASSERT_TRUE(LoadSetupData(session, ws.SetupPath().c_str()));
        ASSERT_TRUE(ExtractTempFiles(session));
        int width = 400;
        int height = 300;
        EXPECT_FALSE(ReadPictureSize(TempFilePath(session, "~TarvInstall-AdPicture.bmp").c_str(), width, height))
            << picture.size();
        EXPECT_EQ(width, 400) << "left as it was";
        EXPECT_FALSE(ShowSplash(session)) << picture.size();
        CleanUpTempFiles(session);
    }
}

// The built-in texts for a damaged setup file: valid in their code page (the system's ANSI
// functions show them as they are) and saying what they should.
TEST(DamagedSetupTexts, EachLanguageInItsCodePage) {
    const struct {
        DamagedText id;
        const char* utf8[3];  // English, Simplified Chinese, Traditional Chinese
    } cases[] = {
        {DamagedText::kCaption, {u8"Setup", u8"安装程序", u8"安裝程式"}},
        {DamagedText::kChecking,
         {u8"Checking the setup file... %d%%", u8"正在检查安装文件... %d%%", u8"正在檢查安裝檔案... %d%%"}},
        {DamagedText::kSetupFileDamaged,
         {u8"The setup file is damaged or incomplete:", u8"安装文件已损坏或不完整：",
          u8"安裝檔案已損毀或不完整："}},
        {DamagedText::kVolumeDamaged,
         {u8"A setup file is damaged, incomplete or belongs to another setup:",
          u8"安装文件已损坏、不完整或属于另一个安装程序：",
          u8"安裝檔案已損毀、不完整或屬於另一個安裝程式："}},
        {DamagedText::kNothingChanged,
         {u8"Setup has not changed anything on this computer.", u8"安装程序没有对这台计算机做任何更改。",
          u8"安裝程式沒有對這部電腦做任何變更。"}},
        {DamagedText::kStoppedAfter,
         {u8"Setup stopped the installation. %d files were installed so far, into:",
          u8"安装已停止。到目前为止已有 %d 个文件安装到：",
          u8"安裝已停止。到目前為止已有 %d 個檔案安裝到："}},
        {DamagedText::kGetNewCopy,
         {u8"Please get a new copy of the setup files (download them again) and run setup again.",
          u8"请重新获取（重新下载）安装文件，然后再次运行安装程序。",
          u8"請重新取得（重新下載）安裝檔案，然後再執行一次安裝程式。"}},
    };
    const unsigned codePages[3] = {1252, 936, 950};
    for (const auto& c : cases) {
        for (int language = 0; language < 3; ++language) {
            const char* text = DamagedTextOf(codePages[language], c.id);
            wchar_t wide[512];
            const int n = MultiByteToWideChar(codePages[language], MB_ERR_INVALID_CHARS, text, -1, wide, 512);
            ASSERT_GT(n, 0) << static_cast<int>(c.id) << " in " << codePages[language];
            char utf8[1024];
            ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr), 0);
            EXPECT_EQ(std::string(utf8), std::string(reinterpret_cast<const char*>(c.utf8[language])))
                << static_cast<int>(c.id) << " in " << codePages[language];
        }
    }
    // Any other system reads English.
    EXPECT_STREQ(DamagedTextOf(932, DamagedText::kCaption), "Setup");
    EXPECT_STREQ(DamagedTextOf(1251, DamagedText::kCaption), "Setup");
}

TEST(DamagedSetupTexts, TheMessageSaysWhatWasInstalled) {
    const std::string before = DamagedSetupMessage(1252, "C:\\d\\Setup.exe", false, -1, "").Bytes();
    EXPECT_EQ(before,
              "The setup file is damaged or incomplete:\r\nC:\\d\\Setup.exe\r\n\r\n"
              "Setup has not changed anything on this computer.\r\n\r\n"
              "Please get a new copy of the setup files (download them again) and run setup again.");
    const std::string during = DamagedSetupMessage(1252, "D:\\Setup2.Cab", true, 12, "C:\\Games\\X").Bytes();
    EXPECT_NE(
        during.find("belongs to another setup:\r\nD:\\Setup2.Cab\r\n\r\n"
                    "Setup stopped the installation. 12 files were installed so far, into:\r\nC:\\Games\\X"),
        std::string::npos)
        << during;
}

// Files that are no setup, or whose project or streams lie outside them: start-up ends without
// the wizard and without a temp file left behind. Silent, so that no message box waits for a
// display: what the interactive run says is tested under one (startup_dialog_test.cpp).
class RefusedSetupTest : public ::testing::Test {
protected:
    void Expect(const std::string& setupPath, const std::string& what,
                ExitCode expected = kExitDamaged) {
        SetupSession session(0x409);
        int wizards = 0;
        StartupParts parts;
        parts.wizard = [&wizards](SetupSession&) { ++wizards; };
        CommandLineOptions silent;
        silent.silent = true;
        EXPECT_EQ(RunSetup(session, setupPath.c_str(), parts, silent), expected) << what;
        EXPECT_EQ(wizards, 0) << what;
        EXPECT_EQ(session.installStop.load(), 1) << what;
        std::string left;
        EXPECT_FALSE(AnyTempFileLeft(session, left)) << what << ": " << left;
    }

    // The packed setup's bytes with its trailer changed by `edit`. The trailer no longer announces
    // the integrity record (which would catch the change first), so the start-up checks behind the
    // record are what refuses the file, as for setup files without one.
    std::string WithTrailer(const std::string& setup, void (*edit)(SetupTrailer&, std::size_t)) {
        SetupTrailer trailer;
        EXPECT_TRUE(
            trailer.Parse(reinterpret_cast<const uint8_t*>(setup.data()) + setup.size() - SetupTrailer::kSize,
                          SetupTrailer::kSize));
        trailer.field68 = 2;
        edit(trailer, setup.size());
        const SetupTrailer::Bytes bytes = trailer.Serialize();
        return setup.substr(0, setup.size() - SetupTrailer::kSize) +
               std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    test::TempDir dir_;
    StartupWorkspace ws_;
};

TEST_F(RefusedSetupTest, NoSetupData) {
    Expect(dir_.File("missing.exe"), "missing file", kExitNoSetupData);
    WriteBytes(dir_.File("empty.exe"), "");
    Expect(dir_.File("empty.exe"), "empty file", kExitNoSetupData);
    WriteBytes(dir_.File("short.exe"), std::string(SetupTrailer::kSize - 1, 'x'));
    Expect(dir_.File("short.exe"), "shorter than a trailer", kExitNoSetupData);
    // This very program: a Windows program without a payload (its symbols behind its sections).
    Expect(ThisProgramPath().Bytes(), "no payload", kExitNoSetupData);
    // 76 bytes that are no program: whatever they say, the setup data they claim is not there.
    WriteBytes(dir_.File("zeros.exe"), std::string(SetupTrailer::kSize, '\0'));
    Expect(dir_.File("zeros.exe"), "a zero trailer");
}

TEST_F(RefusedSetupTest, ProjectOutsideTheFile) {
    ASSERT_TRUE(ws_.Pack(StartupWorkspace::AllTempFiles()));
    const std::string setup = ReadBytes(ws_.SetupPath());
    struct Case {
        const char* what;
        void (*edit)(SetupTrailer&, std::size_t);
    };
    const Case cases[] = {
        {"offset past the end",
         [](SetupTrailer& t, std::size_t size) { t.projectOffset = static_cast<int32_t>(size + 1000); }},
        {"offset negative", [](SetupTrailer& t, std::size_t) { t.projectOffset = -5; }},
        {"size past the end", [](SetupTrailer& t, std::size_t) { t.projectSize = 0x7FFFFFFF; }},
        {"size negative", [](SetupTrailer& t, std::size_t) { t.projectSize = -1; }},
        {"empty project", [](SetupTrailer& t, std::size_t) { t.projectSize = 0; }},
    };
    for (const Case& c : cases) {
        WriteBytes(dir_.File("Setup.exe"), WithTrailer(setup, c.edit));
        Expect(dir_.File("Setup.exe"), c.what);
    }
}

TEST_F(RefusedSetupTest, LanguageFileOutsideTheFile) {
    // A language file larger than the project and the trailer together.
    ws_.w.Write("lang.lng",
                std::string("[Language=409]\r\n;") + tarvpack::test::RandomBytes(30000, 5) + "\r\n");
    ASSERT_TRUE(ws_.Pack(""));
    const std::string setup = ReadBytes(ws_.SetupPath());
    SetupTrailer trailer;
    ASSERT_TRUE(
        trailer.Parse(reinterpret_cast<const uint8_t*>(setup.data()) + setup.size() - SetupTrailer::kSize,
                      SetupTrailer::kSize));
    // The payload cut out: the stub, the project moved right behind it, the trailer.
    const std::size_t stub = tarvpack::test::Workspace::kStubSize;
    const std::string project = setup.substr(static_cast<std::size_t>(trailer.projectOffset),
                                             static_cast<std::size_t>(trailer.projectSize));
    ASSERT_LT(project.size() + SetupTrailer::kSize, 20000u);
    trailer.projectOffset = static_cast<int32_t>(stub);
    trailer.field68 = 2;  // no integrity record: the check of the streams is what refuses it
    const SetupTrailer::Bytes bytes = trailer.Serialize();
    WriteBytes(dir_.File("Setup.exe"),
               setup.substr(0, stub) + project +
                   std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The project still reads: the refusal comes from the language file's stream.
    SetupSession probe(0x409);
    EXPECT_FALSE(LoadSetupData(probe, dir_.File("Setup.exe").c_str()));
    EXPECT_GT(probe.fileList.Count(), 0);
    CleanUpTempFiles(probe);
    Expect(dir_.File("Setup.exe"), "language file outside");
}

// A solid setup whose tables break their rules, in a set without integrity records (which would
// catch the change first): refused before anything is extracted, as a damaged setup file.
TEST_F(RefusedSetupTest, BrokenSolidTables) {
    ASSERT_TRUE(ws_.Pack(StartupWorkspace::AllTempFiles()));
    const std::string packed = ReadBytes(ws_.SetupPath());
    std::unique_ptr<tarvpack::SetupSet> set = tarvpack::test::OpenSet(ws_.w);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Solid());
    const std::vector<SolidStream> streams = set->Streams();
    ASSERT_GE(streams.size(), 2u);
    const std::string first = "<Stream>" + StreamLine(streams[0]) + "</Stream>";
    SolidStream large = streams[1];
    large.unpackedLength = int64_t{17} << 20;
    SolidStream gap = streams[1];
    gap.offset += 1;
    const struct {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"an unknown codec", first,
         "<Stream>xz" + StreamLine(streams[0]).substr(StreamLine(streams[0]).find(',')) + "</Stream>"},
        {"a line that does not read", first, "<Stream>zstd,1,2</Stream>"},
        {"a gap between streams", StreamLine(streams[1]), StreamLine(gap)},
        {"a frame of more than 16 MiB", StreamLine(streams[1]), StreamLine(large)},
        {"no stream table", "Type=\"StreamList\"", "Type=\"Unknown\""},
        {"the language file a byte later", ",0," + std::to_string(set->Files()[0].size) + ",",
         ",1," + std::to_string(set->Files()[0].size) + ","},
        {"no file list at all", "Type=\"SolidFileList\"", "Type=\"Unknown\""},
    };
    set.reset();
    for (const auto& c : cases) {
        WriteBytes(ws_.SetupPath(), packed);
        tarvpack::test::RewriteProject(ws_.w, "out/Setup.exe", [&](std::string& xml) {
            const std::size_t at = xml.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.what;
            xml.replace(at, c.from.size(), c.to);
        });
        Expect(ws_.SetupPath(), c.what);
    }
    // The same set untouched but for the record: it installs its temp files as ever.
    WriteBytes(ws_.SetupPath(), packed);
    tarvpack::test::RewriteProject(ws_.w, "out/Setup.exe", [](std::string&) {});
    SetupSession session(0x409);
    ASSERT_TRUE(LoadSetupData(session, ws_.SetupPath().c_str()));
    EXPECT_TRUE(session.reader.IsSolid());
    EXPECT_TRUE(ExtractTempFiles(session));
    CleanUpTempFiles(session);
}

// A damaged frame in a set without records: the language file's frame, found when start-up
// decodes it; the temp files' frame, found by the loading dialog's extraction.
TEST_F(RefusedSetupTest, DamagedFramesOfTheSetupsOwnFiles) {
    ASSERT_TRUE(ws_.Pack(StartupWorkspace::AllTempFiles()));
    tarvpack::test::RewriteProject(ws_.w, "out/Setup.exe", [](std::string&) {});
    const std::string packed = ReadBytes(ws_.SetupPath());
    std::unique_ptr<tarvpack::SetupSet> set = tarvpack::test::OpenSet(ws_.w);
    ASSERT_TRUE(set);
    const std::vector<SolidStream> streams = set->Streams();
    set.reset();
    for (std::size_t s = 0; s < 2; ++s) {
        std::string bytes = packed;
        bytes[static_cast<std::size_t>(streams[s].offset + streams[s].length / 2)] ^= 0x10;
        WriteBytes(ws_.SetupPath(), bytes);
        SetupSession probe(0x409);
        EXPECT_EQ(LoadSetupData(probe, ws_.SetupPath().c_str()), s != 0) << s;
        if (s != 0) {
            EXPECT_FALSE(ExtractTempFiles(probe));
            EXPECT_TRUE(probe.reader.StreamDamaged());
            EXPECT_TRUE(probe.reader.DamagedFileIsSetup());
        }
        CleanUpTempFiles(probe);
        Expect(ws_.SetupPath(), s == 0 ? "the language file's frame" : "the temp files' frame");
    }
}

}  // namespace
}  // namespace tarv
