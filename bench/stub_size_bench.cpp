// The size of the programs that every setup file carries: the release setup.exe (the stub) and
// Tarv-UnInstall.exe (packed into every product that can be removed). Each is reported against the
// budget of 384 KB (393,216 bytes) as a ratio, with a table of what takes the space, read from the
// linker's map of the same build: by output section (what the file holds), by part of the program
// (the folder of src/ an object comes from, each codec's decoder, the C and C++ runtime, the
// resources), by library and object file, and the largest functions. The difference between the
// sections' sum and the file size is the PE headers and the padding of each section to the file
// alignment. It also counts the code that the program holds more than once: a function of a header
// kept by several objects as a local copy of its own (the build options keep such copies out; this
// line shows when a change of options or compiler brings them back). Fails when a program is over
// its budget.
//
//   stub_size_bench [PROGRAM.exe...]    (default: the release programs of this build tree; each
//                                        PROGRAM.exe needs PROGRAM.exe.map beside it)
#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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
    std::map<std::string, uint64_t> parts;      // part of the program (PartOf) -> bytes
    std::map<std::string, uint64_t> functions;  // function (its .text$ section) -> bytes, all copies
    std::map<std::string, uint64_t> copies;     // function -> bytes of its copies beyond the first
    uint64_t total = 0;
};

// The folder of src/ that holds each of our source files, by file name ("remover.cpp" ->
// "src/uninstall"): the archives' members in the map name their object file only. Found from this
// file's own place in the tree; empty when the tree is not there.
std::map<std::string, std::string> SourceFolders() {
    std::map<std::string, std::string> folders;
    std::error_code ec;
    const fs::path src = fs::path(__FILE__).parent_path().parent_path() / "src";
    for (fs::recursive_directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string ext = it->path().extension().string();
        if (ext == ".cpp" || ext == ".c")
            folders[it->path().filename().string()] =
                "src/" + it->path().parent_path().lexically_relative(src).generic_string();
    }
    return folders;
}

// What part of the program an input section comes from: one of our folders, a codec's decoder, the
// C++ library, the C runtime (MinGW's start-up, msvcrt's wrappers, libgcc), the imports, the
// resources.
std::string PartOf(const std::string& library, const std::string& object,
                   const std::map<std::string, std::string>& folders) {
    const auto endsWith = [](const std::string& s, const char* tail) {
        const std::size_t n = std::char_traits<char>::length(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
    };
    if (endsWith(library, ".res")) return "(resources)";
    // The codecs' decoders built from their own sources: "libtarv_zstd_decoder.a" -> "zstd decoder".
    if (library.rfind("libtarv_", 0) == 0 && endsWith(library, "_decoder.a"))
        return library.substr(8, library.size() - 8 - 10) + " decoder";
    if (library == "libstdc++.a") return "C++ library";
    if (library.rfind("libtarv", 0) == 0 || endsWith(library, ".obj")) {
        // "install_worker.cpp.obj" -> "install_worker.cpp"; a lone object is "setup_main.cpp.obj".
        std::string file = object.empty() ? library : object;
        if (endsWith(file, ".obj")) file.resize(file.size() - 4);
        const auto found = folders.find(file);
        return found != folders.end() ? found->second : "(our code, folder unknown)";
    }
    // MinGW's libraries hold the runtime's code in members named "lib32_libmsvcrt_common_a-….o" and
    // the system DLLs' import stubs in the others; libgcc and the start-up objects are code.
    if (library == "(import thunks)" || (endsWith(library, ".a") && object.find("_a-") == std::string::npos &&
                                         library.rfind("libgcc", 0) != 0))
        return "(imports of system DLLs)";
    return "C runtime (MinGW, msvcrt, libgcc)";
}

// ".text$_ZN4tarv7Remover12RemoveFolderERKNS_13RemovalActionE" -> "tarv::Remover::RemoveFolder(...)",
// a clone's suffix (".isra.0", ".constprop.0", ".part.0") kept after the name.
std::string FunctionName(const std::string& section) {
    std::string name = section.substr(section.find('$') + 1), suffix;
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        suffix = " [" + name.substr(dot + 1) + "]";
        name.resize(dot);
    }
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && plain != nullptr) name = plain;
    std::free(plain);
    // Short enough for the table: std::string by its name, a long parameter list as "(...)".
    const std::string longString =
        "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    for (std::size_t at; (at = name.find(longString)) != std::string::npos;)
        name.replace(at, longString.size(), "std::string");
    if (name.size() > 60 && name.back() == ')') {
        std::size_t open = name.size() - 1;
        for (int depth = 0; open > 0; --open) {
            if (name[open] == ')') ++depth;
            if (name[open] == '(' && --depth == 0) break;
        }
        name = name.substr(0, open) + "(...)";
    }
    return name + suffix;
}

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
    const std::map<std::string, std::string> folders = SourceFolders();
    std::set<std::string> seen;  // the functions' sections met so far
    std::string line, current, pending;
    bool inMemoryMap = false;
    const auto add = [&](const std::string& name, uint64_t address, uint64_t bytes,
                         const std::string& source) {
        if (address == 0 || bytes == 0 || !Counted(name) || current.empty() || source.empty()) return;
        const auto [library, object] = Origin(source);
        sizes.libraries[library] += bytes;
        sizes.objects[object.empty() ? library : library + ":" + object] += bytes;
        sizes.parts[PartOf(library, object, folders)] += bytes;
        sizes.total += bytes;
        // One function per section (-ffunction-sections): the same name again is another copy (a
        // header's function kept local by each object, or a helper of the same name written twice).
        if (name.rfind(".text$", 0) == 0) {
            const std::string function = FunctionName(name);
            if (!seen.insert(name).second) sizes.copies[function] += bytes;
            sizes.functions[function] += bytes;
        }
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
    std::printf("  %-62s %9s %6s\n", title, "bytes", "share");
    uint64_t rest = 0;
    std::size_t restCount = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].second == 0) continue;
        if (i < limit) {
            std::printf("  %-62s %9llu %5.1f%%\n", rows[i].first.c_str(),
                        static_cast<unsigned long long>(rows[i].second), 100.0 * rows[i].second / whole);
        } else {
            rest += rows[i].second;
            ++restCount;
        }
    }
    if (restCount > 0)
        std::printf("  %-62s %9llu %5.1f%%\n", ("(" + std::to_string(restCount) + " more)").c_str(),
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
    Table("part of the program (contents only)", Largest(sizes.parts), sizes.total, 24);
    Table("library or object file (contents only)", Largest(sizes.libraries), sizes.total, 12);
    Table("largest object files", Largest(sizes.objects), sizes.total, kObjectsShown);
    Table("largest functions", Largest(sizes.functions), sizes.total, kObjectsShown);
    uint64_t copied = 0;
    for (const auto& c : sizes.copies) copied += c.second;
    std::printf("  code held more than once: %llu bytes in %zu functions%s\n\n",
                static_cast<unsigned long long>(copied), sizes.copies.size(), copied > 0 ? ":" : "");
    if (copied > 0) Table("function (bytes beyond its first copy)", Largest(sizes.copies), copied, 10);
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
