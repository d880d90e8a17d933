// Fuzz target for the language file and the message table: loads the input as a language file
// under several locales and code pages, asks for every identifier, replaces texts, saves the
// section and loads the saved file again, checking what must hold whatever the bytes. The file
// is read from memory as ReadTextFile reads it from disk, and the saved section is kept in memory.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "text/code_page.h"
#include "text/language_table.h"

namespace {

using tarv::BoundString;
using tarv::LanguageTable;
using tarv::MessageId;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The text ReadTextFile (text/bound_string_list.h) gives for a file of these bytes: it reads pieces
// of 2048 bytes, and a NUL byte ends its piece's text.
std::string TextAsRead(const char* data, std::size_t size) {
    constexpr std::size_t kPiece = 2048;
    std::string text;
    for (std::size_t at = 0; at < size; at += kPiece) {
        const std::size_t piece = std::min(kPiece, size - at);
        const void* nul = std::memchr(data + at, '\0', piece);
        text.append(data + at, nul ? static_cast<const char*>(nul) - (data + at) : piece);
    }
    return text;
}

// What SaveLanguageSection writes: every kept line followed by CR LF.
std::string SavedSection(const LanguageTable& table) {
    std::string bytes;
    for (const BoundString& line : table.SectionLines()) bytes += line.Bytes() + "\r\n";
    return bytes;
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

// The placeholder of every key names the key again. That depends on the identifier and the code
// page only, so it is checked once, not for every key that an input's section holds.
void CheckPlaceholders(std::initializer_list<unsigned> codePages) {
    for (unsigned codePage : codePages) {
        tarv::CodePageScope scope(codePage);
        ForEachId([&](MessageId id) {
            if (*tarv::MessageKeyName(id) == '\0') return;
            Check(tarv::MessageIdOfPlaceholder(tarv::MessagePlaceholder(id)) == id);
        });
    }
}

void CheckLookups(const LanguageTable& table) {
    ForEachId([&](MessageId id) {
        const char* name = tarv::MessageKeyName(id);
        const int index = table.FindMessageLine(id);
        const BoundString text = table.GetMessage(id);
        if (*name == '\0') Check(index == -1);
        if (index < 0) {
            Check(text.IsEmpty());
            return;
        }
        Check(index < table.SectionLines().Count());
        Check(table.SectionLines().At(index) == BoundString(name) + "=" + text);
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
    const std::string saved = SavedSection(table);
    LanguageTable again(lcid);
    again.LoadLanguageText(TextAsRead(saved.data(), saved.size()));
    Check(again.GetLanguageCode() == BoundString("409"));
    const tarv::BoundStringList& before = table.SectionLines();
    const tarv::BoundStringList& after = again.SectionLines();
    Check(after.Count() == (before.Count() > 0 ? before.Count() - 1 : 0));
    for (int i = 0; i < after.Count(); ++i) Check(after.At(i) == before.At(i + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const BoundString text(TextAsRead(reinterpret_cast<const char*>(data), size));

    // Locales with the code pages their texts come in, and one locale taken from the input.
    unsigned inputLcid = 0;
    for (std::size_t i = 0; i < size && i < 3; ++i) inputLcid = inputLcid << 8 | data[i];
    const struct {
        unsigned lcid;
        unsigned codePage;
    } runs[] = {{0x0409, 1252}, {0x0804, 936}, {0x0C04, 950}, {0x0411, 932}, {inputLcid, 950}};
    static const bool placeholdersChecked = (CheckPlaceholders({1252, 936, 950, 932}), true);
    (void)placeholdersChecked;

    const BoundString replacement = ReplacementText(data, size);
    for (const auto& run : runs) {
        tarv::CodePageScope scope(run.codePage);
        LanguageTable table(run.lcid);
        table.LoadLanguageText(text);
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
