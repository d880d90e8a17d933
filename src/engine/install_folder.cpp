#include "engine/install_folder.h"

#include <windows.h>

#include "sys/system_probes.h"
#include "transaction/install_transaction.h"

namespace tarv {

BoundString TrimInstallFolder(const BoundString& path) {
    if (path.Length() < 3 || path.Length() > kMaxInstallFolderBytes) return BoundString();
    if (path.Length() > 4 && path.ReverseFind('\\') == path.Length()) return path.Left(path.Length() - 1);
    return path;
}

bool UseInstallFolder(const BoundString& path, InstallTransaction* changes) {
    if (changes != nullptr) {
        changes->CreateFolderChain(path);
    } else {
        CreateFolderChain(path);
    }
    return SetCurrentDirectoryA(path.CStr()) != FALSE;
}

bool IsFullFolderPath(const BoundString& path) {
    const std::string& bytes = path.Bytes();
    if (bytes.size() >= 3 && ((bytes[0] >= 'A' && bytes[0] <= 'Z') || (bytes[0] >= 'a' && bytes[0] <= 'z')) &&
        bytes[1] == ':' && bytes[2] == '\\')
        return true;
    // "\\server\share": a name after the two backslashes, then a share name.
    if (bytes.size() < 5 || bytes.compare(0, 2, "\\\\") != 0) return false;
    // For \\server\share this is index 8; \\\share gives 2, an empty server name, and is refused.
    const std::size_t share = bytes.find('\\', 2);
    return share != std::string::npos && share > 2 && share + 1 < bytes.size() && bytes[share + 1] != '\\';
}

}  // namespace tarv
