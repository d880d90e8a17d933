// Registry scripts (files of kind R) are recorded for the uninstaller: at the end of task 2406,
// after the authored operations, one Registry sub-task with RegOperType 2 per key line and per
// value line that the setup's import takes, in file order; what the import passes over is not
// recorded, nor are texts that the project cannot hold.
#include <gtest/gtest.h>

#include "project/install_project.h"
#include "tarvpack_test_support.h"

namespace tarvpack::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> Key(const std::string& root, const std::string& subKey) {
    return {"RegRootKey=" + root, "RegSubKey=" + subKey, "RegVarName=",   "RegVarValue=",
            "RegDataType=0",      "RegOperType=2",       "IsOnlyToKey=1", "IsToDelete=1"};
}

std::vector<std::string> Value(const std::string& root, const std::string& subKey, const std::string& name,
                               const std::string& value) {
    return {"RegRootKey=" + root, "RegSubKey=" + subKey, "RegVarName=" + name, "RegVarValue=" + value,
            "RegDataType=0",      "RegOperType=2",       "IsOnlyToKey=0",      "IsToDelete=1"};
}

// The sub-tasks of task 2406 from `first` on, each as its fields; and their IDs.
Rows RegistryRows(const tarv::InstallProject& project, int first, std::vector<std::string>* ids = nullptr) {
    Rows rows;
    const tarv::Task* task = project.FindTask("2406");
    for (int i = first; task != nullptr && i < task->SubTaskCount(); ++i) {
        EXPECT_EQ(task->SubTaskAt(i).Type(), tarv::SubTaskType::kRegistry);
        rows.push_back(Fields(task->SubTaskAt(i)));
        if (ids) ids->push_back(task->SubTaskAt(i).Id().Bytes());
    }
    return rows;
}

// Two keys with values: an empty value, doubled backslashes in data and key path, quotes inside
// the data, GB2312 text; around them lines that the import passes over: a header, a value before
// any key, a default value, a dword, a key with an abbreviated root and the value below it, a
// line too long, and a last line without its line end.
const char* const kScript =
    "REGEDIT4\r\n"
    "\r\n"
    "\"Early\"=\"before any key\"\r\n"
    "[HKEY_CURRENT_USER\\Software\\TarvSoft\\Viewer]\r\n"
    "\"Name\"=\"Viewer\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\Viewer\"\r\n"
    "@=\"default\"\r\n"
    "\"Count\"=dword:00000001\r\n"
    "[HKCU\\Software\\Short]\r\n"
    "\"Lost\"=\"below a key the import does not open\"\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TarvSoft\\\\Viewer]\r\n"
    "\"Quote\"=\"say \"hi\"\"\r\n"
    "\"Chinese\"=\"\xD6\xD0\xCE\xC4\"\r\n"  // 中文
    "\"Unix\"=\"line end\"\n";

const Rows kScriptRows = {
    Key("HKEY_CURRENT_USER", "\\Software\\TarvSoft\\Viewer"),
    Value("HKEY_CURRENT_USER", "\\Software\\TarvSoft\\Viewer", "Name", "Viewer"),
    Value("HKEY_CURRENT_USER", "\\Software\\TarvSoft\\Viewer", "Empty", ""),
    Value("HKEY_CURRENT_USER", "\\Software\\TarvSoft\\Viewer", "Path", "C:\\\\Program Files\\\\Viewer"),
    Key("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\TarvSoft\\\\Viewer"),
    Value("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\TarvSoft\\\\Viewer", "Quote", "say \"hi\""),
    Value("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\TarvSoft\\\\Viewer", "Chinese", "\xD6\xD0\xCE\xC4"),
};

class RegistryRecords : public ::testing::Test {
protected:
    void SetUp() override {
        w.Write("reg/viewer.reg",
                kScript + ("\"Long\"=\"" + std::string(480, 'x') + "\"\r\n") + "\"Tail\"=\"no line end\"");
        w.Write("reg/second.reg", "[HKEY_USERS\\.DEFAULT\\Software\\T]\r\n\"A\"=\"1\"\r\n");
        w.Write("a.txt", "a");
    }

    Workspace w;
};

TEST_F(RegistryRecords, FollowTheAuthoredOperationsInFileOrder) {
    w.Write("desc.ini", DescriptionHead() +
                            "Uninstaller = none\n"
                            "[Files]\n"
                            "File = reg/second.reg -> [InstallDir]\\second.reg, registry\n"
                            "File = a.txt -> [InstallDir]\\a.txt\n"
                            "File = reg/viewer.reg -> [InstallDir]\\viewer.reg, R\n"
                            "[Registry]\n"
                            "Root = HKCU\n"
                            "Key = Software\\A\n"
                            "Name = x\n"
                            "Value = 1\n"
                            "[Registry]\n"
                            "Key = \\SOFTWARE\\B\n"
                            "KeyOnly = yes\n");
    const RunResult build = w.Build();
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.err, "");
    const auto set = OpenSet(w);
    ASSERT_NE(set, nullptr);
    std::vector<std::string> ids;
    const Rows rows = RegistryRows(set->Project(), 0, &ids);
    Rows expected = {
        {"RegRootKey=HKEY_CURRENT_USER", "RegSubKey=\\Software\\A", "RegVarName=x", "RegVarValue=1",
         "RegDataType=0", "RegOperType=0", "IsOnlyToKey=0", "IsToDelete=1"},
        {"RegRootKey=HKEY_LOCAL_MACHINE", "RegSubKey=\\SOFTWARE\\B",
         "RegVarName=", "RegVarValue=", "RegDataType=0", "RegOperType=0", "IsOnlyToKey=1", "IsToDelete=1"},
        Key("HKEY_USERS", "\\.DEFAULT\\Software\\T"),
        Value("HKEY_USERS", "\\.DEFAULT\\Software\\T", "A", "1"),
    };
    expected.insert(expected.end(), kScriptRows.begin(), kScriptRows.end());
    EXPECT_EQ(rows, expected);
    ASSERT_EQ(ids.size(), 11u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(10001 + i));
    // The scripts themselves are installed as before.
    EXPECT_EQ(set->Files()[1].kind, 'R');
    EXPECT_EQ(set->Files()[3].kind, 'R');
    EXPECT_EQ(w.Run({"verify", w.Arg("out/Setup.exe")}).code, 0);
}

TEST_F(RegistryRecords, TextsTheProjectCannotHoldAreLeftOutWithAWarning) {
    // "<" would end the field; a CR would end the line; 0x81 0x40 is no GB2312 text; and the
    // values of a key that cannot be recorded go with it.
    w.Write("reg/bad.reg",
            "[HKEY_CURRENT_USER\\Software\\Bad]\r\n"
            "\"Less\"=\"a<b\"\r\n"
            "\"Ok\"=\"fine\"\r\n"
            "\"Cr\"=\"a\rb\"\r\n"
            "\"Gbk\"=\"\x81\x40\"\r\n"
            "[HKEY_CURRENT_USER\\Software\\\x81\x40]\r\n"
            "\"Below\"=\"x\"\r\n");
    w.Write("desc.ini", DescriptionHead() +
                            "Uninstaller = none\n"
                            "[Files]\n"
                            "File = reg/bad.reg -> [InstallDir]\\bad.reg, registry\n");
    const RunResult build = w.Build();
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_NE(build.err.find("desc.ini:12: warning: "), std::string::npos) << build.err;
    EXPECT_NE(
        build.err.find("bad.reg: 5 line(s) not recorded for the uninstaller (the first: value \"Less\"): "
                       "not GB2312 text, or holding \"<\" or a CR"),
        std::string::npos)
        << build.err;
    const auto set = OpenSet(w);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(RegistryRows(set->Project(), 0),
              (Rows{Key("HKEY_CURRENT_USER", "\\Software\\Bad"),
                    Value("HKEY_CURRENT_USER", "\\Software\\Bad", "Ok", "fine")}));
}

TEST_F(RegistryRecords, Big5ScriptsAreReadAsBig5) {
    // 許 is B3 5C in Big5: the key line's backslash inside it separates nothing.
    const std::string script =
        "[HKEY_CURRENT_USER\\Software\\\xB3\x5C]\r\n"
        "\"\xA5\x5C\"=\"\xB3\x5D\"\r\n";  // 功 = 設
    w.Write("reg/big5.reg", script);
    const std::string files = "[Files]\nFile = reg/big5.reg -> [InstallDir]\\big5.reg, registry\n";
    w.Write("desc.ini", DescriptionHead("CodePage = big5\n") + "Uninstaller = none\n" + files);
    const RunResult build = w.Build();
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.err, "");
    auto set = OpenSet(w);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(RegistryRows(set->Project(), 0),
              (Rows{Key("HKEY_CURRENT_USER", "\\Software\\\xB3\x5C"),
                    Value("HKEY_CURRENT_USER", "\\Software\\\xB3\x5C", "\xA5\x5C", "\xB3\x5D")}));

    // The same bytes are no GB2312 text. (The open set holds its file, which Windows would not let
    // the next build replace.)
    set.reset();
    w.Write("desc.ini", DescriptionHead() + "Uninstaller = none\n" + files);
    const RunResult gb = w.Build();
    ASSERT_EQ(gb.code, 0) << gb.err;
    EXPECT_NE(gb.err.find("2 line(s) not recorded"), std::string::npos) << gb.err;
    set = OpenSet(w);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(RegistryRows(set->Project(), 0), Rows{});
}

TEST_F(RegistryRecords, ProjectModeAppendsToTheProjectsTask) {
    // The author's project: one authored operation (sub-task 10001) in task 2406.
    w.Write("desc.ini", DescriptionHead() +
                            "Uninstaller = none\n"
                            "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n"
                            "[Registry]\nKey = \\SOFTWARE\\B\nName = v\nValue = w\n");
    ASSERT_EQ(w.Build().code, 0);
    ASSERT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    const std::string authored = w.Read("x/project.xml");
    w.Write("author.xml", authored);
    w.Write("mode.ini",
            "[Product]\nProject = author.xml\n[Setup]\nLanguageFile = lang.lng\nUninstaller = none\n"
            "[Files]\nFile = reg/second.reg -> [InstallDir]\\second.reg, registry\n");
    const Rows second = {Key("HKEY_USERS", "\\.DEFAULT\\Software\\T"),
                         Value("HKEY_USERS", "\\.DEFAULT\\Software\\T", "A", "1")};

    ASSERT_EQ(w.Build({}, "mode.ini", "out/Author.exe").code, 0);
    auto set = OpenSet(w, "out/Author.exe");
    ASSERT_NE(set, nullptr);
    std::vector<std::string> ids;
    EXPECT_EQ(RegistryRows(set->Project(), 1, &ids), second);
    EXPECT_EQ(ids, (std::vector<std::string>{"10002", "10003"}));
    EXPECT_EQ(Fields(set->Project().FindTask("2406")->SubTaskAt(0))[1], "RegSubKey=\\SOFTWARE\\B");

    // Taken up again, a project that holds records gets this build's records instead, not twice.
    ASSERT_EQ(w.Run({"extract", w.Arg("out/Author.exe"), w.Arg("y")}).code, 0);
    w.Write("author.xml", w.Read("y/project.xml"));
    ASSERT_EQ(w.Build({}, "mode.ini", "out/Again.exe").code, 0);
    set = OpenSet(w, "out/Again.exe");
    ASSERT_NE(set, nullptr);
    ids.clear();
    EXPECT_EQ(RegistryRows(set->Project(), 1, &ids), second);
    EXPECT_EQ(ids, (std::vector<std::string>{"10002", "10003"}));

    // A project without task 2406 gets one.
    std::string without = authored;
    const std::size_t begin = without.find("<Task ID=\"2406\"");
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = without.find("</Task>\r\n", begin) + 9;
    without.erase(begin, end - begin);
    w.Write("author.xml", without);
    ASSERT_EQ(w.Build({}, "mode.ini", "out/Created.exe").code, 0);
    set = OpenSet(w, "out/Created.exe");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->Project().FindTask("2406"), nullptr);
    EXPECT_EQ(set->Project().FindTask("2406")->Type(), tarv::TaskType::kDataSetting);
    ids.clear();
    EXPECT_EQ(RegistryRows(set->Project(), 0, &ids), second);
    EXPECT_EQ(ids, (std::vector<std::string>{"10001", "10002"}));
    EXPECT_EQ(w.Run({"verify", w.Arg("out/Created.exe")}).code, 0);
}

}  // namespace
}  // namespace tarvpack::test
