/*
 * Cuts paths at the 1-based position ReverseFind gives, where 0 means not found, and sorts names
 * in place.
 */
#include "text/path_helpers.h"

#include <utility>

namespace tarv {

BoundString FolderPart(const BoundString& path) {
    const int slash = path.ReverseFind('\\');
    return slash ? path.Left(slash) : BoundString();
}

BoundString FileNamePart(const BoundString& path) {
    // Without a backslash this is Mid(1), the whole path; "C:\a\b.txt" has its last one at 5 and
    // gives "b.txt".
    return path.Mid(path.ReverseFind('\\') + 1);
}

BoundString ExtensionPart(const BoundString& path) {
    const int dot = path.ReverseFind('.');
    return dot ? path.Mid(dot + 1) : BoundString();
}

void SortCaseInsensitive(std::vector<BoundString>& names) {
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            // The comparison must stay strict: exchanging equal names would keep the passes
            // running forever.
            if (names[i + 1].Upper().Bytes() < names[i].Upper().Bytes()) {
                std::swap(names[i], names[i + 1]);
                exchanged = true;
            }
        }
    }
}

}  // namespace tarv
