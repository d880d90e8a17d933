#include "uninstall/uninstall_app.h"

#include <windows.h>

#include <string>
#include <vector>

#include "paths/folder_variables.h"
#include "program/command_line.h"
#include "program/exit_codes.h"
#include "program/win_run_log.h"
#include "program/win_talk.h"
#include "sys/program_lock.h"
#include "sys/registry_key.h"
#include "text/language_table.h"
#include "text/lifecycle_texts.h"
#include "transaction/install_transaction.h"
#include "transaction/journal_folder.h"
#include "transaction/recovery.h"
#include "uninstall/earlier_cleanup.h"
#include "uninstall/removal_plan.h"
#include "uninstall/removal_rules.h"
#include "uninstall/remover.h"
#include "uninstall/uninstall_context.h"
#include "uninstall/uninstall_log.h"
#include "uninstall/uninstall_texts.h"
#include "uninstall/uninstall_window.h"

namespace tarv {
namespace {

const char kUsage[] =
    "Tarv-UnInstall removes a product that a TarvInstall setup installed.\r\n\r\n"
    "Tarv-UnInstall.exe [/S] [/LOG[=FILE]] UNINSTALL-LOG\r\n\r\n"
    "UNINSTALL-LOG\tthe product's \"TarvInstall <product> <version>.xml\" in its folder\r\n"
    "/S\tsilent: no question and no window; the exit code tells the result\r\n"
    "/LOG\ta log of what was removed, kept and scheduled, in FILE or in the temp folder\r\n"
    "/?\tthis text\r\n\r\n"
    "Exit codes: 0 removed; 3010 removed, restart needed; 4 cancelled; 5 some items could not be "
    "removed; 6 already running; 8 wrong command line; 9 uninstall log missing or damaged; 10 the log "
    "names a folder that is never removed; 13 a link on the way to an item stopped the removal.";

// The texts the setup left for the system's language, else those it left at all, else English.
UninstallTexts LoadTexts() {
    UninstallTexts texts;
    const BoundString folder = LanguageFolder();
    if (!texts.Load(folder + "\\" + LanguageCodeOfLocale(GetSystemDefaultLCID()) + ".ini"))
        texts.Load(folder + "\\409.ini");
    return texts;
}

class Uninstaller {
public:
    Uninstaller(const CommandLineOptions& options, const UninstallerParts& parts)
        : options_(options), parts_(parts), texts_(LoadTexts()), talk_(options.silent, "Tarv-UnInstall") {}

    int Run() {
        if (!options_.Ok()) {
            talk_.Box("Unknown option or argument: " + options_.error + "\r\n\r\n" + kUsage,
                      MB_OK | MB_ICONERROR);
            return kExitBadOption;
        }
        if (!options_.transaction.IsEmpty()) return FinishTransaction();
        if (options_.help || options_.target.IsEmpty()) {
            talk_.Box(kUsage, MB_OK | (options_.help ? MB_ICONINFORMATION : MB_ICONERROR));
            return options_.help ? kExitSuccess : kExitBadOption;
        }
        logPath_ = CanonicalPath(options_.target);
        OpenRunLog();
        // Never work in a folder that the removal may empty.
        SetCurrentDirectoryA(
            ExpandFolderVariable(FolderVariableName(FolderVariable::kSystemDirectory), "").CStr());

        // One uninstaller per log at a time, through the setup's lock: no name that a user
        // without administrator rights takes first can keep the uninstaller from running.
        const ProgramLock lock(UninstallerMutexName(logPath_), &log_);
        if (!lock.Alone()) {
            LogLine(&log_, "another uninstaller is already removing this product");
            return kExitAlreadyRunning;
        }
        talk_.SetCaption(TitleOfLogName(logPath_) + texts_.Get(UninstallText::kTitle));
        bool recovered = false;
        if (!RecoverInterrupted(JournalsOfLog(logPath_), &recovered)) {
            LogLine(&log_, "a setup of this product is running");
            return kExitAlreadyRunning;
        }
        UninstallLog log = ReadUninstallLog(logPath_);
        // Any other interrupted installation of the same product, once its name is known.
        if (log.state == LogState::kReadable) {
            bool more = false;
            if (!RecoverInterrupted(JournalsOfProduct(log.name), &more)) {
                LogLine(&log_, "a setup of this product is running");
                return kExitAlreadyRunning;
            }
            if (more) log = ReadUninstallLog(logPath_);
            recovered = recovered || more;
        }
        talk_.SetCaption((log.state == LogState::kReadable ? log.title : TitleOfLogName(logPath_)) +
                         texts_.Get(UninstallText::kTitle));
        if (log.state == LogState::kMissing && recovered) {
            LogLine(&log_, "the interrupted installation was the one this log named: nothing is left to remove");
            return kExitSuccess;
        }
        if (log.state != LogState::kReadable) return UnusableLog(log);

        const BoundString installFolder = ParentFolder(logPath_);
        std::vector<BoundString> guarded = ProtectedFolders();
        const BoundString refusal = RefusalOf(installFolder, guarded);
        if (!refusal.IsEmpty()) {
            LogLine(&log_, "refused: %s; nothing was removed", refusal.CStr());
            talk_.Box(texts_.Get(UninstallText::kLogError), MB_OK | MB_ICONERROR);
            return kExitRefused;
        }
        const PlanContext context = ReadPlanContext(log, installFolder, std::move(guarded));
        LogLine(&log_, "product %s in %s", log.title.CStr(), installFolder.CStr());
        LogLine(&log_, "%s",
                context.trusted ? "the uninstall log is the one the setup wrote"
                                : "the uninstall log has changed since the installation, or its digest was not "
                                  "recorded: only the product's own folder and registration are removed");
        if (!options_.silent && !Confirm(log.title)) {
            LogLine(&log_, "the user chose not to remove the product");
            return kExitCancelled;
        }
        const RemovalPlan plan = MakeRemovalPlan(log, context);
        const RemovalOutcome outcome = Remove(plan, installFolder);
        return Finish(log.title, outcome);
    }

private:
    // An installation that a crash interrupted and that wrote or replaced this log: brought to its
    // end first (undone, or finished when it had committed), and said. False when a running setup
    // holds its journal.
    bool RecoverInterrupted(const std::vector<BoundString>& journals, bool* recovered) {
        for (const BoundString& folder : journals) {
            TakenJournal journal;
            bool inUse = false;
            if (!journal.Take(folder, &inUse)) {
                if (inUse) return false;
                continue;
            }
            SilentRemovalUi ui;
            const bool committed = journal.State().committed;
            if (committed) {
                LogLine(&log_, "an installation of %s committed but did not finish: it is finished first",
                        journal.State().product.title.CStr());
                {
                    const BackupDeleter backups(folder);
                    RemoveEarlierInstallation(journal.State(), ui, texts_, RunLogOrNone());
                }
                journal.Drop(RunLogOrNone());
            } else {
                LogLine(&log_, "an installation of %s did not finish: it is undone first",
                        journal.State().product.title.CStr());
                journal.RollBack(ui, RunLogOrNone());
            }
            *recovered = true;
            const BoundString text =
                LifecycleTextOf(texts_.Lines(), GetACP(),
                                committed ? LifecycleText::kRecoveredFinished : LifecycleText::kRecoveredUndone,
                                journal.State().product.title);
            LogLine(&log_, "%s", text.CStr());
            talk_.Box(text, MB_OK | MB_ICONINFORMATION);
        }
        return true;
    }

    // /TRANSACTION=: the setup's committed journal (the earlier installation's leftovers go), or
    // one a crash left (undone). Silent whatever the options say: the setup waits for it.
    int FinishTransaction() {
        const BoundString folder = CanonicalPath(options_.transaction);
        bool ours = false;
        for (const BoundString& root : InstallTransaction::JournalRoots())
            ours = ours || IsSameFolder(ParentFolder(folder), CanonicalPath(root));
        logPath_ = folder;
        if (options_.log) {
            const BoundString path = options_.logFile.IsEmpty()
                                         ? RunLog::DefaultPath("TarvInstall Uninstall transaction")
                                         : options_.logFile;
            if (log_.Open(path))
                LogLine(&log_, "Tarv-UnInstall: bringing the install journal %s to its end", folder.CStr());
        }
        // Only a journal folder of ours: an elevated program never acts on a folder a user names.
        if (!ours) {
            LogLine(&log_, "refused: %s is not an install journal's folder", folder.CStr());
            return kExitBadOption;
        }
        TakenJournal journal;
        bool inUse = false;
        if (!journal.Take(folder, &inUse)) {
            LogLine(&log_, "%s", inUse ? "a setup is running with the journal" : "the journal cannot be read");
            return inUse ? kExitAlreadyRunning : kExitLogUnusable;
        }
        SilentRemovalUi ui;
        RemovalOutcome outcome;
        if (journal.State().committed) {
            {
                const BackupDeleter backups(folder);
                outcome = RemoveEarlierInstallation(journal.State(), ui, texts_, RunLogOrNone());
            }
            journal.Drop(RunLogOrNone());
        } else {
            outcome = journal.RollBack(ui, RunLogOrNone());
        }
        LogLine(&log_, "removed %d, already gone %d, kept %d, scheduled for the restart %d, could not remove %d",
                outcome.removed, outcome.absent, outcome.kept, outcome.scheduled, outcome.failed);
        if (outcome.linkFound) return kExitLinkFound;
        if (outcome.RestartNeeded()) return kExitRestartNeeded;
        return outcome.failed > 0 ? kExitFailed : kExitSuccess;
    }

    void OpenRunLog() {
        if (!options_.log) return;
        const BoundString path =
            options_.logFile.IsEmpty()
                ? RunLog::DefaultPath("TarvInstall Uninstall " + TitleOfLogName(logPath_))
                : options_.logFile;
        if (!log_.Open(path)) return;
        LogLine(&log_, "Tarv-UnInstall: removing what the uninstall log %s names", logPath_.CStr());
    }

    EventLog* RunLogOrNone() { return log_.IsOpen() ? &log_ : nullptr; }

    bool Confirm(const BoundString& title) {
        const BoundString question =
            texts_.Get(UninstallText::kConfirm1) + title + texts_.Get(UninstallText::kConfirm2);
        return talk_.Ask(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

    RemovalOutcome Remove(const RemovalPlan& plan, const BoundString& installFolder) {
        if (options_.silent) {
            SilentRemovalUi ui;
            UninstallRemover remover(ui, texts_, RunLogOrNone(), installFolder);
            return remover.Run(plan);
        }
        CUninstallProgress window(texts_, talk_.Caption(), [&](RemovalUi& ui) {
            UninstallRemover remover(ui, texts_, RunLogOrNone(), installFolder);
            return remover.Run(plan);
        });
        window.DoModal(nullptr);
        return window.Outcome();
    }

    int Finish(const BoundString& title, const RemovalOutcome& outcome) {
        LogLine(&log_, "removed %d, already gone %d, kept %d, scheduled for the restart %d, could not remove %d",
                outcome.removed, outcome.absent, outcome.kept, outcome.scheduled + (outcome.selfScheduled ? 1 : 0),
                outcome.failed);
        if (outcome.cancelled) return kExitCancelled;
        if (outcome.failed > 0) {
            talk_.Box(texts_.Get(UninstallText::kFailed) + "\r\n\r\n" +
                          texts_.Get(outcome.linkFound ? UninstallText::kLinkFound : UninstallText::kSomeItemsLeft),
                      MB_OK | MB_ICONWARNING);
            // A link stopped the run before its last phase: the log and the registration stay, so
            // that once the link is gone a second run finishes.
            return outcome.linkFound ? kExitLinkFound : kExitFailed;
        }
        const BoundString done = title + texts_.Get(UninstallText::kComplete);
        if (outcome.RestartNeeded()) {
            if (talk_.Ask(done + "\r\n\r\n" + texts_.Get(UninstallText::kRestart),
                          MB_YESNO | MB_ICONQUESTION) == IDYES &&
                parts_.restart) {
                LogLine(&log_, "restarting Windows");
                log_.Flush();
                parts_.restart();
            }
            return kExitRestartNeeded;
        }
        talk_.Box(done, MB_OK | MB_ICONINFORMATION);
        return kExitSuccess;
    }

    // A log that is missing or damaged: nothing is removed. Its entry in the list of installed
    // programs goes only when the user says so.
    int UnusableLog(const UninstallLog& log) {
        LogLine(&log_, "the uninstall log is %s: %s; nothing was removed",
                log.state == LogState::kMissing ? "missing" : "damaged", log.problem.CStr());
        const BoundString uninstaller = ExpandFolderVariable(
            FolderVariableName(FolderVariable::kWindowsDirectory) + "\\Tarv-UnInstall.exe", "");
        const std::vector<BoundString> entries = EntriesNamingLog(logPath_, uninstaller);
        if (entries.empty() || options_.silent) {
            talk_.Box(texts_.Get(UninstallText::kLogError), MB_OK | MB_ICONERROR);
            return kExitLogUnusable;
        }
        const BoundString question =
            texts_.Get(UninstallText::kLogError) + "\r\n\r\n" + texts_.Get(UninstallText::kRemoveEntry);
        if (talk_.Ask(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            LogLine(&log_, "the user kept the entry in the list of installed programs");
            return kExitLogUnusable;
        }
        for (const BoundString& entry : entries) {
            const BoundString key = BoundString(kUninstallListKey) + "\\" + entry;
            const LONG status = DeleteKeyPath(HKEY_LOCAL_MACHINE, key);
            if (status == ERROR_SUCCESS) {
                LogLine(&log_, "removed the entry %s from the list of installed programs, at the user's word",
                        entry.CStr());
            } else {
                LogFailure(&log_, static_cast<DWORD>(status), "could not remove the entry %s", entry.CStr());
            }
        }
        return kExitLogUnusable;
    }

    const CommandLineOptions& options_;
    const UninstallerParts& parts_;
    UninstallTexts texts_;
    Talk talk_;
    RunLog log_;
    BoundString logPath_;
};

}  // namespace

BoundString UninstallerMutexName(const BoundString& logPath) {
    return ProgramMutexName("TarvUninstall-", logPath);
}

int RunUninstaller(const BoundString& commandTail, const UninstallerParts& parts) {
    // `Uninstaller` keeps a reference to the options, so they need a name and must live until
    // `Run` returns.
    const CommandLineOptions options = ParseCommandLine(commandTail, ProgramKind::kUninstaller);
    return Uninstaller(options, parts).Run();
}

}  // namespace tarv
