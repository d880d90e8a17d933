// Test helpers for the packer: a folder with a description, its source files, a small fake stub
// and a test language file, and in-process runs of the tarvpack command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "payload/integrity_record.h"
#include "project/project_model.h"
#include "set_reader.h"
#include "support/temp_dir.h"

namespace tarvpack::test {

struct RunResult {
    int code = -1;
    std::string out, err;
};

std::string RandomBytes(std::size_t size, uint32_t seed);
// Words and line breaks: compresses like text.
std::string TextBytes(std::size_t size, uint32_t seed);

class Workspace {
public:
    static constexpr const char* kSetId = "20261217120000123456789";
    static constexpr std::size_t kStubSize = 3000;

    Workspace();

    // `relative` is a UTF-8 path with "/" below the workspace.
    std::filesystem::path Path(const std::string& relative) const;
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    void MakeFolder(const std::string& relative) const;
    // The workspace's file names, recursively, "/"-separated, sorted.
    std::vector<std::string> List(const std::string& relative = "") const;

    // Runs tarvpack with these arguments (paths relative to the workspace are made absolute by
    // the caller with Arg()).
    RunResult Run(const std::vector<std::string>& args) const;
    // Where a build without LanguageFile looks for the default (by default: nowhere useful).
    void SetDefaultLanguageFile(const std::filesystem::path& path) { defaultLanguage_ = path; }
    // Where build looks for a stub when it is given no --stub (none by default).
    void SetDefaultStubs(std::vector<std::filesystem::path> paths) { defaultStubs_ = std::move(paths); }
    std::string Arg(const std::string& relative) const { return Path(relative).u8string(); }
    // build desc.ini -o out/Setup.exe --stub stub.exe --set-id kSetId, plus `extra`.
    RunResult Build(const std::vector<std::string>& extra = {}, const std::string& description = "desc.ini",
                    const std::string& output = "out/Setup.exe") const;

private:
    tarv::test::TempDir dir_;
    std::filesystem::path root_;
    std::filesystem::path defaultLanguage_;
    std::vector<std::filesystem::path> defaultStubs_;
};

// A minimal description header: product settings (with `productExtra` lines at their end) and
// the test language file, in [Setup], which comes last.
std::string DescriptionHead(const std::string& productExtra = "");

// A setup or volume file with its integrity record made again for its bytes as they are now, as
// anyone can who changed them (the record proves no origin). A setup file's volume table is
// replaced by `table`, or left out (a version-1 record) without one.
std::string Resealed(const std::string& file, bool setupFile, const tarv::VolumeTable* table = nullptr);
// The volume table of a setup file's record: empty without one.
tarv::VolumeTable VolumeTableOf(const std::string& setupFile);

// A built set opened as list, extract and verify open it (its project read in the code page it
// declares); null, with a test failure, when it cannot be opened.
std::unique_ptr<SetupSet> OpenSet(const Workspace& w, const std::string& setup = "out/Setup.exe");

// verify and extract of `setup` succeed, and each source file (relative to the workspace) comes
// out byte for byte as its extracted file (relative to the extraction folder x/).
void ExpectExtractedLike(const Workspace& w, const std::string& setup,
                         const std::vector<std::pair<std::string, std::string>>& expected);

// Changes the project document of the built setup file `setup` through `edit` and writes the file
// again as a builder without integrity records would: the stub and the payload as they are, the
// changed document (LZSS), the trailer with byte 68 = 2.
void RewriteProject(const Workspace& w, const std::string& setup,
                    const std::function<void(std::string& xml)>& edit);

// "Code=Value" for each field of a sub-task, in order.
std::vector<std::string> Fields(const tarv::SubTask& sub);

}  // namespace tarvpack::test
