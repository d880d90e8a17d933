// The folder of one run's own temp files (the project, the language file, the pictures, the
// documents, the pre-install program): made new by the setup under a name nobody can guess, with a
// DACL of its own, and every file in it held open from its creation until the folder goes, so that
// nobody can write, rename or delete a file between the moment it is written and its last use.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "payload/stdio_file.h"
#include "sys/owned_handle.h"
#include "text/bound_string.h"

namespace tarv {

class RunFolder {
public:
    RunFolder() = default;
    ~RunFolder() { Remove(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Creates `parent` + "\Tarv-" + 32 hexadecimal digits from the system's random generator, with
    // the private folder's DACL (PrivateFolderSddlForThisProcess), and holds it open so that it
    // cannot be renamed or deleted. Never takes over a folder that is there already: another name
    // is tried (a few times). False when none could be made.
    bool Create(const BoundString& parent);
    // Made and not yet removed.
    bool IsOpen() const { return !path_.IsEmpty() && !removed_; }
    // The folder's path, without a trailing backslash; empty before Create. It stays after Remove:
    // the run's files keep their names.
    const BoundString& Path() const { return path_; }
    // Whether `path` names a file directly in the folder.
    bool Contains(const BoundString& path) const;

    // A new file at `path` (never one that is there already), held by the folder with read and
    // write access and shared for reading only; the stream returned writes through a second handle
    // of its own, so the file stays held after the stream is closed. Empty when it cannot be made.
    UniqueFile OpenNew(const BoundString& path);
    // Gives up the hold of a file that could not be written (it goes with the folder).
    void Drop(const BoundString& path);
    // Whether the folder holds the file at `path`.
    bool Holds(const BoundString& path) const;
    // Trades the hold of `path` for one without write access (shared for reading only), as a program
    // file needs before it can be started: the file is never without a hold that bars renaming and
    // deleting it, and what is held afterwards is the same file with the bytes that were written
    // (its SHA-256 compared). False when it is not; the file is no longer held then.
    bool HoldForReading(const BoundString& path);

    // Lets go of every file and removes them, whatever else was put in the folder (without
    // following links: a link goes as a link) and the folder itself. Safe to call more than once.
    void Remove();

private:
    struct Held {
        Held(const BoundString& p, HANDLE h) : path(p), handle(h) {}
        BoundString path;
        OwnedHandle handle;
    };
    Held* Find(const BoundString& path);

    BoundString path_;
    bool removed_ = false;
    OwnedHandle folder_;
    std::vector<std::unique_ptr<Held>> files_;
};

// 32 lower-case hexadecimal digits from the system's random generator (RtlGenRandom, else
// CryptGenRandom; where neither exists, a digest of the time and the process and thread ids).
BoundString RandomHex32();

}  // namespace tarv
