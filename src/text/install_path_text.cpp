#include "text/install_path_text.h"

#include <cstdio>
#include <limits>
#include <string>

namespace tarv {

namespace {

// Rounds the decimal digits `digits` (no point) to `keep` digits, to the nearest and ties to the
// even digit, as the C library rounds. Returns true when a carry made a new first digit.
bool RoundDigits(std::string& digits, std::size_t keep) {
    if (digits.size() <= keep) return false;
    const char first = digits[keep];
    const bool restNonZero = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    const bool odd = keep > 0 && ((digits[keep - 1] - '0') % 2) != 0;
    const bool up = first > '5' || (first == '5' && (restNonZero || odd));
    digits.resize(keep);
    if (!up) return false;
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

}  // namespace

BoundString MegabyteText(uint64_t bytes) {
    // The megabytes as a double, in plain notation with 16 significant digits and trailing zeros
    // removed, the point kept, then cut two digits after the point. A byte count divided by 2^20
    // has at most 20 binary places, so its decimal digits come out exactly by multiplying by ten;
    // no formatted printing is needed (which would bring the C library's float printing along).
    const double value = static_cast<double>(bytes) / 1048576.0;
    const auto whole = static_cast<uint64_t>(value);
    double fraction = value - static_cast<double>(whole);
    std::string wholeDigits = whole == 0 ? std::string() : std::to_string(whole);
    std::string fractionDigits;
    while (fraction != 0.0) {
        fraction *= 10.0;
        const int digit = static_cast<int>(fraction);
        fractionDigits += static_cast<char>('0' + digit);
        fraction -= digit;
    }
    // 16 significant digits: counted from the first digit that is not a leading zero.
    std::string digits = wholeDigits + fractionDigits;
    const std::size_t leadingZeros = wholeDigits.empty() ? digits.find_first_not_of('0') : 0;
    std::size_t wholeLength = wholeDigits.size();
    // A carry out of the first digit makes a new whole digit (9.99…9 becomes 10., 0.99…9 becomes 1.).
    if (leadingZeros != std::string::npos && RoundDigits(digits, leadingZeros + 16)) ++wholeLength;
    std::string text = (wholeLength == 0 ? std::string("0") : digits.substr(0, wholeLength)) + ".";
    std::string decimals = digits.size() > wholeLength ? digits.substr(wholeLength) : std::string();
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    return BoundString(text + decimals.substr(0, 2));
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
