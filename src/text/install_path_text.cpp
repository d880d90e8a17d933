#include "text/install_path_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace tarv {

namespace {

// Plain decimal notation with 16 significant digits, trailing zeros removed, the point kept.
std::string SixteenDigits(double value) {
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.15e", value);
    const char* e = std::strchr(scientific, 'e');
    const int exponent = e != nullptr ? std::atoi(e + 1) : 0;
    const int decimals = exponent >= 15 ? 0 : 15 - exponent;
    char plain[512];
    std::snprintf(plain, sizeof plain, "%.*f", decimals, value);
    std::string text = plain;
    if (text.find('.') == std::string::npos) text += '.';
    while (text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

BoundString MegabyteText(uint64_t bytes) {
    std::string text = SixteenDigits(static_cast<double>(bytes) / 1048576.0);
    const std::size_t point = text.find('.');
    if (point != std::string::npos && text.size() > point + 3) text.resize(point + 3);
    return BoundString(text);
}

uint64_t ReadByteCount(const BoundString& text) {
    const std::string& bytes = text.Bytes();
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        const auto digit = static_cast<uint64_t>(bytes[i] - '0');
        if (value > (kMax - digit) / 10) return kMax;
        value = value * 10 + digit;
    }
    return value;
}

BoundString RequiredSpaceText(const BoundString& before, const BoundString& sizeInBytes,
                              const BoundString& after) {
    return before + " " + MegabyteText(ReadByteCount(sizeInBytes)) + " MB " + after;
}

BoundString DriveEntryText(const BoundString& before, char letter, const BoundString& afterLetter,
                           uint64_t freeMiB, const BoundString& after) {
    return before + BoundString(std::string(1, letter)) + afterLetter + " " +
           BoundString(std::to_string(freeMiB)) + " MB " + after;
}

FolderTail FolderTailOf(const BoundString& initialPath, const BoundString& programFiles) {
    const int n = programFiles.Length();
    const std::string& path = initialPath.Bytes();
    const bool under = n > 0 && path.compare(0, static_cast<std::size_t>(n), programFiles.Bytes()) == 0 &&
                       (initialPath.Length() == n || path[static_cast<std::size_t>(n)] == '\\');
    if (under) return FolderTail{initialPath.Mid(n + 2), true};
    return FolderTail{initialPath.Mid(4), false};
}

BoundString PathForPickedFolder(const BoundString& picked, const FolderTail& tail,
                                const BoundString& programFiles) {
    BoundString folder = picked;
    if (picked.Length() < 3) {
        if (tail.underProgramFiles && !programFiles.IsEmpty() && !picked.IsEmpty()) {
            folder = picked.Left(1) + programFiles.Mid(2);
        } else if (tail.tail.IsEmpty()) {
            return picked + "\\";
        }
    }
    return tail.tail.IsEmpty() ? folder : folder + "\\" + tail.tail;
}

}  // namespace tarv
