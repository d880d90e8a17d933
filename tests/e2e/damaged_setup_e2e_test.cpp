// Damaged and incomplete setup files end to end. A product packed (LZSS) in three volumes behind this
// build's release setup.exe (its licence, a temp file, reaching into volume 2; a stream running from
// volume 2 into volume 3) is copied once per row of a table and damaged as the row says: cut short,
// a byte changed in each part, grown, a volume cut, swapped or taken from a second build of another
// set, changed with its own record made again (which the setup file's SHA-256 of each volume tells),
// the integrity record itself damaged, left out or of the earlier version. Each copy runs silently, and is
// checked for its exit code, its run log, no window, and what reached the install folder: nothing when the
// damage is found at start-up, and nothing either when it is found during the installation, which
// is then undone. The signed sample that the ctest step signed_sample_e2e_sign leaves gets the same
// table, plus its certificate table, which the record does not cover. The same product packed as a
// solid setup (zstd frames and a stored stream, over three volumes) gets rows of its own: its frames
// damaged in a set without records, at start-up and during the installation, and its volumes. A
// few runs go through the windows, where the robot reads the message, on an English and on Chinese
// systems.
#include "uninstall_e2e_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "payload/integrity_record.h"
#include "payload/pe_signature.h"
#include "payload/setup_trailer.h"

namespace tarv::e2e {
namespace {

using robot::PageKind;

constexpr int64_t kTrailerSize = 76;
constexpr int64_t kRecordSize = 32;
constexpr const char* kProductName = "E2E Damaged";
constexpr const char* kOtherSetId = "20261218093000000000042";

// Where the parts of a setup file lie.
struct SetupLayout {
    int64_t stubEnd = 0;       // the payload begins here
    int64_t projectStart = 0;  // with volumes: the volume size
    int64_t projectEnd = 0;    // the padding, if any, begins here
    int64_t recordStart = 0;
    int64_t trailerStart = 0;
    int64_t trailerEnd = 0;  // a signature's certificate table begins here
    int64_t checksum = -1;   // the PE CheckSum field
    int64_t certificateSize = 0;
};

SetupLayout LayoutOf(const std::string& bytes, int64_t stubSize) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const SignatureFields fields = FindSignatureFields(data, std::min<std::size_t>(bytes.size(), 1024));
    SetupLayout layout;
    layout.stubEnd = stubSize;
    layout.trailerEnd = TrailerEnd(fields, static_cast<int64_t>(bytes.size()));
    layout.trailerStart = layout.trailerEnd - kTrailerSize;
    layout.recordStart = layout.trailerStart - kRecordSize;
    SetupTrailer trailer;
    trailer.Parse(data + layout.trailerStart, static_cast<std::size_t>(kTrailerSize));
    layout.projectStart = trailer.projectOffset;
    layout.projectEnd = int64_t{trailer.projectOffset} + trailer.projectSize;
    layout.checksum = fields.checksum;
    layout.certificateSize = fields.certificateTable != 0 ? fields.certificateSize : 0;
    return layout;
}

using InstalledFiles = std::vector<std::pair<std::string, std::string>>;  // below the folder, bytes

// A packed set as it left the packer.
struct PackedSet {
    std::string tag;        // in the rows' folder names
    std::string setupName;  // the volumes beside it are Setup2.Cab, ...
    std::map<std::string, std::string> files;
    SetupLayout setup;
    int64_t volumeSize = 0;
    int64_t payloadEnd = 0;
    InstalledFiles installed;  // what a whole installation puts below the install folder
    bool onlyThese = true;     // and nothing else
};

std::string VolumeName(int number) { return "Setup" + std::to_string(number) + ".Cab"; }

struct PackedSets {
    Workspace ws;
    PackedSet own, other, solid, chained;
    std::vector<tarv::SolidStream> solidStreams, chainedStreams;
    bool ok = false;
};

// The product: the language file and the licence (temp files), two small files, a stored stream
// longer than a volume and a last small file. Without an uninstaller: it plays no part here.
Product DamagedProduct() {
    Product product;
    product.name = kProductName;
    product.setupLines = "Licence = docs/licence.htm\n";
    product.pageLines = "Finish = no\n";
    product.fileLines =
        "File = app/a.txt -> [InstallDir]\\a.txt\n"
        "File = app/a2.txt -> [InstallDir]\\Docs\\a2.txt\n"
        "File = app/b.bin -> [InstallDir]\\b.bin, stored\n"
        "File = app/c.txt -> [InstallDir]\\c.txt\n";
    product.tailSections = "[Uninstall]\nListEntry = no\nShortcut = no\n";
    return product;
}

std::map<std::string, std::string> ReadSet(const tarvpack::test::Workspace& w, const std::string& folder,
                                           const std::string& setupName) {
    std::map<std::string, std::string> files;
    files[setupName] = w.Read(folder + "/" + setupName);
    for (int n = 2; w.Exists(folder + "/" + VolumeName(n)); ++n)
        files[VolumeName(n)] = w.Read(folder + "/" + VolumeName(n));
    return files;
}

void PackOwnSets(PackedSets& sets) {
    tarvpack::test::Workspace& w = sets.ws.w;
    const int64_t stub = static_cast<int64_t>(w.Read("stub.exe").size());
    w.Write("docs/licence.htm", "<html><body><h1>Licence</h1><p>" + tarvpack::test::TextBytes(30000, 21) +
                                    "</p></body></html>\r\n");
    w.Write("app/a.txt", "the first file\r\n");
    w.Write("app/a2.txt", tarvpack::test::TextBytes(3000, 22));
    w.Write("app/b.bin", tarvpack::test::RandomBytes(static_cast<std::size_t>(stub) + 64 * 1024, 23));
    w.Write("app/c.txt", "the last file\r\n");
    const Product product = DamagedProduct();

    // LZSS, a stream per file, so that the streams lie where the table wants them (solid setups
    // have tests of their own): one build without volumes tells where.
    if (!sets.ws.Pack(product, {"--codec", "lzss"})) return;
    std::unique_ptr<tarvpack::SetupSet> plain = tarvpack::test::OpenSet(w);
    if (plain == nullptr) return;
    const std::vector<tarvpack::FileListEntry> streams = plain->Files();
    plain.reset();
    ASSERT_EQ(streams.size(), 6u);
    const tarvpack::FileListEntry& licence = streams[1];
    // The licence runs from volume 1 into volume 2. A volume size that leaves padding before the
    // record, so that the padding is there to damage.
    int64_t volumeSize = licence.offset + licence.size / 2;
    for (int tries = 0;; ++tries, ++volumeSize) {
        ASSERT_LT(tries, 8);
        if (!sets.ws.Pack(product, {"--volume-size", std::to_string(volumeSize), "--codec", "lzss"})) return;
        const SetupLayout layout = LayoutOf(w.Read("out/Setup.exe"), stub);
        if (layout.projectEnd < layout.recordStart) break;
    }
    w.MakeFolder("other");
    const tarvpack::test::RunResult other =
        w.Build({"--volume-size", std::to_string(volumeSize), "--set-id", kOtherSetId, "--codec", "lzss"},
                "desc.ini", "other/Setup.exe");
    ASSERT_EQ(other.code, 0) << other.err;

    std::unique_ptr<tarvpack::SetupSet> set = tarvpack::test::OpenSet(w);
    ASSERT_NE(set, nullptr);
    const auto first = [&](std::size_t i) { return set->VolumeOf(streams[i].offset); };
    const auto last = [&](std::size_t i) { return set->VolumeOf(streams[i].offset + streams[i].size - 1); };
    ASSERT_EQ(last(0), 1) << "the language file lies in the setup file";
    ASSERT_EQ(first(1), 1);
    ASSERT_EQ(last(1), 2) << "the licence runs into volume 2";
    ASSERT_EQ(first(2), 2);
    ASSERT_EQ(last(3), 2);
    ASSERT_EQ(first(4), 2);
    ASSERT_EQ(last(4), 3) << "b.bin runs from volume 2 into volume 3";
    ASSERT_EQ(first(5), 3);
    ASSERT_TRUE(w.Exists("out/Setup3.Cab"));
    ASSERT_FALSE(w.Exists("out/Setup4.Cab"));

    PackedSet& own = sets.own;
    own.tag = "own";
    own.setupName = "Setup.exe";
    own.files = ReadSet(w, "out", own.setupName);
    own.setup = LayoutOf(own.files[own.setupName], stub);
    own.volumeSize = volumeSize;
    own.payloadEnd = streams[5].offset + streams[5].size;
    own.installed = {{"a.txt", w.Read("app/a.txt")},
                     {"Docs\\a2.txt", w.Read("app/a2.txt")},
                     {"b.bin", w.Read("app/b.bin")},
                     {"c.txt", w.Read("app/c.txt")}};
    sets.other = own;
    sets.other.tag = "other";
    sets.other.files = ReadSet(w, "other", own.setupName);
}

// The same product as a solid setup of small frames: the language file's frame, the licence's,
// a.txt and a2.txt in one frame, b.bin stored, c.txt's frame. Volumes end just behind a2.txt's
// frame, so that b.bin runs from volume 1 through volume 2 into volume 3.
// With `chains`, LZMA2 chains instead of zstd frames, which the product's files make the same five
// streams: the language file's chain, the licence's, a.txt and a2.txt in one chain, b.bin, c.txt's.
void PackSolidSet(PackedSets& sets, bool chains) {
    tarvpack::test::Workspace& w = sets.ws.w;
    const int64_t stub = static_cast<int64_t>(w.Read("stub.exe").size());
    const Product product = DamagedProduct();
    const std::vector<std::string> solid =
        chains ? std::vector<std::string>{"--codec", "lzma2"}
               : std::vector<std::string>{"--codec", "zstd", "--frame-size", "65536"};
    if (!sets.ws.Pack(product, solid)) return;
    std::unique_ptr<tarvpack::SetupSet> plain = tarvpack::test::OpenSet(w);
    ASSERT_NE(plain, nullptr);
    std::vector<tarv::SolidStream> streams = plain->Streams();
    plain.reset();  // it holds the file open, which the next build replaces
    ASSERT_EQ(streams.size(), 5u);
    ASSERT_EQ(streams[3].codec, tarv::StreamCodec::kStored);
    const int64_t volumeSize = int64_t{streams[2].offset} + streams[2].length + 1000;
    ASSERT_GT(volumeSize, stub);
    std::vector<std::string> split = solid;
    split.insert(split.end(), {"--volume-size", std::to_string(volumeSize)});
    if (!sets.ws.Pack(product, split)) return;
    std::unique_ptr<tarvpack::SetupSet> set = tarvpack::test::OpenSet(w);
    ASSERT_NE(set, nullptr);
    streams = set->Streams();
    const tarv::SolidStream& b = streams[3];
    ASSERT_EQ(set->VolumeOf(int64_t{streams[2].offset} + streams[2].length - 1), 1)
        << "a2.txt in the setup file";
    ASSERT_EQ(set->VolumeOf(b.offset), 1);
    ASSERT_EQ(set->VolumeOf(int64_t{b.offset} + b.length - 1), 3) << "b.bin runs into volume 3";
    ASSERT_TRUE(w.Exists("out/Setup3.Cab"));
    ASSERT_FALSE(w.Exists("out/Setup4.Cab"));

    PackedSet& p = chains ? sets.chained : sets.solid;
    p = sets.own;
    p.tag = chains ? "chained" : "solid";
    p.files = ReadSet(w, "out", p.setupName);
    p.setup = LayoutOf(p.files[p.setupName], stub);
    p.volumeSize = volumeSize;
    p.payloadEnd = int64_t{streams.back().offset} + streams.back().length;
    (chains ? sets.chainedStreams : sets.solidStreams) = streams;
}

// The signed sample, as the fixture step left it; the product's files from its staged copy.
// `missing` says why the step could not sign.
void ReadSignedSample(PackedSet& sample, std::string* missing) {
    const std::string folder = WindowsView(TARV_SIGNED_SAMPLE_DIR);
    if (Exists(folder + "\\skipped.txt")) {
        *missing = tarv::test::ReadBytes(folder + "\\skipped.txt");
        return;
    }
    sample.tag = "signed";
    sample.setupName = "SampleNotesSetup.exe";
    const std::string out = folder + "\\out\\";
    ASSERT_TRUE(Exists(out + sample.setupName)) << "the ctest step signed_sample_e2e_sign makes it";
    sample.files[sample.setupName] = tarv::test::ReadBytes(out + sample.setupName);
    for (int n = 2; Exists(out + VolumeName(n)); ++n)
        sample.files[VolumeName(n)] = tarv::test::ReadBytes(out + VolumeName(n));
    const int64_t stub = static_cast<int64_t>(tarv::test::ReadBytes(WindowsView(TARV_SETUP_EXE)).size());
    sample.setup = LayoutOf(sample.files[sample.setupName], stub);
    ASSERT_GT(sample.setup.certificateSize, 0) << "not signed";
    const std::string staged = WindowsView(TARV_SAMPLE_DIR) + "\\";
    sample.installed = {{"SampleNotes.exe", tarv::test::ReadBytes(staged + "bin\\SampleNotes.exe")},
                        {"Notes\\Welcome.txt", tarv::test::ReadBytes(staged + "product\\Notes\\Welcome.txt")},
                        {"Notes\\examples.zip", tarv::test::ReadBytes(staged + "data\\examples.zip")}};
    sample.onlyThese = false;
}

// Packed once for all the tests of a run.
const PackedSets& Sets() {
    static const std::unique_ptr<PackedSets> sets = [] {
        auto packed = std::make_unique<PackedSets>();
        PackOwnSets(*packed);
        if (!::testing::Test::HasFailure()) PackSolidSet(*packed, false);
        if (!::testing::Test::HasFailure()) PackSolidSet(*packed, true);
        packed->ok = !::testing::Test::HasFailure();
        return packed;
    }();
    return *sets;
}

// --- Damage ------------------------------------------------------------------------------------

// One copy of a set, to be damaged.
struct SetCopy {
    const PackedSet& set;
    std::map<std::string, std::string> files;

    std::string& Setup() { return files.at(set.setupName); }
    const SetupLayout& Layout() const { return set.setup; }
};

// Changes a copy; false when the row does not apply to this set.
using Damage = std::function<bool(SetCopy&)>;
using Place = int64_t (*)(const SetupLayout&);

void FlipByte(std::string& bytes, int64_t at) {
    bytes[static_cast<std::size_t>(at)] = static_cast<char>(bytes[static_cast<std::size_t>(at)] ^ 0xFF);
}

void SetField68(std::string& bytes, int64_t trailerStart, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(trailerStart + 68 + i)] = static_cast<char>(value >> (8 * i));
}

Damage CutSetup(Place at) {
    return [at](SetCopy& copy) {
        copy.Setup().resize(static_cast<std::size_t>(at(copy.Layout())));
        return true;
    };
}

Damage FlipSetup(Place at) {
    return [at](SetCopy& copy) {
        const int64_t place = at(copy.Layout());
        if (place < 0) return false;
        FlipByte(copy.Setup(), place);
        return true;
    };
}

// Appends `count` bytes of the setup file itself, those from `from` on.
Damage AppendToSetup(Place from, int64_t count) {
    return [from, count](SetCopy& copy) {
        std::string& setup = copy.Setup();
        setup += setup.substr(static_cast<std::size_t>(from(copy.Layout())), static_cast<std::size_t>(count));
        return true;
    };
}

Damage AppendBytesToSetup(std::string bytes) {
    return [bytes](SetCopy& copy) {
        copy.Setup() += bytes;
        return true;
    };
}

Damage ChangeVolume(int number, std::function<void(std::string&)> change) {
    return [number, change](SetCopy& copy) {
        change(copy.files.at(VolumeName(number)));
        return true;
    };
}

// A set as a builder without integrity records writes it: content and trailer, 2 at byte 68.
Damage WithoutRecords(bool volumesToo) {
    return [volumesToo](SetCopy& copy) {
        const SetupLayout& layout = copy.Layout();
        std::string& setup = copy.Setup();
        std::string trailer = setup.substr(static_cast<std::size_t>(layout.trailerStart), kTrailerSize);
        SetField68(trailer, 0, 2);
        setup = setup.substr(0, static_cast<std::size_t>(layout.projectEnd)) + trailer;
        if (!volumesToo) return true;
        const int64_t size = copy.set.volumeSize;
        for (int n = 2; copy.files.count(VolumeName(n)) != 0; ++n) {
            std::string& volume = copy.files[VolumeName(n)];
            const int64_t share = std::min(size, copy.set.payloadEnd - (n - 1) * size);
            std::string volumeTrailer = volume.substr(volume.size() - kTrailerSize);
            SetField68(volumeTrailer, 0, 2);
            volume = volume.substr(0, static_cast<std::size_t>(share)) + volumeTrailer;
        }
        return true;
    };
}

// How a run ends.
enum class End {
    kNotStarted,           // the program image is cut: Windows refuses it, or it ends with a code not 0
    kNoSetupData,          // 1: a program with nothing appended
    kSetupFileDamaged,     // 7 before anything is extracted
    kTempFilesDamaged,     // 7: the setup file, found when the temp files are extracted
    kVolumeAtStart,        // 7: a volume the temp files need; nothing changed
    kVolumeDuringInstall,  // 7: the installation stops at the volume and is undone
    kStreamDuringInstall,  // 7: a stream in the setup file, met during the installation (undone too)
    kVolumeMissing,        // 5 (volume 3: met during the installation, which is undone)
    kInstalled,            // 0 with every file as packed
};

DWORD ExitCodeOf(End end) {
    switch (end) {
    case End::kNoSetupData:
        return 1;
    case End::kVolumeMissing:
        return 5;
    case End::kInstalled:
        return 0;
    default:
        return 7;
    }
}

// These runs end at the setup file's check, before the setup takes the lock that allows one setup
// of a product at a time: they can run side by side.
bool EndsBeforeTheLock(End end) {
    return end == End::kNotStarted || end == End::kNoSetupData || end == End::kSetupFileDamaged;
}

struct Row {
    const char* name;
    Damage damage;
    End end;
    int volume = 0;  // the volume the run log names
};

// Damage to the setup file; for unsigned and signed files alike.
const std::vector<Row>& SetupFileRows() {
    static const std::vector<Row> rows = {
        {"CutInTheHeaders", CutSetup([](const SetupLayout&) { return int64_t{300}; }), End::kNotStarted},
        {"CutInTheStub", CutSetup([](const SetupLayout& l) { return l.stubEnd / 2; }), End::kNotStarted},
        {"CutAtTheStubsLastByte", CutSetup([](const SetupLayout& l) { return l.stubEnd - 1; }),
         End::kNotStarted},
        {"BareStub", CutSetup([](const SetupLayout& l) { return l.stubEnd; }), End::kNoSetupData},
        {"CutAfterTheStub", CutSetup([](const SetupLayout& l) { return l.stubEnd + 1; }),
         End::kSetupFileDamaged},
        {"CutInThePayload", CutSetup([](const SetupLayout& l) { return (l.stubEnd + l.projectStart) / 2; }),
         End::kSetupFileDamaged},
        {"CutAtTheProject", CutSetup([](const SetupLayout& l) { return l.projectStart; }),
         End::kSetupFileDamaged},
        {"CutInTheProject",
         CutSetup([](const SetupLayout& l) { return (l.projectStart + l.projectEnd) / 2; }),
         End::kSetupFileDamaged},
        {"CutAfterTheProject", CutSetup([](const SetupLayout& l) { return l.projectEnd; }),
         End::kSetupFileDamaged},
        {"CutAtTheRecord", CutSetup([](const SetupLayout& l) { return l.recordStart; }),
         End::kSetupFileDamaged},
        {"CutInTheRecord", CutSetup([](const SetupLayout& l) { return l.recordStart + 20; }),
         End::kSetupFileDamaged},
        {"CutAtTheTrailer", CutSetup([](const SetupLayout& l) { return l.trailerStart; }),
         End::kSetupFileDamaged},
        {"CutInTheTrailer", CutSetup([](const SetupLayout& l) { return l.trailerStart + 40; }),
         End::kSetupFileDamaged},
        {"TrailersLastByteCut", CutSetup([](const SetupLayout& l) { return l.trailerEnd - 1; }),
         End::kSetupFileDamaged},
        // The text that DOS would print: no program reads it, but it is part of the file.
        {"ByteInTheDosStub", FlipSetup([](const SetupLayout&) { return int64_t{0x60}; }),
         End::kSetupFileDamaged},
        {"ByteInTheLanguageFile", FlipSetup([](const SetupLayout& l) { return l.stubEnd + 64; }),
         End::kSetupFileDamaged},
        {"ByteInThePayload", FlipSetup([](const SetupLayout& l) { return (l.stubEnd + l.projectStart) / 2; }),
         End::kSetupFileDamaged},
        {"ByteInTheProject",
         FlipSetup([](const SetupLayout& l) { return (l.projectStart + l.projectEnd) / 2; }),
         End::kSetupFileDamaged},
        {"ByteInThePadding",
         FlipSetup([](const SetupLayout& l) { return l.projectEnd < l.recordStart ? l.projectEnd : -1; }),
         End::kSetupFileDamaged},
        {"RecordsMagic", FlipSetup([](const SetupLayout& l) { return l.recordStart; }),
         End::kSetupFileDamaged},
        // The last volume's SHA-256 in the volume table before the record.
        {"ByteInTheVolumeDigests", FlipSetup([](const SetupLayout& l) { return l.recordStart - 16 - 5; }),
         End::kSetupFileDamaged},
        {"RecordsCoveredLength", FlipSetup([](const SetupLayout& l) { return l.recordStart + 16; }),
         End::kSetupFileDamaged},
        {"RecordsCrc", FlipSetup([](const SetupLayout& l) { return l.recordStart + 24; }),
         End::kSetupFileDamaged},
        {"RecordsOwnCrc", FlipSetup([](const SetupLayout& l) { return l.recordStart + 28; }),
         End::kSetupFileDamaged},
        {"TrailersSetIdentifier", FlipSetup([](const SetupLayout& l) { return l.trailerStart + 3; }),
         End::kSetupFileDamaged},
        {"TrailersProjectOffset", FlipSetup([](const SetupLayout& l) { return l.trailerStart + 60; }),
         End::kSetupFileDamaged},
        {"TrailersProjectSize", FlipSetup([](const SetupLayout& l) { return l.trailerStart + 64; }),
         End::kSetupFileDamaged},
        {"TrailersVolumeNumber", FlipSetup([](const SetupLayout& l) { return l.trailerStart + 72; }),
         End::kSetupFileDamaged},
        {"OneByteAppended", AppendBytesToSetup("\n"), End::kSetupFileDamaged},
        {"FourKilobytesAppended", AppendBytesToSetup(tarvpack::test::RandomBytes(4096, 31)),
         End::kSetupFileDamaged},
        {"TrailerAppendedAgain",
         AppendToSetup([](const SetupLayout& l) { return l.trailerStart; }, kTrailerSize),
         End::kSetupFileDamaged},
        {"RecordAndTrailerAppendedAgain",
         AppendToSetup([](const SetupLayout& l) { return l.recordStart; }, kRecordSize + kTrailerSize),
         End::kSetupFileDamaged},
        // A signature changes the PE checksum, so the record leaves it out: nothing the setup reads
        // is wrong.
        {"ChecksumField", FlipSetup([](const SetupLayout& l) { return l.checksum; }), End::kInstalled},
        // Without its marker the file reads as one without a record; every byte it installs is
        // still right.
        {"TrailersMarker", FlipSetup([](const SetupLayout& l) { return l.trailerStart + 68; }),
         End::kInstalled},
    };
    return rows;
}

// Sets without integrity records (other builders, older ones) install as they always did.
const std::vector<Row>& NoRecordRows() {
    static const std::vector<Row> rows = {
        {"MarkedWithoutRecordRecordLeft",
         [](SetCopy& copy) {
             SetField68(copy.Setup(), copy.Layout().trailerStart, 2);
             return true;
         },
         End::kInstalled},
        {"SetupFileWithoutRecord", WithoutRecords(false), End::kInstalled},
        {"SetWithoutRecords", WithoutRecords(true), End::kInstalled},
    };
    return rows;
}

// Where a volume file's record begins: 32 bytes before its trailer.
int64_t VolumeRecord(const std::string& volume) {
    return static_cast<int64_t>(volume.size()) - kTrailerSize - kRecordSize;
}

const std::vector<Row>& VolumeRows() {
    static const std::vector<Row> rows = {
        // Volume 2 is met while the temp files are extracted, before the wizard.
        {"Volume2Byte", ChangeVolume(2, [](std::string& v) { FlipByte(v, 1000); }), End::kVolumeAtStart, 2},
        {"Volume2Record", ChangeVolume(2, [](std::string& v) { FlipByte(v, VolumeRecord(v) + 24); }),
         End::kVolumeAtStart, 2},
        // Cut short, its trailer is gone: it reads as another set's, and nobody is there to ask for
        // a better one.
        {"Volume2CutShort", ChangeVolume(2, [](std::string& v) { v.resize(v.size() - 40); }),
         End::kVolumeAtStart, 2},
        {"Volume2CutInHalf", ChangeVolume(2, [](std::string& v) { v.resize(v.size() / 2); }),
         End::kVolumeAtStart, 2},
        {"Volume2OfAnotherSet",
         [](SetCopy& copy) {
             copy.files["Setup2.Cab"] = Sets().other.files.at("Setup2.Cab");
             return true;
         },
         End::kVolumeAtStart, 2},
        {"Volumes2And3Swapped",
         [](SetCopy& copy) {
             std::swap(copy.files["Setup2.Cab"], copy.files["Setup3.Cab"]);
             return true;
         },
         End::kVolumeAtStart, 2},
        // As before the records: a volume missing in a silent run ends it with 5.
        {"Volume2Missing",
         [](SetCopy& copy) {
             copy.files.erase("Setup2.Cab");
             return true;
         },
         End::kVolumeMissing, 2},
        // Volume 3 is met during the installation, in the middle of b.bin.
        {"Volume3Byte", ChangeVolume(3, [](std::string& v) { FlipByte(v, 1000); }), End::kVolumeDuringInstall,
         3},
        {"Volume3Record", ChangeVolume(3, [](std::string& v) { FlipByte(v, VolumeRecord(v)); }),
         End::kVolumeDuringInstall, 3},
        {"Volume3CutShort", ChangeVolume(3, [](std::string& v) { v.resize(v.size() - 1); }),
         End::kVolumeDuringInstall, 3},
        {"Volume3Grown", ChangeVolume(3, [](std::string& v) { v += std::string(100, 'x'); }),
         End::kVolumeDuringInstall, 3},
        {"Volume3OfAnotherSet",
         [](SetCopy& copy) {
             copy.files["Setup3.Cab"] = Sets().other.files.at("Setup3.Cab");
             return true;
         },
         End::kVolumeDuringInstall, 3},
        {"Volume2InVolume3sPlace",
         [](SetCopy& copy) {
             copy.files["Setup3.Cab"] = copy.files.at("Setup2.Cab");
             return true;
         },
         End::kVolumeDuringInstall, 3},
        {"Volume3Missing",
         [](SetCopy& copy) {
             copy.files.erase("Setup3.Cab");
             return true;
         },
         End::kVolumeMissing, 3},
        // The setup file's intact record says its builder sealed every volume: one without a
        // marker lost it.
        {"Volume3sMarker",
         ChangeVolume(
             3, [](std::string& v) { FlipByte(v, static_cast<int64_t>(v.size()) - kTrailerSize + 68); }),
         End::kVolumeDuringInstall, 3},
    };
    return rows;
}

// A volume changed as somebody else would change it: its bytes, and its own integrity record made
// again for them (it proves no origin). Only the setup file's SHA-256 of the volume tells.
Damage ForgeVolume(int number) {
    return [number](SetCopy& copy) {
        const auto found = copy.files.find(VolumeName(number));
        if (found == copy.files.end()) return false;
        FlipByte(found->second, 1000);
        found->second = tarvpack::test::Resealed(found->second, false);
        return true;
    };
}

// The setup file's SHA-256 of a volume changed, its table and record made again to match.
Damage ChangeVolumeDigest(int number) {
    return [number](SetCopy& copy) {
        tarv::VolumeTable table = tarvpack::test::VolumeTableOf(copy.Setup());
        if (table.digests.size() < static_cast<std::size_t>(number - 1)) return false;
        table.digests[static_cast<std::size_t>(number - 2)][7] ^= 0x20;
        copy.Setup() = tarvpack::test::Resealed(copy.Setup(), true, &table);
        return true;
    };
}

// The setup file's record as an earlier packer wrote it (version 1: no volume table).
Damage OldVersionRecord() {
    return [](SetCopy& copy) {
        if (tarvpack::test::VolumeTableOf(copy.Setup()).digests.empty()) return false;
        copy.Setup() = tarvpack::test::Resealed(copy.Setup(), true);
        return true;
    };
}

// The setup file's record (version 2) holds the SHA-256 of each volume: a volume changed and its
// own record made again is damaged, as is one whose digest in the setup file changed. A setup
// file with a version-1 record installs as before. `volume2` says when volume 2 is met (our set:
// at start-up; the sample: during the installation); volume 3 is met during the installation.
std::vector<Row> VolumeDigestRows(End volume2) {
    return {
        {"Volume2ChangedAndItsRecordMadeAgain", ForgeVolume(2), volume2, 2},
        {"Volume3ChangedAndItsRecordMadeAgain", ForgeVolume(3), End::kVolumeDuringInstall, 3},
        {"Volume2sDigestChanged", ChangeVolumeDigest(2), volume2, 2},
        {"Volume3sDigestChanged", ChangeVolumeDigest(3), End::kVolumeDuringInstall, 3},
        {"OldVersionRecord", OldVersionRecord(), End::kInstalled},
    };
}

// A byte of the solid set's stream `index` changed, in its setup file (of the chained set with
// `chains`).
Damage FlipSolidStream(std::size_t index, bool chains) {
    return [index, chains](SetCopy& copy) {
        const tarv::SolidStream& s = (chains ? Sets().chainedStreams : Sets().solidStreams).at(index);
        FlipByte(copy.Setup(), int64_t{s.offset} + s.length / 2);
        return true;
    };
}

Damage Both(Damage first, Damage second) {
    return [first, second](SetCopy& copy) { return first(copy) && second(copy); };
}

// The solid set: the same volume checks, and without records its frames' own checksums.
std::vector<Row> SolidRows(bool chains) {
    const auto FlipStream = [chains](std::size_t index) { return FlipSolidStream(index, chains); };
    return {
        {"Intact", [](SetCopy&) { return true; }, End::kInstalled},
        {"SetWithoutRecords", WithoutRecords(true), End::kInstalled},
        // The language file's frame: start-up cannot read the language file.
        {"LanguageFrameWithoutRecords", Both(WithoutRecords(true), FlipStream(0)), End::kSetupFileDamaged},
        // The licence's frame: the temp files are extracted before the wizard.
        {"LicenceFrameWithoutRecords", Both(WithoutRecords(true), FlipStream(1)), End::kTempFilesDamaged},
        // a.txt's and a2.txt's frame, met by the installation: nothing of it is installed.
        {"ProductFrameWithoutRecords", Both(WithoutRecords(true), FlipStream(2)), End::kStreamDuringInstall},
        {"ProductFrame", FlipStream(2), End::kSetupFileDamaged},
        // Volume 2 is first needed by b.bin, during the installation.
        {"Volume2Byte", ChangeVolume(2, [](std::string& v) { FlipByte(v, 1000); }), End::kVolumeDuringInstall,
         2},
        {"Volume3Byte", ChangeVolume(3, [](std::string& v) { FlipByte(v, 10); }), End::kVolumeDuringInstall,
         3},
        {"Volume3Missing",
         [](SetCopy& copy) {
             copy.files.erase("Setup3.Cab");
             return true;
         },
         End::kVolumeMissing, 3},
    };
}

// What only a signed file has: its certificate table, which the record does not cover.
const std::vector<Row>& SignatureRows() {
    static const std::vector<Row> rows = {
        {"ByteInTheCertificateTable",
         FlipSetup([](const SetupLayout& l) { return l.trailerEnd + l.certificateSize / 2; }),
         End::kInstalled},
        {"CutInTheCertificateTable",
         CutSetup([](const SetupLayout& l) { return l.trailerEnd + l.certificateSize / 2; }),
         End::kSetupFileDamaged},
        {"CertificateTableCutOff", CutSetup([](const SetupLayout& l) { return l.trailerEnd; }),
         End::kInstalled},
    };
    return rows;
}

// --- Files below a folder ----------------------------------------------------------------------

// The temp names that new files are written under before they are moved into place.
std::vector<std::string> TempNamesBelow(const std::string& folder) {
    std::vector<std::string> temps;
    for (const std::string& path : FileNamesBelow(folder)) {
        const std::size_t name = path.find_last_of('\\') + 1;
        if (_strnicmp(path.c_str() + name, "~tarv", 5) == 0) temps.push_back(path);
    }
    return temps;
}

// A run that has ended, committed or undone, leaves no journal: with the last one gone, the
// folders that hold journals go too.
void ExpectNoJournal() {
    EXPECT_FALSE(Exists(WindowsFolder() + "\\TarvInstall"));
    EXPECT_FALSE(Exists(TempFolder() + "TarvInstall Journal"));
}

// `expected` below `folder`, byte for byte, and with `onlyThese` nothing else.
void ExpectFiles(const std::string& folder, const InstalledFiles& expected, bool onlyThese) {
    std::vector<std::string> names;
    for (const auto& file : expected) {
        names.push_back(file.first);
        const std::string path = folder + "\\" + file.first;
        if (!Exists(path)) {
            ADD_FAILURE() << "not installed: " << path;
            continue;
        }
        EXPECT_TRUE(tarv::test::ReadBytes(path) == file.second) << path << " differs from what was packed";
    }
    std::sort(names.begin(), names.end());
    if (onlyThese) {
        EXPECT_EQ(Joined(FileNamesBelow(folder)), Joined(names)) << "in " << folder;
    }
}

// --- Silent runs -------------------------------------------------------------------------------

// One row's copy and its run.
struct RowRun {
    const Row* row = nullptr;
    std::string name;
    std::string folder;  // the copy's folder
    std::string setupPath;
    std::string installFolder;
    std::string logPath;
    robot::Process process;
    bool started = false;
    std::string startError;
    DWORD code = 0xFFFFFFFF;
    std::vector<std::string> windows;
};

BOOL CALLBACK NoteWindowOfRuns(HWND window, LPARAM parameter) {
    auto* runs = reinterpret_cast<std::vector<RowRun*>*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    for (RowRun* run : *runs) {
        if (!run->started || run->process.Id() != owner) continue;
        char name[128] = {};
        GetClassNameA(window, name, sizeof name);
        const std::string seen = std::string(name) + " \"" + robot::Text(window) + "\"";
        if (std::find(run->windows.begin(), run->windows.end(), seen) == run->windows.end())
            run->windows.push_back(seen);
    }
    return TRUE;
}

// Starts every run of `runs` at once and notes each one's top-level windows until all have ended
// (at most kWait); a run still going then is a hang, and is ended.
void RunTogether(std::vector<RowRun*> runs) {
    for (RowRun* run : runs) {
        const std::string options = "/S /LOG=" + run->logPath + " /D=" + run->installFolder;
        run->started = run->process.Start(run->setupPath, options, run->folder, &run->startError);
        // Wine now and then refuses to start a sound program (error 1359): a second try tells that
        // from a program that cannot start.
        if (!run->started && run->row->end != End::kNotStarted) {
            std::printf("%s: %s; trying once more\n", run->name.c_str(), run->startError.c_str());
            run->started = run->process.Start(run->setupPath, options, run->folder, &run->startError);
        }
    }
    const DWORD start = GetTickCount();
    const auto anyRunning = [&] {
        return std::any_of(runs.begin(), runs.end(),
                           [](RowRun* run) { return run->started && run->process.Running(); });
    };
    while (anyRunning() && GetTickCount() - start < static_cast<DWORD>(kWait.count())) {
        EnumWindows(NoteWindowOfRuns, reinterpret_cast<LPARAM>(&runs));
        Sleep(1);
    }
    for (RowRun* run : runs) {
        if (!run->started) continue;
        std::string error;
        if (!run->process.WaitForExit(robot::Timeout(0), &run->code, &error)) {
            ADD_FAILURE() << run->name << ": " << error;
            run->process.Terminate(99);
        }
    }
}

class DamagedSetup : public WizardRun {
protected:
    static std::string InstallFolderOf(const std::string& name) { return "C:\\Tarv E2E\\Damaged\\" + name; }

    // Writes the copy of `set` damaged as `damage` says into rows/<name>; false when it does not apply.
    bool WriteCopy(const PackedSet& set, const Damage& damage, const std::string& name, std::string* folder) {
        SetCopy copy{set, set.files};
        if (!damage(copy)) return false;
        for (const auto& file : copy.files) ws_.w.Write("rows/" + name + "/" + file.first, file.second);
        *folder = ws_.w.Path("rows/" + name).string();
        std::replace(folder->begin(), folder->end(), '/', '\\');
        return true;
    }

    // Every row that applies to `set`, silently: those that end before the lock side by side, the
    // others one after another.
    void RunRows(const PackedSet& set, const std::vector<Row>& rows) {
        std::vector<std::unique_ptr<RowRun>> runs;
        for (const Row& row : rows) {
            auto run = std::make_unique<RowRun>();
            run->row = &row;
            run->name = set.tag + "-" + row.name;
            if (!WriteCopy(set, row.damage, run->name, &run->folder)) {
                std::printf("%s: does not apply\n", run->name.c_str());
                continue;
            }
            run->setupPath = run->folder + "\\" + set.setupName;
            run->installFolder = InstallFolderOf(run->name);
            run->logPath = run->folder + "\\setup.log";
            runs.push_back(std::move(run));
        }
        // Each run is checked before the next one starts: an installation of the same product
        // into another folder takes the earlier one's files away.
        constexpr std::size_t kTogether = 12;
        std::vector<RowRun*> batch;
        const auto runBatch = [&] {
            RunTogether(batch);
            for (RowRun* run : batch) Check(*run, set);
            batch.clear();
        };
        for (auto& run : runs) {
            if (!EndsBeforeTheLock(run->row->end)) continue;
            batch.push_back(run.get());
            if (batch.size() == kTogether) runBatch();
        }
        if (!batch.empty()) runBatch();
        for (auto& run : runs) {
            if (EndsBeforeTheLock(run->row->end)) continue;
            batch.push_back(run.get());
            runBatch();
        }
    }

    // The runs that meet their end during the installation, which is then undone.
    static bool UndoneDuringInstall(const RowRun& run) {
        const End end = run.row->end;
        return end == End::kVolumeDuringInstall || end == End::kStreamDuringInstall ||
               (end == End::kVolumeMissing && run.row->volume == 3);
    }

    static void Check(const RowRun& run, const PackedSet& set) {
        SCOPED_TRACE(run.name);
        const End end = run.row->end;
        const std::string log = run.started && Exists(run.logPath) ? tarv::test::ReadBytes(run.logPath) : "";
        EXPECT_TRUE(run.windows.empty()) << "windows of the silent setup:\n" << Joined(run.windows);
        ExpectNoJournal();
        if (end == End::kNotStarted) {
            const std::string what =
                run.started ? "ended with exit code " + std::to_string(run.code) : std::string("not started");
            std::printf("%s: %s\n", run.name.c_str(), what.c_str());
            if (run.started) {
                EXPECT_NE(run.code, 0u) << log;
            }
            EXPECT_FALSE(Exists(run.installFolder));
            return;
        }
        ASSERT_TRUE(run.started) << run.startError;
        const DWORD code = ExitCodeOf(end);
        EXPECT_EQ(run.code, code) << log;
        EXPECT_NE(log.find(FailureLine(run)), std::string::npos) << FailureLine(run) << "\n" << log;
        EXPECT_NE(log.find("exit code " + std::to_string(code)), std::string::npos) << log;
        if (end == End::kInstalled) {
            ExpectFiles(run.installFolder, set.installed, set.onlyThese);
            EXPECT_EQ(Joined(TempNamesBelow(run.installFolder)), "");
            return;
        }
        // Nothing of the run stays, not even its install folder: a damage or a missing volume met
        // during the installation undoes what was written before it (a.txt and a2.txt, when the
        // damage lies behind them).
        EXPECT_FALSE(Exists(run.installFolder)) << Joined(FileNamesBelow(run.installFolder));
        if (UndoneDuringInstall(run)) {
            EXPECT_NE(log.find("the installation is undone: the computer is as it was"), std::string::npos)
                << log;
        }
    }

    static constexpr const char* kStoppedAndUndone =
        "the installation stopped and was undone: nothing was changed";

    // The line of the run log that says why the run ended.
    static std::string FailureLine(const RowRun& run) {
        const std::string volume = run.folder + "\\" + VolumeName(run.row->volume);
        switch (run.row->end) {
        case End::kNoSetupData:
            return "no setup data: not a setup file";
        case End::kSetupFileDamaged:
        case End::kTempFilesDamaged:
            return "the setup file " + run.setupPath + " is damaged or incomplete; nothing was installed";
        case End::kVolumeAtStart:
            return "the volume " + volume + " is damaged or incomplete; nothing was installed";
        case End::kVolumeDuringInstall:
            return "the volume " + volume + " is damaged or incomplete; " + kStoppedAndUndone;
        case End::kStreamDuringInstall:
            return "the setup file " + run.setupPath + " is damaged or incomplete; " + kStoppedAndUndone;
        case End::kVolumeMissing:
            return "volume " + std::to_string(run.row->volume) + " is missing";
        case End::kInstalled:
            return "the installation is complete";
        case End::kNotStarted:
            break;
        }
        return "";
    }
};

using DamagedSilently = DamagedSetup;

TEST_F(DamagedSilently, TheSetupFileIsCheckedBeforeAnythingIsExtracted) {
    ASSERT_TRUE(Sets().ok);
    RunRows(Sets().own, SetupFileRows());
}

TEST_F(DamagedSilently, SetsWithoutIntegrityRecordsInstall) {
    ASSERT_TRUE(Sets().ok);
    RunRows(Sets().own, NoRecordRows());
}

TEST_F(DamagedSilently, EachVolumeIsCheckedWhenItIsOpened) {
    ASSERT_TRUE(Sets().ok);
    RunRows(Sets().own, VolumeRows());
}

TEST_F(DamagedSilently, EachVolumeMatchesItsDigestInTheSetupFile) {
    ASSERT_TRUE(Sets().ok);
    static const std::vector<Row> rows = VolumeDigestRows(End::kVolumeAtStart);
    RunRows(Sets().own, rows);
}

TEST_F(DamagedSilently, ASolidSetupsFramesAndVolumesAreChecked) {
    ASSERT_TRUE(Sets().ok);
    static const std::vector<Row> rows = SolidRows(false);
    RunRows(Sets().solid, rows);
}

TEST_F(DamagedSilently, AChainedSetupsFramesAndVolumesAreChecked) {
    ASSERT_TRUE(Sets().ok);
    static const std::vector<Row> rows = SolidRows(true);
    RunRows(Sets().chained, rows);
}

TEST_F(DamagedSilently, ASignedSetupFileIsCheckedButNotItsCertificateTable) {
    PackedSet sample;
    std::string missing;
    ASSERT_NO_FATAL_FAILURE(ReadSignedSample(sample, &missing));
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::vector<Row> rows = SetupFileRows();
    rows.insert(rows.end(), SignatureRows().begin(), SignatureRows().end());
    // The signature vouches for the setup file, and through its volume table for the volumes: a
    // volume changed and its own record made again does not install.
    static const std::vector<Row> digestRows = VolumeDigestRows(End::kVolumeDuringInstall);
    rows.insert(rows.end(), digestRows.begin(), digestRows.end());
    RunRows(sample, rows);
}

// --- Through the windows -----------------------------------------------------------------------

// The message's texts as a reader of the system's language expects them, in UTF-8.
struct DamagedTexts {
    const char* caption;
    const char* setupFile;
    const char* volume;
    const char* nothingChanged;
    const char* newCopy;
};

const DamagedTexts& TextsForThisSystem() {
    static const DamagedTexts english = {
        "Setup",
        "The setup file is damaged or incomplete:",
        "A setup file is damaged, incomplete or belongs to another setup:",
        "Setup has not changed anything on this computer.",
        "Please get a new copy of the setup files (download them again) and run setup again.",
    };
    static const DamagedTexts simplified = {
        "安装程序",
        "安装文件已损坏或不完整：",
        "安装文件已损坏、不完整或属于另一个安装程序：",
        "安装程序没有对这台计算机做任何更改。",
        "请重新获取（重新下载）安装文件，然后再次运行安装程序。",
    };
    static const DamagedTexts traditional = {
        "安裝程式",
        "安裝檔案已損毀或不完整：",
        "安裝檔案已損毀、不完整或屬於另一個安裝程式：",
        "安裝程式沒有對這部電腦做任何變更。",
        "請重新取得（重新下載）安裝檔案，然後再執行一次安裝程式。",
    };
    return GetACP() == 936 ? simplified : GetACP() == 950 ? traditional : english;
}

// The whole message in the system's code page. Whether found at start-up or during the
// installation (which is undone then), it says that nothing was changed.
std::string ExpectedMessage(bool volume, const std::string& file) {
    const DamagedTexts& t = TextsForThisSystem();
    return Ansi(volume ? t.volume : t.setupFile) + "\r\n" + file + "\r\n\r\n" + Ansi(t.nothingChanged) +
           "\r\n\r\n" + Ansi(t.newCopy);
}

class DamagedWindows : public DamagedSetup {
protected:
    // Starts the damaged copy without options but /D=, so that each run has its own install folder.
    void StartCopy(const PackedSet& set, const Damage& damage, const std::string& name) {
        ASSERT_TRUE(WriteCopy(set, damage, name, &folder_));
        installFolder_ = InstallFolderOf(name);
        ASSERT_TRUE(setup_.Start(folder_ + "\\" + set.setupName, "/D=" + installFolder_, folder_, &error_))
            << error_;
    }

    // The damaged message: its caption, text and one OK button, answered.
    void AnswerDamagedMessage(const std::string& shot, const std::string& text) {
        const robot::MessageBoxInfo box = WaitForBox(shot);
        ASSERT_NE(box.window, nullptr);
        EXPECT_EQ(robot::FindTopWindow(robot::WizardFrameQuery(setup_.Id())), nullptr)
            << "no wizard under it";
        EXPECT_EQ(box.caption, Ansi(TextsForThisSystem().caption));
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        Answer(box, IDOK);
    }

    // Through the wizard to the progress page, where volume 3 is met.
    void InstallUntilVolume3() {
        WaitForFrame();
        ASSERT_NE(WaitForPage(PageKind::Welcome), nullptr);
        ClickFrame(robot::kNextButton);
        AcceptLicence();
        ClickFrame(robot::kNextButton);
        ASSERT_NE(WaitForPage(PageKind::InstallPath), nullptr);
        ClickFrame(robot::kNextButton);
    }

    // Volume 3 damaged: the wizard closes, the installation is undone, then the message says that
    // nothing was changed.
    void Volume3DamagedDuringTheInstallation(const std::string& name) {
        const PackedSet& set = Sets().own;
        ASSERT_NO_FATAL_FAILURE(
            StartCopy(set, ChangeVolume(3, [](std::string& v) { FlipByte(v, 1000); }), name));
        ASSERT_NO_FATAL_FAILURE(InstallUntilVolume3());
        const robot::MessageBoxInfo box = WaitForBox("damaged-volume-during-installation");
        ASSERT_NE(box.window, nullptr);
        EXPECT_FALSE(IsWindow(frame_)) << "the wizard is closed before the message";
        EXPECT_EQ(box.caption, Ansi(TextsForThisSystem().caption));
        // a.txt and a2.txt were written before volume 3 was met; the undoing took them away.
        EXPECT_EQ(box.text, ExpectedMessage(true, folder_ + "\\Setup3.Cab"));
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        Answer(box, IDOK);
        EXPECT_EQ(WaitForExit(), 7u);
        EXPECT_FALSE(Exists(installFolder_)) << Joined(FileNamesBelow(installFolder_));
        ExpectNoJournal();
    }

    std::string folder_;
    std::string installFolder_;
};

struct StartCase {
    const char* name;
    Damage damage;
    bool volume;  // the message names volume 2, else the setup file
    DWORD code;
};

class DamagedAtStart : public DamagedWindows, public ::testing::WithParamInterface<StartCase> {};

// Found before the wizard: the message alone, nothing installed.
TEST_P(DamagedAtStart, TheMessageNamesTheFileAndSaysNothingChanged) {
    ASSERT_TRUE(Sets().ok);
    const PackedSet& set = Sets().own;
    ASSERT_NO_FATAL_FAILURE(StartCopy(set, GetParam().damage, std::string("windows-") + GetParam().name));
    const std::string file = folder_ + "\\" + (GetParam().volume ? "Setup2.Cab" : set.setupName);
    ASSERT_NO_FATAL_FAILURE(
        AnswerDamagedMessage("damaged-message", ExpectedMessage(GetParam().volume, file)));
    EXPECT_EQ(WaitForExit(), GetParam().code);
    EXPECT_FALSE(Exists(installFolder_));
    ExpectNoJournal();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedAtStart,
    ::testing::Values(
        StartCase{"PayloadByte",
                  FlipSetup([](const SetupLayout& l) { return (l.stubEnd + l.projectStart) / 2; }), false, 7},
        StartCase{"Volume2Byte", ChangeVolume(2, [](std::string& v) { FlipByte(v, 1000); }), true, 7},
        StartCase{"Volume2ChangedAndItsRecordMadeAgain", ForgeVolume(2), true, 7},
        StartCase{"BareStub", CutSetup([](const SetupLayout& l) { return l.stubEnd; }), false, 1}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(DamagedWindows, AVolumeDamagedDuringTheInstallationClosesTheWizardFirst) {
    ASSERT_TRUE(Sets().ok);
    Volume3DamagedDuringTheInstallation("windows-Volume3Byte");
}

TEST_F(DamagedWindows, AnotherSetsVolumeIsAskedForAndNamedWhenNoneIsGiven) {
    ASSERT_TRUE(Sets().ok);
    const PackedSet& set = Sets().own;
    ASSERT_NO_FATAL_FAILURE(StartCopy(
        set,
        [](SetCopy& copy) {
            copy.files["Setup2.Cab"] = Sets().other.files.at("Setup2.Cab");
            return true;
        },
        "windows-Volume2OfAnotherSet"));
    const HWND prompt = WaitForVolumePrompt();
    ASSERT_NE(prompt, nullptr) << error_;
    EXPECT_EQ(robot::Text(robot::Control(prompt, 1013)), folder_);
    ASSERT_TRUE(robot::ClickControl(prompt, 1022, &error_)) << error_;
    ASSERT_NO_FATAL_FAILURE(
        AnswerDamagedMessage("damaged-message", ExpectedMessage(true, folder_ + "\\Setup2.Cab")));
    EXPECT_EQ(WaitForExit(), 7u);
    EXPECT_FALSE(Exists(installFolder_));
    ExpectNoJournal();
}

// On a Chinese system the message comes in its code page, from texts built into the program.
class DamagedChinese : public DamagedWindows {
protected:
    void SetUp() override {
        DamagedWindows::SetUp();
        // The GB2312 and the Big5 system run the same test: each keeps its own pictures.
        shots_ += "-cp" + std::to_string(GetACP());
        CreateDirectoryA(shots_.c_str(), nullptr);
        std::printf("screenshots: %s\n", shots_.c_str());
    }
};

TEST_F(DamagedChinese, TheMessagesAreInTheSystemsCodePage) {
    ASSERT_TRUE(Sets().ok);
    ASSERT_TRUE(GetACP() == 936 || GetACP() == 950) << "code page " << GetACP();
    const DamagedTexts& t = TextsForThisSystem();
    for (const char* text : {t.caption, t.setupFile, t.volume, t.nothingChanged, t.newCopy})
        EXPECT_EQ(Ansi(text).find('?'), std::string::npos) << text << ": not all in code page " << GetACP();
    const PackedSet& set = Sets().own;
    ASSERT_NO_FATAL_FAILURE(
        StartCopy(set, FlipSetup([](const SetupLayout& l) { return (l.stubEnd + l.projectStart) / 2; }),
                  "chinese-PayloadByte"));
    ASSERT_NO_FATAL_FAILURE(
        AnswerDamagedMessage("damaged-message", ExpectedMessage(false, folder_ + "\\" + set.setupName)));
    EXPECT_EQ(WaitForExit(), 7u);
    Volume3DamagedDuringTheInstallation("chinese-Volume3Byte");
}

}  // namespace
}  // namespace tarv::e2e
