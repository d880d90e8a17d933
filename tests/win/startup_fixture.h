// Setup files for the start-up tests, packed in the test with the packer library: a language file
// with the loading text, the setup's own temp files (pictures, documents, a pre-install program)
// and one product file; and small Windows bitmaps.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/setup_session.h"
#include "support/temp_dir.h"
#include "tarvpack_test_support.h"
#include "test_program_support.h"
#include "text/message_id.h"

namespace tarv::test {

inline const char* const kLoadingText = "Loading the files";

// A 24-bit bottom-up bitmap file of the given size in one colour.
inline std::string Bitmap24(int width, int height) {
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = row * static_cast<uint32_t>(height);
    std::string bytes;
    auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "BM";
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixels, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    bytes.append(pixels, '\x60');
    return bytes;
}

// The names of the setup's temp files in the order the packer lists them after the language file.
inline const char* const kTempNames[] = {
    "~TarvInstall-AdPicture.bmp", "~TarvInstall-TopFramePicture.bmp", "~TarvInstall-WelcomeWndPicture.bmp",
    "~TarvInstall-SoftDoc.HTM",   "~TarvInstall-SoftReadme.HTM",
};

// A workspace that packs setups for start-up.
class StartupWorkspace {
public:
    StartupWorkspace() {
        w.Write("lang.lng", std::string("[Language=409]\r\n") +
                                MessageKeyName(MessageId::kLoadingInstallFiles) + "=" + kLoadingText +
                                "\r\n");
        w.Write("art/splash.bmp", Bitmap24(400, 300));
        w.Write("art/banner.bmp", Bitmap24(20, 10));
        w.Write("art/welcome.bmp", Bitmap24(10, 20));
        w.Write("docs/licence.htm", "<p>licence</p>");
        w.Write("docs/readme.htm", "<p>readme</p>");
        w.Write("app/readme.txt", "read me\r\n");
    }

    // Packs out/Setup.exe with `setupLines` added to [Setup] (after the language file) and
    // `productExtra` to [Product], built with `buildArgs`; false (with a failure) when the packer refuses.
    bool Pack(const std::string& setupLines, const std::string& productExtra = "",
              const std::vector<std::string>& buildArgs = {}) {
        w.Write("desc.ini", tarvpack::test::DescriptionHead(productExtra) + setupLines +
                                "\n[Files]\nFile = app/readme.txt -> [InstallDir]\\readme.txt\n");
        const auto result = w.Build(buildArgs);
        EXPECT_EQ(result.code, 0) << result.err;
        return result.code == 0;
    }

    // All five pictures and documents.
    static std::string AllTempFiles() {
        return "SplashPicture = art/splash.bmp\n"
               "BannerPicture = art/banner.bmp\n"
               "WelcomePicture = art/welcome.bmp\n"
               "Licence = docs/licence.htm\n"
               "Readme = docs/readme.htm\n";
    }

    std::string SetupPath() const { return w.Path("out/Setup.exe").string(); }

    tarvpack::test::Workspace w;
};

// The temp folder path of a temp file of this run: the temp folder, the run stamp, the name.
inline std::string TempFilePath(const SetupSession& session, const std::string& name) {
    return session.ExpandTemp(BoundString("[TempFileDir]\\") + name.c_str()).Bytes();
}

inline bool AnyTempFileLeft(const SetupSession& session, std::string& which) {
    for (const BoundString& path : session.tempFiles) {
        if (GetFileAttributesA(path.CStr()) != INVALID_FILE_ATTRIBUTES) {
            which = path.Bytes();
            return true;
        }
    }
    return false;
}

// A setup packed for start-up and loaded into a session; its temp files go at the end.
class LoadedSetupTest : public ::testing::Test {
protected:
    void Load(const std::string& setupLines) {
        ASSERT_TRUE(ws_.Pack(setupLines));
        ASSERT_TRUE(LoadSetupData(session_, ws_.SetupPath().c_str()));
    }
    void TearDown() override { CleanUpTempFiles(session_); }

    StartupWorkspace ws_;
    SetupSession session_{0x409};
};

}  // namespace tarv::test
