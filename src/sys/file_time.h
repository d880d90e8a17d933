// Giving an extracted file the time stamp that its file-list entry names.
#pragma once

#include <windows.h>

#include <cstdio>

#include "payload/file_entry.h"

namespace tarv {

// Sets the creation, last-access and last-write times of the file at the entry's destination to
// the entry's time stamp, read as local time of this machine and turned into UTC with the
// machine's present time-zone offset: the file then shows that local time wherever it is
// installed. A time text that does not name a valid moment (IsValidFileStamp) and a file that
// cannot be opened for writing (missing, read-only, locked) keep their times. Nothing is reported.
void ApplyFileTime(const FileEntry& entry);

// The moment a time text names, as UTC: what ApplyFileTime gives a file. False when the text
// does not name a valid moment.
bool FileStampAsUtc(const BoundString& time, FILETIME* utc);

// The same stamp set through a file this process has open for writing (a C stream whose bytes are
// all flushed): the installer stamps each file it has just written without opening it again.
// Returns false when the time text is not a valid moment or Windows refuses; the times then stay.
bool ApplyFileTime(std::FILE* openFile, const FileEntry& entry);

// The size in bytes of an open file (what has been written to it so far), or -1.
long long OpenFileSize(std::FILE* openFile);

}  // namespace tarv
