// Helpers for the project tests: documents built from their task lines, and the fixtures.
#pragma once

#include <initializer_list>
#include <string>

#include "project_fixtures.h"

namespace tarv::test {

// A document in the reader's layout: three header lines, the given lines, the closing line; every
// line followed by CR LF.
inline std::string ProjectDocument(std::initializer_list<std::string> body) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<InstallProject>\r\n"
        "<Version>TarvInstall5.0</Version>\r\n";
    for (const std::string& line : body) text += line + "\r\n";
    return text + "</InstallProject>\r\n";
}

// The designer-written sample project (GB2312, CR LF) and the same document with its element,
// attribute and type names in lower case.
inline std::string SampleProjectBytes() {
    return std::string(reinterpret_cast<const char*>(k_sample_project), sizeof k_sample_project);
}
inline std::string LowerCaseSampleProjectBytes() {
    return std::string(reinterpret_cast<const char*>(k_sample_project_lowercase),
                       sizeof k_sample_project_lowercase);
}

}  // namespace tarv::test
