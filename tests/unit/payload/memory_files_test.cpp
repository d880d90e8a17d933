// The fuzz targets' files in memory (fuzz/memory_files.cpp, linked into this program in place of
// the stdio OpenFile) must behave as files on disk do, or the payload fuzzer would explore a reader
// that never runs. Each script runs once on disk files through the C library and once on memory
// files through OpenFile; what it observes and the files it leaves must be the same.
#include "memory_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "payload/stdio_file.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

// Where a script's files live: a temp folder, or the memory table.
class Files {
public:
    // A null `disk` selects the memory table. The folder is borrowed, so it has to outlive this
    // object.
    explicit Files(const test::TempDir* disk) : disk_(disk) {}
    void Put(const std::string& name, const std::string& bytes) const {
        if (disk_) {
            test::WriteBytes(disk_->File(name), bytes);
        } else {
            fuzz::PutFile(name, bytes);
        }
    }
    // Both branches give the caller's buffer to the stream, so the buffer must live until the file
    // is closed.
    UniqueFile Open(const std::string& name, const char* mode, char* buffer = nullptr,
                    std::size_t size = 0) const {
        if (!disk_) return OpenFile(name.c_str(), mode, buffer, size);
        UniqueFile file(std::fopen(disk_->File(name).c_str(), mode));
        // setvbuf has to come before any other operation on the stream, and a failed open leaves
        // nothing to set it on.
        if (file && buffer) std::setvbuf(file.get(), buffer, _IOFBF, size);
        return file;
    }
    // "(none)" keeps a missing file apart from an empty one, which gives "".
    std::string Contents(const std::string& name) const {
        if (disk_) return test::FileExists(disk_->File(name)) ? test::ReadBytes(disk_->File(name)) : "(none)";
        const std::string* bytes = fuzz::FindFile(name);
        return bytes ? *bytes : "(none)";
    }

private:
    const test::TempDir* disk_;
};

// What a script saw, step by step.
class Transcript {
public:
    void Note(const std::string& what, long long value) { text_ += what + "=" + std::to_string(value) + " "; }
    // The brackets show where the bytes begin and end, so an empty read still leaves a trace:
    // "read=[] ".
    void Note(const std::string& what, const std::string& bytes) { text_ += what + "=[" + bytes + "] "; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Notes the bytes only when all `count` arrived; a short read is noted as such, without its
// partial bytes. The position is noted either way, so both kinds of file must also stop at the
// same place.
void Read(std::FILE* file, std::size_t count, Transcript& t) {
    std::string bytes(count, '?');
    const bool whole = ReadExactly(file, bytes.data(), count);
    t.Note("read", whole ? bytes : std::string("(short)"));
    t.Note("tell", std::ftell(file));
}

// `run` is called once per kind of file and must touch files only through its Files argument, or
// the two transcripts would not be comparable.
struct Script {
    const char* what;
    std::function<void(const Files&, Transcript&)> run;
};

// Each digit is its own offset, so the bytes read show where the read began.
const std::string kTen = "0123456789";

const Script kScripts[] = {
    {"a missing file does not open",
     [](const Files& f, Transcript& t) { t.Note("opened", f.Open("absent", "rb") != nullptr); }},
    {"length, then reads to the end and past it",
     [](const Files& f, Transcript& t) {
         f.Put("a", kTen);
         UniqueFile file = f.Open("a", "rb");
         t.Note("length", FileLength(file.get()));
         t.Note("seek", SeekTo(file.get(), 0));
         Read(file.get(), 4, t);
         Read(file.get(), 6, t);
         Read(file.get(), 1, t);
         // Reading exactly to offset 10 does not set the end-of-file flag; the one-byte read after
         // it does.
         t.Note("eof", std::feof(file.get()) != 0);
         t.Note("closed", CloseFile(file));
     }},
    {"a seek past the end succeeds and the read after it gets nothing",
     [](const Files& f, Transcript& t) {
         f.Put("a", kTen);
         UniqueFile file = f.Open("a", "rb");
         t.Note("seek", SeekTo(file.get(), 100));
         t.Note("tell", std::ftell(file.get()));
         Read(file.get(), 1, t);
         // Going back from 100 to 7 must make the file readable again after the failed read:
         // "789", ending at 10.
         t.Note("seek", SeekTo(file.get(), 7));
         Read(file.get(), 3, t);
         t.Note("negative", SeekTo(file.get(), -1));
     }},
    {"seeks from the end and from the position",
     [](const Files& f, Transcript& t) {
         f.Put("a", kTen);
         UniqueFile file = f.Open("a", "rb");
         t.Note("end-3", std::fseek(file.get(), -3, SEEK_END));
         Read(file.get(), 3, t);
         // Ten bytes less 11 is before the start. Only failure is noted, since the C standard
         // promises no particular nonzero value.
         t.Note("before start", std::fseek(file.get(), -11, SEEK_END) == 0);
         t.Note("tell", std::ftell(file.get()));
         // The failed seek must have left the position at 10, so this lands on 5 and the read
         // gives "56".
         t.Note("cur-5", std::fseek(file.get(), -5, SEEK_CUR));
         Read(file.get(), 2, t);
     }},
    {"an empty file",
     [](const Files& f, Transcript& t) {
         f.Put("e", "");
         UniqueFile file = f.Open("e", "rb");
         t.Note("length", FileLength(file.get()));
         t.Note("seek", SeekTo(file.get(), 0));
         Read(file.get(), 0, t);
         Read(file.get(), 1, t);
     }},
    {"large reads through a buffer of the caller's, across the end",
     [](const Files& f, Transcript& t) {
         std::string bytes;
         for (int i = 0; i < 20000; ++i) bytes += static_cast<char>('a' + i % 26);
         f.Put("big", bytes);
         // Declared before the file, so it is destroyed after the file that uses it is closed.
         std::vector<char> buffer(64 * 1024);
         UniqueFile file = f.Open("big", "rb", buffer.data(), buffer.size());
         t.Note("length", FileLength(file.get()));
         t.Note("seek", SeekTo(file.get(), 5));
         // From 5 the reads end at 8197 and 16389; the third would need 24581 of 20000 bytes and
         // comes up short.
         for (int i = 0; i < 3; ++i) Read(file.get(), 8192, t);
         t.Note("seek", SeekTo(file.get(), 19000));
         Read(file.get(), 2048, t);
         t.Note("seek", SeekTo(file.get(), 18000));
         // 18000 + 2000 ends exactly at the end of the file, so this read is whole.
         Read(file.get(), 2000, t);
     }},
    {"w creates and truncates; a write past the end leaves zeros",
     [](const Files& f, Transcript& t) {
         f.Put("old", kTen);
         UniqueFile file = f.Open("old", "wb");
         t.Note("length", FileLength(file.get()));
         t.Note("wrote", std::fwrite("abc", 1, 3, file.get()));
         // "abc" ends at 3, so offsets 3 to 5 are never written: the file becomes "abc", three
         // zeros and "z", 7 bytes.
         t.Note("seek", SeekTo(file.get(), 6));
         t.Note("wrote", std::fwrite("z", 1, 1, file.get()));
         t.Note("closed", CloseFile(file));
         UniqueFile fresh = f.Open("new", "wb");
         std::setvbuf(fresh.get(), nullptr, _IONBF, 0);
         t.Note("wrote", std::fwrite(kTen.data(), 1, kTen.size(), fresh.get()));
         t.Note("flushed", std::fflush(fresh.get()));
         t.Note("closed", CloseFile(fresh));
     }},
    {"a appends wherever the position is; r+ writes in place",
     [](const Files& f, Transcript& t) {
         f.Put("log", "ab");
         UniqueFile file = f.Open("log", "ab");
         t.Note("wrote", std::fwrite("c", 1, 1, file.get()));
         t.Note("seek", SeekTo(file.get(), 0));
         // Append mode ignores the seek to 0, giving "abcd" and not "dbcd".
         t.Note("wrote", std::fwrite("d", 1, 1, file.get()));
         t.Note("closed", CloseFile(file));
         f.Put("r", kTen);
         UniqueFile update = f.Open("r", "r+b");
         t.Note("seek", SeekTo(update.get(), 2));
         t.Note("wrote", std::fwrite("XY", 1, 2, update.get()));
         // On an update stream C requires a seek or flush between a write and a following read.
         // The read then sees "01XY4".
         t.Note("seek", SeekTo(update.get(), 0));
         Read(update.get(), 5, t);
         t.Note("closed", CloseFile(update));
         // The temporary file stays open until the end of the full expression, so the write
         // reaches an open stream, which refuses it.
         t.Note("read-only write", std::fwrite("q", 1, 1, f.Open("r", "rb").get()));
     }},
};

TEST(MemoryFilesTest, BehaveAsFilesOnDisk) {
    // Every name the scripts use; a file left under a name not listed here would go uncompared.
    const char* const names[] = {"absent", "a", "e", "big", "old", "new", "log", "r"};
    for (const Script& script : kScripts) {
        test::TempDir dir;
        const Files disk(&dir);
        const Files memory(nullptr);
        Transcript onDisk;
        Transcript inMemory;
        // The script's files are locals and close when it returns, so buffered writes are on disk
        // before Contents reads them.
        script.run(disk, onDisk);
        script.run(memory, inMemory);
        EXPECT_EQ(inMemory.Text(), onDisk.Text()) << script.what;
        for (const char* name : names)
            EXPECT_EQ(memory.Contents(name), disk.Contents(name)) << script.what << ": " << name;
        // The memory table outlives the loop pass, unlike the temp folder; without this the next
        // script would find old files.
        fuzz::RemoveAllFiles();
    }
}

// Removing a name hides it from FindFile and from new opens, while a stream opened earlier still
// reads the old bytes. RemoveAllFiles must likewise leave no name behind.
TEST(MemoryFilesTest, RemovedFilesAreMissingAndOpenOnesKeepTheirBytes) {
    fuzz::PutFile("/m/a", "abc");
    UniqueFile open = OpenFile("/m/a", "rb");
    fuzz::RemoveFile("/m/a");
    EXPECT_EQ(fuzz::FindFile("/m/a"), nullptr);
    EXPECT_EQ(OpenFile("/m/a", "rb"), nullptr);
    char bytes[3];
    ASSERT_TRUE(ReadExactly(open.get(), bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "abc");
    fuzz::PutFile("/m/b", "x");
    fuzz::RemoveAllFiles();
    EXPECT_EQ(fuzz::FindFile("/m/b"), nullptr);
}

}  // namespace
}  // namespace tarv
