// The uninstaller is packed by default: when the project asks for uninstall support and the
// description names none, Tarv-UnInstall.exe beside the stub becomes the last file-list line
// (kind U); Uninstaller = none leaves it out, Uninstaller = PATH overrides it, and without one
// beside the stub a warning says how to fix it.
#include <gtest/gtest.h>

#include "pack_plan.h"
#include "tarvpack_test_support.h"

namespace tarvpack::test {
namespace {

// One description variant and the outcome its build must have. A null `packed` with a null
// `warning` means that the uninstaller is left out and the build says nothing about it.
struct UninstallerCase {
    const char* name;
    const char* setup;      // lines for [Setup]
    const char* uninstall;  // the [Uninstall] section, or ""
    bool besideStub;        // Tarv-UnInstall.exe lies beside the stub
    const char* packed;     // the workspace file packed as the uninstaller; nullptr: none
    const char* warning;    // in the build's output; nullptr: no output at all
};

// The uninstall options count only while [Setup] names no uninstaller: one option left on is
// enough to pack the default, both off leave it out silently, and an explicit path is packed even
// then. The expected line number moves from 8 to 12 when an [Uninstall] section follows [Files],
// so these texts depend on how many lines DescriptionHead writes.
const UninstallerCase kCases[] = {
    {"default beside the stub", "", "", true, "Tarv-UnInstall.exe", nullptr},
    {"default with both options on", "", "[Uninstall]\nListEntry = yes\nShortcut = yes\n", true,
     "Tarv-UnInstall.exe", nullptr},
    {"list entry only", "", "[Uninstall]\nShortcut = no\n", true, "Tarv-UnInstall.exe", nullptr},
    {"shortcut only", "", "[Uninstall]\nListEntry = no\n", true, "Tarv-UnInstall.exe", nullptr},
    {"none", "Uninstaller = none\n", "", true, nullptr, nullptr},
    {"none in capitals", "Uninstaller = NONE\n", "", false, nullptr, nullptr},
    {"explicit path", "Uninstaller = own/Tarv-UnInstall.exe\n", "", true, "own/Tarv-UnInstall.exe", nullptr},
    {"explicit path without uninstall options", "Uninstaller = own/Tarv-UnInstall.exe\n",
     "[Uninstall]\nListEntry = no\nShortcut = no\n", false, "own/Tarv-UnInstall.exe", nullptr},
    {"no uninstall options", "", "[Uninstall]\nListEntry = no\nShortcut = no\n", true, nullptr, nullptr},
    {"missing beside the stub", "", "", false, nullptr,
     "desc.ini:8: warning: no uninstaller to pack: Tarv-UnInstall.exe is not beside the stub"},
    {"missing, options given", "", "[Uninstall]\nListEntry = yes\n", false, nullptr,
     "desc.ini:12: warning: no uninstaller to pack"},
};

class Uninstallers : public ::testing::TestWithParam<UninstallerCase> {};

// Checks one decision in three places: the build's messages, the file list of the reopened set,
// and the extracted files.
TEST_P(Uninstallers, PackedAsTheLastLineOrLeftOut) {
    const UninstallerCase& c = GetParam();
    Workspace w;
    w.Write("a.txt", "a");
    // Present in every case, so lying in the workspace must not be enough to get it packed. Its
    // bytes differ from those of the file beside the stub, which lets the content comparison below
    // tell which of the two was taken.
    w.Write("own/Tarv-UnInstall.exe", "MZ own uninstaller");
    if (c.besideStub) w.Write("Tarv-UnInstall.exe", "MZ" + RandomBytes(3000, 1));
    // The head ends inside [Setup], so `c.setup` must follow it directly, before [Files] opens the
    // next section.
    w.Write("desc.ini",
            DescriptionHead() + c.setup + "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n" + c.uninstall);
    const RunResult build = w.Build();
    ASSERT_EQ(build.code, 0) << build.err;
    // Without an expected warning the error output must be empty, so an unrelated message fails
    // the case too. Otherwise a fragment is enough.
    if (c.warning == nullptr) {
        EXPECT_EQ(build.err, "");
    } else {
        EXPECT_NE(build.err.find(c.warning), std::string::npos) << build.err;
    }

    const auto set = OpenSet(w);
    ASSERT_NE(set, nullptr);
    const std::vector<FileListEntry>& files = set->Files();
    // One entry precedes a.txt, which makes two without an uninstaller and three with one.
    // Stopping here on a wrong count also keeps files[1] within range.
    ASSERT_EQ(files.size(), c.packed ? 3u : 2u);
    EXPECT_EQ(files[1].destination, "[InstallDir]\\a.txt");
    ASSERT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    if (c.packed) {
        EXPECT_EQ(files.back().destination, kUninstallerDestination);
        EXPECT_EQ(files.back().kind, 'U');
        EXPECT_EQ(w.Read("x/Windows Directory/Tarv-UnInstall.exe"), w.Read(c.packed));
    }
    // Tested in both directions: the folder must be absent when nothing was packed, since a.txt
    // does not go there.
    EXPECT_EQ(w.Exists("x/Windows Directory"), c.packed != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, Uninstallers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UninstallerCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must stay unique after the replacement: "missing, options
                             // given" becomes "missing__options_given". The cast matters because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(UninstallerWarning, SaysHowToFixIt) {
    Workspace w;
    // No uninstaller is written to the workspace, so the default lookup fails; the build still
    // succeeds and only warns.
    w.Write("desc.ini", DescriptionHead());
    const RunResult build = w.Build();
    ASSERT_EQ(build.code, 0) << build.err;
    for (const std::string& text :
         {std::string("(in ") + w.Path("").u8string(), std::string("Uninstaller = PATH in [Setup]"),
          std::string("Uninstaller = none to leave it out")})
        EXPECT_NE(build.err.find(text), std::string::npos) << text << "\n" << build.err;
}

// Takes the project.xml of a first build as the author's project, rewrites its two uninstall
// options and builds from that. mode.ini has neither an Uninstaller line nor an [Uninstall]
// section, so the project alone decides.
TEST(UninstallerInProjectMode, TheProjectsUninstallOptionsDecide) {
    Workspace w;
    w.Write("Tarv-UnInstall.exe", "MZ uninstaller");
    w.Write("a.txt", "a");
    w.Write("desc.ini", DescriptionHead() + "Uninstaller = none\n");
    ASSERT_EQ(w.Build().code, 0);
    ASSERT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    const std::string xml = w.Read("x/project.xml");
    // Either option is enough. " 2 " counts as on because it reads as a nonzero number; empty text
    // and words such as "no" count as off.
    const struct {
        const char* listEntry;
        const char* shortcut;
        bool packed;
    } cases[] = {{"1", "1", true},  {"0", "0", false},  {"0", "1", true},
                 {"", "", false},   {" 2 ", "0", true},  // read as a decimal number, as the setup reads it
                 {"no", "x", false}};
    for (const auto& c : cases) {
        // Each case starts from the untouched XML, because the replacement below looks for the
        // value 1, which an earlier case may have changed.
        std::string edited = xml;
        for (const auto& [tag, value] : {std::make_pair(std::string("CreateUnInstall1"), c.listEntry),
                                         std::make_pair(std::string("CreateUnInstall2"), c.shortcut)}) {
            const std::string from = "<" + tag + ">1</" + tag + ">";
            // Also shows that "Uninstaller = none" left both options at 1 in the first build.
            // Without this stop, replace would throw on a position of npos.
            ASSERT_NE(edited.find(from), std::string::npos) << from;
            edited.replace(edited.find(from), from.size(), "<" + tag + ">" + value + "</" + tag + ">");
        }
        w.Write("author.xml", edited);
        w.Write("mode.ini",
                "[Product]\nProject = author.xml\n[Setup]\nLanguageFile = lang.lng\n"
                "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n");
        const RunResult build = w.Build({}, "mode.ini", "out/Author.exe");
        ASSERT_EQ(build.code, 0) << build.err;
        // Holds for the cases with both options off as well: a project that wants no uninstaller
        // gets no warning.
        EXPECT_EQ(build.err, "");
        const auto set = OpenSet(w, "out/Author.exe");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->Files().back().kind == 'U', c.packed) << c.listEntry << "/" << c.shortcut;
    }
}

}  // namespace
}  // namespace tarvpack::test
