// A solid set's files, streams and reader, for the tests of each codec: the test packs the files
// into streams (builder_, streams_) its own way, then opens the reader on them with as many
// decoders as its parameter says, and extracts files by their place in the unpacked space.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "payload_test_support.h"

namespace tarv::test {

// A part of the set being built: the files [first, end) in one packed stream (or chain), or the
// file `first` stored.
struct SolidPart {
    std::size_t first, end;
    bool stored = false;
};

// Opens `reader` on `builder`'s set (without volumes), its setup file's bytes changed to `bytes`,
// with the stream table `streams`. A cut file has no trailer: the reader is opened on the whole
// one, then reads the cut one.
inline void OpenChanged(PayloadReader& reader, const TempDir& dir, const SetupBuilder& builder,
                        const std::string& bytes, const std::vector<SolidStream>& streams) {
    const std::string path = dir.File("setup.exe");
    WriteBytes(path, bytes);
    const bool cut = bytes.size() < builder.SetupFileBytes(0).size();
    WriteBytes(dir.File("whole.exe"), builder.SetupFileBytes(0));
    ASSERT_TRUE(reader.OpenSetupFile(cut ? dir.File("whole.exe") : path));
    if (cut) {
        ASSERT_TRUE(reader.OpenVolume(path, false));
    }
    reader.SetVolumeSize(0);
    reader.SetVolumeMode(true);
    ASSERT_TRUE(reader.SetSolidStreams(streams));
}

class SolidFixture : public testing::TestWithParam<unsigned> {
protected:
    // The files [part.first, part.end) one after the other.
    std::string Joined(const SolidPart& part) const {
        std::string joined;
        for (std::size_t f = part.first; f < part.end; ++f) joined += files_[f];
        return joined;
    }
    // Writes the set with `volumeSize` and opens the reader on it.
    void Write(int32_t volumeSize) {
        setup_ = builder_.Write(dir_.Path(), volumeSize);
        Open(volumeSize);
    }
    void Open(int32_t volumeSize) {
        ASSERT_TRUE(reader_.OpenSetupFile(setup_));
        reader_.SetVolumeSize(volumeSize);
        reader_.SetVolumeMode(true);
        reader_.SetVolumePrompt(&prompt_);
        reader_.SetFrameDecoders(GetParam());
        ASSERT_TRUE(reader_.SetSolidStreams(streams_));
    }
    int64_t PositionOf(std::size_t file) const {
        int64_t p = 0;
        for (std::size_t f = 0; f < file; ++f) p += static_cast<int64_t>(files_[f].size());
        return p;
    }
    bool Extract(std::size_t file) {
        return reader_.ExtractMember(dir_.File("out.bin"), PositionOf(file),
                                     static_cast<int64_t>(files_[file].size()));
    }
    void ExpectFile(std::size_t file) {
        ASSERT_TRUE(Extract(file)) << file;
        EXPECT_TRUE(ReadBytes(dir_.File("out.bin")) == files_[file]) << file;
    }
    // The stream that holds the last byte of `file`.
    std::size_t LastStreamOf(std::size_t file) const {
        const int64_t last = PositionOf(file) + static_cast<int64_t>(files_[file].size()) - 1;
        std::size_t s = 0;
        while (s + 1 < streams_.size() && last >= streams_[s].unpackedStart + streams_[s].unpackedLength) ++s;
        return s;
    }

    // With Setup3.Cab gone: every file whose streams end in volume 2 or before extracts without a
    // question; the first that needs volume 3 asks for it once, and fails as missing, not damaged.
    void ExpectVolume3AskedOnlyWhenAFileNeedsIt(int32_t volumeSize) {
        const int64_t volume2End = 2 * int64_t{volumeSize};
        std::size_t f = 0;
        for (; f < files_.size(); ++f) {
            const SolidStream& s = streams_[LastStreamOf(f)];
            if (int64_t{s.offset} + s.length > volume2End) break;
            ExpectFile(f);
        }
        ASSERT_GT(f, 1u);
        ASSERT_LT(f, files_.size());
        EXPECT_TRUE(prompt_.asked.empty());
        EXPECT_FALSE(Extract(f));
        ASSERT_EQ(prompt_.asked.size(), 1u);
        EXPECT_EQ(prompt_.asked[0].second, 3);
        EXPECT_TRUE(reader_.VolumeMissing());
        EXPECT_FALSE(reader_.StreamDamaged());
    }

    std::vector<std::string> files_;
    std::vector<SolidStream> streams_;
    TempDir dir_;
    SetupBuilder builder_;
    ScriptedPrompt prompt_;
    std::string setup_;
    std::atomic<uint8_t> stop_{0};
    PayloadReader reader_{stop_};
};

}  // namespace tarv::test
