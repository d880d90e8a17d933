// The remover: carries out a removal plan item by item, checking each once more as it gets to it
// (a shortcut still points at the product, a component's file is still the one registered, a
// registry value still holds what the installation wrote, a folder is empty, nothing from the
// drive root down to a file or folder is a link). A link found stops the run: nothing more is
// removed. What is in use is moved aside into a folder of this run's that only administrators may
// change, and goes from there at the next restart. Every item's outcome goes to the run log.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/bound_string.h"
#include "text/event_log.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstall_texts.h"

namespace tarv {

struct PlainItem;
enum class PathState;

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
    // A link (a junction, a symbolic link, a mount point) was found on the way to an item: the
    // run stopped there (counted among `failed`), and `link` names it.
    bool linkFound = false;
    BoundString link;

    bool RestartNeeded() const { return scheduled > 0; }
};

class Remover {
public:
    // `installFolder`: the product's folder; `log` gets every item's outcome (none: nowhere). This remover
    // carries out what an undoing needs (files, folders, keys, backups and values put back, fonts,
    // components, moves at the restart); the uninstaller's own kinds are UninstallRemover's.
    Remover(RemovalUi& ui, EventLog* log, BoundString installFolder);
    virtual ~Remover();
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

    // Deletes a file; in use, moves it aside and schedules it for the restart.
    Result DeleteOrSchedule(const BoundString& path, const char* what);
    // A link on the way to `item`: the run stops, and the log says where.
    Result StopAtLink(const BoundString& item, const PlainItem& found);
    // Moves the item held by `handle` (at `path`, in use now: `error`) into this run's folder for
    // removals at the restart, and schedules it there.
    Result MoveAsideAndSchedule(HANDLE handle, const BoundString& path, const char* what, DWORD error);
    // A file's folder, held (checked, without delete sharing) while the items after it lie in it
    // too; nullptr where the file is to be reached by its whole path.
    HANDLE HoldFolderOf(const BoundString& path, PathState* state, PlainItem* found);
    // Lets the held folder go unless `next` is a file to delete in it.
    void ReleaseFolderUnlessFor(const RemovalAction& next);
    void ReleaseHeldFolder();
    // The plan's next items while they are files to delete in the held folder: each opened and
    // checked on a helper thread while the current one goes, deleted only in its turn. The current
    // item's, when it was opened so.
    void OpenNextAhead(const BoundString& current);
    std::unique_ptr<PlainItem> TakeOpenedAhead(const BoundString& path, PathState* state);
    void DropOpenedAhead();
    // After the last item: the folders for removals at the restart are scheduled after what they
    // hold (or go now when nothing was moved into them).
    void FinishMovedAside();

    void Note(Result result, const char* what, const BoundString& item,
              const BoundString& detail = BoundString());
    void Count(Result result);

    RemovalUi& ui_;
    EventLog* log_;
    BoundString installFolder_;
    RemovalPhase phase_ = RemovalPhase::kShortcuts;
    std::set<std::string> scheduled_;  // upper-cased paths scheduled for the restart
    RemovalOutcome outcome_;
    struct AsideFolder;
    std::vector<std::unique_ptr<AsideFolder>> aside_;  // one per drive, made when first needed
    struct HeldFolder;
    std::unique_ptr<HeldFolder> held_;     // the folder of the files being deleted, while they last
    const RemovalAction* next_ = nullptr;  // the plan's item after the current one
    const RemovalAction* end_ = nullptr;
    struct OpenedAhead;
    static constexpr int kOpenedAhead = 2;  // files opened ahead at a time, each on a thread
    std::vector<std::unique_ptr<OpenedAhead>> ahead_;
    bool aheadMade_ = false;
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
