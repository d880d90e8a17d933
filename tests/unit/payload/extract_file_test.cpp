// ExtractFile on a setup file that holds the whole payload: stored streams, the install stop flag,
// and inputs that must fail cleanly.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "payload_test_support.h"

namespace tarv {
namespace {

using test::SetupBuilder;
using test::StreamRef;

class ExtractFileTest : public testing::Test {
protected:
    // Opens the setup file the way start-up does; the volume size says the payload fits.
    void Open(const SetupBuilder& builder, int32_t volumeSize = INT_MAX) {
        setup_ = builder.Write(dir_.Path(), 0);
        ASSERT_TRUE(reader_.OpenSetupFile(setup_));
        ASSERT_TRUE(reader_.ExtractProjectDocument(dir_.File("project.xml")));
        reader_.SetVolumeSize(volumeSize);
        reader_.SetVolumePrompt(&prompt_);
    }
    std::string Out(const std::string& name = "out.bin") const { return dir_.File(name); }

    test::TempDir dir_;
    std::string setup_;
    std::atomic<uint8_t> stop_{0};
    PayloadReader reader_{stop_};
    test::ScriptedPrompt prompt_;
};

TEST_F(ExtractFileTest, StoredStreamsAreCopiedAsTheyAre) {
    // Whole 2048-byte blocks, a block and a byte, a single byte, and a partial block.
    const std::size_t sizes[] = {2048, 3 * 2048, 2049, 1, 2047, 3 * 2048 + 5};
    SetupBuilder builder;
    std::vector<std::pair<StreamRef, std::string>> streams;
    for (std::size_t size : sizes) {
        std::string data = test::RandomBytes(size, static_cast<uint32_t>(size));
        streams.emplace_back(builder.Add(data), std::move(data));
    }
    Open(builder);
    for (const auto& [ref, data] : streams) {
        EXPECT_TRUE(reader_.ExtractFile(Out(), ref.offset, ref.length, true)) << data.size();
        EXPECT_TRUE(test::ReadBytes(Out()) == data) << data.size();
    }
}

TEST_F(ExtractFileTest, ManyStreamsInOneSetupFileNeverAskForAVolume) {
    SetupBuilder builder;
    std::vector<std::pair<StreamRef, std::string>> streams;
    for (uint32_t i = 0; i < 40; ++i) {
        std::string data = test::SampleText(1000 + 997 * i, i);
        streams.emplace_back(builder.Add(test::Lzss(data)), std::move(data));
    }
    Open(builder);
    for (const auto& [ref, data] : streams) {
        ASSERT_TRUE(reader_.ExtractFile(Out(), ref.offset, ref.length, false));
        EXPECT_TRUE(test::ReadBytes(Out()) == data);
    }
    EXPECT_TRUE(prompt_.asked.empty());
    EXPECT_EQ(reader_.VolumeCounter(), 1);
}

// The finish hook sees the destination with every byte written and flushed, once per successful
// extraction (an empty stream included), and never for a failed one.
TEST_F(ExtractFileTest, FinishHookSeesTheWholeFileBeforeItIsClosed) {
    SetupBuilder builder;
    const std::string data = test::SampleText(30000, 3);
    const StreamRef packed = builder.Add(test::Lzss(data));
    const StreamRef stored = builder.Add(data);
    const StreamRef empty = builder.Add(std::string());
    Open(builder);
    std::vector<long> sizesSeen;
    reader_.SetFinishHook([&](std::FILE* file) {
        // The bytes on disk, not only in the stream's buffer: read through a second handle.
        sizesSeen.push_back(static_cast<long>(test::ReadBytes(Out()).size()));
        sizesSeen.push_back(std::ftell(file));
    });
    EXPECT_TRUE(reader_.ExtractFile(Out(), packed.offset, packed.length, false));
    EXPECT_TRUE(reader_.ExtractFile(Out(), stored.offset, stored.length, true));
    EXPECT_TRUE(reader_.ExtractFile(Out(), empty.offset, empty.length, false));
    const long n = static_cast<long>(data.size());
    EXPECT_EQ(sizesSeen, (std::vector<long>{n, n, n, n, 0, 0}));

    sizesSeen.clear();
    stop_ = 1;  // an LZSS stream that ends with the stop flag set has failed
    EXPECT_FALSE(reader_.ExtractFile(Out(), packed.offset, packed.length, false));
    EXPECT_FALSE(reader_.ExtractFile(Out(), -1, 10, true));
    EXPECT_TRUE(sizesSeen.empty());

    reader_.SetFinishHook(nullptr);
    stop_ = 0;
    EXPECT_TRUE(reader_.ExtractFile(Out(), stored.offset, stored.length, true));
}

// An LZSS extraction that ends with the stop flag set reports failure, but its bytes are written;
// a stored copy does not look at the flag.
TEST_F(ExtractFileTest, StopFlagSetAtTheEndFailsOnlyLzssStreams) {
    SetupBuilder builder;
    const std::string data = test::SampleText(20000, 1);
    const StreamRef packed = builder.Add(test::Lzss(data));
    const StreamRef stored = builder.Add(data);
    Open(builder);
    stop_ = 1;
    EXPECT_FALSE(reader_.ExtractFile(Out("packed"), packed.offset, packed.length, false));
    EXPECT_TRUE(test::ReadBytes(Out("packed")) == data);
    EXPECT_TRUE(reader_.ExtractFile(Out("stored"), stored.offset, stored.length, true));
    EXPECT_TRUE(test::ReadBytes(Out("stored")) == data);
}

// Negative offsets and lengths come from corrupt file lists; they fail before anything is
// created, in and out of volume mode.
TEST_F(ExtractFileTest, NegativeOffsetOrLengthFails) {
    SetupBuilder builder;
    builder.Add(test::Lzss(test::SampleText(5000, 2)));
    Open(builder);
    const std::pair<int32_t, int32_t> cases[] = {{-1, 10}, {INT_MIN, 10}, {1000, -1}, {1000, INT_MIN}};
    for (bool volumeMode : {true, false}) {
        reader_.SetVolumeMode(volumeMode);
        for (bool stored : {false, true}) {
            for (const auto& [offset, length] : cases) {
                EXPECT_FALSE(reader_.ExtractFile(Out(), offset, length, stored))
                    << offset << "," << length << (stored ? " stored" : " lzss");
                EXPECT_FALSE(test::FileExists(Out()));
            }
        }
    }
    EXPECT_EQ(stop_.load(), 0);
}

// A file list or trailer that claims more bytes than the file has: the extraction fails instead
// of writing whatever a failed read leaves in the buffers.
TEST_F(ExtractFileTest, StreamRunningPastTheEndOfTheFileFails) {
    SetupBuilder builder;
    const std::string data = test::RandomBytes(30000, 3);
    const StreamRef packed = builder.Add(test::Lzss(data));
    Open(builder);
    const int32_t fileSize = static_cast<int32_t>(test::ReadBytes(setup_).size());
    struct Case {
        int32_t offset;
        int32_t length;
    };
    const Case cases[] = {
        {packed.offset, fileSize},  // starts right, runs past the end
        {fileSize - 10, 11},        // one byte too many
        {fileSize, 1},              // starts at the end
        {fileSize + 100000, 5000},  // starts far behind the end
        {INT_MAX - 10, 5000},
    };
    for (const Case& c : cases) {
        for (bool stored : {false, true}) {
            EXPECT_FALSE(reader_.ExtractFile(Out(), c.offset, c.length, stored))
                << c.offset << "+" << c.length << (stored ? " stored" : " lzss");
        }
    }
    // What was decoded before the short read is written, and it is right.
    ASSERT_FALSE(reader_.ExtractFile(Out(), packed.offset, fileSize, false));
    const std::string partial = test::ReadBytes(Out());
    EXPECT_GT(partial.size(), 0u);
    EXPECT_TRUE(data.compare(0, partial.size(), partial) == 0);
    EXPECT_EQ(stop_.load(), 0);
    EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(ExtractFileTest, DestinationThatCannotBeCreatedFailsWithoutStopping) {
    SetupBuilder builder;
    const StreamRef ref = builder.Add(test::Lzss("hello"));
    Open(builder);
    const std::string missingFolder = test::JoinPath(dir_.File("no such folder"), "out.bin");
    EXPECT_FALSE(reader_.ExtractFile(missingFolder, ref.offset, ref.length, false));
    EXPECT_FALSE(reader_.ExtractFile(missingFolder, ref.offset, ref.length, true));
    EXPECT_EQ(stop_.load(), 0);
    // The reader carries on.
    EXPECT_TRUE(reader_.ExtractFile(Out(), ref.offset, ref.length, false));
    EXPECT_EQ(test::ReadBytes(Out()), "hello");
}

TEST(ExtractFileWithoutSetup, FailsWithNoSourceFile) {
    test::TempDir dir;
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    for (bool volumeMode : {false, true}) {
        reader.SetVolumeMode(volumeMode);
        EXPECT_FALSE(reader.ExtractFile(dir.File("out.bin"), 0, 10, false));
        EXPECT_FALSE(test::FileExists(dir.File("out.bin")));
    }
}

// A volume size that is missing (0) or negative cannot map offsets to volumes: the whole payload
// is read from the setup file, however far into it a stream lies.
TEST_F(ExtractFileTest, VolumeSizeOfZeroOrLessMeansNoVolumes) {
    SetupBuilder builder;
    std::vector<std::pair<StreamRef, std::string>> streams;
    for (uint32_t i = 0; i < 4; ++i) {
        std::string data = test::SampleText(30000, 40 + i);
        streams.emplace_back(builder.Add(test::Lzss(data)), std::move(data));
    }
    const std::string stored = test::RandomBytes(9000, 44);
    const StreamRef storedRef = builder.Add(stored);
    for (int32_t volumeSize : {0, -1, INT_MIN}) {
        test::TempDir dir;
        std::atomic<uint8_t> stop{0};
        PayloadReader reader(stop);
        test::ScriptedPrompt prompt;
        reader.SetVolumePrompt(&prompt);
        ASSERT_TRUE(reader.OpenSetupFile(builder.Write(dir.Path(), 0)));
        ASSERT_TRUE(reader.ExtractProjectDocument(dir.File("project.xml")));
        reader.SetVolumeSize(volumeSize);
        const std::string out = dir.File("out.bin");
        for (const auto& [ref, data] : streams) {
            ASSERT_TRUE(reader.ExtractFile(out, ref.offset, ref.length, false)) << volumeSize;
            EXPECT_TRUE(test::ReadBytes(out) == data) << volumeSize;
        }
        ASSERT_TRUE(reader.ExtractFile(out, storedRef.offset, storedRef.length, true)) << volumeSize;
        EXPECT_TRUE(test::ReadBytes(out) == stored) << volumeSize;
        EXPECT_TRUE(prompt.asked.empty());
        EXPECT_EQ(reader.VolumeCounter(), 1);
        EXPECT_EQ(stop.load(), 0);
    }
}

}  // namespace
}  // namespace tarv
