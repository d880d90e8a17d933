#include "tarvpack_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "cli.h"
#include "payload/crc32c.h"
#include "payload/lzss_encoder.h"
#include "payload/pe_signature.h"
#include "payload/setup_trailer.h"

namespace tarvpack::test {

namespace fs = std::filesystem;

// The standard fixes this generator's sequence, so a seed gives the same bytes with every library;
// a distribution object would not promise that.
std::string RandomBytes(std::size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string TextBytes(std::size_t size, uint32_t seed) {
    static const char* const kWords[] = {"setup",    "install",  "folder", "the", "a",
                                         "file",     "volume",   "stream", "of",  "and",
                                         "registry", "shortcut", "\r\n"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
        text += ' ';
    }
    // The loop overshoots by up to a word and its blank; the cut to the exact size may split a
    // word.
    text.resize(size);
    return text;
}

Workspace::Workspace() : root_(fs::path(dir_.Path())) {
    // Two bytes of "MZ" and kStubSize - 2 random ones make kStubSize in all. A test that needs a
    // real program image writes its own stub.exe over this one.
    Write("stub.exe", "MZ" + RandomBytes(kStubSize - 2, 7));
    Write("lang.lng",
          "[Language=409]\r\nLoadingInstallFiles=Loading...\r\n[Language=804]\r\n"
          "LoadingInstallFiles=\xD5\xFD\xD4\xDA\xD7\xB0\xC8\xEB\r\n");
    MakeFolder("out");
}

fs::path Workspace::Path(const std::string& relative) const {
    return relative.empty() ? root_ : root_ / fs::u8path(relative);
}

// A failed ASSERT leaves only this function; the calling test goes on unless it checks for fatal
// failures.
void Workspace::Write(const std::string& relative, const std::string& bytes) const {
    const fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << "cannot create " << relative;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << relative;
}

// A file that cannot be opened fails the test and gives an empty string, so the caller still
// continues.
std::string Workspace::Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << relative;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool Workspace::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(Path(relative), ec);
}

void Workspace::MakeFolder(const std::string& relative) const { fs::create_directories(Path(relative)); }

std::vector<std::string> Workspace::List(const std::string& relative) const {
    std::vector<std::string> names;
    const fs::path base = Path(relative);
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        std::string name = fs::relative(entry.path(), base).generic_u8string();
        // The slash tells folders from files: app/sub/c.txt listed from app gives "sub/" and
        // "sub/c.txt".
        if (entry.is_directory()) name += "/";
        names.push_back(name);
    }
    // Directory iteration has no promised order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

RunResult Workspace::Run(const std::vector<std::string>& args) const {
    CliEnvironment environment;
    environment.defaultLanguageFiles.push_back(defaultLanguage_.empty() ? Path("no-default-language.lng")
                                                                        : defaultLanguage_);
    environment.defaultStubs = defaultStubs_;
    std::ostringstream out, err;
    RunResult result;
    result.code = RunTarvpack(args, out, err, environment);
    result.out = out.str();
    result.err = err.str();
    return result;
}

RunResult Workspace::Build(const std::vector<std::string>& extra, const std::string& description,
                           const std::string& output) const {
    // The fixed set id keeps separate builds comparable byte for byte, as the signing tests do
    // with their volumes.
    std::vector<std::string> args = {"build",         Arg(description), "-o",   Arg(output), "--stub",
                                     Arg("stub.exe"), "--set-id",       kSetId, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
}

// productExtra lands inside [Product], and the text ends inside [Setup], so a caller can append
// more [Setup] keys before opening its next section.
std::string DescriptionHead(const std::string& productExtra) {
    return "[Product]\n"
           "Name = Viewer\n"
           "Version = 2.0\n"
           "Company = TarvSoft\n"
           "InstallPath = [Program Files]\\TarvSoft\\Viewer\n"
           "ProgramGroup = TarvSoft Viewer\n" +
           productExtra +
           "\n"
           "[Setup]\n"
           "LanguageFile = lang.lng\n";
}

std::unique_ptr<SetupSet> OpenSet(const Workspace& w, const std::string& setup) {
    auto set = std::make_unique<SetupSet>();
    Diagnostics diag;
    const bool opened = set->Open(w.Path(setup), w.Path(setup + ".project.xml"), diag);
    EXPECT_TRUE(opened) << (diag.Messages().empty() ? std::string() : diag.Messages().front());
    // Null after a failed open, so callers must check before use. The move is needed because the
    // conditional would otherwise copy the unique_ptr.
    return opened ? std::move(set) : nullptr;
}

std::vector<std::string> Fields(const tarv::SubTask& sub) {
    std::vector<std::string> fields;
    for (int i = 0; i < sub.FieldCount(); ++i)
        fields.push_back(tarv::FieldName(sub.FieldAt(i).Code()).Bytes() + "=" +
                         sub.FieldAt(i).Value().Bytes());
    return fields;
}

void ExpectExtractedLike(const Workspace& w, const std::string& setup,
                         const std::vector<std::pair<std::string, std::string>>& expected) {
    const RunResult verify = w.Run({"verify", w.Arg(setup)});
    EXPECT_EQ(verify.code, 0) << verify.err;
    const RunResult extract = w.Run({"extract", w.Arg(setup), w.Arg("x")});
    ASSERT_EQ(extract.code, 0) << extract.err;
    for (const auto& [source, extracted] : expected) {
        ASSERT_TRUE(w.Exists("x/" + extracted)) << extracted;
        EXPECT_TRUE(w.Read("x/" + extracted) == w.Read(source)) << extracted;
    }
}

void RewriteProject(const Workspace& w, const std::string& setup,
                    const std::function<void(std::string& xml)>& edit) {
    std::unique_ptr<SetupSet> set = OpenSet(w, setup);
    ASSERT_TRUE(set);
    std::string xml = w.Read(setup + ".project.xml");
    edit(xml);
    const std::string bytes = w.Read(setup);
    tarv::SetupTrailer trailer = set->Trailer();
    set.reset();  // its reader holds the file, which nobody may write meanwhile
    const std::vector<uint8_t> document =
        tarv::LzssEncode(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    trailer.projectSize = static_cast<int32_t>(document.size());
    trailer.field68 = 2;
    const auto tail = trailer.Serialize();
    w.Write(setup, bytes.substr(0, static_cast<std::size_t>(trailer.projectOffset)) +
                       std::string(document.begin(), document.end()) + std::string(tail.begin(), tail.end()));
}

namespace {

// Where the record's covered bytes end and the trailer begins, and the volume table's size.
struct RecordPlace {
    tarv::SignatureFields fields;
    std::size_t trailerEnd = 0, covered = 0, tableSize = 0;
};

RecordPlace PlaceOf(const std::string& file, bool setupFile) {
    RecordPlace place;
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    if (setupFile) place.fields = tarv::FindSignatureFields(data, std::min<std::size_t>(file.size(), 1024));
    place.trailerEnd =
        static_cast<std::size_t>(setupFile ? tarv::TrailerEnd(place.fields, static_cast<int64_t>(file.size()))
                                           : static_cast<int64_t>(file.size()));
    place.covered = place.trailerEnd - 76 - 32;
    if (setupFile && place.covered >= 16) {
        const int64_t count = tarv::VolumeTable::FooterCount(data + place.covered - 16);
        if (count >= 0) place.tableSize = static_cast<std::size_t>(count) * 32 + 16;
    }
    return place;
}

}  // namespace

std::string Resealed(const std::string& file, bool setupFile, const tarv::VolumeTable* table) {
    const RecordPlace place = PlaceOf(file, setupFile);
    std::string covered = file.substr(0, place.covered - place.tableSize);
    if (table != nullptr) {
        const std::vector<uint8_t> bytes = table->Serialize();
        covered.append(bytes.begin(), bytes.end());
    }
    const std::string trailer = file.substr(place.trailerEnd - 76, 76);
    // A signed file's certificate table follows the trailer: the entry that points to it moves with
    // it (the record leaves the entry out).
    const int64_t moved = static_cast<int64_t>(covered.size()) - static_cast<int64_t>(place.covered);
    if (place.fields.certificateTable != 0 && moved != 0) {
        const auto table = static_cast<uint32_t>(place.fields.certificateTable + moved);
        for (int i = 0; i < 4; ++i)
            covered[static_cast<std::size_t>(place.fields.securityEntry) + i] =
                static_cast<char>(table >> (8 * i));
    }
    tarv::IntegrityRecord record;
    record.coveredLength = covered.size();
    record.crc = tarv::CrcSkippingSignatureFields(0, reinterpret_cast<const uint8_t*>(covered.data()),
                                                  covered.size(), 0, place.fields);
    record.crc = tarv::Crc32c(record.crc, trailer.data(), trailer.size());
    const auto recordBytes = record.Serialize();
    return covered + std::string(recordBytes.begin(), recordBytes.end()) + trailer +
           file.substr(place.trailerEnd);
}

tarv::VolumeTable VolumeTableOf(const std::string& setupFile) {
    const RecordPlace place = PlaceOf(setupFile, true);
    tarv::VolumeTable table;
    if (place.tableSize > 0)
        tarv::VolumeTable::Parse(
            reinterpret_cast<const uint8_t*>(setupFile.data()) + place.covered - place.tableSize,
            place.tableSize, &table);
    return table;
}

}  // namespace tarvpack::test
