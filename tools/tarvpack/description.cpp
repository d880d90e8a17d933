#include "description.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "ini_file.h"
#include "project/folder_variable_names.h"
#include "text_convert.h"
#include "text_helpers.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;

// The characters that Windows does not allow in a file name. Name refuses them in the product's
// name and version and in shortcut names.
const char* const kForbiddenNameChars = "\\/:*?\"<>|";

// A source path as written (UTF-8, "/" or "\\"), relative to the description's folder unless
// absolute.
fs::path SourcePath(const fs::path& folder, const std::string& utf8) {
    // Outside Windows a backslash is an ordinary character of a file name, so art\logo.bmp has to
    // become art/logo.bmp to be found. Windows accepts both separators and needs no change.
    std::string portable = utf8;
#ifndef _WIN32
    for (char& c : portable)
        if (c == '\\') c = '/';
#endif
    const fs::path path = fs::u8path(portable);
    return path.is_absolute() ? path : folder / path;
}

// The parts of a destination after its folder variable, split at "\".
std::vector<std::string> SplitBackslash(const std::string& text) {
    // Empty parts are kept: a text with two backslashes in a row between a and b gives a, an empty
    // part and b. CanonicalDestination depends on that to refuse empty folder names.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('\\', start);
        // For the last part slash is npos, and npos - start is still larger than what is left, so
        // substr takes the rest.
        parts.push_back(text.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// C: matches; C alone, CD: and 1: do not.
bool IsDriveName(const std::string& part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

using Handler = std::function<void(const IniEntry&)>;

// One key that a section accepts. Apply finds the entry's KeySpec by name, applies the repeat rule
// and calls the handler, which stores the value.
struct KeySpec {
    const char* name;
    bool list;  // may repeat
    Handler handler;
};

class Loader {
public:
    Loader(Description& d, Diagnostics& diag) : d_(d), diag_(diag) {}

    void Load(const std::vector<IniSection>& sections, bool projectMode);

private:
    // Records an input error with its place and returns normally. Callers must leave or skip by
    // themselves; loading as a whole is not stopped.
    void Error(int line, const std::string& message) {
        diag_.Error(kExitInput, Where(d_.file, line), message);
    }
    void Apply(const IniSection& section, const std::vector<KeySpec>& keys);

    // Value readers: each reports its own error and returns false.
    bool Text(const IniEntry& e, std::string& bytes);
    bool Text(const IniEntry& e, const std::string& utf8, std::string& bytes);
    bool Name(const IniEntry& e, std::string& bytes);
    bool YesNo(const IniEntry& e, bool& value);
    bool Destination(const IniEntry& e, const std::string& utf8, std::string& bytes);
    bool SplitTarget(const IniEntry& e, std::string& folder, std::string& file);
    bool IconSource(const IniEntry& e, std::string& bytes);
    bool WebAddress(const IniEntry& e, std::string& bytes);
    bool Source(const IniEntry& e, const std::string& utf8, SourceRef& source);
    bool RootName(const IniEntry& e, std::string& root);

    void Product(const IniSection& s);
    void Setup(const IniSection& s);
    void Pages(const IniSection& s);
    void UserInfo(const IniSection& s);
    void Files(const IniSection& s);
    void FileLine(const IniEntry& e, bool isFolder);
    void Shortcut(const IniSection& s);
    void Registry(const IniSection& s);
    void Run(const IniSection& s);
    void List(const IniSection& s, const char* key, std::vector<ListValue>& values);
    void Uninstall(const IniSection& s);
    void CheckWhole();

    Description& d_;
    Diagnostics& diag_;
    // True once [Pages] has set the page validly. Load fills the pages left over with a default
    // that depends on other sections, which may come later in the file.
    bool licencePageGiven_ = false, readmePageGiven_ = false, programFolderPageGiven_ = false;
    // Where errors about missing product settings point; 0 as long as no [Product] section was
    // seen.
    int productLine_ = 0;
    // Holds only the sections that may appear once, as they were written.
    std::vector<std::string> seenSections_;
};

bool Loader::Text(const IniEntry& e, std::string& bytes) { return Text(e, e.value, bytes); }

// Messages quote the UTF-8 text that the author typed, not the converted bytes. A value with "<"
// leaves the target as it was.
bool Loader::Text(const IniEntry& e, const std::string& utf8, std::string& bytes) {
    if (utf8.find('<') != std::string::npos) {
        Error(e.line, e.key + ": " + Quoted(utf8) + " holds \"<\", which the project cannot hold");
        return false;
    }
    if (!d_.codePage.FromUtf8(utf8, bytes)) {
        Error(e.line,
              e.key + ": " + Quoted(utf8) + " has characters that " + d_.codePage.Name() + " does not have");
        return false;
    }
    return true;
}

// The characters are searched in the UTF-8 text, where a byte 0x5C is a backslash and nothing
// else. In Big5 the same byte may be the second half of a character and would be refused wrongly.
bool Loader::Name(const IniEntry& e, std::string& bytes) {
    if (e.value.find_first_of(kForbiddenNameChars) != std::string::npos) {
        Error(e.line, e.key + ": " + Quoted(e.value) + " may not contain any of \\ / : * ? \" < > |");
        return false;
    }
    return Text(e, bytes);
}

// On a value it does not know, the target keeps its default and the result is false. Pages uses
// the result to learn whether a page was set.
bool Loader::YesNo(const IniEntry& e, bool& value) {
    const std::string v = AsciiLower(e.value);
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        value = true;
    } else if (v == "no" || v == "false" || v == "off" || v == "0") {
        value = false;
    } else {
        Error(e.line, e.key + ": expected yes or no, not " + Quoted(e.value));
        return false;
    }
    return true;
}

// CanonicalDestination explains a refusal in why, worded so that it continues the sentence after
// the quoted destination.
bool Loader::Destination(const IniEntry& e, const std::string& utf8, std::string& bytes) {
    std::string why;
    if (!CanonicalDestination(utf8, bytes, why, d_.codePage)) {
        Error(e.line, e.key + ": destination " + Quoted(utf8) + " " + why);
        return false;
    }
    return true;
}

bool Loader::IconSource(const IniEntry& e, std::string& bytes) {
    // "[InstallDir]\app.exe" or "[InstallDir]\app.exe,2": the list of installed programs reads
    // an icon index after the last comma.
    std::string path = e.value, index;
    const std::size_t comma = path.rfind(',');
    if (comma != std::string::npos && comma + 1 < path.size() &&
        path.find_first_not_of("0123456789", comma + 1) == std::string::npos) {
        index = path.substr(comma);
        path.resize(comma);
    }
    if (!Destination(e, path, bytes)) return false;
    bytes += index;
    return true;
}

bool Loader::WebAddress(const IniEntry& e, std::string& bytes) {
    // Opened by the list of installed programs when the user clicks it: only a web page, never a
    // program or a file; in ASCII, which every project code page holds unchanged.
    const bool ascii = std::all_of(e.value.begin(), e.value.end(), [](char c) { return (c & 0x80) == 0; });
    if (!IsWebUrl(e.value) || !ascii) {
        Error(e.line, e.key + ": " + Quoted(e.value) + " is not an http:// or https:// address (ASCII, no blanks)");
        return false;
    }
    bytes = e.value;
    return true;
}

// A target path split at its last backslash into the folder and the file name.
bool Loader::SplitTarget(const IniEntry& e, std::string& folder, std::string& file) {
    // [InstallDir]\bin\app.exe gives the folder [InstallDir]\bin and the file app.exe.
    // [InstallDir] alone has no backslash and is refused, since a target has to name a file.
    std::string bytes;
    if (!Destination(e, e.value, bytes)) return false;
    // Big5 trail bytes may be 0x5C: only a backslash of its own separates.
    const std::size_t slash = d_.codePage.ReverseFind(bytes, '\\');
    if (slash == std::string::npos || slash + 1 == bytes.size()) {
        Error(e.line, e.key + ": " + Quoted(e.value) + " names no file after the folder");
        return false;
    }
    folder = bytes.substr(0, slash);
    file = bytes.substr(slash + 1);
    return true;
}

// Keeps the resolved path for opening, and the text and line as written for messages. Whether the
// file exists is not tested here.
bool Loader::Source(const IniEntry& e, const std::string& utf8, SourceRef& source) {
    if (utf8.empty()) {
        Error(e.line, e.key + ": the source path is missing");
        return false;
    }
    source.path = SourcePath(d_.folder, utf8);
    source.written = utf8;
    source.line = e.line;
    return true;
}

bool Loader::RootName(const IniEntry& e, std::string& root) {
    // Either spelling is accepted and the long one is stored: HKLM becomes HKEY_LOCAL_MACHINE, so
    // later code meets one form only.
    static const char* const kRoots[][2] = {
        {"HKEY_CLASSES_ROOT", "HKCR"}, {"HKEY_CURRENT_USER", "HKCU"},   {"HKEY_LOCAL_MACHINE", "HKLM"},
        {"HKEY_USERS", "HKU"},         {"HKEY_CURRENT_CONFIG", "HKCC"},
    };
    for (const auto& r : kRoots) {
        if (SameName(e.value, r[0]) || SameName(e.value, r[1])) {
            root = r[0];
            return true;
        }
    }
    Error(e.line, e.key + ": unknown registry root " + Quoted(e.value));
    return false;
}

// Handlers run in the order of the entries, not of the table, so a handler cannot count on another
// key having been read. An entry with an error is skipped and the rest of the section is still
// read.
void Loader::Apply(const IniSection& section, const std::vector<KeySpec>& keys) {
    std::vector<std::string> seen;
    for (const IniEntry& e : section.entries) {
        const KeySpec* spec = nullptr;
        for (const KeySpec& k : keys)
            if (SameName(e.key, k.name)) spec = &k;
        if (spec == nullptr) {
            Error(e.line, "unknown key " + Quoted(e.key) + " in [" + section.name + "]");
            continue;
        }
        // Keys marked as list may repeat and are not recorded. For the others the table's spelling
        // is stored, whatever spelling the entry used.
        if (!spec->list) {
            bool twice = false;
            for (const std::string& s : seen) twice = twice || SameName(s, spec->name);
            if (twice) {
                Error(e.line, Quoted(e.key) + " is given twice in [" + section.name + "]");
                continue;
            }
            // Recorded before the handler runs, so a key with a bad value still counts as given
            // and a second one is reported.
            seen.push_back(spec->name);
        }
        spec->handler(e);
    }
}

void Loader::Product(const IniSection& s) {
    productLine_ = s.line;
    Apply(s, {
                 {"Name", false, [&](const IniEntry& e) { Name(e, d_.name); }},
                 {"Version", false, [&](const IniEntry& e) { Name(e, d_.version); }},
                 {"Company", false, [&](const IniEntry& e) { Text(e, d_.company); }},
                 {"InstallPath", false, [&](const IniEntry& e) { Destination(e, e.value, d_.installPath); }},
                 {"ProgramGroup", false,
                  [&](const IniEntry& e) {
                      // A backslash makes a group inside a group; each level must be a valid folder name.
                      const std::string& v = e.value;
                      if (v.find_first_of("/:*?\"<>|") != std::string::npos ||
                          (!v.empty() && v.front() == '\\') || (!v.empty() && v.back() == '\\') ||
                          v.find("\\\\") != std::string::npos) {
                          Error(e.line, "ProgramGroup: " + Quoted(v) +
                                            " is not a folder name (no / : * ? \" < > |, no empty level)");
                          return;
                      }
                      Text(e, d_.programGroup);
                  }},
                 {"Languages", false, [&](const IniEntry& e) { Text(e, d_.languages); }},
                 {"Icon", false, [&](const IniEntry& e) { IconSource(e, d_.icon); }},
                 {"AboutUrl", false, [&](const IniEntry& e) { WebAddress(e, d_.aboutUrl); }},
                 {"HelpUrl", false, [&](const IniEntry& e) { WebAddress(e, d_.helpUrl); }},
                 {"VolumeSize", false,
                  [&](const IniEntry& e) {
                      const std::string& v = e.value;
                      if (v.empty() || v.size() > 10 ||
                          v.find_first_not_of("0123456789") != std::string::npos || std::stoll(v) <= 0 ||
                          std::stoll(v) > 2147483647LL) {
                          Error(e.line, "VolumeSize: expected a number of bytes from 1 to 2147483647, not " +
                                            Quoted(v));
                          return;
                      }
                      d_.volumeSize = std::stoll(v);
                      d_.volumeSizeLine = e.line;
                  }},
                 {"Project", false, [&](const IniEntry& e) { Source(e, e.value, d_.project); }},
                 // Read before everything else (ReadCodePage): every text is converted to it.
                 {"CodePage", false, [](const IniEntry&) {}},
             });
}

// Shares two small handler makers between its keys: document for pages that may be web archives,
// and plain for files taken as they are.
void Loader::Setup(const IniSection& s) {
    // The extension alone decides the kind, in upper or lower case. With a wrong extension the
    // source stays stored, but the recorded error already makes the load fail.
    const auto document = [&](const IniEntry& e, SourceRef& ref, bool& isMht) {
        if (!Source(e, e.value, ref)) return;
        const std::string ext = AsciiLower(ref.path.extension().u8string());
        if (ext == ".mht" || ext == ".mhtml") {
            isMht = true;
        } else if (ext != ".htm" && ext != ".html") {
            Error(e.line, e.key + ": a document must end in .htm, .html, .mht or .mhtml: " + Quoted(e.value));
        }
    };
    const auto plain = [&](SourceRef& ref) {
        // The address is copied into the handler because the handler is called later, from Apply,
        // after plain has returned. The target is a member of the description and is still there
        // then.
        return [&, ptr = &ref](const IniEntry& e) { Source(e, e.value, *ptr); };
    };
    d_.setupLine = s.line;
    Apply(s, {
                 {"LanguageFile", false, plain(d_.languageFile)},
                 {"SplashPicture", false, plain(d_.splash)},
                 {"BannerPicture", false, plain(d_.banner)},
                 {"WelcomePicture", false, plain(d_.welcome)},
                 {"Licence", false, [&](const IniEntry& e) { document(e, d_.licence, d_.licenceIsMht); }},
                 {"License", false, [&](const IniEntry& e) { document(e, d_.licence, d_.licenceIsMht); }},
                 {"Readme", false, [&](const IniEntry& e) { document(e, d_.readme, d_.readmeIsMht); }},
                 {"PreInstall", false, plain(d_.preInstall)},
                 {"Uninstaller", false,
                  [&](const IniEntry& e) {
                      // The word none is reserved for having no uninstaller. A file with that very
                      // name can be given as ./none.
                      if (SameName(e.value, "none")) {
                          d_.noUninstaller = true;
                      } else {
                          Source(e, e.value, d_.uninstaller);
                      }
                  }},
             });
}

// Licence and License set the same page, so both spellings are tied to the same switch and the
// same given mark.
void Loader::Pages(const IniSection& s) {
    Apply(s, {
                 {"Welcome", false, [&](const IniEntry& e) { YesNo(e, d_.pageWelcome); }},
                 {"Licence", false, [&](const IniEntry& e) { licencePageGiven_ = YesNo(e, d_.pageLicence); }},
                 {"License", false, [&](const IniEntry& e) { licencePageGiven_ = YesNo(e, d_.pageLicence); }},
                 {"Readme", false, [&](const IniEntry& e) { readmePageGiven_ = YesNo(e, d_.pageReadme); }},
                 {"UserInfo", false, [&](const IniEntry& e) { YesNo(e, d_.pageUserInfo); }},
                 {"ProgramFolder", false,
                  [&](const IniEntry& e) { programFolderPageGiven_ = YesNo(e, d_.pageProgramFolder); }},
                 {"InstallPath", false, [&](const IniEntry& e) { YesNo(e, d_.pageInstallPath); }},
                 {"Progress", false,
                  [&](const IniEntry& e) {
                      bool shown = true;
                      // YesNo reports a malformed value itself, so the message below is kept for a
                      // plain no. A yes is accepted and changes nothing.
                      if (YesNo(e, shown) && !shown)
                          Error(e.line,
                                "Progress: the progress page cannot be hidden: entering it is what installs");
                  }},
                 {"Finish", false,
                  [&](const IniEntry& e) {
                      // The words map to one of three states, so a restart and running programs
                      // cannot both be asked for.
                      const std::string v = AsciiLower(e.value);
                      if (v == "run") {
                          d_.finish = FinishPage::kRun;
                      } else if (v == "restart") {
                          d_.finish = FinishPage::kRestart;
                      } else if (v == "no" || v == "none") {
                          d_.finish = FinishPage::kNone;
                      } else {
                          Error(e.line, "Finish: expected run, restart or no, not " + Quoted(e.value));
                      }
                  }},
             });
}

void Loader::UserInfo(const IniSection& s) {
    Apply(s, {
                 {"Root", false, [&](const IniEntry& e) { RootName(e, d_.userRoot); }},
                 {"Key", false,
                  [&](const IniEntry& e) {
                      if (e.value.empty()) {
                          Error(e.line, "Key: the registry key is missing");
                          return;
                      }
                      // The key is stored with a leading backslash in either case: SOFTWARE\Demo
                      // becomes \SOFTWARE\Demo. CheckWhole builds its default in the same form.
                      Text(e, e.value[0] == '\\' ? e.value : "\\" + e.value, d_.userKey);
                  }},
                 {"UserValue", false, [&](const IniEntry& e) { Text(e, d_.userValue); }},
                 {"CompanyValue", false, [&](const IniEntry& e) { Text(e, d_.companyValue); }},
                 {"DefaultUser", false, [&](const IniEntry& e) { Text(e, d_.defaultUser); }},
                 {"DefaultCompany", false, [&](const IniEntry& e) { Text(e, d_.defaultCompany); }},
             });
}

// Reads SOURCE -> DESTINATION with an optional kind. For "bin\app.exe -> [InstallDir]\bin, stored"
// the source is bin\app.exe, the destination [InstallDir]\bin and the kind N.
void Loader::FileLine(const IniEntry& e, bool isFolder) {
    // The first arrow splits the line, so a source path cannot contain "->" itself.
    const std::size_t arrow = e.value.find("->");
    if (arrow == std::string::npos) {
        Error(e.line, e.key + ": expected SOURCE -> DESTINATION, not " + Quoted(e.value));
        return;
    }
    FileSpec spec;
    spec.isFolder = isFolder;
    spec.line = e.line;
    std::string destination = Trim(e.value.substr(arrow + 2));
    // Whatever follows the last comma is read as the option. This cannot cut a valid destination
    // in two, because CanonicalDestination refuses commas.
    const std::size_t comma = destination.rfind(',');
    if (comma != std::string::npos) {
        const std::string option = AsciiLower(Trim(destination.substr(comma + 1)));
        destination = Trim(destination.substr(0, comma));
        static const char* const kKinds[][2] = {
            {"normal", "a"}, {"stored", "n"}, {"launch", "l"}, {"registry", "r"}};
        bool known = false;
        for (const auto& k : kKinds) {
            if (option == k[0] || option == k[1]) {
                // The stored kind is the capital of the short form: n gives 'n' - 'a' + 'A', which
                // is N.
                spec.kind = static_cast<char>(k[1][0] - 'a' + 'A');
                known = true;
            }
        }
        // A folder may be normal or stored; the two other kinds are accepted for a single file
        // only.
        if (!known || (isFolder && spec.kind != 'A' && spec.kind != 'N')) {
            Error(e.line,
                  e.key + ": unknown " + (isFolder ? "option" : "kind") + " " + Quoted(option) +
                      (isFolder ? " (a folder takes: stored)" : " (normal, stored, launch, registry)"));
            return;
        }
    }
    // The line is added only if both sides are valid, so d_.files holds no half-filled entry.
    if (!Source(e, Trim(e.value.substr(0, arrow)), spec.source)) return;
    if (!Destination(e, destination, spec.destination)) return;
    d_.files.push_back(std::move(spec));
}

// File and Folder lines go into one list in the order they are written, with isFolder telling them
// apart.
void Loader::Files(const IniSection& s) {
    Apply(s, {
                 {"File", true, [&](const IniEntry& e) { FileLine(e, false); }},
                 {"Folder", true, [&](const IniEntry& e) { FileLine(e, true); }},
                 {"EmptyFolder", true,
                  [&](const IniEntry& e) {
                      ListValue v{{}, e.line};
                      if (Destination(e, e.value, v.text)) d_.emptyFolders.push_back(v);
                  }},
                 {"StoreExtensions", false,
                  [&](const IniEntry& e) {
                      // Accepts several ways of writing a list: "*.zip; .PNG,jpg" becomes zip, png
                      // and jpg. Separators turn into spaces first, so doubled ones do no harm.
                      std::string list = e.value;
                      for (char& c : list)
                          if (c == ',' || c == ';') c = ' ';
                      std::istringstream words(list);
                      for (std::string w; words >> w;) {
                          if (w.compare(0, 2, "*.") == 0) w = w.substr(2);
                          if (!w.empty() && w[0] == '.') w = w.substr(1);
                          // Tested after the prefix is removed, so a word such as *.* is caught by
                          // the star that remains. Only that word is dropped; the others are still
                          // stored.
                          if (w.empty() || w.find_first_of("*?\\/<") != std::string::npos) {
                              Error(e.line, "StoreExtensions: " + Quoted(w) + " is not an extension");
                              continue;
                          }
                          d_.storeExtensions.push_back(AsciiLower(w));
                      }
                  }},
             });
}

// Each [Shortcut] section makes one record, built here and moved into the list at the end.
void Loader::Shortcut(const IniSection& s) {
    ShortcutSpec spec;
    spec.line = s.line;
    bool hasName = false, hasTarget = false;
    Apply(
        s,
        {
            {"Name", false, [&](const IniEntry& e) { hasName = Name(e, spec.name) && !spec.name.empty(); }},
            {"Target", false, [&](const IniEntry& e) { hasTarget = SplitTarget(e, spec.folder, spec.file); }},
            {"Arguments", false, [&](const IniEntry& e) { Text(e, spec.arguments); }},
            {"Icon", false,
             [&](const IniEntry& e) {
                 // An empty Icon is allowed and leaves the field empty; Destination would refuse
                 // it for lacking a folder variable.
                 if (!e.value.empty()) Destination(e, e.value, spec.icon);
             }},
            {"Group", false, [&](const IniEntry& e) { YesNo(e, spec.group); }},
            {"Desktop", false, [&](const IniEntry& e) { YesNo(e, spec.desktop); }},
            {"Startup", false, [&](const IniEntry& e) { YesNo(e, spec.startup); }},
        });
    if (!hasName) Error(s.line, "[Shortcut] needs a Name");
    if (!hasTarget) Error(s.line, "[Shortcut] needs a Target");
    // Added even if something is missing. The error already fails the load, and CheckWhole can
    // still report a missing ProgramGroup in the same run.
    d_.shortcuts.push_back(std::move(spec));
}

// Each section makes one record. Checks that combine several keys wait until Apply is done, since
// the keys may come in any order.
void Loader::Registry(const IniSection& s) {
    RegistrySpec spec;
    spec.line = s.line;
    bool hasKey = false;
    int valueLine = 0;
    std::string valueUtf8;
    Apply(s, {
                 {"Root", false, [&](const IniEntry& e) { RootName(e, spec.root); }},
                 {"Key", false,
                  [&](const IniEntry& e) {
                      // An empty key is treated like a missing one, so the single message after
                      // Apply covers both.
                      if (e.value.empty()) return;
                      hasKey = Text(e, e.value[0] == '\\' ? e.value : "\\" + e.value, spec.key);
                  }},
                 {"Name", false, [&](const IniEntry& e) { Text(e, spec.name); }},
                 {"Value", false,
                  [&](const IniEntry& e) {
                      // The original text and its line are kept for the number check below,
                      // because Type may stand after Value in the section.
                      valueLine = e.line;
                      valueUtf8 = e.value;
                      Text(e, spec.value);
                  }},
                 {"Type", false,
                  [&](const IniEntry& e) {
                      const std::string v = AsciiLower(e.value);
                      // The words and the numeric codes mean the same, and the code is what is
                      // stored. The same holds for Action.
                      if (v == "string" || v == "0") {
                          spec.type = 0;
                      } else if (v == "number" || v == "1") {
                          spec.type = 1;
                      } else {
                          Error(e.line, "Type: expected string or number, not " + Quoted(e.value));
                      }
                  }},
                 {"Action", false,
                  [&](const IniEntry& e) {
                      const std::string v = AsciiLower(e.value);
                      if (v == "write" || v == "0") {
                          spec.action = 0;
                      } else if (v == "delete" || v == "1") {
                          spec.action = 1;
                      } else {
                          Error(e.line, "Action: expected write or delete, not " + Quoted(e.value));
                      }
                  }},
                 {"KeyOnly", false, [&](const IniEntry& e) { YesNo(e, spec.keyOnly); }},
                 {"DeleteOnUninstall", false, [&](const IniEntry& e) { YesNo(e, spec.deleteOnUninstall); }},
             });
    if (!hasKey) Error(s.line, "[Registry] needs a Key");
    // Only a number that will be written needs a value; a deletion or an entry for the key alone
    // does not.
    if (spec.type == 1 && spec.action == 0 && !spec.keyOnly) {
        std::string digits = valueUtf8;
        if (!digits.empty() && digits[0] == '-') digits = digits.substr(1);
        // One minus sign is allowed and then 1 to 10 decimal digits: -12 passes, while 0x10, an
        // empty text and a number of 11 digits do not.
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            Error(valueLine ? valueLine : s.line,
                  "a number value needs a decimal Value, not " + Quoted(valueUtf8));
    }
    d_.registry.push_back(std::move(spec));
}

void Loader::Run(const IniSection& s) {
    RunSpec spec;
    spec.line = s.line;
    bool hasDescription = false, hasProgram = false;
    Apply(s, {
                 {"Description", false,
                  [&](const IniEntry& e) {
                      // An empty description counts as missing, so it gets the message after
                      // Apply.
                      hasDescription = Text(e, spec.description) && !spec.description.empty();
                  }},
                 {"Program", false,
                  [&](const IniEntry& e) { hasProgram = SplitTarget(e, spec.folder, spec.file); }},
                 {"Arguments", false, [&](const IniEntry& e) { Text(e, spec.arguments); }},
             });
    if (!hasDescription) Error(s.line, "[Run] needs a Description");
    if (!hasProgram) Error(s.line, "[Run] needs a Program");
    d_.runs.push_back(std::move(spec));
}

// Serves sections that consist of one repeatable key. A destination that fails its check is
// reported and left out, and the following ones are still read.
void Loader::List(const IniSection& s, const char* key, std::vector<ListValue>& values) {
    Apply(s, {{key, true, [&](const IniEntry& e) {
                   ListValue v{{}, e.line};
                   if (Destination(e, e.value, v.text)) values.push_back(v);
               }}});
}

void Loader::Uninstall(const IniSection& s) {
    d_.uninstallLine = s.line;
    Apply(s, {
                 {"ListEntry", false, [&](const IniEntry& e) { YesNo(e, d_.uninstallListEntry); }},
                 {"Shortcut", false, [&](const IniEntry& e) { YesNo(e, d_.uninstallShortcut); }},
                 {"Extra", false, [&](const IniEntry& e) { Text(e, d_.uninstallExtra); }},
             });
}

// Goes through the sections in file order and then fills in what depends on several of them. An
// unusable section is reported and skipped.
void Loader::Load(const std::vector<IniSection>& sections, bool projectMode) {
    // Sections that fill shared fields may appear once. Shortcut, Registry and Run are absent
    // because each of those sections is a record of its own.
    static const char* const kOnce[] = {"Product", "Setup",      "Pages",     "UserInfo", "Files",
                                        "Fonts",   "Components", "JunkFiles", "Uninstall"};
    static const char* const kProjectModeSections[] = {"Product", "Setup", "Files"};
    for (const IniSection& s : sections) {
        bool once = false;
        for (const char* name : kOnce) once = once || SameName(s.name, name);
        if (once) {
            bool twice = false;
            for (const std::string& seen : seenSections_) twice = twice || SameName(seen, s.name);
            if (twice) {
                Error(s.line, "[" + s.name + "] is given twice");
                continue;
            }
            // Noted before the project mode test, so a repeated section is called repeated even
            // where the section is not allowed at all.
            seenSections_.push_back(s.name);
        }
        if (projectMode) {
            bool allowed = false;
            for (const char* name : kProjectModeSections) allowed = allowed || SameName(s.name, name);
            if (!allowed) {
                Error(s.line,
                      "[" + s.name + "] is not allowed with a project XML: the project has these settings");
                continue;
            }
            if (SameName(s.name, "Product")) {
                // A copy with only the permitted keys goes to Product. Entries keep their own line
                // numbers, so later messages still point to the right place.
                IniSection allowed{s.name, s.line, {}};
                for (const IniEntry& e : s.entries) {
                    if (SameName(e.key, "Project") || SameName(e.key, "VolumeSize") ||
                        SameName(e.key, "CodePage")) {
                        allowed.entries.push_back(e);
                    } else {
                        Error(e.line, Quoted(e.key) +
                                          " is not allowed with a project XML (only Project, "
                                          "VolumeSize and CodePage)");
                    }
                }
                Product(allowed);
                continue;
            }
        }
        if (SameName(s.name, "Product")) {
            Product(s);
        } else if (SameName(s.name, "Setup")) {
            Setup(s);
        } else if (SameName(s.name, "Pages")) {
            Pages(s);
        } else if (SameName(s.name, "UserInfo")) {
            UserInfo(s);
        } else if (SameName(s.name, "Files")) {
            Files(s);
        } else if (SameName(s.name, "Shortcut")) {
            Shortcut(s);
        } else if (SameName(s.name, "Registry")) {
            Registry(s);
        } else if (SameName(s.name, "Run")) {
            Run(s);
        } else if (SameName(s.name, "Fonts")) {
            List(s, "Font", d_.fonts);
        } else if (SameName(s.name, "Components")) {
            List(s, "Component", d_.components);
        } else if (SameName(s.name, "JunkFiles")) {
            List(s, "File", d_.junkFiles);
        } else if (SameName(s.name, "Uninstall")) {
            Uninstall(s);
        } else {
            // Reached only without a project document; with one, an unknown name has already been
            // refused as not allowed.
            Error(s.line, "unknown section [" + s.name + "]");
        }
    }
    // Has to wait until all sections are read, because [Pages] may come before [Setup] or
    // [Product]. Without a setting, the licence and readme pages follow from their documents, and
    // the program folder page from the program group.
    if (!licencePageGiven_) d_.pageLicence = d_.licence.Given();
    if (!readmePageGiven_) d_.pageReadme = d_.readme.Given();
    if (!programFolderPageGiven_) d_.pageProgramFolder = !d_.programGroup.empty();
    // With a project document the product settings come from there, so their absence here is no
    // error.
    if (!projectMode) CheckWhole();
}

// Checks what no single section can decide. Without a [Product] section the line is 0.
void Loader::CheckWhole() {
    const int at = productLine_;
    if (d_.name.empty()) Error(at, "[Product] needs a Name");
    if (d_.version.empty()) Error(at, "[Product] needs a Version");
    if (d_.installPath.empty()) Error(at, "[Product] needs an InstallPath");
    if (!d_.shortcuts.empty() && d_.programGroup.empty())
        Error(d_.shortcuts.front().line,
              "shortcuts need a ProgramGroup in [Product]: without a program group the setup makes no "
              "shortcuts");
    // The name is already in the project's code page and the prefix is plain ASCII, so the two can
    // be joined without another conversion. A product called Editor gets
    // \SOFTWARE\TarvSoft\TarvInstall\Editor.
    if (d_.userKey.empty()) d_.userKey = "\\SOFTWARE\\TarvSoft\\TarvInstall\\" + d_.name;
}

}  // namespace

const std::vector<std::string>& FolderVariableNames() {
    static const std::vector<std::string> kNames(std::begin(tarv::kFolderVariableNames),
                                                 std::end(tarv::kFolderVariableNames));
    return kNames;
}

bool CanonicalDestination(const std::string& utf8, std::string& converted, std::string& why,
                          ProjectCodePage codePage) {
    const std::size_t close = utf8.find(']');
    std::string variable;
    if (!utf8.empty() && utf8[0] == '[' && close != std::string::npos) {
        for (const std::string& name : FolderVariableNames())
            if (SameName(utf8.substr(0, close + 1), name)) variable = name;
    }
    if (variable.empty()) {
        why = "does not begin with a folder variable such as [InstallDir]";
        return false;
    }
    const std::string rest = utf8.substr(close + 1);
    if (rest.find_first_of(",/<") != std::string::npos) {
        why = "may not contain \",\", \"/\" or \"<\"";
        return false;
    }
    const bool absolute = variable == tarv::FolderVariableText(tarv::FolderVariable::kAbsoluteDirectory);
    if (absolute ? rest.empty() : !rest.empty() && rest[0] != '\\') {
        why = absolute ? "needs an absolute path after the variable" : "needs \"\\\" after the variable";
        return false;
    }
    if (!rest.empty()) {
        const std::vector<std::string> parts = SplitBackslash(absolute ? rest : rest.substr(1));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string& p = parts[i];
            if (p.empty() || p == "." || p == "..") {
                why = "has an empty, \".\" or \"..\" folder name";
                return false;
            }
            if (p.find(':') != std::string::npos && !(absolute && i == 0 && IsDriveName(p))) {
                why = "may not contain \":\" (except a drive after [Absolute Directory])";
                return false;
            }
        }
    }
    // The checks above read the UTF-8 text, whose bytes below 0x80 are always characters of their
    // own; the converted bytes may have "\\" as a trail byte.
    std::string convertedRest;
    if (!codePage.FromUtf8(rest, convertedRest)) {
        why = std::string("has characters that ") + codePage.Name() + " does not have";
        return false;
    }
    converted = variable + convertedRest;
    return true;
}

namespace {

// A file that cannot be opened gives an empty line, not an error. Binary mode leaves a carriage
// return in place on every platform, so it is removed here.
std::string FirstLine(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The project's code page, before any text is converted: CodePage in [Product]; in project mode
// without it, what the project document declares, so that a project that tarvpack extracted
// from a Big5 set packs as Big5 again.
void ReadCodePage(const std::vector<IniSection>& sections, bool projectMode, const fs::path& projectOverride,
                  Description& d, Diagnostics& diag) {
    // Both point into sections, which must stay unchanged meanwhile. The first entry of each name
    // is taken, just as Apply keeps the first and reports the second.
    const IniEntry* setting = nullptr;
    const IniEntry* project = nullptr;
    for (const IniSection& s : sections) {
        if (!SameName(s.name, "Product")) continue;
        for (const IniEntry& e : s.entries) {
            if (setting == nullptr && SameName(e.key, "CodePage")) setting = &e;
            if (project == nullptr && SameName(e.key, "Project")) project = &e;
        }
        break;  // a second [Product] is an error of its own
    }
    if (setting != nullptr && !ProjectCodePage::FromSetting(setting->value, d.codePage)) {
        diag.Error(kExitInput, Where(d.file, setting->line),
                   "CodePage: expected 936, gb2312, 950 or big5, not " + Quoted(setting->value));
        return;
    }
    if (!projectMode) return;
    // The path from the command line goes before the Project key, the same choice that
    // LoadDescription makes at its end.
    fs::path xml = projectOverride;
    if (xml.empty() && project != nullptr && !project->value.empty())
        xml = SourcePath(d.folder, project->value);
    // A project that cannot be read is reported when it is loaded.
    const std::string declaration = xml.empty() ? std::string() : FirstLine(xml);
    const ProjectCodePage declared = ProjectCodePage::FromDeclaration(declaration);
    // An explicit setting wins over the document. A difference is only a warning, and only if the
    // document's first line mentions an encoding.
    if (setting == nullptr) {
        d.codePage = declared;
    } else if (declared != d.codePage && AsciiLower(declaration).find("encoding") != std::string::npos) {
        diag.Warning(Where(d.file, setting->line), "CodePage: " + xml.u8string() +
                                                       " declares another encoding (" + Trim(declaration) +
                                                       "); its texts are taken as " + d.codePage.Name());
    }
}

}  // namespace

// path is what gets opened, shown is the name used in messages. On failure the description may be
// partly filled and should not be used.
bool LoadDescription(const fs::path& path, const std::string& shown, const fs::path& projectOverride,
                     Description& description, Diagnostics& diag) {
    description.file = shown;
    // Relative source paths start from this folder, not from the current one, so a build does not
    // depend on where it is run.
    description.folder = path.parent_path();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diag.Error(kExitInput, shown, "cannot read the description");
        return false;
    }
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Taken before parsing, so that syntax errors count too, while errors already in diag from
    // earlier work do not fail this load.
    const int before = diag.ErrorCount();
    const std::vector<IniSection> sections = ParseIni(text, shown, diag);
    // Settled in a pass of its own, because the Loader has to know it from the first section on. A
    // Project key in [Product] is enough, whatever its value.
    bool projectMode = !projectOverride.empty();
    for (const IniSection& s : sections)
        if (SameName(s.name, "Product"))
            for (const IniEntry& e : s.entries) projectMode = projectMode || SameName(e.key, "Project");
    // Must come before the Loader, whose value readers convert each text to d.codePage as they go.
    ReadCodePage(sections, projectMode, projectOverride, description, diag);
    Loader loader(description, diag);
    loader.Load(sections, projectMode);
    if (!projectOverride.empty()) {
        description.project.path = projectOverride;
        description.project.written = projectOverride.u8string();
        description.project.line = 0;
    }
    // Compares error counts only, so warnings do not fail the load.
    return diag.ErrorCount() == before;
}

}  // namespace tarvpack
