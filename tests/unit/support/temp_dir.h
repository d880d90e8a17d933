// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

namespace tarv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, and a path inside it, in the platform's own form (backslashes on Windows).
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Whole-file helpers for fixtures and checks; they fail the current test on I/O errors.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace tarv::test
