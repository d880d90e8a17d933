// File-list entries on Windows: parsed with the real folder variables, and their time stamps
// applied to real files. The zone suites need their ctest entry's TZ (Wine takes the time zone
// from it): the same stamps must show the same local time in every zone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "paths/folder_variables.h"
#include "payload/file_entry.h"
#include "support/temp_dir.h"
#include "sys/file_time.h"

namespace tarv {
namespace {

FolderExpander InstallFolderExpander(const BoundString& installFolder) {
    return [installFolder](const BoundString& path) { return ExpandFolderVariable(path, installFolder); };
}

struct FileTimes {
    FILETIME creation{}, access{}, write{};
};

FileTimes ReadTimes(const std::string& path) {
    FileTimes times;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    if (file == INVALID_HANDLE_VALUE) return times;
    EXPECT_TRUE(GetFileTime(file, &times.creation, &times.access, &times.write));
    CloseHandle(file);
    return times;
}

void SetTimes(const std::string& path, const FILETIME& time) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileTime(file, &time, &time, &time));
    CloseHandle(file);
}

uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

// The time as this machine shows it: its present zone offset applied.
std::string ShownLocally(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME shown;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &shown)) return "invalid";
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", shown.wYear, shown.wMonth, shown.wDay,
                  shown.wHour, shown.wMinute, shown.wSecond);
    return text;
}

// The UTC ticks of a wall-clock moment taken as UTC.
uint64_t TicksOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    FILETIME ticks;
    EXPECT_TRUE(SystemTimeToFileTime(&time, &ticks));
    return Ticks(ticks);
}

// Applies stamps the way the install worker does (parse the line, write the file, apply its time)
// and checks that each file shows the stamp as local time, and that its UTC time lies
// `biasMinutes` (UTC minus local time) away from the stamp.
void CheckStampsShowTheSameLocalTime(long biasMinutes) {
    const struct {
        const char* time;
        const char* shown;
        WORD parts[6];
    } cases[] = {
        {"2001-11-11 19:11:12", "2001-11-11 19:11:12", {2001, 11, 11, 19, 11, 12}},
        {"2004-5-1 3:49:42", "2004-05-01 03:49:42", {2004, 5, 1, 3, 49, 42}},
        // Leading zeros, and text after the seconds, change nothing.
        {"2004-05-01 03:49:42", "2004-05-01 03:49:42", {2004, 5, 1, 3, 49, 42}},
        {"2004-5-1 3:49:42 and more", "2004-05-01 03:49:42", {2004, 5, 1, 3, 49, 42}},
        // Just after midnight: in a zone east of UTC the UTC time is on the day before.
        {"2000-1-1 0:0:1", "2000-01-01 00:00:01", {2000, 1, 1, 0, 0, 1}},
    };
    test::TempDir dir;
    const BoundString installFolder(dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        FileEntry entry;
        ParseFileListLine(entry, std::string("[InstallDir]\\stamped.txt,0,1,A,") + c.time,
                          InstallFolderExpander(installFolder));
        ASSERT_EQ(entry.destination.Bytes(), dir.File("stamped.txt"));
        test::WriteBytes(entry.destination.Bytes(), "x");
        ApplyFileTime(entry);
        const FileTimes times = ReadTimes(entry.destination.Bytes());
        EXPECT_EQ(ShownLocally(times.creation), c.shown);
        EXPECT_EQ(ShownLocally(times.access), c.shown);
        EXPECT_EQ(ShownLocally(times.write), c.shown);
        const uint64_t stamp =
            TicksOf(c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4], c.parts[5]);
        EXPECT_EQ(Ticks(times.write), stamp + static_cast<int64_t>(biasMinutes) * 60 * 10000000);
    }
}

long ZoneBias() {
    TIME_ZONE_INFORMATION zone;
    GetTimeZoneInformation(&zone);
    return zone.Bias;
}

TEST(UtcZone, StampsShowTheirLocalTime) {
    ASSERT_EQ(ZoneBias(), 0) << "run with TZ=UTC";
    CheckStampsShowTheSameLocalTime(0);
}

TEST(ShanghaiZone, StampsShowTheirLocalTime) {
    ASSERT_EQ(ZoneBias(), -480) << "run with TZ=Asia/Shanghai";
    CheckStampsShowTheSameLocalTime(-480);
}

TEST(FileEntryOnWindows, ExpandsTheDestinationWithTheFolderVariables) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    ASSERT_GT(n, 1u);
    const std::string tempFolder(temp, n - 1);  // without its trailing backslash
    const struct {
        const char* line;
        const char* installFolder;
        std::string destination;
    } cases[] = {
        {"[TempFileDir]\\~TarvInstall-Language.ini,425984,4000,K,2001-11-11 19:11:12", "D:\\Games",
         tempFolder + "\\~TarvInstall-Language.ini"},
        {"[InstallDir]\\readme.txt,1,2,A,t", "D:\\", "D:\\readme.txt"},
        {"[installdir]\\bin\\x.exe,1,2,L,t", "D:\\Games", "D:\\Games\\bin\\x.exe"},
        {"C:\\Tools\\x.exe,1,2,A,t", "D:\\Games", "C:\\Tools\\x.exe"},
    };
    for (const auto& c : cases) {
        FileEntry entry;
        ParseFileListLine(entry, c.line, InstallFolderExpander(c.installFolder));
        EXPECT_EQ(entry.destination.Bytes(), c.destination) << c.line;
    }
    FileEntry entry;
    ParseFileListLine(entry, cases[0].line, InstallFolderExpander("D:\\"));
    EXPECT_EQ(entry.offset, 425984);
    EXPECT_EQ(entry.size, 4000);
    EXPECT_EQ(entry.kind, FileKind::kTemp);
    EXPECT_EQ(entry.time.Bytes(), "2001-11-11 19:11:12");
}

// A time that names no valid moment, and a file that cannot be opened for writing, keep the
// file's times.
class KeptTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("kept.txt");
        test::WriteBytes(path_, "x");
        SYSTEMTIME earlier = {};
        earlier.wYear = 1999;
        earlier.wMonth = 12;
        earlier.wDay = 31;
        earlier.wHour = 12;
        ASSERT_TRUE(SystemTimeToFileTime(&earlier, &kept_));
        SetTimes(path_, kept_);
    }
    FileEntry Entry(const char* time) const {
        FileEntry entry;
        entry.destination = path_;
        entry.time = time;
        return entry;
    }
    void ExpectKept() const {
        const FileTimes times = ReadTimes(path_);
        EXPECT_EQ(Ticks(times.creation), Ticks(kept_));
        EXPECT_EQ(Ticks(times.access), Ticks(kept_));
        EXPECT_EQ(Ticks(times.write), Ticks(kept_));
    }

    test::TempDir dir_;
    std::string path_;
    FILETIME kept_{};
};

TEST_F(KeptTimeTest, InvalidTimeTexts) {
    for (const char* time : {"2004-13-1 3:49:42", "2001-2-29 3:49:42", "2004-4-31 0:0:0", "2004-5-1 24:0:0",
                             "2004-5-1 3:60:0", "2004-5-1", "", "yesterday", "1600-12-31 23:59:59"}) {
        SCOPED_TRACE(time);
        ApplyFileTime(Entry(time));
        ExpectKept();
    }
}

TEST_F(KeptTimeTest, LockedAndMissingFiles) {
    HANDLE lock =
        CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ApplyFileTime(Entry("2004-5-1 3:49:42"));
    CloseHandle(lock);
    ExpectKept();

    // A destination that does not exist is not created.
    FileEntry missing = Entry("2004-5-1 3:49:42");
    missing.destination = dir_.File("missing.txt");
    ApplyFileTime(missing);
    EXPECT_EQ(GetFileAttributesA(missing.destination.CStr()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(KeptTimeTest, ReadOnlyFiles) {
    ASSERT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE probe =
        CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        // Wine run by root opens read-only files for writing, as root may on the host.
        CloseHandle(probe);
        SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this system lets a read-only file be opened for writing";
    }
    ApplyFileTime(Entry("2004-5-1 3:49:42"));
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectKept();
}

}  // namespace
}  // namespace tarv
