// The project document that build writes reads back with LoadProject into the tasks the
// description asked for; with a project XML, only the file list and three figures change.
#include <gtest/gtest.h>

#include "project/install_project.h"
#include "tarvpack_test_support.h"
#include "text/bound_string_list.h"
#include "text/code_page.h"

namespace tarvpack::test {
namespace {

using tarv::BoundString;
using tarv::BoundStringList;
using tarv::FieldCode;
using tarv::InstallProject;
using tarv::SubTaskType;

// Bytes are copied out of the list into plain strings, so a whole field can be compared with a
// vector of literals, order and count included. A field with no values gives an empty vector.
std::vector<std::string> Values(const InstallProject& p, const char* task, SubTaskType type, FieldCode code) {
    BoundStringList list;
    p.GetFieldValues(task, type, code, list);
    std::vector<std::string> values;
    for (const BoundString& v : list) values.push_back(v.Bytes());
    return values;
}

// Each test gets its own workspace and an empty project. The usual path is to write the inputs and
// desc.ini, build, and then let LoadBuilt fill the project that the other helpers read.
class ProjectContent : public ::testing::Test {
protected:
    // Extracts a built setup into x and parses the project.xml found there, so the checks see what
    // a finished setup carries and not what the builder held in memory. The function returns void
    // because ASSERT needs that; a failed ASSERT leaves only this helper, not the calling test.
    void LoadBuilt(const std::string& setup = "out/Setup.exe") {
        const RunResult extract = w.Run({"extract", w.Arg(setup), w.Arg("x")});
        ASSERT_EQ(extract.code, 0) << extract.err;
        // Code page 936 has to be in force while the document is loaded, since its texts are
        // GB2312. The scope ends with the function, and the helpers below compare raw bytes.
        const tarv::CodePageScope gb2312(936);
        ASSERT_TRUE(project.LoadProject(BoundString(w.Path("x/project.xml").string())));
    }
    std::string Setting(FieldCode code) const {
        return project.GetFieldValue("2401", SubTaskType::kGetAllVar, code).Bytes();
    }
    // False covers both a task that is absent and one that is present but not executed, so
    // EXPECT_FALSE on a page accepts either.
    bool Shown(const char* task) const {
        const tarv::Task* t = project.FindTask(task);
        return t != nullptr && t->IsExecuted();
    }

    Workspace w;
    InstallProject project;
};

TEST_F(ProjectContent, EveryDescriptionSectionBecomesItsTask) {
    w.Write("app/Viewer.exe", "MZ" + RandomBytes(5000, 1));
    w.Write("app/help/guide.txt", TextBytes(4000, 2));
    w.Write("tools/prep.exe", "MZ" + RandomBytes(300, 3));
    w.Write("tools/viewer.reg", "REGEDIT4\r\n");
    w.Write("fonts/TarvSans.ttf", RandomBytes(900, 4));
    w.Write("Tarv-UnInstall.exe", "MZ" + RandomBytes(700, 5));
    w.Write("art/splash.bmp", "BM" + RandomBytes(200, 6));
    w.Write("art/banner.bmp", "BM" + RandomBytes(200, 7));
    w.Write("art/welcome.bmp", "BM" + RandomBytes(200, 8));
    w.Write("docs/licence.mht", "MIME-Version: 1.0\r\n");
    w.Write("docs/readme.htm", "<html>readme</html>");
    w.Write("check.exe", "MZ" + RandomBytes(100, 9));
    w.Write("desc.ini",
            "\xEF\xBB\xBF; a complete description\n"
            "[Product]\n"
            "Name = \xE5\x9B\xBE\xE5\x83\x8F\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8\n"  // 图像浏览器
            "Version = 2.0\n"
            "Company = TarvSoft & Partners\n"
            "InstallPath = [program files]\\TarvSoft\\Viewer\n"
            "ProgramGroup = TarvSoft Viewer\n"
            "Languages = 804,409\n"
            "Icon = [installdir]\\Viewer.exe,2\n"
            "AboutUrl = https://example.com/viewer?lang=zh\n"
            "HelpUrl = HTTP://example.com/help\n"
            "[Setup]\n"
            "LanguageFile = lang.lng\n"
            "SplashPicture = art/splash.bmp\n"
            "BannerPicture = art/banner.bmp\n"
            "WelcomePicture = art/welcome.bmp\n"
            "License = docs/licence.mht\n"
            "Readme = docs/readme.htm\n"
            "PreInstall = check.exe\n"
            "Uninstaller = Tarv-UnInstall.exe\n"
            "[Pages]\n"
            "UserInfo = yes\n"
            "Readme = no\n"
            "Finish = run\n"
            "[UserInfo]\n"
            "Key = SOFTWARE\\TarvSoft\\Viewer\n"
            "DefaultCompany = TarvSoft\n"
            "[Files]\n"
            "Folder = app -> [InstallDir]\n"
            "File = tools/prep.exe -> [InstallDir]\\prep.exe, launch\n"
            "File = tools/viewer.reg -> [InstallDir]\\viewer.reg, registry\n"
            "File = fonts/TarvSans.ttf -> [Windows Directory]\\Fonts\\TarvSans.ttf\n"
            "EmptyFolder = [InstallDir]\\Logs\n"
            "[Shortcut]\n"
            "Name = Viewer\n"
            "Target = [InstallDir]\\Viewer.exe\n"
            "Arguments = /fast\n"
            "Icon = [InstallDir]\\Viewer.exe\n"
            "Desktop = yes\n"
            "[Shortcut]\n"
            "Name = Guide\n"
            "Target = [InstallDir]\\help\\guide.txt\n"
            "Group = yes\n"
            "Startup = yes\n"
            "[Registry]\n"
            "Root = HKCR\n"
            "Key = \\.tiv\n"
            "Value = TarvViewer.Image\n"
            "[Registry]\n"
            "Root = HKEY_CURRENT_USER\n"
            "Key = Software\\TarvSoft\\Viewer\n"
            "Name = Runs\n"
            "Value = 3\n"
            "Type = number\n"
            "DeleteOnUninstall = no\n"
            "[Registry]\n"
            "Key = \\SOFTWARE\\Old\n"
            "Action = delete\n"
            "KeyOnly = yes\n"
            "[Run]\n"
            "Description = Start Viewer\n"
            "Program = [InstallDir]\\Viewer.exe\n"
            "Arguments = -x\n"
            "[Run]\n"
            "Description = Read the guide\n"
            "Program = [InstallDir]\\help\\guide.txt\n"
            "[Fonts]\n"
            "Font = [Windows Directory]\\Fonts\\TarvSans.ttf\n"
            "[Components]\n"
            "Component = [InstallDir]\\Viewer.exe\n"
            "[JunkFiles]\n"
            "File = [InstallDir]\\Setup.log\n"
            "File = [TempFileDir]\\viewer.tmp\n"
            "[Uninstall]\n"
            "ListEntry = yes\n"
            "Shortcut = no\n");
    const RunResult build = w.Build({"--volume-size", "7000"});
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.err, "");
    LoadBuilt();

    EXPECT_EQ(Setting(FieldCode::kProjectName), "\xCD\xBC\xCF\xF1\xE4\xAF\xC0\xC0\xC6\xF7");  // GB2312
    EXPECT_EQ(project.ProjectName().Bytes(), Setting(FieldCode::kProjectName));
    EXPECT_EQ(Setting(FieldCode::kProductVersion), "2.0");
    EXPECT_EQ(Setting(FieldCode::kCompanyDesc), "TarvSoft & Partners");
    EXPECT_EQ(Setting(FieldCode::kInstallPath), "[Program Files]\\TarvSoft\\Viewer");
    EXPECT_EQ(Setting(FieldCode::kDiskSize), "7000");
    EXPECT_EQ(Setting(FieldCode::kLanguage), "804,409");
    // For the list of installed programs: the icon's destination in its canonical form, its index
    // kept; the web pages as given.
    EXPECT_EQ(Setting(FieldCode::kAppFileIcon), "[InstallDir]\\Viewer.exe,2");
    EXPECT_EQ(Setting(FieldCode::kUrlInfoAbout), "https://example.com/viewer?lang=zh");
    EXPECT_EQ(Setting(FieldCode::kHelpLink), "HTTP://example.com/help");
    EXPECT_EQ(Setting(FieldCode::kAdPicture), "[TempFileDir]\\~TarvInstall-AdPicture.bmp");
    EXPECT_EQ(Setting(FieldCode::kTopFramePicture), "[TempFileDir]\\~TarvInstall-TopFramePicture.bmp");
    EXPECT_EQ(Setting(FieldCode::kProvideForInstall), "[TempFileDir]\\~TarvInstall-ProvideForInstall.exe");
    // Counted lines: Viewer.exe, guide.txt, prep.exe, viewer.reg, the font and the uninstaller.
    EXPECT_EQ(Setting(FieldCode::kFileQty), "6");
    EXPECT_EQ(Setting(FieldCode::kSoftwareSize), std::to_string(5002 + 4000 + 302 + 10 + 900 + 702));

    // Pages: welcome, licence, user info, program folder (a group is given), install path,
    // progress, finish with programs; not the readme (switched off) nor the restart page.
    EXPECT_TRUE(Shown("2002"));
    EXPECT_TRUE(Shown("2003"));
    EXPECT_FALSE(Shown("2004"));
    EXPECT_TRUE(Shown("2005"));
    EXPECT_TRUE(Shown("2006"));
    EXPECT_TRUE(Shown("2007"));
    EXPECT_TRUE(Shown("2008"));
    EXPECT_FALSE(Shown("2009"));
    EXPECT_TRUE(Shown("2010"));
    EXPECT_EQ(project.CurrentPageTask().Id().Bytes(), "2002");

    EXPECT_EQ(Values(project, "2002", SubTaskType::kShowBitmap, FieldCode::kFile),
              std::vector<std::string>{"[TempFileDir]\\~TarvInstall-WelcomeWndPicture.bmp"});
    EXPECT_EQ(project.GetFieldValue("2003", SubTaskType::kShowSoftDoc, FieldCode::kFileType).Bytes(), "M");
    EXPECT_EQ(project.GetFieldValue("2003", SubTaskType::kShowSoftDoc, FieldCode::kFile).Bytes(),
              "[TempFileDir]\\~TarvInstall-SoftDoc.MHT");
    EXPECT_EQ(project.GetFieldValue("2004", SubTaskType::kShowReadme, FieldCode::kFileType).Bytes(), "H");

    const tarv::Task& userInfo = *project.FindTask("2005");
    ASSERT_EQ(userInfo.SubTaskCount(), 3);
    EXPECT_EQ(Fields(userInfo.SubTaskAt(1)),
              (std::vector<std::string>{
                  "Description=|RegisterInfoUserDesc|", "Checked=1", "RegRootKey=HKEY_LOCAL_MACHINE",
                  "RegSubKey=\\SOFTWARE\\TarvSoft\\Viewer", "RegVarName=User",
                  "RegVarValue=", "RegDataType=0", "RegOperType=0", "IsOnlyToKey=0", "IsToDelete=1"}));
    EXPECT_EQ(Fields(userInfo.SubTaskAt(2))[0], "Description=|RegisterInfoCompanyDesc|");
    EXPECT_EQ(Fields(userInfo.SubTaskAt(2))[4], "RegVarName=Company");
    EXPECT_EQ(Fields(userInfo.SubTaskAt(2))[5], "RegVarValue=TarvSoft");

    const tarv::Task& finish = *project.FindTask("2010");
    ASSERT_EQ(finish.SubTaskCount(), 3);
    EXPECT_EQ(finish.SubTaskAt(1).Type(), SubTaskType::kRunApp);
    EXPECT_EQ(finish.SubTaskAt(1).Id().Bytes(), "10002");
    EXPECT_EQ(Fields(finish.SubTaskAt(1)),
              (std::vector<std::string>{"Description=Start Viewer", "File=Viewer.exe", "Folder=[InstallDir]",
                                        "AppParameter=-x"}));
    EXPECT_EQ(Fields(finish.SubTaskAt(2))[2], "Folder=[InstallDir]\\help");

    EXPECT_EQ(project.GetFieldValue("2404", SubTaskType::kGetValue, FieldCode::kDescription).Bytes(),
              "TarvSoft Viewer");
    const tarv::Task& shortcuts = *project.FindTask("2404");
    ASSERT_EQ(shortcuts.SubTaskCount(), 3);
    EXPECT_EQ(Fields(shortcuts.SubTaskAt(1)),
              (std::vector<std::string>{"Description=Viewer", "File=Viewer.exe", "Folder=[InstallDir]",
                                        "Parameter=/fast", "IconFile=[InstallDir]\\Viewer.exe",
                                        "IsToFileLinkGroup=1", "IsToDesktop=1", "IsToStartup=0"}));
    EXPECT_EQ(Fields(shortcuts.SubTaskAt(2))[7], "IsToStartup=1");

    const tarv::Task& registry = *project.FindTask("2406");
    ASSERT_EQ(registry.SubTaskCount(), 3);
    EXPECT_EQ(Fields(registry.SubTaskAt(0)),
              (std::vector<std::string>{"RegRootKey=HKEY_CLASSES_ROOT", "RegSubKey=\\.tiv",
                                        "RegVarName=", "RegVarValue=TarvViewer.Image", "RegDataType=0",
                                        "RegOperType=0", "IsOnlyToKey=0", "IsToDelete=1"}));
    EXPECT_EQ(Fields(registry.SubTaskAt(1)),
              (std::vector<std::string>{
                  "RegRootKey=HKEY_CURRENT_USER", "RegSubKey=\\Software\\TarvSoft\\Viewer", "RegVarName=Runs",
                  "RegVarValue=3", "RegDataType=1", "RegOperType=0", "IsOnlyToKey=0", "IsToDelete=0"}));
    EXPECT_EQ(Fields(registry.SubTaskAt(2))[0], "RegRootKey=HKEY_LOCAL_MACHINE");
    EXPECT_EQ(Fields(registry.SubTaskAt(2))[5], "RegOperType=1");
    EXPECT_EQ(Fields(registry.SubTaskAt(2))[6], "IsOnlyToKey=1");

    EXPECT_EQ(Values(project, "2407", SubTaskType::kGetValue, FieldCode::kFile),
              std::vector<std::string>{"[Windows Directory]\\Fonts\\TarvSans.ttf"});
    EXPECT_EQ(Values(project, "2405", SubTaskType::kGetValue, FieldCode::kFile),
              std::vector<std::string>{"[InstallDir]\\Viewer.exe"});
    EXPECT_EQ(Values(project, "2409", SubTaskType::kGetValue, FieldCode::kFile),
              (std::vector<std::string>{"[InstallDir]\\Setup.log", "[TempFileDir]\\viewer.tmp"}));
    EXPECT_EQ(project.GetFieldValue("2410", SubTaskType::kGetValue, FieldCode::kCreateUnInstall1).Bytes(),
              "1");
    EXPECT_EQ(project.GetFieldValue("2410", SubTaskType::kGetValue, FieldCode::kCreateUnInstall2).Bytes(),
              "0");

    // Folder list: parents before children, every folder once; the file list: the language file,
    // the other temp files in their fixed order, [Files] in order, the uninstaller last.
    EXPECT_EQ(Values(project, "2412", SubTaskType::kFolderList, FieldCode::kFolder),
              (std::vector<std::string>{"[InstallDir]", "[InstallDir]\\help", "[Windows Directory]",
                                        "[Windows Directory]\\Fonts", "[InstallDir]\\Logs"}));
    // A solid setup (the default): the files by their place in the unpacked space, no FileList.
    EXPECT_TRUE(Values(project, "2412", SubTaskType::kFileList, FieldCode::kFile).empty());
    const auto lines = Values(project, "2412", SubTaskType::kSolidFileList, FieldCode::kFile);
    ASSERT_EQ(lines.size(), 13u);
    const char* const order[] = {"[TempFileDir]\\~TarvInstall-Language.ini,",
                                 "[TempFileDir]\\~TarvInstall-AdPicture.bmp,",
                                 "[TempFileDir]\\~TarvInstall-TopFramePicture.bmp,",
                                 "[TempFileDir]\\~TarvInstall-WelcomeWndPicture.bmp,",
                                 "[TempFileDir]\\~TarvInstall-SoftDoc.MHT,",
                                 "[TempFileDir]\\~TarvInstall-SoftReadme.HTM,",
                                 "[TempFileDir]\\~TarvInstall-ProvideForInstall.exe,",
                                 "[InstallDir]\\Viewer.exe,",
                                 "[InstallDir]\\help\\guide.txt,",
                                 "[InstallDir]\\prep.exe,",
                                 "[InstallDir]\\viewer.reg,",
                                 "[Windows Directory]\\Fonts\\TarvSans.ttf,",
                                 "[Windows Directory]\\Tarv-UnInstall.exe,"};
    const char kinds[] = "KKKKKKKAALRAU";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(order[i], 0), 0u) << lines[i];
        const std::size_t kindAt =
            lines[i].find(',', lines[i].find(',', std::string(order[i]).size()) + 1) + 1;
        EXPECT_EQ(lines[i][kindAt], kinds[i]) << lines[i];
    }
    // Places start at 0, the streams behind the stub.
    EXPECT_EQ(lines[0].substr(std::string(order[0]).size(), 2), "0,");
    const auto streams = Values(project, "2412", SubTaskType::kStreamList, FieldCode::kStream);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].rfind("lzma2,3000,", 0), 0u) << streams[0];

    // An LZSS setup of the same description: a FileList whose offsets start behind the stub.
    ASSERT_EQ(w.Build({"--volume-size", "7000", "--codec", "lzss"}).code, 0);
    LoadBuilt();
    const auto lzss = Values(project, "2412", SubTaskType::kFileList, FieldCode::kFile);
    ASSERT_EQ(lzss.size(), 13u);
    for (std::size_t i = 0; i < lzss.size(); ++i) EXPECT_EQ(lzss[i].rfind(order[i], 0), 0u) << lzss[i];
    EXPECT_EQ(lzss[0].substr(std::string(order[0]).size(), 5), "3000,");
    EXPECT_TRUE(Values(project, "2412", SubTaskType::kSolidFileList, FieldCode::kFile).empty());
    EXPECT_TRUE(Values(project, "2412", SubTaskType::kStreamList, FieldCode::kStream).empty());
}

TEST_F(ProjectContent, FileTimesAreLocalTimeWithoutLeadingZeros) {
    w.Write("a.txt", "a");
    std::filesystem::last_write_time(w.Path("a.txt"), std::filesystem::last_write_time(w.Path("lang.lng")));
    w.Write("desc.ini", DescriptionHead() + "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n");
    ASSERT_EQ(w.Build().code, 0);
    LoadBuilt();
    const auto lines = Values(project, "2412", SubTaskType::kSolidFileList, FieldCode::kFile);
    ASSERT_EQ(lines.size(), 2u);
    const std::string time = lines[1].substr(lines[1].rfind(',') + 1);
    // Y-M-D h:m:s with numbers that never start with 0 unless they are 0.
    int y, mo, d, h, mi, s;
    ASSERT_EQ(std::sscanf(time.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << time;
    EXPECT_EQ(time, std::to_string(y) + "-" + std::to_string(mo) + "-" + std::to_string(d) + " " +
                        std::to_string(h) + ":" + std::to_string(mi) + ":" + std::to_string(s));
    EXPECT_GE(y, 2000);
}

TEST_F(ProjectContent, ProjectXmlKeepsTheAuthorsTasksAndGetsFileListAndFigures) {
    // The author's project: a built one, edited (another name, a stale file list and FileQty).
    w.Write("a.txt", TextBytes(5000, 1));
    w.Write("desc.ini", DescriptionHead() + "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n");
    ASSERT_EQ(w.Build().code, 0);
    LoadBuilt();
    std::string xml = w.Read("x/project.xml");
    // Changes the first occurrence only. The ASSERT makes sure the text is there; otherwise an
    // edit could do nothing and the test would prove less than it seems to.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
    };
    // The name is the author's and must survive the second build, while the wrong quantity and the
    // stale folder below must be replaced.
    replace("<ProjectName>Viewer</ProjectName>", "<ProjectName>Author's Viewer</ProjectName>");
    replace("<FileQty>1</FileQty>", "<FileQty>99</FileQty>");
    replace("<Folder>[InstallDir]</Folder>", "<Folder>[InstallDir]\\Stale</Folder>");
    w.Write("author.xml", xml);

    w.Write("b/one.txt", TextBytes(3000, 2));
    w.Write("b/two.txt", TextBytes(2000, 3));
    // No name or version here: those come from the project XML. The language file and the files to
    // pack still come from the description.
    w.Write("mode.ini",
            "[Product]\nProject = author.xml\n[Setup]\nLanguageFile = lang.lng\n"
            "[Files]\nFolder = b -> [InstallDir]\\b\n");
    const RunResult build = w.Build({}, "mode.ini", "out/Author.exe");
    ASSERT_EQ(build.code, 0) << build.err;
    // The edited XML is loaded by itself as the reference for the comparison, under the same code
    // page that LoadBuilt uses.
    InstallProject author;
    {
        const tarv::CodePageScope gb2312(936);
        author.LoadProject(BoundString(w.Path("author.xml").string()));
    }
    // The first build was extracted to x too. Clearing the folder and the project object ensures
    // that what is checked next comes from the second setup.
    std::filesystem::remove_all(w.Path("x"));
    project = InstallProject();
    LoadBuilt("out/Author.exe");
    EXPECT_EQ(Setting(FieldCode::kProjectName), "Author's Viewer");
    EXPECT_EQ(Setting(FieldCode::kFileQty), "2");
    // 3000 + 2000 bytes from folder b. a.txt, listed in the author's old file list, no longer
    // counts.
    EXPECT_EQ(Setting(FieldCode::kSoftwareSize), "5000");
    // The stale folder is gone, and the parent [InstallDir] is listed although the description
    // names only the folder below it.
    EXPECT_EQ(Values(project, "2412", SubTaskType::kFolderList, FieldCode::kFolder),
              (std::vector<std::string>{"[InstallDir]", "[InstallDir]\\b"}));
    // Equal counts are required before the loop pairs the tasks by index.
    ASSERT_EQ(project.TaskCount(), author.TaskCount());
    for (int i = 0; i < author.TaskCount(); ++i) {
        const std::string id = author.TaskAt(i).Id().Bytes();
        // 2401 holds the figures and 2412 the folder and file lists, which the build rewrites. The
        // other tasks must equal the author's, in the same order.
        if (id == "2401" || id == "2412") continue;
        EXPECT_EQ(project.TaskAt(i), author.TaskAt(i)) << id;
    }
    EXPECT_EQ(w.Run({"verify", w.Arg("out/Author.exe")}).code, 0);

    // The same through --project, which may not be combined with settings of the description.
    w.Write("bad.ini", DescriptionHead() + "[Files]\nFolder = b -> [InstallDir]\\b\n");
    const RunResult mixed = w.Build({"--project", w.Arg("author.xml")}, "bad.ini", "out/Mixed.exe");
    EXPECT_EQ(mixed.code, 3);
    EXPECT_NE(mixed.err.find("bad.ini:2: error: \"Name\" is not allowed with a project XML"),
              std::string::npos)
        << mixed.err;
}

}  // namespace
}  // namespace tarvpack::test
