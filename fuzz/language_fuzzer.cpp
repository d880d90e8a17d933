// Fuzz target for the language file and the message table: loads the input as a language file
// under several locales and code pages, asks for every identifier, replaces texts, saves the
// section and loads the saved file again, checking what must hold whatever the bytes.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "text/code_page.h"
#include "text/language_table.h"

namespace {

using tarv::BoundString;
using tarv::LanguageTable;
using tarv::MessageId;

void Check(bool condition) {
    if (!condition) std::abort();
}

// A name of this process's own, so that parallel fuzzing jobs never share a file.
const std::string& TempStem() {
    static const std::string stem = [] {
        std::random_device random;
        const std::string name =
            "tarv-language-fuzz-" + std::to_string(random()) + "-" + std::to_string(random());
        return (std::filesystem::temp_directory_path() / name).string();
    }();
    return stem;
}

// Removes its file when the iteration ends, whichever way it leaves.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool WriteAll(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool good = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && good;
}

// A replacement text made from the input: no NUL, CR or LF, so that it stays one line on disk.
BoundString ReplacementText(const uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < 40; ++i)
        if (data[i] != 0 && data[i] != '\r' && data[i] != '\n') text += static_cast<char>(data[i]);
    return BoundString(text);
}

// Every identifier, named or not, and a few numbers beyond the table.
template <typename Visit>
void ForEachId(Visit visit) {
    for (unsigned n = 0; n <= 67; ++n) visit(static_cast<MessageId>(n));
    visit(static_cast<MessageId>(1000u));
    visit(static_cast<MessageId>(UINT_MAX));
}

void CheckLookups(const LanguageTable& table) {
    ForEachId([&](MessageId id) {
        const BoundString name = tarv::MessageKeyName(id);
        const int index = table.FindMessageLine(id);
        const BoundString text = table.GetMessage(id);
        if (name.IsEmpty()) Check(index == -1);
        if (index < 0) {
            Check(text.IsEmpty());
            return;
        }
        Check(index < table.SectionLines().Count());
        Check(table.SectionLines().At(index) == name + "=" + text);
        const MessageId back = tarv::MessageIdOfPlaceholder(tarv::MessagePlaceholder(id));
        Check(back == id);
    });
}

void CheckSetMessage(LanguageTable& table, const BoundString& replacement) {
    const int count = table.SectionLines().Count();
    ForEachId([&](MessageId id) {
        const int index = table.FindMessageLine(id);
        table.SetMessage(id, replacement);
        Check(table.SectionLines().Count() == count);
        Check(table.FindMessageLine(id) == index);
        if (index >= 0) Check(table.GetMessage(id) == replacement);
    });
}

// The saved file has no header, so loading it keeps the saved lines from the second on.
void CheckSaveAndReload(const LanguageTable& table, unsigned lcid) {
    TempFile saved(TempStem() + ".out");
    if (!table.SaveLanguageSection(saved.Path())) return;
    LanguageTable again(lcid);
    again.LoadLanguageFile(saved.Path());
    Check(again.GetLanguageCode() == BoundString("409"));
    const tarv::BoundStringList& before = table.SectionLines();
    const tarv::BoundStringList& after = again.SectionLines();
    Check(after.Count() == (before.Count() > 0 ? before.Count() - 1 : 0));
    for (int i = 0; i < after.Count(); ++i) Check(after.At(i) == before.At(i + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TempFile input(TempStem() + ".ini");
    if (!WriteAll(input.Path(), data, size)) return 0;

    // Locales with the code pages their texts come in, and one locale taken from the input.
    unsigned inputLcid = 0;
    for (std::size_t i = 0; i < size && i < 3; ++i) inputLcid = inputLcid << 8 | data[i];
    const struct {
        unsigned lcid;
        unsigned codePage;
    } runs[] = {{0x0409, 1252}, {0x0804, 936}, {0x0C04, 950}, {0x0411, 932}, {inputLcid, 950}};

    const BoundString replacement = ReplacementText(data, size);
    for (const auto& run : runs) {
        tarv::CodePageScope scope(run.codePage);
        LanguageTable table(run.lcid);
        table.LoadLanguageFile(input.Path());
        Check(table.GetLanguageCode() == table.SystemLanguageCode() ||
              table.GetLanguageCode() == BoundString("409"));
        for (const BoundString& line : table.SectionLines()) Check(line.Left(1) != BoundString("["));
        if (table.SectionLines().Count() > 0) tarv::MessageIdOfPlaceholder(table.SectionLines().At(0));
        CheckLookups(table);
        CheckSetMessage(table, replacement);
        CheckSaveAndReload(table, run.lcid);
    }
    return 0;
}
