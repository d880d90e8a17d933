#include "transaction/install_transaction.h"

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "paths/folder_variables.h"
#include "sys/file_digest.h"
#include "sys/private_folder.h"
#include "text/decimal.h"
#include "text/path_helpers.h"
#include "text/program_paths.h"
#include "text/sha256.h"
#include "transaction/journal_folder.h"
#include "transaction/undo_plan.h"
#include "uninstall/plain_path.h"
#include "uninstall/removal_rules.h"

namespace tarv {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// 32 random bits: the system's generator where there is one, else what the moment gives.
uint32_t RandomBits() {
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    uint32_t bits = 0;
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    const auto generate = advapi == nullptr ? nullptr
                                            : reinterpret_cast<GenRandom>(reinterpret_cast<void (*)()>(
                                                  GetProcAddress(advapi, "SystemFunction036")));
    if (generate != nullptr && generate(&bits, sizeof bits)) return bits;
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    return static_cast<uint32_t>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
}

BoundString Hex8(uint32_t value) {
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kHexDigits[value & 15];
    return BoundString(text);
}

std::string UpperBytes(const BoundString& text) { return text.Upper().Bytes(); }

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Moves the file at `from` to `to` (a name that does not exist yet) through a handle to the file
// itself: a link put at `from` is moved, never what it leads to, and under Wine a rename through a
// handle costs a fifth less than MoveFileA (which has to open the file anyway). Where the system
// renames no open file (before Vista) or `to` lies on another drive, MoveFileA, which copies.
bool MoveAside(const BoundString& from, const BoundString& to) {
    using SetInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    // Looked up at each call: a static would bring the C++ library's guarded initialisation
    // (some 40 KB) into the programs.
    const auto setInformation = reinterpret_cast<SetInformation>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
    if (setInformation != nullptr) {
        // Others who let the file be deleted may keep it open; one who does not makes it in use.
        const OwnedHandle file(CreateFileA(from.CStr(), DELETE | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
        if (!file.IsOpen()) return false;
        // FILE_RENAME_INFO (declared for Vista and later only) with the new name as the system's
        // own path ("\\??\\C:\\...").
        struct RenameInfo {
            DWORD flags;
            HANDLE rootDirectory;
            DWORD fileNameLength;
            WCHAR fileName[1];
        };
        const int n = MultiByteToWideChar(CP_ACP, 0, to.CStr(), to.Length(), nullptr, 0);
        const std::size_t chars = 4 + static_cast<std::size_t>(n > 0 ? n : 0);
        std::vector<uint8_t> buffer(offsetof(RenameInfo, fileName) + (chars + 1) * sizeof(WCHAR), 0);
        auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
        WCHAR* name = info->fileName;
        name[0] = L'\\';
        name[1] = name[2] = L'?';
        name[3] = L'\\';
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, to.CStr(), to.Length(), name + 4, n);
        info->fileNameLength = static_cast<DWORD>(chars * sizeof(WCHAR));
        const int kFileRenameInfo = 3;
        if (setInformation(file.Get(), kFileRenameInfo, info, static_cast<DWORD>(buffer.size()))) return true;
        if (GetLastError() != ERROR_NOT_SAME_DEVICE) return false;
    }
    return MoveFileA(from.CStr(), to.CStr()) != FALSE;
}

// A registry value's whole data and type, read through a key opened for the question alone.
std::string ValueStateOf(HKEY root, const BoundString& keyPath, const BoundString& name) {
    const OwnedKey key = OpenExistingKey(root, keyPath, KEY_QUERY_VALUE);
    DWORD type = 0;
    std::string data;
    if (!key || !ReadValueBytes(key.Get(), name, &type, &data)) return EncodeValueState(false, 0, std::string());
    return EncodeValueState(true, type, data);
}

}  // namespace

UniqueFile OpenNewFile(const BoundString& path) {
    HANDLE file = CreateFileA(path.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return UniqueFile();
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return UniqueFile();
    }
    UniqueFile stream(_fdopen(descriptor, "wb"));
    if (!stream) _close(descriptor);
    return stream;
}

InstallTransaction::~InstallTransaction() { JoinMoves(); }

DWORD WINAPI InstallTransaction::MoveProc(LPVOID parameter) {
    auto* batch = static_cast<MoveBatch*>(parameter);
    for (std::size_t k = 0; k < batch->moves.size(); ++k) {
        batch->results[k] = MoveAside(batch->moves[k].first, batch->moves[k].second) ? ERROR_SUCCESS : GetLastError();
        batch->done.store(static_cast<int>(k) + 1);
        SetEvent(batch->progress.Get());
    }
    return 0;
}

void InstallTransaction::StartMoves(int firstSlot) {
    JoinMoves();
    auto batch = std::make_unique<MoveBatch>();
    for (std::size_t i = static_cast<std::size_t>(firstSlot); i < slots_.size(); ++i) {
        FileSlot& slot = slots_[i];
        if (slot.backup.IsEmpty() || !slot.ahead) continue;
        slot.move = static_cast<int>(batch->moves.size());
        batch->moves.emplace_back(slot.path, slot.backup);
        // Its file may be moved aside from now on: an undoing puts it back.
        begun_[static_cast<std::size_t>(slot.record)] = true;
    }
    if (batch->moves.empty()) return;
    batch->results.assign(batch->moves.size(), ERROR_SUCCESS);
    batch->progress.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    DWORD id = 0;
    if (batch->progress.IsOpen()) mover_.Reset(CreateThread(nullptr, 0, MoveProc, batch.get(), 0, &id));
    if (!mover_.IsOpen()) {
        // Without a thread each file is moved when the worker gets to it.
        for (std::size_t i = static_cast<std::size_t>(firstSlot); i < slots_.size(); ++i) slots_[i].move = -1;
        return;
    }
    moving_ = std::move(batch);
}

void InstallTransaction::JoinMoves() {
    if (mover_.IsOpen()) WaitForSingleObject(mover_.Get(), INFINITE);
    mover_.Reset();
}

DWORD InstallTransaction::MoveOf(FileSlot& slot) {
    if (slot.move < 0 || !moving_) return MoveAside(slot.path, slot.backup) ? ERROR_SUCCESS : GetLastError();
    MoveBatch& batch = *moving_;
    while (batch.done.load() <= slot.move) WaitForSingleObject(batch.progress.Get(), INFINITE);
    return batch.results[static_cast<std::size_t>(slot.move)];
}

BoundString InstallTransaction::JournalRoot(bool create) {
    const BoundString root = JournalRoots().front();
    if (IsFolder(GetFileAttributesA(root.CStr()))) return root;
    if (!create) return BoundString();
    // Below the Windows folder, where only administrators write, and made for them alone.
    const BoundString parent = ParentFolder(root);
    if (!IsFolder(GetFileAttributesA(parent.CStr())) && !CreatePrivateFolder(parent)) return BoundString();
    return CreatePrivateFolder(root) ? root : BoundString();
}

std::vector<BoundString> InstallTransaction::JournalRoots() {
    return {ExpandFolderVariable(FolderVariableName(FolderVariable::kWindowsDirectory), BoundString()) +
            "\\TarvInstall\\Journal"};
}

BoundString InstallTransaction::JournalName(const BoundString& projectName) {
    return BoundString(Sha256Hex(projectName.Upper().Bytes()).substr(0, 16));
}

bool InstallTransaction::Begin(const TransactionProduct& product, const EarlierInstallation& earlier,
                               EventLog* log) {
    if (IsActive()) return true;
    log_ = log;
    const BoundString root = JournalRoot(true);
    if (root.IsEmpty()) {
        LogFailure(log_, GetLastError(), "the install journal cannot be kept anywhere");
        return false;
    }
    // A folder of the name that is still there (backups that wait for a restart) is left alone.
    BoundString folder;
    for (int n = 0; n < 10 && folder.IsEmpty(); ++n) {
        const BoundString candidate = root + "\\" + JournalName(product.name) + (n == 0 ? BoundString() : "-" + DecimalText(n));
        if (GetFileAttributesA(candidate.CStr()) == INVALID_FILE_ATTRIBUTES) folder = candidate;
    }
    if (folder.IsEmpty()) {
        LogLine(log_, "the install journals of the product in %s wait for a restart", root.CStr());
        return false;
    }
    if (!CreatePrivateFolder(folder) ||
        !CreateDirectoryA((folder + "\\b").CStr(), nullptr)) {
        LogFailure(log_, GetLastError(), "the install journal's folder %s could not be made", folder.CStr());
        return false;
    }
    // Others may read it (to tell whose it is) but neither change nor delete it while this run
    // holds it: that is how a live journal is told from one a crash left.
    journal_.Reset(CreateFileA((folder + "\\" + kJournalFileName).CStr(), GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!journal_.IsOpen()) {
        LogFailure(log_, GetLastError(), "the install journal in %s could not be made", folder.CStr());
        DropJournalFolder(folder, nullptr);
        return false;
    }
    folder_ = folder;
    product_ = product;
    earlier_ = earlier;
    runId_ = Hex8(RandomBits());
#ifdef TARV_TEST_HOOKS
    // Test builds only: the crash tests end the process after that many records.
    if (const char* kill = std::getenv("TARV_TEST_KILL_AFTER_RECORDS")) killAfter_ = std::atoi(kill);
#endif
    BoundString logCopy;
    if (earlier.found && earlier.logExists &&
        CopyFileA(earlier.logPath.CStr(), (folder + "\\" + kEarlierLogCopyName).CStr(), FALSE))
        logCopy = kEarlierLogCopyName;
    Append(RecordKind::kHeader, {"1", product.name, product.version, product.title}, false);
    for (JournalRecord& record : EarlierRecords(earlier, logCopy)) Append(record.kind, std::move(record.fields), false);
    if (!Flush() || broken_) {
        journal_.Reset();
        DropJournalFolder(folder, nullptr);
        folder_ = BoundString();
        return false;
    }
    LogLine(log_, "install journal %s", folder.CStr());
    return true;
}

bool InstallTransaction::NoteInstallFolder(const BoundString& installFolder, const BoundString& logPath) {
    if (installFolder == installFolder_) return !broken_;
    installFolder_ = installFolder;
    return Append(RecordKind::kInstallFolder, {installFolder, logPath}, false);
}

void InstallTransaction::KillForTest(int recordsInWrite) {
    (void)recordsInWrite;
#ifdef TARV_TEST_HOOKS
    if (killAfter_ >= 0 && written_ >= killAfter_) {
        LogLine(log_, "test hook: the process ends after %d journal records", written_);
        if (log_ != nullptr) log_->Flush();
        TerminateProcess(GetCurrentProcess(), 99);
    }
#endif
}

bool InstallTransaction::WriteBytes(const std::string& bytes, int records) {
    if (broken_ || !journal_.IsOpen()) {
        broken_ = true;
        return false;
    }
    std::size_t count = bytes.size();
#ifdef TARV_TEST_HOOKS
    // A kill inside a batch: only the records before it reach the journal.
    if (killAfter_ >= 0 && written_ + records > killAfter_) {
        count = 0;
        for (int k = written_; k < killAfter_; ++k) count = bytes.find("\r\n", count) + 2;
        records = killAfter_ - written_;
    }
#endif
    for (std::size_t done = 0; done < count;) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(count - done > (1u << 20) ? (1u << 20) : count - done);
        if (!WriteFile(journal_.Get(), bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            LogFailure(log_, GetLastError(), "the install journal could not be written");
            broken_ = true;
            return false;
        }
        done += wrote;
    }
    written_ += records;
    unflushed_ = true;
    KillForTest(records);
    return true;
}

bool InstallTransaction::Flush() {
    if (!unflushed_ || !journal_.IsOpen()) return !broken_;
    unflushed_ = false;
    if (!FlushFileBuffers(journal_.Get())) {
        LogFailure(log_, GetLastError(), "the install journal could not be written to the disk");
        broken_ = true;
    }
    return !broken_;
}

bool InstallTransaction::Append(RecordKind kind, std::vector<BoundString> fields, bool durable) {
    if (broken_ || !journal_.IsOpen()) return false;
    JournalRecord record;
    record.kind = kind;
    record.fields = std::move(fields);
    const std::string line = EncodeJournalRecord(record);
    records_.push_back(std::move(record));
    begun_.push_back(true);
    // The records of an announced batch stay in their order: they go first.
    if (!batch_.empty() && !WriteAnnounced()) return false;
    if (!WriteBytes(line, 1)) return false;
    return !durable || Flush();
}

BoundString InstallTransaction::NewBackupName() {
    // 256 to a folder: Wine looks through a folder's names for each new one (no two may differ
    // only in case), and one folder of thousands made an upgrade's every move twice as slow.
    const int n = ++backups_;
    const BoundString shard = folder_ + "\\b\\" + DecimalText((n - 1) / 256);
    if ((n - 1) % 256 == 0) CreateDirectoryA(shard.CStr(), nullptr);
    return shard + "\\" + DecimalText(n);
}

bool InstallTransaction::IsInFolderOfThisRun(const BoundString& path) const {
    return createdFolders_.count(UpperBytes(ParentFolder(path))) != 0;
}

void InstallTransaction::CreateFolderChain(const BoundString& path) {
    for (const BoundString& folder : FolderChain(path)) {
        const DWORD attributes = GetFileAttributesA(folder.CStr());
        if (attributes != INVALID_FILE_ATTRIBUTES) continue;
        if (!Append(RecordKind::kFolder, {folder}, false)) return;
        if (CreateDirectoryA(folder.CStr(), nullptr)) createdFolders_.insert(UpperBytes(folder));
    }
}

int InstallTransaction::AnnounceFile(const BoundString& path, bool ahead) {
    if (broken_ || !journal_.IsOpen()) return -1;
    if (batch_.empty()) {
        // A new batch: the moves of the one before are over (its files were all written).
        JoinMoves();
        moving_.reset();
        batchFirstSlot_ = static_cast<int>(slots_.size());
    }
    FileSlot slot;
    slot.path = path;
    slot.ahead = ahead;
    slot.temp = ParentFolder(path) + "\\~tarv" + runId_ + "." + DecimalText(++temps_);
    JournalRecord record;
    // A folder made by this run holds nothing of before: no need to ask.
    const DWORD attributes = IsInFolderOfThisRun(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.CStr());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        slot.backup = NewBackupName();
        record.kind = RecordKind::kReplacedFile;
        record.fields = {path, slot.temp, slot.backup};
    } else {
        record.kind = RecordKind::kNewFile;
        record.fields = {path, BoundString()};
    }
    batch_ += EncodeJournalRecord(record);
    ++batchRecords_;
    slot.record = static_cast<int>(records_.size());
    records_.push_back(std::move(record));
    begun_.push_back(false);
    slots_.push_back(std::move(slot));
    return static_cast<int>(slots_.size()) - 1;
}

bool InstallTransaction::WriteAnnounced() {
    if (batch_.empty()) return !broken_;
    std::string bytes;
    bytes.swap(batch_);
    const int count = batchRecords_;
    batchRecords_ = 0;
    if (!WriteBytes(bytes, count) || !Flush()) return false;
    // On the disk: the files they name may be moved aside now.
    StartMoves(batchFirstSlot_);
    return true;
}

BoundString InstallTransaction::OpenSlot(int slot) {
    FileSlot& s = slots_[static_cast<std::size_t>(slot)];
    begun_[static_cast<std::size_t>(s.record)] = true;
    s.toTemp = false;
    if (broken_) {
        SetLastError(ERROR_WRITE_FAULT);
        return BoundString();
    }
    if (s.backup.IsEmpty()) {
        // A path this run wrote already (listed twice): the later file replaces its own.
        if (placedFiles_.count(UpperBytes(s.path)) != 0) ::DeleteFileA(s.path.CStr());
        return s.path;
    }
    // The file of before becomes the backup: a failed write then destroys nothing.
    const DWORD error = MoveOf(s);
    if (error == ERROR_SUCCESS) return s.path;
    if (IsMissing(error)) {
        // Gone since it was announced: the path is new after all, and goes with an undoing.
        if (!Append(RecordKind::kNewFile, {s.path, BoundString()}, false)) return BoundString();
        s.backup = BoundString();
        return s.path;
    }
    if (IsInUse(error)) {
        s.toTemp = true;
        return s.temp;
    }
    SetLastError(error);
    return BoundString();
}

InstallTransaction::Placed InstallTransaction::CloseSlot(int slot, bool written) {
    FileSlot& s = slots_[static_cast<std::size_t>(slot)];
    s.settled = true;
    const BoundString& target = s.toTemp ? s.temp : s.path;
    if (!written || broken_) {
        const DWORD error = GetLastError();
        ::DeleteFileA(target.CStr());
        if (!s.toTemp && !s.backup.IsEmpty()) MoveFileA(s.backup.CStr(), s.path.CStr());
        SetLastError(error);
        return Placed::kFailed;
    }
    if (!s.toTemp) {
        placedFiles_.insert(UpperBytes(s.path));
        return Placed::kInPlace;
    }
    // In use: the new file waits for the next restart in a folder that only administrators may
    // change (in the install folder, a link put in place of the temp name would have the restart
    // move a file of somebody else's over the path, as SYSTEM).
    const BoundString source = StageForRestart(s);
    if (source.IsEmpty() ||
        !MoveFileExA(source.CStr(), s.path.CStr(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        if (!source.IsEmpty()) ::DeleteFileA(source.CStr());  // a link stays for the undoing's checked steps
        SetLastError(error);
        return Placed::kFailed;
    }
    ++pending_;
    LogLine(log_, "file %s is in use: the new one replaces it at the next restart, from %s", s.path.CStr(),
            source.CStr());
    return Placed::kAtRestart;
}

BoundString InstallTransaction::StageForRestart(const FileSlot& s) {
    const BoundString root = PathRoot(s.path).Upper();
    if (stagingRoot_.IsEmpty()) {
        stagingRoot_ = root;
        if (!SystemHasLinks() || !MakeRestartFolder(s.path, "Replaced at restart ", &staging_))
            LogFailure(log_, GetLastError(), "no staging folder on %s", root.CStr());
    }
    if (!(root == stagingRoot_) || !staging_.handle.IsOpen()) {
        LogLine(log_, "%s waits for the restart beside its path", s.path.CStr());
        return Append(RecordKind::kPendingFile, {s.path, s.temp}, true) ? s.temp : BoundString();
    }
    // The file just written, reached by no link and where it was written, moved through that handle.
    PlainItem item;
    if (OpenPlain(s.temp, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ, &item) != PathState::kPlain ||
        (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        LogLine(log_, "the new file %s is not where it was written", s.temp.CStr());
        SetLastError(ERROR_ACCESS_DENIED);
        return BoundString();
    }
    const BoundString name = DecimalText(staged_ + 1);
    const BoundString staged = staging_.path + "\\" + name;
    // On the disk before the move: an undoing finds the file by either name.
    if (!Append(RecordKind::kPendingFile, {s.path, staged, s.temp, staging_.path}, true)) return BoundString();
    const DWORD error = RenameThrough(item.handle.Get(), staging_.handle.Get(), name, false);
    if (error != 0) {
        SetLastError(error);
        return BoundString();
    }
    ++staged_;
    return staged;
}

void InstallTransaction::FinishStaging(bool schedule) {
    if (!staging_.handle.IsOpen()) return;
    staging_.handle.Reset();
    if (staged_ == 0) {
        RemoveDirectoryA(staging_.path.CStr());
        if (staging_.madeParent) RemoveDirectoryA(staging_.parent.CStr());
    } else if (schedule) {
        // After its files; the TarvInstall folder too when the restart leaves it empty.
        MoveFileExA(staging_.path.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        if (!staging_.parent.IsEmpty()) MoveFileExA(staging_.parent.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

bool InstallTransaction::BeforeWrite(const BoundString& path) {
    if (!IsActive() || broken_) return false;
    const DWORD attributes = IsInFolderOfThisRun(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.CStr());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Append(RecordKind::kNewFile, {path, BoundString()}, false);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;  // the write fails by itself
    const BoundString backup = NewBackupName();
    if (!Append(RecordKind::kReplacedFile, {path, BoundString(), backup}, true)) return false;
    if (MoveFileA(path.CStr(), backup.CStr())) return true;
    // In use, it may still be written over: a copy keeps it.
    if (CopyFileA(path.CStr(), backup.CStr(), TRUE) || GetFileAttributesA(backup.CStr()) != INVALID_FILE_ATTRIBUTES)
        return true;
    LogFailure(log_, GetLastError(), "%s could not be kept before it is written over", path.CStr());
    return false;
}

DWORD InstallTransaction::DeleteJunkFile(const BoundString& path) {
    const DWORD attributes = GetFileAttributesA(path.CStr());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    // What DeleteFileA would refuse stays refused.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return ERROR_ACCESS_DENIED;
    const BoundString backup = NewBackupName();
    if (!Append(RecordKind::kDeletedFile, {path, backup}, true)) return ERROR_WRITE_FAULT;
    if (MoveFileA(path.CStr(), backup.CStr())) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error;
}

bool InstallTransaction::BeforeFontAdd(const BoundString& path) {
    return Append(RecordKind::kFont, {path}, false);
}

bool InstallTransaction::BeforeRegister(const BoundString& path, const std::string& digest) {
    bool replaced = false;
    const std::string upper = UpperBytes(path);
    for (const FileSlot& slot : slots_) replaced = replaced || (!slot.backup.IsEmpty() && UpperBytes(slot.path) == upper);
    return Append(RecordKind::kComponent, {path, BoundString(digest), replaced ? "1" : "0"}, false);
}

bool InstallTransaction::BeforeRun(const BoundString& path) {
    LogLine(log_, "%s runs: what it does is not undone with the installation", path.CStr());
    return Append(RecordKind::kProgram, {path}, false);
}

bool InstallTransaction::BeforeKeyCreate(HKEY root, const BoundString& path) {
    return Append(RecordKind::kKey, {RootNameOf(root), path}, false);
}

bool InstallTransaction::BeforeValueChange(HKEY root, const BoundString& keyPath, const BoundString& name) {
    // The old data is what the change destroys: its record is on the disk first.
    return Append(RecordKind::kValue,
                  {RootNameOf(root), keyPath, name, BoundString(ValueStateOf(root, keyPath, name))}, true);
}

bool InstallTransaction::BeforeKeyDelete(HKEY root, const BoundString& path) {
    // The key with its values, and (where Windows deletes them with it) the keys below it.
    std::vector<BoundString> keys = {path};
    for (std::size_t k = 0; k < keys.size() && k < 4096; ++k) {
        if (!Append(RecordKind::kKeyExisted, {RootNameOf(root), keys[k]}, false)) return false;
        const OwnedKey key = OpenExistingKey(root, keys[k]);
        if (!key) continue;
        for (const BoundString& name : ValueNames(key.Get())) {
            if (!Append(RecordKind::kValue,
                        {RootNameOf(root), keys[k], name, BoundString(ValueStateOf(root, keys[k], name))}, false))
                return false;
        }
        for (const BoundString& name : SubKeyNames(key.Get())) keys.push_back(keys[k] + "\\" + name);
    }
    return Flush();
}

bool InstallTransaction::Commit() {
    JoinMoves();
    if (!IsActive() || broken_) return false;
    if (!WriteAnnounced()) return false;
    // After their files' moves, before the commit: an undoing takes it back with them.
    FinishStaging(true);
    if (!Append(RecordKind::kCommitted, {}, true)) return false;
    committed_ = true;
    LogLine(log_, "the installation is committed (%d journal records)", written_);
    return true;
}

void InstallTransaction::Release() {
    JoinMoves();
    journal_.Reset();
}

void InstallTransaction::Finish() {
    Release();
    if (!folder_.IsEmpty()) DropJournalFolder(folder_, log_);
    folder_ = BoundString();
}

RemovalOutcome InstallTransaction::Rollback(RemovalUi& ui) {
    JoinMoves();
    RemovalOutcome outcome;
    if (folder_.IsEmpty() || committed_) return outcome;
    // What is known here and not on the disk: which temp files are gone already.
    std::vector<JournalRecord> records = records_;
    for (const FileSlot& slot : slots_) {
        if ((slot.settled || !slot.toTemp) && slot.record >= 0)
            records[static_cast<std::size_t>(slot.record)].fields[1] = BoundString();
    }
    const RemovalPlan plan = MakeUndoPlan(records, &begun_);
    LogLine(log_, "undoing the installation: %d journal records", written_);
    Release();
    FinishStaging(false);
    outcome = RunUndoPlan(plan, ui, log_, installFolder_);
    FinishUndo(folder_, outcome, log_);
    folder_ = BoundString();
    return outcome;
}

}  // namespace tarv
