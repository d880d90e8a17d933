// The setup program's reader and the volumes of a set that tarvpack made: each volume is checked
// against its integrity record before anything is decoded from it. A damaged volume, or this
// set's volume in another one's place, stops the extraction without a question and is named; a
// file of the volume's name that is another set's (or cut short, so that it has no trailer) is
// asked for as any missing volume, and named when nobody gives a better one. Both codecs: an LZSS
// stream, and a solid setup's frame, running through three volumes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "payload/payload_reader.h"
#include "tarvpack_test_support.h"

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;

class ScriptedPrompt : public tarv::VolumePrompt {
public:
    tarv::BoundString AskForVolume(const tarv::BoundString&, int volumeNumber) override {
        asked.push_back(volumeNumber);
        if (answers.empty()) return tarv::BoundString();
        const std::string next = answers.front();
        answers.erase(answers.begin());
        return tarv::BoundString(next);
    }
    std::vector<std::string> answers;
    std::vector<int> asked;
};

// A set of three volumes and one stream that runs through all of them.
class VolumeCheckTest : public ::testing::TestWithParam<const char*> {
public:
    void SetUp() override {
        content_ = RandomBytes(13000, 3);
        w.Write("app/big.bin", content_);
        w.Write("desc.ini", DescriptionHead("VolumeSize = 6000\n") +
                                "[Files]\nFile = app/big.bin -> [InstallDir]\\big.bin\n");
        const RunResult build = w.Build({"--codec", GetParam()});
        ASSERT_EQ(build.code, 0) << build.err;
        ASSERT_TRUE(w.Exists("out/Setup3.Cab"));
        std::unique_ptr<SetupSet> set = OpenSet(w);
        ASSERT_TRUE(set);
        big_ = set->Files().back();
        streams_ = set->Streams();
        ASSERT_EQ(set->Solid(), std::string(GetParam()) != "lzss");
        ASSERT_EQ(big_.destination, "[InstallDir]\\big.bin");
    }

    // Extracts the big file as the setup program does; the reader's own verdict.
    bool Extract(bool withPrompt = true) {
        reader_ = std::make_unique<tarv::PayloadReader>(stop_);
        stop_ = 0;
        if (withPrompt) reader_->SetVolumePrompt(&prompt_);
        if (!reader_->OpenSetupFile(tarv::BoundString(w.Arg("out/Setup.exe")))) return false;
        return ExtractBig();
    }
    bool ExtractBig() {
        reader_->SetVolumeSize(6000);
        reader_->SetVolumeMode(true);
        if (!streams_.empty())
            return reader_->SetSolidStreams(streams_) &&
                   reader_->ExtractMember(tarv::BoundString(w.Arg("big.out")), big_.offset, big_.size);
        return reader_->ExtractFile(tarv::BoundString(w.Arg("big.out")), static_cast<int32_t>(big_.offset),
                                    static_cast<int32_t>(big_.size), big_.kind == 'N');
    }
    std::string Damaged() const { return reader_->DamagedFile().Bytes(); }
    std::string Volume(int n) const { return w.Arg("out/Setup" + std::to_string(n) + ".Cab"); }
    void Flip(const std::string& relative, std::size_t at) {
        std::string bytes = w.Read(relative);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        w.Write(relative, bytes);
    }

    Workspace w;
    std::string content_;
    FileListEntry big_;
    std::vector<tarv::SolidStream> streams_;
    std::atomic<uint8_t> stop_{0};
    ScriptedPrompt prompt_;
    std::unique_ptr<tarv::PayloadReader> reader_;
};

TEST_P(VolumeCheckTest, IntactVolumesDecodeWithoutAQuestion) {
    ASSERT_TRUE(Extract());
    EXPECT_EQ(w.Read("big.out"), content_);
    EXPECT_TRUE(prompt_.asked.empty());
    EXPECT_EQ(Damaged(), "");
}

// Damage that the volume's own record vouches for is never asked about: another copy of the same
// broken download would not help.
TEST_P(VolumeCheckTest, ThisSetsVolumeDamagedOrMisplacedStopsWithoutAQuestion) {
    const struct {
        const char* what;
        void (*damage)(VolumeCheckTest&);
        const char* named;
    } cases[] = {
        {"a byte of volume 2's share", [](VolumeCheckTest& t) { t.Flip("out/Setup2.Cab", 100); },
         "out/Setup2.Cab"},
        {"a byte of volume 3's share", [](VolumeCheckTest& t) { t.Flip("out/Setup3.Cab", 10); },
         "out/Setup3.Cab"},
        {"volume 2's record",
         [](VolumeCheckTest& t) { t.Flip("out/Setup2.Cab", t.w.Read("out/Setup2.Cab").size() - 76 - 20); },
         "out/Setup2.Cab"},
        {"bytes appended to volume 2",
         [](VolumeCheckTest& t) {
             // Appended bytes move the trailer: the file reads as having none, and no record.
             t.w.Write("out/Setup2.Cab", t.w.Read("out/Setup2.Cab") + std::string(100, 'Z'));
         },
         nullptr},
        {"volumes 2 and 3 swapped",
         [](VolumeCheckTest& t) {
             fs::rename(t.w.Path("out/Setup2.Cab"), t.w.Path("out/x"));
             fs::rename(t.w.Path("out/Setup3.Cab"), t.w.Path("out/Setup2.Cab"));
             fs::rename(t.w.Path("out/x"), t.w.Path("out/Setup3.Cab"));
         },
         "out/Setup2.Cab"},
    };
    const std::vector<std::string> good = {w.Read("out/Setup2.Cab"), w.Read("out/Setup3.Cab")};
    for (const auto& c : cases) {
        c.damage(*this);
        prompt_ = ScriptedPrompt();
        EXPECT_FALSE(Extract()) << c.what;
        EXPECT_EQ(stop_.load(), 1) << c.what;
        if (c.named != nullptr) {
            EXPECT_TRUE(prompt_.asked.empty()) << c.what;
            EXPECT_EQ(Damaged(), w.Arg(c.named)) << c.what;
        } else {
            // No trailer: asked for like another set's file, then named when nobody gives one.
            EXPECT_EQ(prompt_.asked, (std::vector<int>{2})) << c.what;
            EXPECT_EQ(Damaged(), Volume(2)) << c.what;
        }
        w.Write("out/Setup2.Cab", good[0]);
        w.Write("out/Setup3.Cab", good[1]);
    }
}

TEST_P(VolumeCheckTest, AnotherSetsOrCutVolumeIsAskedForAndNamedWhenNoneIsGiven) {
    const std::string good = w.Read("out/Setup2.Cab");
    w.Write("spare/Setup2.Cab", good);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        // Another build of the product: the same layout, another set identifier.
        {"another set's volume",
         [&] {
             std::string other = good;
             other[other.size() - 76 + 3] =
                 static_cast<char>(other[other.size() - 76 + 3] == '1' ? '2' : '1');
             return other;
         }()},
        {"cut short", good.substr(0, good.size() - 40)},
        {"cut to nothing", ""},
    };
    for (const auto& c : cases) {
        w.Write("out/Setup2.Cab", c.bytes);
        // Nobody there (a silent run): named at once.
        prompt_ = ScriptedPrompt();
        EXPECT_FALSE(Extract(false)) << c.what;
        EXPECT_EQ(Damaged(), Volume(2)) << c.what;
        // Asked, cancelled: named.
        prompt_ = ScriptedPrompt();
        EXPECT_FALSE(Extract()) << c.what;
        EXPECT_EQ(prompt_.asked, (std::vector<int>{2})) << c.what;
        EXPECT_EQ(Damaged(), Volume(2)) << c.what;
        // Asked, and given the right one (after a wrong pick, which is asked again): installs.
        prompt_ = ScriptedPrompt();
        prompt_.answers = {Volume(2), w.Arg("spare/Setup2.Cab")};
        EXPECT_TRUE(Extract()) << c.what;
        EXPECT_EQ(prompt_.asked, (std::vector<int>{2, 2})) << c.what;
        EXPECT_EQ(w.Read("big.out"), content_) << c.what;
        EXPECT_EQ(Damaged(), "") << c.what;
    }
}

TEST_P(VolumeCheckTest, ADamagedVolumeGivenAtThePromptEndsTheQuestions) {
    w.Write("spare/Setup2.Cab", w.Read("out/Setup2.Cab"));
    Flip("spare/Setup2.Cab", 5);
    fs::remove(w.Path("out/Setup2.Cab"));
    prompt_.answers = {w.Arg("spare/Setup2.Cab"), w.Arg("never/asked.cab")};
    EXPECT_FALSE(Extract());
    EXPECT_EQ(prompt_.asked, (std::vector<int>{2}));
    EXPECT_EQ(Damaged(), w.Arg("spare/Setup2.Cab"));
}

TEST_P(VolumeCheckTest, AMissingVolumeIsNotADamagedOne) {
    fs::remove(w.Path("out/Setup2.Cab"));
    EXPECT_FALSE(Extract());
    EXPECT_EQ(prompt_.asked, (std::vector<int>{2}));
    EXPECT_EQ(Damaged(), "");
    EXPECT_EQ(stop_.load(), 1);
}

// A setup file whose record is intact vouches that its builder sealed every volume: a volume
// whose marker was lost is damaged. Without the setup file's check, such a volume reads as one of
// a builder that seals nothing.
TEST_P(VolumeCheckTest, ASealedSetupsVolumeWithoutAMarkerIsDamaged) {
    std::string volume = w.Read("out/Setup2.Cab");
    volume[volume.size() - 76 + 68] = 2;
    volume[volume.size() - 76 + 69] = volume[volume.size() - 76 + 70] = volume[volume.size() - 76 + 71] = 0;
    w.Write("out/Setup2.Cab", volume);
    EXPECT_TRUE(Extract());
    reader_ = std::make_unique<tarv::PayloadReader>(stop_);
    reader_->SetVolumePrompt(&prompt_);
    ASSERT_TRUE(reader_->OpenSetupFile(tarv::BoundString(w.Arg("out/Setup.exe"))));
    ASSERT_EQ(reader_->CheckSetupFile(nullptr).state, tarv::IntegrityState::kIntact);
    EXPECT_FALSE(ExtractBig());
    EXPECT_EQ(Damaged(), Volume(2));
    EXPECT_TRUE(prompt_.asked.empty());
}

// A tool that examines a damaged set reads what is there. A solid setup's frame still has its own
// checksum: the damaged frame gives nothing.
TEST_P(VolumeCheckTest, TheCheckCanBeLeftOut) {
    Flip("out/Setup2.Cab", 100);
    reader_ = std::make_unique<tarv::PayloadReader>(stop_);
    reader_->SetCheckVolumes(false);
    ASSERT_TRUE(reader_->OpenSetupFile(tarv::BoundString(w.Arg("out/Setup.exe"))));
    if (streams_.empty()) {
        EXPECT_TRUE(ExtractBig());
        EXPECT_NE(w.Read("big.out"), content_);
    } else {
        EXPECT_FALSE(ExtractBig());
        EXPECT_TRUE(reader_->StreamDamaged());
        EXPECT_EQ(Damaged(), w.Arg("out/Setup.exe")) << "the frame starts in the setup file";
        EXPECT_EQ(w.Read("big.out"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VolumeCheckTest, ::testing::Values("lzma2", "zstd", "lzss"));

}  // namespace
}  // namespace tarvpack::test
