// The size of the programs that every setup file carries: the release setup.exe (the stub) and
// Tarv-UnInstall.exe (packed into every product that can be removed). Each is reported against the
// budget of 384 KB (393,216 bytes) as a ratio, with a table of what takes the space, read from the
// linker's map of the same build: by output section (what the file holds) and by library and object
// file (where it comes from). The difference between the sections' sum and the file size is the
// PE headers and the padding of each section to the file alignment. Fails when a program is over
// its budget.
//
//   stub_size_bench [PROGRAM.exe...]    (default: the release programs of this build tree; each
//                                        PROGRAM.exe needs PROGRAM.exe.map beside it)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 300 KB until installs became transactions: the journal, the backups and the undoing (the
// uninstaller's checked steps) that every setup must carry took about 80 KB of setup.exe.
constexpr uint64_t kBudget = 384 * 1024;
constexpr std::size_t kObjectsShown = 20;

struct MapSizes {
    std::map<std::string, uint64_t> sections;   // output section -> bytes
    std::map<std::string, uint64_t> libraries;  // library (or lone object) -> bytes
    std::map<std::string, uint64_t> objects;    // library:object -> bytes
    uint64_t total = 0;
};

bool Counted(const std::string& section) {
    // Debugging sections are not in the stripped file, and zero-filled data never is.
    return section != ".bss" && section.rfind(".debug", 0) != 0 && section.rfind(".zdebug", 0) != 0 &&
           section.rfind(".stab", 0) != 0;
}

// "…/libstdc++.a(string-inst.o)" -> {"libstdc++.a", "string-inst.o"}; "…/crt2.o" -> {"crt2.o", ""}.
std::pair<std::string, std::string> Origin(const std::string& source) {
    // The linker's own: the import thunks of the system DLLs' functions.
    if (source == "dll stuff") return {"(import thunks)", ""};
    std::string file = source, member;
    const std::size_t open = source.find('(');
    if (open != std::string::npos && source.back() == ')') {
        file = source.substr(0, open);
        member = source.substr(open + 1, source.size() - open - 2);
    }
    const std::size_t slash = file.find_last_of('/');
    return {slash == std::string::npos ? file : file.substr(slash + 1), member};
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool Hex(const std::string& word, uint64_t& value) {
    if (word.size() < 3 || word.compare(0, 2, "0x") != 0 ||
        word.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
        return false;
    value = std::stoull(word.substr(2), nullptr, 16);
    return true;
}

// What follows the first `skip` words of a line (a source path may hold blanks: "dll stuff").
std::string After(const std::string& line, std::size_t skip) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < skip; ++i) {
        at = line.find_first_not_of(' ', at);
        at = line.find(' ', at);
        if (at == std::string::npos) return std::string();
    }
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// Reads a GNU ld map: input sections (" .text$name 0xADDR 0xSIZE source", the name on a line of its
// own when it is long) below their output section (".text 0xADDR 0xSIZE" at the line's start).
bool ReadMap(const fs::path& path, MapSizes& sizes) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line, current, pending;
    bool inMemoryMap = false;
    const auto add = [&](const std::string& name, uint64_t address, uint64_t bytes,
                         const std::string& source) {
        if (address == 0 || bytes == 0 || !Counted(name) || current.empty() || source.empty()) return;
        const auto [library, object] = Origin(source);
        sizes.libraries[library] += bytes;
        sizes.objects[object.empty() ? library : library + ":" + object] += bytes;
        sizes.total += bytes;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "Linker script and memory map") inMemoryMap = true;
        if (!inMemoryMap || line.empty()) continue;
        const std::vector<std::string> w = Words(line);
        uint64_t address = 0, bytes = 0;
        if (line[0] == '.') {
            // An output section; one without address and size is empty.
            const bool sized = w.size() == 3 && Hex(w[1], address) && Hex(w[2], bytes);
            current = sized && Counted(w[0]) ? w[0] : std::string();
            if (!current.empty()) sizes.sections[current] += bytes;
            pending.clear();
        } else if (line[0] != ' ') {
            current.clear();  // the map's end, or a linker statement
            pending.clear();
        } else if (line.size() > 1 && line[1] == '.') {
            if (w.size() == 1) {
                pending = w[0];
            } else if (w.size() >= 4 && Hex(w[1], address) && Hex(w[2], bytes)) {
                add(w[0], address, bytes, After(line, 3));
                pending.clear();
            }
        } else if (!pending.empty()) {
            if (w.size() >= 3 && Hex(w[0], address) && Hex(w[1], bytes))
                add(pending, address, bytes, After(line, 2));
            pending.clear();
        }
    }
    return sizes.total > 0;
}

std::vector<std::pair<std::string, uint64_t>> Largest(const std::map<std::string, uint64_t>& m) {
    std::vector<std::pair<std::string, uint64_t>> v(m.begin(), m.end());
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return v;
}

void Table(const char* title, const std::vector<std::pair<std::string, uint64_t>>& rows, uint64_t whole,
           std::size_t limit) {
    std::printf("  %-44s %9s %6s\n", title, "bytes", "share");
    uint64_t rest = 0;
    std::size_t restCount = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].second == 0) continue;
        if (i < limit) {
            std::printf("  %-44s %9llu %5.1f%%\n", rows[i].first.c_str(),
                        static_cast<unsigned long long>(rows[i].second), 100.0 * rows[i].second / whole);
        } else {
            rest += rows[i].second;
            ++restCount;
        }
    }
    if (restCount > 0)
        std::printf("  %-44s %9llu %5.1f%%\n", ("(" + std::to_string(restCount) + " more)").c_str(),
                    static_cast<unsigned long long>(rest), 100.0 * rest / whole);
    std::printf("\n");
}

bool Report(const fs::path& program) {
    std::error_code ec;
    const uint64_t size = fs::file_size(program, ec);
    if (ec) {
        std::printf("%s: cannot read it (%s)\n", program.string().c_str(), ec.message().c_str());
        return false;
    }
    MapSizes sizes;
    fs::path map = program;
    map += ".map";
    if (!ReadMap(map, sizes)) {
        std::printf("%s: no linker map with sections in %s\n", program.string().c_str(),
                    map.string().c_str());
        return false;
    }
    const bool within = size <= kBudget;
    std::printf("%s\n  %llu bytes = %.3f x the budget of %llu bytes%s\n\n",
                program.filename().string().c_str(), static_cast<unsigned long long>(size),
                static_cast<double>(size) / kBudget, static_cast<unsigned long long>(kBudget),
                within ? "" : "   OVER BUDGET");

    std::vector<std::pair<std::string, uint64_t>> sections = Largest(sizes.sections);
    uint64_t sectionSum = 0;
    for (const auto& s : sections) sectionSum += s.second;
    if (size > sectionSum) sections.emplace_back("(headers, alignment)", size - sectionSum);
    Table("output section (file alignment included)", sections, size, sections.size());
    Table("library or object file (contents only)", Largest(sizes.libraries), sizes.total, 12);
    Table("largest object files", Largest(sizes.objects), sizes.total, kObjectsShown);
    return within;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> programs(argv + 1, argv + argc);
#if defined(TARV_RELEASE_SETUP) && defined(TARV_RELEASE_UNINSTALLER)
    if (programs.empty()) programs = {TARV_RELEASE_SETUP, TARV_RELEASE_UNINSTALLER};
#endif
    if (programs.empty()) {
        std::fprintf(stderr,
                     "usage: stub_size_bench PROGRAM.exe... (this build has no release programs: "
                     "configure with -DTARV_WINDOWS_PROGRAMS=ON)\n");
        return 2;
    }
    bool ok = true;
    for (const fs::path& program : programs) ok = Report(program) && ok;
    return ok ? 0 : 1;
}
