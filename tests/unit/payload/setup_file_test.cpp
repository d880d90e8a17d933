// OpenSetupFile, ExtractProjectDocument and SetVolumeSize: how start-up prepares the payload.
#include <gtest/gtest.h>

#include <string>

#include "payload_test_support.h"

namespace tarv {
namespace {

using test::SetupBuilder;

class SetupFileTest : public testing::Test {
protected:
    test::TempDir dir_;
    std::atomic<uint8_t> stop_{0};
    PayloadReader reader_{stop_};
};

TEST_F(SetupFileTest, ReadsTheTrailerAndDecodesTheProjectDocument) {
    SetupBuilder builder(4096);
    builder.Add(test::Lzss(test::SampleText(10000, 1)));
    builder.SetProjectDocument(test::SampleText(50000, 2));
    const std::string setup = builder.Write(dir_.Path(), 0);

    ASSERT_TRUE(reader_.OpenSetupFile(setup));
    EXPECT_EQ(reader_.Trailer().SetIdentifier().Bytes(), SetupBuilder::kIdentifier);
    EXPECT_EQ(reader_.Trailer().projectOffset, static_cast<int32_t>(builder.Payload().size()));
    EXPECT_EQ(reader_.Trailer().volumeNumber, 1);
    EXPECT_EQ(reader_.Trailer().field68, 2);
    // Until the project sets it, the volume size is the project size.
    EXPECT_EQ(reader_.VolumeSize(), reader_.Trailer().projectSize);
    EXPECT_EQ(reader_.VolumeFolder().Bytes(), test::JoinPath(dir_.Path(), ""));
    EXPECT_EQ(reader_.VolumeCounter(), 1);
    EXPECT_FALSE(reader_.VolumeMode());

    ASSERT_TRUE(reader_.ExtractProjectDocument(dir_.File("project.xml")));
    EXPECT_TRUE(test::ReadBytes(dir_.File("project.xml")) == builder.ProjectDocument());
    EXPECT_TRUE(reader_.VolumeMode());
    reader_.SetVolumeSize(671088640);
    EXPECT_EQ(reader_.VolumeSize(), 671088640);
}

// Files too short to hold a trailer: nothing to read a project from.
TEST_F(SetupFileTest, FileShorterThanATrailerFails) {
    for (std::size_t size : {0, 1, 75}) {
        const std::string path = dir_.File("short" + std::to_string(size) + ".exe");
        test::WriteBytes(path, std::string(size, '\x01'));
        EXPECT_FALSE(reader_.OpenSetupFile(path)) << size;
        EXPECT_FALSE(reader_.HasSourceFile()) << size;
    }
    EXPECT_FALSE(reader_.OpenSetupFile(dir_.File("missing.exe")));
}

TEST_F(SetupFileTest, BareTrailerIsASetupWithAnEmptyProject) {
    const std::string path = dir_.File("bare.exe");
    test::WriteBytes(path, test::TrailerBytes("1", 0, 0, 2, 1));
    ASSERT_TRUE(reader_.OpenSetupFile(path));
    EXPECT_TRUE(reader_.ExtractProjectDocument(dir_.File("project.xml")));
    EXPECT_EQ(test::ReadBytes(dir_.File("project.xml")), "");
}

// A trailer with meaningless numbers: the project extraction fails instead of producing garbage,
// and volume mode is switched on all the same.
TEST_F(SetupFileTest, TrailerPointingOutsideTheFileFailsTheProjectExtraction) {
    struct Case {
        int32_t offset;
        int32_t size;
    };
    const Case cases[] = {{-5, 10}, {10, -5}, {0, 1000}, {5000, 10}, {0x7FFFFFF0, 0x7FFFFFF0}};
    for (const Case& c : cases) {
        // A file of its own each time: the reader holds the one it opened, so nobody may write it.
        const std::string path = dir_.File("odd" + std::to_string(&c - cases) + ".exe");
        test::WriteBytes(path, std::string(200, 'x') + test::TrailerBytes("1", c.offset, c.size, 2, 1));
        ASSERT_TRUE(reader_.OpenSetupFile(path));
        EXPECT_FALSE(reader_.ExtractProjectDocument(dir_.File("project.xml"))) << c.offset << "," << c.size;
        EXPECT_TRUE(reader_.VolumeMode());
    }
    EXPECT_EQ(stop_.load(), 0);
}

}  // namespace
}  // namespace tarv
