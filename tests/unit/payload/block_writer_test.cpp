// BlockWriter: blocks reach the file in order and whole while the caller reuses its buffers as
// soon as it may, a failed write ends the file's writing without a hang, and the writer serves
// file after file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "payload/block_writer.h"
#include "payload/stdio_file.h"
#include "payload_test_support.h"

namespace tarv {
namespace {

// The place where writes fail for want of space, where the system has one.
std::string FullDevice() {
#ifdef _WIN32
    return "Z:\\dev\\full";
#else
    return "/dev/full";
#endif
}

// Queues `blocks` from kDepth + 1 buffers in turn, as the decoder does, overwriting each buffer
// with its next block as soon as Queue has returned for the block before it. A writer that
// handed a buffer back too early would write the newer bytes in place of the older ones.
bool QueueThroughRotatingBuffers(BlockWriter& writer, const std::vector<std::string>& blocks) {
    std::vector<std::vector<uint8_t>> buffers(BlockWriter::kDepth + 1);
    bool ok = true;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::vector<uint8_t>& buffer = buffers[i % buffers.size()];
        buffer.assign(blocks[i].begin(), blocks[i].end());
        ok = writer.Queue(buffer.data(), buffer.size()) && ok;
    }
    return writer.End() && ok;
}

TEST(BlockWriter, WritesEveryBlockInOrderWhileTheCallerReusesItsBuffers) {
    test::TempDir dir;
    // Sizes from empty to a quarter of a megabyte, each block's bytes its own.
    std::vector<std::string> blocks;
    std::string expected;
    for (uint32_t i = 0; i < 300; ++i) {
        const std::size_t size = i % 7 == 0 ? 0 : (i * 7919u) % (256 * 1024) + 1;
        blocks.push_back(test::RandomBytes(size, i));
        expected += blocks.back();
    }
    BlockWriter writer;
    for (int file = 0; file < 3; ++file) {  // the same thread serves file after file
        const std::string path = dir.File("out" + std::to_string(file));
        UniqueFile out = OpenFile(path.c_str(), "wb");
        ASSERT_TRUE(out);
        ASSERT_TRUE(writer.Begin(out.get()));
        EXPECT_TRUE(QueueThroughRotatingBuffers(writer, blocks));
        ASSERT_TRUE(CloseFile(out));
        EXPECT_TRUE(test::ReadBytes(path) == expected) << "file " << file;
    }
}

TEST(BlockWriter, EndingWithNothingQueuedSucceedsAndLeavesTheFileEmpty) {
    test::TempDir dir;
    BlockWriter writer;
    UniqueFile out = OpenFile(dir.File("empty").c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_TRUE(writer.Begin(out.get()));
    EXPECT_TRUE(writer.End());
    ASSERT_TRUE(CloseFile(out));
    EXPECT_EQ(test::ReadBytes(dir.File("empty")), "");
}

// A device without space: the failure is reported by Queue or at the latest by End, every
// queued block is let go (no hang), and the next file starts with a clean slate.
TEST(BlockWriter, AFailedWriteFailsTheFileAndNotTheNextOne) {
    UniqueFile full = OpenFile(FullDevice().c_str(), "wb");
    if (!full) GTEST_SKIP() << "no " << FullDevice() << " here";
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    const std::vector<std::string> blocks(40, std::string(100000, 'x'));
    BlockWriter writer;
    ASSERT_TRUE(writer.Begin(full.get()));
    EXPECT_FALSE(QueueThroughRotatingBuffers(writer, blocks));
    CloseFile(full);

    test::TempDir dir;
    UniqueFile out = OpenFile(dir.File("next").c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_TRUE(writer.Begin(out.get()));
    EXPECT_TRUE(QueueThroughRotatingBuffers(writer, blocks));
    ASSERT_TRUE(CloseFile(out));
    EXPECT_EQ(test::ReadBytes(dir.File("next")).size(), 40u * 100000u);
}

}  // namespace
}  // namespace tarv
