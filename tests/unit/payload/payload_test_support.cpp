/*
 * Makes repeatable test input and runs it through the real reader. A SetupBuilder gathers one
 * payload string: adding a stream appends its bytes and returns their place, and writing cuts the
 * string into volume-sized shares, each closed by a trailer. Shares and volume count are worked
 * out from the payload at the time of the call, so streams must be added before writing.
 */
#include "payload_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "payload/lzss_encoder.h"
#include "payload/setup_trailer.h"

namespace tarv::test {

// The standard fixes the mt19937 sequence, so a seed gives the same bytes on every platform.
std::string RandomBytes(std::size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

std::string SampleText(std::size_t size, uint32_t seed) {
    static const char* const kWords[] = {"setup",   "volume", "the",    "payload", "of",     "install",
                                         "file",    "reader", "ring",   "and",     "stream", "a",
                                         "program", "folder", "window", "license"};
    std::mt19937 gen(seed);
    std::string out;
    while (out.size() < size) {
        out += kWords[gen() % 16];
        // One draw picks the separator: 0 ends a sentence, 1 gives a comma, 2 a space and then a
        // number up to 999, and the other 17 values a plain space.
        const uint32_t r = gen() % 20;
        out += r == 0 ? ".\r\n" : r == 1 ? ", " : " ";
        if (r == 2) out += std::to_string(gen() % 1000);
    }
    // The loop may overshoot, so the last word is cut to give exactly the requested size.
    out.resize(size);
    return out;
}

std::string Lzss(const std::string& data) {
    const auto bytes = LzssEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return std::string(bytes.begin(), bytes.end());
}

std::string TrailerBytes(const std::string& identifier, int32_t projectOffset, int32_t projectSize,
                         int32_t field68, int32_t volumeNumber) {
    SetupTrailer t;
    // An identifier longer than the field is cut and then has no NUL behind it.
    std::copy_n(identifier.begin(), std::min(identifier.size(), t.setIdentifier.size()),
                t.setIdentifier.begin());
    t.projectOffset = projectOffset;
    t.projectSize = projectSize;
    t.field68 = field68;
    t.volumeNumber = volumeNumber;
    const auto bytes = t.Serialize();
    return std::string(bytes.begin(), bytes.end());
}

std::string JoinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

SetupBuilder::SetupBuilder(std::size_t imageSize) {
    payload_ = "MZ";
    // The guard keeps the unsigned subtraction from wrapping for sizes 0 and 1; the resize below
    // then trims "MZ" itself, so size 1 leaves "M".
    payload_ += RandomBytes(imageSize > 2 ? imageSize - 2 : 0, 7);
    payload_.resize(imageSize);
}

StreamRef SetupBuilder::Add(const std::string& streamBytes) {
    // The offset must be taken before the append. It counts from the start of the program image.
    StreamRef ref{static_cast<int32_t>(payload_.size()), static_cast<int32_t>(streamBytes.size())};
    payload_ += streamBytes;
    return ref;
}

void SetupBuilder::PadTo(std::size_t offset) {
    if (payload_.size() < offset) payload_.resize(offset, '\xCC');
}

int SetupBuilder::VolumeCount(int32_t volumeSize) const {
    if (volumeSize <= 0 || payload_.size() <= static_cast<std::size_t>(volumeSize)) return 1;
    // Rounds up: 25000 bytes in volumes of 10000 give 34999 / 10000 = 3.
    return static_cast<int>((payload_.size() + volumeSize - 1) / volumeSize);
}

std::string SetupBuilder::SetupFileBytes(int32_t volumeSize) const {
    const std::size_t share = VolumeCount(volumeSize) == 1 ? payload_.size() : volumeSize;
    std::string bytes = payload_.substr(0, share);
    const std::string project = Lzss(projectXml_);
    // A position in this file, behind the first share, not a payload offset.
    const auto projectOffset = static_cast<int32_t>(bytes.size());
    bytes += project;
    bytes += TrailerBytes(kIdentifier, projectOffset, static_cast<int32_t>(project.size()), 2, 1);
    return bytes;
}

std::string SetupBuilder::VolumeFileBytes(int n, int32_t volumeSize) const {
    if (n < 2 || n > VolumeCount(volumeSize)) return {};
    // The last share may be short: with 25000 bytes and volumes of 10000, volume 3 starts at 20000
    // and substr stops after 5000.
    std::string bytes = payload_.substr(static_cast<std::size_t>(n - 1) * volumeSize, volumeSize);
    bytes += TrailerBytes(kIdentifier, 0, 0, 2, n);
    return bytes;
}

std::string SetupBuilder::Write(const std::string& folder, int32_t volumeSize) const {
    const std::string setup = JoinPath(folder, "setup.exe");
    WriteBytes(setup, SetupFileBytes(volumeSize));
    for (int n = 2; n <= VolumeCount(volumeSize); ++n)
        WriteBytes(JoinPath(folder, "Setup" + std::to_string(n) + ".Cab"), VolumeFileBytes(n, volumeSize));
    return setup;
}

BoundString ScriptedPrompt::AskForVolume(const BoundString& expectedPath, int volumeNumber) {
    asked.emplace_back(expectedPath.Bytes(), volumeNumber);
    // The request is already logged, so the first call sees size 1 and takes answer 0; cancelled
    // requests are logged too.
    if (asked.size() > answers.size()) return BoundString();
    return BoundString(answers[asked.size() - 1]);
}

Extraction ExtractOne(const std::string& streamBytes, bool stored, int32_t statedLength) {
    TempDir dir;
    SetupBuilder builder(333);
    const StreamRef ref = builder.Add(streamBytes);
    const std::string setup = builder.Write(dir.Path(), 0);

    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    Extraction result;
    if (!reader.OpenSetupFile(setup)) {
        // ASSERT macros need a void function, so the failure is recorded and an empty result
        // returned.
        ADD_FAILURE() << "cannot open " << setup;
        return result;
    }
    reader.SetVolumeMode(true);
    // Far larger than the payload, so the stream's offset stays within the setup file.
    reader.SetVolumeSize(1 << 30);
    const std::string out = dir.File("out.bin");
    result.ok = reader.ExtractFile(out, ref.offset, statedLength < 0 ? ref.length : statedLength, stored);
    // Checked apart from the result, as a failed extraction can leave a partial file.
    result.outputExists = FileExists(out);
    if (result.outputExists) result.output = ReadBytes(out);
    return result;
}

}  // namespace tarv::test
