// The sample product (examples/sample) packs with the shipped default language file, and the set
// lists, verifies and extracts cleanly into what its description asks for. Its program is built
// by the Windows builds only, so a stand-in takes its place here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "project/install_project.h"
#include "sample_stage.h"
#include "tarvpack_test_support.h"
#include "text/code_page.h"

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;
using tarv::SubTaskType;

// How many sections of this name the description has.
int Sections(const std::string& ini, const std::string& name) {
    int count = 0;
    for (std::size_t at = ini.find("\n[" + name + "]"); at != std::string::npos;
         at = ini.find("\n[" + name + "]", at + 1))
        ++count;
    return count;
}

int SubTasksOf(const tarv::InstallProject& project, const char* task, SubTaskType type) {
    const tarv::Task* t = project.FindTask(task);
    int count = 0;
    for (int i = 0; t != nullptr && i < t->SubTaskCount(); ++i)
        count += t->SubTaskAt(i).Type() == type ? 1 : 0;
    return count;
}

// The registry operations of task 2406 by RegOperType: the description's (0 and 1) and the records
// of the registry scripts (2).
std::map<std::string, int> RegistryOperations(const tarv::InstallProject& project) {
    std::map<std::string, int> counts;
    const tarv::Task* t = project.FindTask("2406");
    for (int i = 0; t != nullptr && i < t->SubTaskCount(); ++i)
        for (const std::string& field : Fields(t->SubTaskAt(i)))
            if (field.rfind("RegOperType=", 0) == 0) ++counts[field.substr(12)];
    return counts;
}

// Key and value lines of a registry script.
int ScriptLines(const std::string& script) {
    std::istringstream lines(script);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += !line.empty() && (line[0] == '[' || line[0] == '"') ? 1 : 0;
    return count;
}

TEST(SampleProduct, PacksListsVerifiesAndExtracts) {
    Workspace w;
    if (!StageSampleProduct(w))
        GTEST_SKIP() << "the sample product or the default language file is not reachable from here";

    const RunResult build = w.Build({"--volume-size", "100000"}, "sample/sample.ini");
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.err, "");
    EXPECT_TRUE(w.Exists("out/Setup2.Cab"));
    const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("[InstallDir]\\SampleNotes.exe"), std::string::npos);
    const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(verify.code, 0) << verify.err;
    const RunResult extract = w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")});
    ASSERT_EQ(extract.code, 0) << extract.err;

    // Every file of the product's folder, the program, and the language file come back whole.
    for (const std::string& name : w.List("sample/product")) {
        if (name.back() == '/') continue;
        EXPECT_EQ(w.Read("x/InstallDir/" + name), w.Read("sample/product/" + name)) << name;
    }
    EXPECT_EQ(w.Read("x/InstallDir/SampleNotes.exe"), w.Read("sample/bin/SampleNotes.exe"));
    EXPECT_EQ(w.Read("x/Windows Directory/Tarv-UnInstall.exe"), w.Read("Tarv-UnInstall.exe"));
    std::ifstream in(fs::u8path(TARVPACK_DEFAULT_LANGUAGE_FILE), std::ios::binary);
    EXPECT_EQ(w.Read("x/TempFileDir/~TarvInstall-Language.ini"),
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));

    // The project holds what the description's sections ask for.
    tarv::InstallProject project;
    {
        const tarv::CodePageScope gb2312(936);
        project.LoadProject(w.Path("x/project.xml").string());
    }
    const std::string ini = "\n" + w.Read("sample/sample.ini");
    EXPECT_EQ(project.GetFieldValue("2401", SubTaskType::kGetAllVar, tarv::FieldCode::kProjectName).Bytes(),
              "Sample Notes");
    EXPECT_EQ(project.GetFieldValue("2401", SubTaskType::kGetAllVar, tarv::FieldCode::kDiskSize).Bytes(),
              "100000");
    EXPECT_EQ(SubTasksOf(project, "2404", SubTaskType::kCreateShortcutMenu), Sections(ini, "Shortcut"));
    const std::map<std::string, int> operations = RegistryOperations(project);
    EXPECT_EQ(operations.count("0") ? operations.at("0") : 0, Sections(ini, "Registry"));
    EXPECT_EQ(operations.count("2") ? operations.at("2") : 0, ScriptLines(w.Read("sample/reg/defaults.reg")));
    EXPECT_EQ(SubTasksOf(project, "2010", SubTaskType::kRunApp), Sections(ini, "Run"));
    EXPECT_EQ(SubTasksOf(project, "2005", SubTaskType::kEditBox), 2);
    EXPECT_TRUE(project.FindTask("2008")->IsExecuted());
}

}  // namespace
}  // namespace tarvpack::test
