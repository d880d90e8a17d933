// The remover: carries out a removal plan item by item, checking each once more as it gets to it
// (a shortcut still points at the product, a component's file is still the one registered, a
// registry value still holds what the installation wrote, a folder is empty, nothing on the way
// to a file is a link out of the product's folder). What is in use is scheduled for removal at
// the next restart. Every item's outcome goes to the run log.
#pragma once

#include <set>
#include <string>

#include "text/bound_string.h"
#include "text/event_log.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstall_texts.h"

namespace tarv {

// The remover's one way to the user. Silent runs answer without asking.
class RemovalUi {
public:
    virtual ~RemovalUi() = default;
    virtual void SetStatus(const BoundString& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // Asked between items (never in the last phase): true when the user asked to stop and
    // confirmed it.
    virtual bool StopRequested() = 0;
    // A font that is no longer the file the installation wrote: true removes it all the same.
    virtual bool AskRemoveSharedFile(const BoundString& path) = 0;
};

// A removal nobody watches (a silent run, an undoing at start-up): no status, no question; a font
// that may be another program's stays, since nobody can say it may go.
class SilentRemovalUi : public RemovalUi {
public:
    void SetStatus(const BoundString&) override {}
    void SetProgress(int) override {}
    bool StopRequested() override { return false; }
    bool AskRemoveSharedFile(const BoundString&) override { return false; }
};

struct RemovalOutcome {
    int removed = 0;    // removed now
    int absent = 0;     // already gone
    int kept = 0;       // kept on purpose (the plan's or a check's reason)
    int scheduled = 0;  // to go at the next restart (in use now)
    int failed = 0;     // could be neither removed nor scheduled
    bool cancelled = false;
    // This program itself, scheduled: it goes at the restart, but nothing needs one for it.
    bool selfScheduled = false;

    bool RestartNeeded() const { return scheduled > 0; }
};

class Remover {
public:
    // `installFolder` bounds the check for links on the way to a file; `log` gets every item's
    // outcome (none: nowhere). This remover carries out what an undoing needs (files, folders,
    // keys, backups and values put back, fonts, components, moves at the restart); the
    // uninstaller's own kinds are UninstallRemover's.
    Remover(RemovalUi& ui, EventLog* log, BoundString installFolder);
    virtual ~Remover() = default;
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;

    RemovalOutcome Run(const RemovalPlan& plan);

protected:
    enum class Result { kRemoved, kAbsent, kKept, kScheduled, kFailed };

    // The kinds this class does not carry out: kept, with a line in the log.
    virtual Result DoMore(const RemovalAction& action);
    // A new phase begins: the run log says so.
    virtual void EnterPhase(RemovalPhase phase);

    Result Do(const RemovalAction& action);
    Result UnregisterComponent(const RemovalAction& action);
    Result DeleteFile(const RemovalAction& action);
    Result RemoveFolder(const RemovalAction& action);
    Result RemoveKey(const RemovalAction& action, bool withValues);
    Result RestoreFile(const RemovalAction& action);
    Result RestoreValue(const RemovalAction& action);
    Result CreateKey(const RemovalAction& action);
    Result TakeOutFont(const RemovalAction& action);
    Result RegisterComponent(const RemovalAction& action);
    Result CancelPendingMove(const RemovalAction& action);

    // Deletes a file; in use, schedules it for the restart.
    Result DeleteOrSchedule(const BoundString& path, const char* what);
    // True when a folder from the install folder down to `folder` is a link (a junction or a
    // symbolic link) that could lead out of it.
    bool ReachedThroughLink(const BoundString& folder);

    void Note(Result result, const char* what, const BoundString& item,
              const BoundString& detail = BoundString());
    void Count(Result result);

    RemovalUi& ui_;
    EventLog* log_;
    BoundString installFolder_;
    RemovalPhase phase_ = RemovalPhase::kShortcuts;
    std::set<std::string> scheduled_;     // upper-cased paths scheduled for the restart
    std::set<std::string> plainFolders_;  // upper-cased folders checked: no link on the way
    RemovalOutcome outcome_;
};

// The uninstaller's remover: also shortcuts, fonts in the fonts folder, registry values that must
// still hold what was written, and the shared files (this program among them); and the status
// line of each phase from `texts`.
class UninstallRemover : public Remover {
public:
    UninstallRemover(RemovalUi& ui, const UninstallTexts& texts, EventLog* log, BoundString installFolder);

protected:
    Result DoMore(const RemovalAction& action) override;
    void EnterPhase(RemovalPhase phase) override;

private:
    Result DeleteShortcut(const RemovalAction& action);
    Result RemoveFont(const RemovalAction& action);
    Result DeleteValue(const RemovalAction& action);
    Result DeleteSharedFile(const RemovalAction& action);

    const UninstallTexts& texts_;
    BoundString ownPath_;
};

}  // namespace tarv
