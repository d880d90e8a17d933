// The release setup.exe and Tarv-UnInstall.exe, as the kit ships them: their version information and
// manifest carry the project's version, they keep the manifest's promises (administrator, DPI aware,
// common controls 6), they are stripped GUI programs of this build's architecture, and they import
// nothing but system DLLs (no C++ runtime or thread library DLL that a user's machine lacks), and
// they stay within their size budget.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tarv_version.h"

namespace {

// A null `description` means that the file description is not checked for that program.
struct Program {
    const char* name;
    const char* path;
    const char* description;
};

// The paths are macros supplied by the build.
const Program kPrograms[] = {
    {"setup.exe", TARV_RELEASE_SETUP, "TarvInstall Setup"},
    {"Tarv-UnInstall.exe", TARV_RELEASE_UNINSTALLER, nullptr},
};

// `info` is a block filled by GetFileVersionInfoA. A missing entry gives a text in parentheses
// instead of a failure here, so the caller's comparison fails and shows what was missing.
std::string VersionString(const std::vector<char>& info, const std::string& key) {
    // The translation the resource declares, then its string table.
    struct Translation {
        // Laid over the resource's data, so the order and width of the two members must stay as
        // they are.
        WORD language, codePage;
    }* translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &size) ||
        size < sizeof(Translation))
        return "(no translation)";
    char block[64];
    // Both numbers become four hexadecimal digits: language 0x0409 with code page 0x04b0 gives
    // \StringFileInfo\040904b0\. That is 25 characters, well within the buffer.
    wsprintfA(block, "\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    char* value = nullptr;
    if (!VerQueryValueA(info.data(), (block + key).c_str(), reinterpret_cast<void**>(&value), &size))
        return "(no " + key + ")";
    // The pointer leads into `info`; the copy stays valid after that block is gone.
    return std::string(value);
}

// Binary mode keeps line-end conversion from shifting the offsets. A file that cannot be opened
// gives an empty vector, which ends as an empty import list and fails the test there.
std::vector<uint8_t> ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
bool At(const std::vector<uint8_t>& file, std::size_t offset, T& value) {
    // Testing the offset first keeps the subtraction from wrapping, and subtracting instead of
    // adding avoids an overflow with a huge offset. On false, `value` is left as it was.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    // Copied rather than cast, because structures in the file need not be aligned for their type.
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

// The names of the DLLs in a PE file's import directory, lower-cased; empty on a malformed file.
std::set<std::string> ImportedDlls(const std::vector<uint8_t>& file, IMAGE_FILE_HEADER& header,
                                   WORD& subsystem) {
    std::set<std::string> dlls;
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    // e_lfanew is the offset of the four-byte signature, and the file header follows directly. A
    // negative offset becomes a huge one and is refused by At.
    if (!At(file, 0, dos) || !At(file, dos.e_lfanew, signature) || signature != IMAGE_NT_SIGNATURE ||
        !At(file, dos.e_lfanew + 4, header))
        return dlls;
    const std::size_t optional = dos.e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER);
    WORD magic = 0;
    // The result need not be checked: if the read fails, magic stays 0 and the 32-bit branch fails
    // on its own, larger read.
    At(file, optional, magic);
    IMAGE_DATA_DIRECTORY imports{};
    // The two header forms place the data directory at different offsets, so the file's own magic
    // decides, not the architecture of this test.
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 h;
        if (!At(file, optional, h)) return dlls;
        subsystem = h.Subsystem;
        imports = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    } else {
        IMAGE_OPTIONAL_HEADER32 h;
        if (!At(file, optional, h)) return dlls;
        subsystem = h.Subsystem;
        imports = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    }
    // The section table starts after the optional header, whose real size the file header states.
    const std::size_t sections = optional + header.SizeOfOptionalHeader;
    // Turns an address relative to the loaded image into a file offset. With a section at 0x3000
    // whose data starts at 0x1800 in the file, 0x3024 becomes 0x1824.
    const auto offsetOf = [&](DWORD rva, std::size_t& offset) {
        for (WORD i = 0; i < header.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER s;
            if (!At(file, sections + i * sizeof(s), s)) return false;
            if (rva >= s.VirtualAddress &&
                rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
                offset = rva - s.VirtualAddress + s.PointerToRawData;
                return true;
            }
        }
        return false;
    };
    std::size_t at = 0;
    // A program without imports has address 0 here, which lies before the first section, so the
    // list stays empty.
    if (!offsetOf(imports.VirtualAddress, at)) return dlls;
    // The table has no count; a descriptor with no name ends it.
    for (IMAGE_IMPORT_DESCRIPTOR d; At(file, at, d) && d.Name != 0; at += sizeof(d)) {
        std::size_t name = 0;
        // Drops the names already collected, so that a partly read list cannot pass for a complete
        // one.
        if (!offsetOf(d.Name, name)) return {};
        std::string dll;
        while (name < file.size() && file[name] != 0) dll += static_cast<char>(std::tolower(file[name++]));
        // The names are lower-cased to match the list in the test, since linkers differ in how
        // they spell them.
        dlls.insert(dll);
    }
    return dlls;
}

TEST(ReleasePrograms, VersionInformationAndManifestCarryTheProjectVersion) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(p.path, &ignored);
        ASSERT_GT(size, 0u) << p.path;
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(p.path, 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The single backslash asks for the fixed, binary part of the version information; the
        // pointer leads into `info`.
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        // MAKELONG takes the low word first. Version 1.2.3 is expected as 0x00010002 here and
        // 0x00030000 below, with 0 as the fourth number.
        EXPECT_EQ(fixed->dwFileVersionMS,
                  static_cast<DWORD>(MAKELONG(TARV_VERSION_MINOR, TARV_VERSION_MAJOR)));
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, TARV_VERSION_PATCH)));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(VersionString(info, "FileVersion"), TARV_VERSION_QUAD);
        EXPECT_EQ(VersionString(info, "ProductVersion"), TARV_VERSION_QUAD);
        EXPECT_EQ(VersionString(info, "OriginalFilename"), p.name);
        if (p.description != nullptr) {
            EXPECT_EQ(VersionString(info, "FileDescription"), p.description);
        }

        // Loaded as data, the program is mapped without running its code or loading its imports.
        HMODULE module = LoadLibraryExA(p.path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
        ASSERT_NE(found, nullptr);
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The resource has no terminating zero, so its size limits the text. The copy must be made
        // before FreeLibrary unmaps the bytes.
        const std::string manifest(bytes, SizeofResource(module, found));
        FreeLibrary(module);
        // Keeps the search to the part before the description, so a version stated further down,
        // such as that of the common controls, cannot satisfy it.
        const std::string identity = manifest.substr(0, manifest.find("<description>"));
        EXPECT_NE(identity.find("version=\"" TARV_VERSION_QUAD "\""), std::string::npos) << manifest;
        for (const char* promise : {"level=\"requireAdministrator\"", "Microsoft.Windows.Common-Controls",
                                    "version=\"6.0.0.0\"", "dpiAware"})
            EXPECT_NE(manifest.find(promise), std::string::npos) << promise << "\n" << manifest;
    }
}

TEST(ReleasePrograms, StrippedGuiProgramsImportingSystemDllsOnly) {
    // Every Windows since 95 (with its common controls) has these; a new one is a decision.
    const std::set<std::string> system = {"advapi32.dll", "comctl32.dll", "gdi32.dll",
                                          "kernel32.dll", "msvcrt.dll",   "ole32.dll",
                                          "oleaut32.dll", "shell32.dll",  "user32.dll"};
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const std::vector<uint8_t> file = ReadAll(p.path);
        IMAGE_FILE_HEADER header{};
        WORD subsystem = 0;
        const std::set<std::string> dlls = ImportedDlls(file, header, subsystem);
        ASSERT_FALSE(dlls.empty()) << "no import directory read from " << p.path;
        EXPECT_EQ(header.Machine, sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386);
        EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
        EXPECT_EQ(header.PointerToSymbolTable, 0u) << "not stripped";
        EXPECT_EQ(header.NumberOfSymbols, 0u) << "not stripped";
        EXPECT_TRUE(dlls.count("kernel32.dll"));
        for (const std::string& dll : dlls) EXPECT_TRUE(system.count(dll)) << "imports " << dll;
        // The 32-bit programs that every setup file carries keep to their budget (CONTRIBUTING.md):
        // one stray piece of the C++ library (a guarded static, iostreams) costs tens of KB.
        if (sizeof(void*) == 4) {
            EXPECT_LE(file.size(), 384u * 1024u) << "scripts/bench stub_size_bench says what grew";
        }
    }
}

}  // namespace
