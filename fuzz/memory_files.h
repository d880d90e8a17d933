// Files in memory for the fuzz targets. memory_files.cpp defines tarv::OpenFile (payload/stdio_file.h)
// over a table of named byte strings, so a target that has it among its own sources (never in a
// library: the linker must not get the chance to take tarvcore's stdio_open.o instead) runs the
// readers without a temp folder and without a system call per file. The files behave as stdio
// files on disk do: a seek past the end succeeds and the next read gets nothing, "w" creates or
// truncates, and a file that was never put is missing.
#pragma once

#include <string>

namespace tarv::fuzz {

// Makes `path` a file holding `bytes`, replacing one of that name.
void PutFile(const std::string& path, std::string bytes);

// The bytes of the file at `path`, or nullptr when there is none.
const std::string* FindFile(const std::string& path);

// Removes the file at `path`, if there is one.
void RemoveFile(const std::string& path);

// Removes every file. Files still open keep their bytes until they are closed.
void RemoveAllFiles();

}  // namespace tarv::fuzz
