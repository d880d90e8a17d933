// Payloads spread over the setup file and volume files Setup2.Cab, Setup3.Cab, ...: offset
// mapping, switching volumes in the middle of a stream, the set identifier, and the prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "payload_test_support.h"

namespace tarv {
namespace {

using test::SetupBuilder;
using test::StreamRef;

class VolumeSetTest : public testing::Test {
protected:
    // Writes the set and opens it as start-up does. The project document lies behind volume 1's
    // share, so reading it also proves it is taken from the setup file without offset mapping.
    void Start(int32_t volumeSize) {
        ASSERT_GT(builder_.VolumeCount(volumeSize), 1);
        setup_ = builder_.Write(dir_.Path(), volumeSize);
        ASSERT_TRUE(reader_.OpenSetupFile(setup_));
        ASSERT_TRUE(reader_.ExtractProjectDocument(dir_.File("project.xml")));
        ASSERT_EQ(test::ReadBytes(dir_.File("project.xml")), builder_.ProjectDocument());
        reader_.SetVolumeSize(volumeSize);
        reader_.SetVolumePrompt(&prompt_);
    }
    std::string Volume(int n) const { return dir_.File("Setup" + std::to_string(n) + ".Cab"); }
    std::string Out() const { return dir_.File("out.bin"); }
    bool Extract(const StreamRef& ref, bool stored) {
        return reader_.ExtractFile(Out(), ref.offset, ref.length, stored);
    }
    void ExpectExtracts(const StreamRef& ref, const std::string& data, bool stored) {
        ASSERT_TRUE(Extract(ref, stored));
        EXPECT_TRUE(test::ReadBytes(Out()) == data);
    }
    // Puts a different set identifier into a volume file's trailer, from byte `at` on.
    void SpoilIdentifier(const std::string& path, std::size_t at, const std::string& bytes) {
        std::string file = test::ReadBytes(path);
        file.replace(file.size() - 76 + at, bytes.size(), bytes);
        test::WriteBytes(path, file);
    }

    test::TempDir dir_;
    SetupBuilder builder_;
    std::string setup_;
    std::atomic<uint8_t> stop_{0};
    PayloadReader reader_{stop_};
    test::ScriptedPrompt prompt_;
};

TEST_F(VolumeSetTest, LzssStreamCrossesIntoTheNextVolumeInTheMiddleOfAnInputBlock) {
    const int32_t volumeSize = 20000;
    builder_.PadTo(volumeSize - 3000);  // the first 8192-byte read ends 5192 bytes into volume 2
    const std::string data = test::SampleText(60000, 1);
    const StreamRef ref = builder_.Add(test::Lzss(data));
    ASSERT_GT(ref.offset + ref.length, volumeSize + 5192);
    ASSERT_LT(ref.offset + ref.length, 2 * volumeSize);
    Start(volumeSize);

    ExpectExtracts(ref, data, false);
    EXPECT_EQ(reader_.VolumeCounter(), 2);
    EXPECT_EQ(reader_.Trailer().volumeNumber, 2);
    EXPECT_EQ(reader_.Trailer().field68, 2);
    EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(VolumeSetTest, StreamSpanningThreeVolumesLeavesTheLastOneOpenForTheNextStream) {
    const int32_t volumeSize = 10000;
    builder_.PadTo(7000);
    const std::string first = test::SampleText(80000, 2);
    const StreamRef a = builder_.Add(test::Lzss(first));
    const std::string second = test::SampleText(3000, 3);
    const StreamRef b = builder_.Add(test::Lzss(second));
    ASSERT_GT(a.offset + a.length, 2 * volumeSize);
    ASSERT_LT(b.offset + b.length, 3 * volumeSize);
    Start(volumeSize);

    ExpectExtracts(a, first, false);
    EXPECT_EQ(reader_.VolumeCounter(), 3);
    // The in-memory trailer follows the volume now open (the setup file carries 1 and 2 there).
    EXPECT_EQ(reader_.Trailer().volumeNumber, 3);
    EXPECT_EQ(reader_.Trailer().field68, 3);
    std::filesystem::remove(Volume(2));  // nothing may look back
    ExpectExtracts(b, second, false);
    EXPECT_EQ(reader_.VolumeCounter(), 3);
    EXPECT_TRUE(prompt_.asked.empty());
}

// Volumes smaller than one read: a single 8192-byte (or 2048-byte) read runs through several.
TEST_F(VolumeSetTest, ReadsLargerThanAVolumeRunThroughSeveralVolumes) {
    const int32_t volumeSize = 1000;
    const std::string text = test::SampleText(30000, 4);
    const StreamRef packed = builder_.Add(test::Lzss(text));
    const std::string raw = test::RandomBytes(7000, 5);
    const StreamRef stored = builder_.Add(raw);
    Start(volumeSize);

    ExpectExtracts(packed, text, false);
    ExpectExtracts(stored, raw, true);
    EXPECT_EQ(reader_.VolumeCounter(), builder_.VolumeCount(volumeSize));
    EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(VolumeSetTest, StoredStreamCrossesVolumesInTheMiddleOfABlock) {
    const int32_t volumeSize = 5000;
    builder_.PadTo(4000);
    const std::string raw = test::RandomBytes(9000, 6);
    const StreamRef ref = builder_.Add(raw);
    Start(volumeSize);
    ExpectExtracts(ref, raw, true);
    EXPECT_EQ(reader_.VolumeCounter(), 3);
}

// A stream that ends exactly where volume 1's share ends does not need volume 2; the next one,
// starting at exactly the volume size, is read from volume 2 at position 0.
TEST_F(VolumeSetTest, StreamEndingAtTheVolumeEndAndStreamStartingAtTheBoundary) {
    const std::string first = test::SampleText(20000, 7);
    const StreamRef a = builder_.Add(test::Lzss(first));
    const int32_t volumeSize = a.offset + a.length;
    const std::string second = test::SampleText(5000, 8);
    const StreamRef b = builder_.Add(test::Lzss(second));
    ASSERT_EQ(b.offset, volumeSize);
    Start(volumeSize);

    const std::string aside = dir_.File("aside.cab");
    std::filesystem::rename(Volume(2), aside);
    ExpectExtracts(a, first, false);
    EXPECT_EQ(reader_.VolumeCounter(), 1);
    EXPECT_TRUE(prompt_.asked.empty());

    std::filesystem::rename(aside, Volume(2));
    ExpectExtracts(b, second, false);
    EXPECT_EQ(reader_.VolumeCounter(), 2);
}

TEST_F(VolumeSetTest, IdentifierThatDiffersOnlyAfterItsFirstNulIsAccepted) {
    const int32_t volumeSize = 8000;
    const std::string data = test::SampleText(60000, 9);
    const StreamRef ref = builder_.Add(test::Lzss(data));
    Start(volumeSize);
    const std::size_t nul = std::string(SetupBuilder::kIdentifier).size();
    SpoilIdentifier(Volume(2), nul + 1, "junk behind the end");
    ExpectExtracts(ref, data, false);
    EXPECT_TRUE(prompt_.asked.empty());
}

// A Setup2.Cab of another set is refused; the prompt is asked until it gives a volume of this
// set. That path serves volume 2 only: volume 3 is again looked for beside the setup file.
TEST_F(VolumeSetTest, WrongVolumeAsksTheUserAndUsesTheGivenPathForThatVolumeOnly) {
    const int32_t volumeSize = 10000;
    builder_.PadTo(7000);
    const std::string data = test::SampleText(80000, 10);
    const StreamRef ref = builder_.Add(test::Lzss(data));
    ASSERT_GT(ref.offset + ref.length, 2 * volumeSize);
    Start(volumeSize);

    const std::string disk = dir_.File("disk2");
    std::filesystem::create_directory(disk);
    const std::string given = test::JoinPath(disk, "Second.cab");
    std::filesystem::copy_file(Volume(2), given);
    SpoilIdentifier(Volume(2), 0, "9999");  // same length, other digits
    prompt_.answers = {dir_.File("missing.cab"), Volume(2), given};

    ExpectExtracts(ref, data, false);
    ASSERT_EQ(prompt_.asked.size(), 3u);
    for (const auto& [path, number] : prompt_.asked) {
        EXPECT_EQ(path, Volume(2));
        EXPECT_EQ(number, 2);
    }
    EXPECT_EQ(prompt_.windowShown, (std::vector<bool>{false, true}));
    EXPECT_EQ(reader_.VolumeCounter(), 3);
    EXPECT_EQ(reader_.VolumeFolder().Bytes(), test::JoinPath(dir_.Path(), ""));
}

// A stream long enough for two decoding threads that runs on into other volumes is decoded by the
// calling thread alone: the prompt for a moved volume comes on the thread that extracts, which is
// the one a dialog may be shown from.
TEST_F(VolumeSetTest, LongStreamAcrossVolumesAsksOnTheExtractingThread) {
    const int32_t volumeSize = 400000;
    builder_.PadTo(1000);
    const std::string data = test::RandomBytes(4 * PayloadReader::kOutputBlock, 14);
    const StreamRef ref = builder_.Add(test::Lzss(data));
    ASSERT_GE(ref.length, PayloadReader::kTurnsLength);
    ASSERT_GT(ref.offset + ref.length, 2 * volumeSize);
    Start(volumeSize);
    const std::string moved = dir_.File("moved.cab");
    std::filesystem::rename(Volume(2), moved);
    struct ThreadPrompt : test::ScriptedPrompt {
        std::vector<std::thread::id> threads;
        BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) override {
            threads.push_back(std::this_thread::get_id());
            return ScriptedPrompt::AskForVolume(expectedPath, volumeNumber);
        }
    } prompt;
    prompt.answers = {moved};
    reader_.SetVolumePrompt(&prompt);

    ExpectExtracts(ref, data, false);
    EXPECT_EQ(prompt.asked, (std::vector<std::pair<std::string, int>>{{Volume(2), 2}}));
    EXPECT_EQ(prompt.threads, (std::vector<std::thread::id>{std::this_thread::get_id()}));
    EXPECT_EQ(stop_.load(), 0);
}

class CancelledVolumeTest : public VolumeSetTest, public testing::WithParamInterface<bool> {};

// The user cancels the prompt for a volume the stream runs into: the extraction fails, the
// install stop flag is set, and what was decoded before stays on disk.
TEST_P(CancelledVolumeTest, CancelInTheMiddleOfAStreamStopsAndKeepsThePartialFile) {
    const bool stored = GetParam();
    const int32_t volumeSize = 20000;
    builder_.PadTo(10000);
    const std::string data = stored ? test::RandomBytes(25000, 11) : test::SampleText(80000, 11);
    const StreamRef ref = builder_.Add(stored ? data : test::Lzss(data));
    ASSERT_GT(ref.offset + ref.length, volumeSize);
    Start(volumeSize);
    std::filesystem::remove(Volume(2));

    EXPECT_FALSE(Extract(ref, stored));
    EXPECT_EQ(stop_.load(), 1);
    ASSERT_EQ(prompt_.asked.size(), 1u);
    EXPECT_EQ(prompt_.asked[0], std::make_pair(Volume(2), 2));
    EXPECT_EQ(prompt_.windowShown, (std::vector<bool>{false, true}));
    const std::string partial = test::ReadBytes(Out());
    EXPECT_GE(partial.size(), 8192u);
    EXPECT_LT(partial.size(), data.size());
    EXPECT_TRUE(data.compare(0, partial.size(), partial) == 0);
    EXPECT_EQ(reader_.VolumeCounter(), 1);

    // No source file is left open: everything after fails.
    EXPECT_FALSE(reader_.HasSourceFile());
    EXPECT_FALSE(reader_.ExtractFile(dir_.File("later.bin"), 2000, 10, stored));
}

INSTANTIATE_TEST_SUITE_P(Payload, CancelledVolumeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Stored" : "Lzss");
                         });

TEST_F(VolumeSetTest, CancelBeforeAStreamInTheNextVolumeCreatesNoFile) {
    const int32_t volumeSize = 10000;
    builder_.PadTo(volumeSize + 100);
    const StreamRef ref = builder_.Add(test::Lzss(test::SampleText(1000, 12)));
    Start(volumeSize);
    std::filesystem::remove(Volume(2));

    EXPECT_FALSE(Extract(ref, false));
    EXPECT_EQ(stop_.load(), 1);
    EXPECT_EQ(prompt_.asked.size(), 1u);
    EXPECT_FALSE(test::FileExists(Out()));
}

TEST_F(VolumeSetTest, WithoutAPromptAMissingVolumeCountsAsCancelled) {
    const int32_t volumeSize = 10000;
    builder_.PadTo(volumeSize + 100);
    const StreamRef ref = builder_.Add(test::Lzss(test::SampleText(1000, 13)));
    Start(volumeSize);
    reader_.SetVolumePrompt(nullptr);
    std::filesystem::remove(Volume(2));

    EXPECT_FALSE(Extract(ref, false));
    EXPECT_EQ(stop_.load(), 1);
    EXPECT_FALSE(test::FileExists(Out()));
}

}  // namespace
}  // namespace tarv
