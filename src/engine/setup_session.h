// SetupSession: the state of one run of the setup program, shared by start-up, the wizard and the
// install worker. The application owns one and passes it by reference; tests make a fresh one per
// case, so nothing leaks from one case into the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/run_folder.h"
#include "payload/payload_reader.h"
#include "project/install_project.h"
#include "sys/registration_names.h"
#include "text/bound_string.h"
#include "text/bound_string_list.h"
#include "text/event_log.h"
#include "text/language_table.h"
#include "transaction/earlier_installation.h"
#include "transaction/install_transaction.h"

namespace tarv {

// How the installation ended, for the exit code.
enum class InstallEnd {
    kNotStarted,     // the wizard closed before the progress page (or the run had no wizard)
    kInstalled,      // the worker ran to its end
    kCancelled,      // the user chose to stop (the wizard's Cancel, or during the installation)
    kFailed,         // a file could not be written, or the worker could not start
    kDiskFull,       // a file could not be written: the drive is full
    kVolumeMissing,  // a volume was not found (and not given at the prompt)
    kDamaged,        // a volume is damaged, cut short or of another setup (the reader names it)
    kJournal,        // the install journal could not be written
};

// What start-up found when it read the setup file (LoadSetupData).
enum class SetupData {
    kLoaded,
    kNone,       // no setup file, or a program with nothing appended to it
    kDamaged,    // the setup file (or a volume it needed) is damaged or incomplete
    kTempFiles,  // the language file could not be written to the temp folder
};

class SetupSession {
public:
    // `systemLcid` picks the language section when the language file offers several.
    explicit SetupSession(unsigned systemLcid);
    SetupSession(const SetupSession&) = delete;
    SetupSession& operator=(const SetupSession&) = delete;

    // ExpandFolderVariable with this session's install folder value.
    BoundString Expand(const BoundString& path) const;
    // ExpandTempPath with this session's run stamp and install folder value; once the run's own
    // temp folder exists (LoadSetupData), a file directly in the temp folder lands in that folder
    // instead (under the same run-stamped name).
    BoundString ExpandTemp(const BoundString& path) const;

    // Set by the frame's Cancel while the progress page is current; read, confirmed with the user
    // and cleared by the worker.
    std::atomic<uint8_t> cancelRequest{0};
    // Set when the worker ends, when a volume prompt is cancelled, when temp files cannot be
    // extracted and by the temp-file cleanup. Declared before the reader, which holds it.
    std::atomic<uint8_t> installStop{0};

    PayloadReader reader{installStop};
    InstallProject project;
    LanguageTable language;

    BoundString runStamp;
    BoundString installFolder;
    // The program group name on entry to the worker (possibly empty); the worker replaces it by
    // the group folder's expanded path with a trailing backslash.
    BoundString programFolder;
    BoundString productKeyPath = kProductKeyPath;

    // The ExtractFiles task's Folder and File values. The worker may replace one folder entry
    // (the program group); it never changes the file list.
    BoundStringList folderList;
    BoundStringList fileList;
    // The components that the component step registered through Regsvr32, each with the digest of
    // its file as registered; the uninstall registration records them.
    std::vector<std::pair<BoundString, BoundString>> registeredComponents;
    // Every temp file written in this run, in the order written.
    BoundStringList tempFiles;
    // The run's own folder in the temp folder, which holds those files (RunFolder); it goes with
    // the cleanup, or with the session at the latest.
    RunFolder tempFolder;
    // The folder the volume prompt's Browse opens the shell's folder browser on: the location
    // edit's text when Browse was last pressed.
    BoundString browseStartFolder;

    // The wizard's page area and banner in pixels: 548 x 314 with a 64-pixel banner, or 730 x 386
    // with an 80-pixel banner above 96 dpi (SetPageMetrics).
    int pageWidth = 548;
    int pageHeight = 314;
    int bannerHeight = 64;
    // Set when the user accepts the licence; the licence page gates Next with it.
    uint8_t licenceAccepted = 0;

    // /S: nothing is shown and nobody is asked; the defaults stand.
    bool silent = false;
    // The run log (/LOG), or none. Written by the UI thread and the worker.
    EventLog* log = nullptr;
    // Written by the worker when it ends, and by the wizard when the user leaves it.
    InstallEnd installEnd = InstallEnd::kNotStarted;
    // Set when the installation asks for a restart to finish (the project's restart page).
    bool restartNeeded = false;
    // Set by LoadSetupData.
    SetupData setupData = SetupData::kNone;
    // Files the worker has written so far, for the message when a damaged volume stops it.
    int filesInstalled = 0;
    // The bytes of the product's files among them (not those run or imported and deleted, nor the
    // shared uninstaller), for the size the list of installed programs shows.
    int64_t bytesInstalled = 0;

    // The installation of this product that is on the computer already, as start-up found it.
    EarlierInstallation earlier;
    // The run as a transaction: begun at its first change (the user information stored, the
    // install folder made, or the worker's start), committed by the worker at its end, undone on
    // any other end. Declared after the lists and values it outlives nothing of.
    InstallTransaction transaction;
    // Everything the run changed was undone (after a cancel or a failure).
    bool undone = false;
    // Files in use that the installation replaces at the next restart (or the earlier
    // installation's leftovers that go then): the finish page offers the restart.
    bool filesAwaitRestart = false;
    // Off only for tests of single steps and the benchmark's baseline: the worker then writes
    // each file straight to its path and nothing is journalled or undone.
    bool journal = true;
    // The run log's file (/LOG), for the programs the setup starts; empty when there is none.
    BoundString logFile;

    // Begins the transaction, once: false when its journal cannot be written (the change that
    // asked must not be made then). The journal names the install folder value at once.
    bool BeginChanges();
    // Tells the journal where the installation goes (`folder`, and the uninstall log it writes
    // there), so that an uninstaller given that log finds the journal after a crash.
    void NoteInstallFolder(const BoundString& folder);
    // The product as the transaction names it: the project's ProjectName and ProductVersion, and
    // the product title.
    TransactionProduct Product() const;

    // The page metrics for a screen of `dpi` dots per inch.
    void SetPageMetrics(int dpi);
};

// The part of start-up that reads the setup file at `setupPath`: makes the run stamp, decodes and
// reads the project, sets the volume size, takes the folder and file lists, decodes and loads the
// language file (the first file-list line) and sets the ProjectName message to the product's name
// and version. Before it extracts anything, it checks the setup file against its integrity record,
// telling `progress` how far it has come. Temp files go to the temp folder and into the temp-file
// list. False when the setup file cannot be opened or holds no setup data, fails its check, the
// project gives no file list, or the language file cannot be decoded; session.setupData says which.
bool LoadSetupData(SetupSession& session, const BoundString& setupPath,
                   IntegrityProgress* progress = nullptr);

// Where the temp file of the file list's `destination` goes: ExpandTemp's path, which lies in the
// run's folder for a destination in the temp folder; any other destination lands there too,
// under its file name with the run stamp in front.
BoundString TempFileInRunFolder(const SetupSession& session, const BoundString& destination);

// Decodes the file-list entry `entry` into `path` in the run's folder as a held file: written
// through a handle of the folder's and held by it from its creation on (RunFolder::OpenNew). With
// `forReading` the hold is then traded for one without write access (RunFolder::HoldForReading),
// for the files that other programs open: the pre-install program and the documents. False when
// the file cannot be written (or was changed before it could be held for reading).
bool ExtractHeldTempFile(SetupSession& session, const BoundString& path, const FileEntry& entry, bool forReading);

// Deletes every file of the temp-file list (those that cannot be deleted are passed over) and the
// run's folder with whatever is in it, and sets the install stop flag.
void CleanUpTempFiles(SetupSession& session);

}  // namespace tarv
