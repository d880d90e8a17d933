// Path texts for starting programs and creating folders: the folder a program runs in, quoting of
// a bare program path, and the folders that a folder chain creates one by one.
#pragma once

#include <vector>

#include "text/bound_string.h"

namespace tarv {

// The folder part of a path: cut after the last backslash, and drop that backslash too when more
// than three characters remain, so C:\Tools\x.exe gives C:\Tools and C:\x.exe gives C:\. A path
// without a backslash gives an empty text.
BoundString FolderOfPath(const BoundString& path);

// The program a command line starts, quotes removed: the text between a leading double quote and
// the next one (the rest of the line when it is not closed), else the text before the first blank
// or tab. This is what the system runs when the line is quoted where it must be.
BoundString ProgramOfCommandLine(const BoundString& commandLine);

// A bare program path as a command line: a path holding a blank or tab is put in double quotes,
// so that C:\Program Files\App\x.exe cannot start C:\Program.exe. A path that already begins
// with a double quote, and a path without blanks, come back unchanged.
BoundString QuoteProgramPath(const BoundString& programPath);

// The folders, from the outermost, that creating `path` with all its missing parents has to
// create. The root is the first three characters (C:\), or \\server\share\ for a network path;
// it is never created itself. A path shorter than four characters gives none. Levels follow
// each backslash; a path ending in a backslash repeats the full path as a harmless last step.
std::vector<BoundString> FolderChain(const BoundString& path);

}  // namespace tarv
