// The lock that lets one setup of a product, and one uninstaller of an installation, run at a time,
// across the sessions of a terminal server too (a setup pushed by a distribution system runs in
// another session than the user's).
#pragma once

#include "sys/owned_handle.h"
#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

// Where the lock's mutex lives.
enum class ProgramLockPlace {
    kNone,              // no mutex could be made or opened
    kPrivateNamespace,  // in the namespace bounded to the Administrators group
    kGlobalName,        // as Global\ + the name: systems without private namespaces, or a run
                        // without administrator rights
};

// A mutex name for the lock: `prefix` and the first 32 hexadecimal digits of the SHA-256 of
// `text` upper-cased, so that any product name or path gives a valid name of one length.
BoundString ProgramMutexName(const char* prefix, const BoundString& text);

// Takes the mutex `name` (ProgramMutexName) for the object's life. On systems with private
// namespaces (Windows Vista and later) it lives in one whose boundary holds the Administrators
// group and whose DACL grants SYSTEM and the Administrators only: a user without administrator
// rights can neither create that namespace nor open it, so no name he makes first can block a
// setup or an uninstaller. Elsewhere (and where the namespace cannot be made: a run without administrator rights,
// Wine) it is Global\ + the name, made with the Administrators as its owner and a DACL for SYSTEM
// and the Administrators; a mutex of that name that someone else made (another owner, or none
// that an administrator may open) is not a setup's (nor an uninstaller's) and is passed over, with a line in the log.
class ProgramLock {
public:
    ProgramLock(const BoundString& name, EventLog* log);
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    // False when another setup holds the lock.
    bool Alone() const { return alone_; }
    ProgramLockPlace Place() const { return place_; }

private:
    bool InPrivateNamespace(const BoundString& name);
    void UnderGlobalName(const BoundString& name, EventLog* log);

    HANDLE boundary_ = nullptr;
    HANDLE namespace_ = nullptr;
    OwnedHandle mutex_;
    bool alone_ = false;
    ProgramLockPlace place_ = ProgramLockPlace::kNone;
};

}  // namespace tarv
