#include "extraction_path.h"

#include "description.h"
#include "project/folder_variable_names.h"
#include "text_helpers.h"

namespace tarvpack {

namespace fs = std::filesystem;

bool ExtractionPath(const std::string& destination, fs::path& relative, std::string& why,
                    ProjectCodePage codePage) {
    const std::size_t close = codePage.Find(destination, ']');
    std::string variable;
    if (!destination.empty() && destination[0] == '[' && close != std::string::npos) {
        for (const std::string& name : FolderVariableNames())
            if (AsciiUpper(destination.substr(0, close + 1)) == AsciiUpper(name)) variable = name;
    }
    if (variable.empty()) {
        why = "does not begin with a known folder variable";
        return false;
    }
    const bool absolute = variable == tarv::FolderVariableText(tarv::FolderVariable::kAbsoluteDirectory);
    std::string rest = destination.substr(close + 1);
    if (!absolute && !rest.empty()) {
        if (rest[0] != '\\') {
            why = "has no \"\\\" after its folder variable";
            return false;
        }
        rest = rest.substr(1);
    }
    relative = fs::u8path(variable.substr(1, variable.size() - 2));
    if (rest.empty()) return true;
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        // Big5 trail bytes may be 0x5C: only a backslash of its own separates names.
        const std::size_t slash = codePage.Find(rest, '\\', start);
        std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (absolute && index == 0 && part.size() == 2 && part[1] == ':' && part[0] != '.')
            part = part.substr(0, 1);
        std::string utf8;
        if (part.empty() || part == "." || part == ".." || part.find_first_of("/:") != std::string::npos ||
            part.find('\0') != std::string::npos) {
            why = "has an empty, \".\", \"..\" or unsafe name";
            return false;
        }
        if (!codePage.ToUtf8(part, utf8)) {
            why = std::string("has a name that is not ") + codePage.Name();
            return false;
        }
        relative /= fs::u8path(utf8);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace tarvpack
