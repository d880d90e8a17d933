// PayloadReader: turns one payload stream (LZSS or stored) of the setup file and its volume files
// into one file on disk, switching to the next volume file when a stream runs on into it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "payload/file_entry.h"
#include "payload/chain_queue.h"
#include "payload/frame_queue.h"
#include "payload/helper_thread.h"
#include "payload/integrity_check.h"
#include "payload/lzss_format.h"
#include "payload/setup_trailer.h"
#include "payload/solid_layout.h"
#include "payload/stdio_file.h"
#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

// How the reader asks for a volume file it cannot find. The UI implements it with the volume
// dialog; the reader calls it on whichever thread extracts.
class VolumePrompt {
public:
    // Asks for volume `volumeNumber`, expected at `expectedPath`. Returns the path the user gave,
    // or an empty text when the user cancelled. Asked again while the given file is not a volume
    // of this set.
    virtual BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) = 0;
    // Hides the main window before the first question (false) and shows it again after the last
    // (true). Nothing to do for a program without one.
    virtual void ShowMainWindow(bool visible) { (void)visible; }

protected:
    ~VolumePrompt() = default;
};

class PayloadReader {
public:
    static constexpr int32_t kInputBlock = 8192;   // compressed bytes read at a time
    static constexpr int32_t kStoredBlock = 2048;  // stored streams are read in blocks of this size
    // Bytes written to the destination at a time (a file's last block fewer): one system call
    // each, straight from the reader's buffer, since the destination has no stdio buffer.
    static constexpr int32_t kOutputBlock = 256 * 1024;
    // An LZSS stream at least this long (compressed) that lies in one source file is decoded by
    // the calling thread and the reader's helper thread in turns, block by block: while one
    // decodes the next block, the other writes the block it decoded, from its own caches.
    static constexpr int32_t kTurnsLength = 2 * kOutputBlock;

    // `installStop` is the session's install stop flag: set to 1 when a needed volume cannot be
    // opened and the prompt is cancelled; an LZSS extraction that ends with it set fails.
    explicit PayloadReader(std::atomic<uint8_t>& installStop);
    PayloadReader(const PayloadReader&) = delete;
    PayloadReader& operator=(const PayloadReader&) = delete;

    // Without a prompt (the default) a missing volume is treated as a cancelled prompt.
    void SetVolumePrompt(VolumePrompt* prompt) { prompt_ = prompt; }
    // Where the volumes opened and missed are written down (none: nowhere).
    void SetEventLog(EventLog* log) { log_ = log; }
    // Whether a volume's integrity record is checked when it is opened (the default). A tool that
    // examines a damaged set turns it off to read what is there, and checks the records itself.
    void SetCheckVolumes(bool check) { checkVolumes_ = check; }

    // Called with the destination file once every byte of a successful extraction is written and
    // flushed, just before the file is closed: the installer stamps the file's times through the
    // open file instead of opening it a second time. Empty: nothing is called.
    using FinishHook = std::function<void(std::FILE* destination)>;
    void SetFinishHook(FinishHook hook) { finishHook_ = std::move(hook); }

    // Opens the file that an extraction writes; empty when it cannot. Without one (the default),
    // the file is created or emptied as fopen's "wb" does. The installer creates its files under
    // new temporary names, and never opens one where something is already.
    using OutputOpener = std::function<UniqueFile(const BoundString& destination)>;
    void SetOutputOpener(OutputOpener opener) { outputOpener_ = std::move(opener); }

    // --- Start-up ---
    // Reads the trailer from the last 76 bytes of `path` and opens it as volume 1. False when the
    // file cannot be opened or is shorter than a trailer. The volume size becomes the trailer's
    // project size until SetVolumeSize.
    bool OpenSetupFile(const BoundString& path);
    // Decodes the project document (trailer offset and size, always from the setup file itself,
    // no volume mapping) to `destination`; volume mode is on afterwards.
    bool ExtractProjectDocument(const BoundString& destination);
    // The payload share of each volume file. A size of 0 or less means the whole payload lies in
    // the setup file: offsets are then not mapped to volumes and reads never switch volumes.
    void SetVolumeSize(int32_t size) { volumeSize_ = size; }

    // Checks the setup file (open since OpenSetupFile) against its integrity record, reading it
    // whole once; the read position is back at its start afterwards. Called before anything is
    // extracted from it.
    IntegrityCheck CheckSetupFile(IntegrityProgress* progress);

    // --- Extraction ---
    // Decodes the stream at payload `offset`, `length` bytes long, into `destination` (created or
    // truncated; its folder must exist). With volume mode on, the offset is mapped to a volume and
    // a position in it; when that volume is not the current one, the reader first opens the next
    // volume (always the next: file lists have rising offsets). False when: offset or length is
    // negative; a needed volume could not be opened (install stop flag set to 1); no source file
    // is open; the destination cannot be created or written; the source delivers fewer bytes than
    // the stream claims; or, for an LZSS stream, the install stop flag is set at its end. Bytes
    // decoded before a failure stay in the destination file.
    bool ExtractFile(const BoundString& destination, int32_t offset, int32_t length, bool stored);

    // --- Solid setups ---
    // A solid setup's streams (payload order, the rules of CheckSolidStreams): from then on its
    // files are extracted by their place in the unpacked space (ExtractMember). False (and the
    // reader as before) when they break the rules.
    bool SetSolidStreams(std::vector<SolidStream> streams);
    bool IsSolid() const { return !solid_.empty(); }
    // How many helper threads decode zstd frames side by side: one per processor, at least four
    // and at most kMaxFrameDecoders. Each holds a frame and its input in memory (eight with 8 MiB
    // frames: about 100 MB more than an LZSS setup). Measured under 32-bit Wine on 15 processors,
    // 200 MiB: 1.83, 1.66 and 1.24 times the copy's time with 4, 6 and 8 decoders (LZSS: 1.35);
    // on two processors, more decoders than processors still went faster. 0: the extracting
    // thread decodes each frame itself. Takes effect with SetSolidStreams.
    static constexpr unsigned kMaxFrameDecoders = 8;
    void SetFrameDecoders(unsigned decoders) { frameDecoders_ = decoders; }
    // Writes the bytes [position, position + size) of the unpacked space into `destination`
    // (created or truncated). Frames are read forwards, across volumes, and decoded ahead of the
    // extraction within the volume that is open (the next volume is opened only once a file
    // needs it); bytes between the last extraction and this one are passed over (a frame that
    // holds none of the file's bytes is not read). False as for ExtractFile; also when the range
    // lies outside the streams (StreamDamaged), lies in a volume already left behind, or a
    // stream is damaged, cut or asks for a larger window (StreamDamaged: DamagedFile names the
    // file that holds it). After a failed write the decoding stays where it is.
    bool ExtractMember(const BoundString& destination, int64_t position, int64_t size);
    // The stream that a file-list line names: by its place in a solid setup, else by its offset
    // and size (stored for kind N). Into `destination`, which may be another path than the line's.
    bool ExtractListed(const BoundString& destination, const FileEntry& entry);
    // Whether the last ExtractMember stopped at a damaged stream (cut, changed, not zstd, or a
    // window above kZstdMaxWindowLog); also counts as SourceFailed().
    bool StreamDamaged() const { return streamDamaged_; }
    // Which stream, and what is wrong with it (English, as logged), after StreamDamaged.
    const BoundString& StreamDamage() const { return streamDamage_; }

    // --- Volumes ---
    // Makes `path` the source file, position in volume 0. With `checkIdentifier` the file's set
    // identifier must equal the setup file's and its integrity record, when it has one, must match
    // its bytes, as must its SHA-256 the setup file's volume table, when that has one (else the file
    // is closed and the reader has no source); without, the path's folder becomes the volume
    // folder. The previous source file is closed in any case. The file is held open with others
    // allowed to read it only, so that what is decoded from it is what was checked.
    bool OpenVolume(const BoundString& path, bool checkIdentifier);
    // Opens volume counter + 1: volume folder + "Setup" + n + ".Cab", else whatever path the prompt
    // gives (for this volume only). On success the counter grows by one and is written into the
    // trailer's volume number and field 68. False when the prompt is cancelled. DamagedFile() then
    // names the file that stopped it: this set's volume found damaged or in another volume's place
    // (beside the setup file, where nobody is asked, or given at the prompt), or, after the prompt
    // was cancelled or could not be asked, a file of the volume's name beside the setup file that
    // is another set's or cut short.
    bool NextVolume();
    // Reads `n` bytes at the read position, switching to the next volume(s) where the current
    // volume's share of the payload ends. False when a volume cannot be opened (install stop flag
    // set to 1), on a short read, or when no source file is open.
    bool ReadSpan(uint8_t* buffer, int32_t n);
    void SetVolumeMode(bool on) { volumeMode_ = on; }

    // --- State, for the session and for tests ---
    const SetupTrailer& Trailer() const { return trailer_; }
    const BoundString& VolumeFolder() const { return volumeFolder_; }
    int32_t VolumeSize() const { return volumeSize_; }
    int32_t VolumeCounter() const { return volumeCounter_; }
    bool VolumeMode() const { return volumeMode_; }
    bool HasSourceFile() const { return source_ != nullptr; }
    // The C library's error number (errno) of the last extraction's failed write, 0 when none
    // failed: ENOSPC tells a full drive, whichever thread wrote.
    int WriteErrorNumber() const { return writeErrno_.load(); }
    // Whether the last ExtractFile that failed did so on the source side (a short read, a volume
    // that could not be opened) rather than on the destination's.
    bool SourceFailed() const {
        return readFailed_ || streamDamaged_ || installStop_.load() != 0 || !source_;
    }
    // Whether a volume could not be found, nor was given at the prompt.
    bool VolumeMissing() const { return volumeMissing_; }
    // The volume file found damaged (see NextVolume), or the file holding a damaged stream; empty
    // when none; and why. DamagedFileIsSetup: that file is the setup file itself.
    const BoundString& DamagedFile() const { return damagedFile_; }
    bool DamagedFileIsSetup() const { return !damagedFile_.IsEmpty() && damagedFile_ == setupPath_; }
    IntegrityFault DamagedFault() const { return damagedFault_; }

private:
    enum class VolumeOpen { kOpened, kMissing, kForeign, kDamaged };
    // `number`: the volume it must be, when its integrity record vouches for its trailer.
    VolumeOpen OpenVolumeFile(const BoundString& path, bool checkIdentifier, int32_t number);
    VolumeOpen Use(UniqueFile file, const BoundString& path);
    bool AskForVolume(const BoundString& expectedPath, int32_t number);
    void NoteDamagedVolume(const BoundString& path, int32_t number, IntegrityFault fault);
    bool ReadFromSource(uint8_t* buffer, int64_t n);
    bool StoredCopy(std::FILE* destination, int64_t seekTarget, int32_t length);
    bool DecodeLzss(std::FILE* destination, int64_t seekTarget, int32_t length);

    // Where decoding an LZSS stream stands between two blocks.
    struct LzssCursor {
        std::size_t o;         // output position in the window: the ring is the 4096 bytes before
        std::size_t ringBase;  // the ring write position is (o + ringBase) mod 4096
        int32_t index;         // next byte in the input buffer
        int32_t fill;          // bytes in the input buffer
        int32_t remaining;     // stream bytes not yet read into the input buffer
    };
    // Decodes into `window` until its output region holds more than kOutputBlock bytes (true)
    // or the stream has ended (false: all of it decoded, or the source failed).
    bool DecodeBlock(uint8_t* window, LzssCursor& cursor);
    bool DecodeAlone(std::FILE* destination, LzssCursor& cursor);
    bool DecodeInTurns(std::FILE* destination, const LzssCursor& start);
    bool RefillInput(int32_t& remaining, int32_t& fill);
    // Maps payload `offset` to the source file that holds it (opening the next volume when it is
    // another) and the position in it, where the caller then seeks. False without a source.
    bool MapPayloadOffset(int32_t offset, int64_t* seekTarget);

    // Solid setups (solid_reader.cpp).
    std::size_t StreamAt(int64_t position) const;
    // Payload `offset` of a solid stream made the read position: the volumes up to the one that
    // holds it are opened in turn. False (the flags set) when one cannot be, or it lies in a
    // volume already left behind.
    bool SeekSolid(int64_t offset);
    // Whether stream `s` lies wholly in the source file that is open, so reading it opens no volume.
    bool InOpenSource(const SolidStream& s) const;
    // Reads frames from nextRead_ on into the queue while it has room: `required` (the stream a
    // file needs) in any case, others only as long as they are zstd frames in the source file
    // that is open (those a helper reads; `readHere`: `required` is read on this thread). False
    // when `required` could not be read (the flags say why).
    bool ReadAhead(std::size_t required, bool readHere);
    // The decoded frame of stream `s`, read and decoded now unless the queue holds it; for an
    // LZMA2 chain, after the frames before it that the decoder still needs.
    bool TakeFrame(std::size_t s, DecodeQueue::Frame* frame);
    bool CopyStored(std::FILE* destination, std::size_t s, int64_t from, int64_t count, bool* written);
    bool StreamFault(std::size_t s, FrameStatus status, const BoundString& file);
    // Writes in blocks of kOutputBlock: under Wine, whole frames written at once were, in some
    // processes, four times as slow (about 860 against 3,400 MB/s). A failure's errno is kept in
    // `failure`: the thread that wrote may not be the one that reports.
    static bool WriteAll(std::FILE* file, const uint8_t* bytes, std::size_t count, std::atomic<int>& failure);
    // Bytes [from, from + count) of a decoded frame, which may lie in two pieces.
    static bool WriteFrame(std::FILE* file, const DecodeQueue::Frame& frame, std::size_t from,
                           std::size_t count, std::atomic<int>& failure);

    // Slack behind the decoding buffers: the decoder copies literals and references in 8-byte
    // pieces and checks the output level once per group of up to 8 items of at most 18 bytes.
    static constexpr std::size_t kSlack = 8 * lzss::kMaxMatch + 8;
    // The C library's buffer for the source file: the 8192- and 2048-byte reads then cost a
    // system call per 64 KiB instead of one each. The destination needs none: the reader collects
    // kOutputBlock bytes itself before it writes.
    static constexpr std::size_t kStdioBuffer = 64 * 1024;

    // One window for each of the two threads that decode in turns.
    static constexpr unsigned kWindows = 2;
    static constexpr std::size_t kPage = 4096;

    // A window: the ring, kept unrolled, then the output region. The 4096 bytes in front of the
    // output region are the last 4096 bytes the stream produced (or the initial ring contents),
    // so a reference is a copy from behind the write position. Once the output region holds more
    // than kOutputBlock bytes, that block is written out and the block's last 4096 bytes, with the
    // bytes decoded past it, move to the front of the window that decodes next: the same one, or,
    // decoding in turns, the other. A stored stream collects its blocks in the first window's
    // output region. Windows start on a page boundary and the ring is a page long,
    // so every block starts on one: the system copies it into the file's pages fastest.
    struct alignas(kPage) Window {
        uint8_t bytes[(lzss::kRingSize + kOutputBlock + kSlack + kPage - 1) / kPage * kPage];
        uint8_t* data() { return bytes; }
    };
    // Made once with the reader, so that extracting allocates nothing.
    struct Buffers {
        std::array<Window, kWindows> windows;
        std::array<uint8_t, kInputBlock + 8> input;
        std::array<char, kStdioBuffer> sourceStdio;
    };

    std::atomic<uint8_t>& installStop_;
    VolumePrompt* prompt_ = nullptr;
    EventLog* log_ = nullptr;
    FinishHook finishHook_;
    std::atomic<int> writeErrno_{0};
    OutputOpener outputOpener_;
    UniqueFile OpenOutput(const BoundString& destination) const {
        return outputOpener_ ? outputOpener_(destination) : OpenFile(destination.CStr(), "wb");
    }
    std::unique_ptr<Buffers> buffers_;  // before source_: the source file uses one of them
    HelperThread helper_;

    SetupTrailer trailer_;
    BoundString setupPath_;
    UniqueFile source_;
    BoundString volumeFolder_;
    int32_t volumeSize_ = 0;
    int32_t volumeCounter_ = 1;
    bool volumeMode_ = false;
    // Bytes of the current volume before the read position. Wider than the 32-bit offsets so that
    // a payload without volumes can be read to its end without overflow.
    int64_t positionInVolume_ = 0;
    bool readFailed_ = false;
    bool checkVolumes_ = true;
    bool volumeMissing_ = false;
    bool setupSealed_ = false;  // the setup file's record was intact: its volumes must have one too
    bool volumeTable_ = false;  // and it holds the volumes' digests (version 2): each must match
    std::vector<VolumeDigest> volumeDigests_;  // of volume 2, 3, ...
    BoundString sourcePath_;                   // of source_
    std::vector<SolidStream> solid_;
    unsigned frameDecoders_;
    std::unique_ptr<DecodeQueue> frames_;  // made with the streams: an LZSS setup costs nothing
    std::size_t nextRead_ = 0;            // the stream the queue reads next
    // The source file that held each stream read into the queue (for naming a damaged one).
    std::vector<BoundString> frameSources_;
    bool streamDamaged_ = false;
    BoundString streamDamage_;
    BoundString damagedFile_;
    IntegrityFault damagedFault_ = IntegrityFault::kNone;
};

}  // namespace tarv
