// The POSIX file replace against what a folder can hold at FILE and beside
// it: planted links, links, FIFOs and devices, modes and owners, and the
// order of the calls that make the replace survive a crash.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "tests/support/read_file.h"
#include "tests/unit/file_replace_calls.h"

namespace {

// Opening with "wb" empties a file that is already there but keeps its mode and owner, and it
// follows a link. The ASSERT needs a void function and leaves only this helper, so the calling
// test runs on after a failure.
void WriteWhole(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// Replaces path with text; 1 when every step succeeded.
int Replace(const std::string& path, const std::string& text) {
    // A begin that fails is followed by neither call; after one that succeeds, exactly one of
    // discard or commit ends the replace.
    FileReplace replace;
    if (!FileReplaceBegin(&replace, path.c_str())) return 0;
    if (!FileReplaceWrite(&replace, text.data(), text.size())) {
        FileReplaceDiscard(&replace);
        return 0;
    }
    return FileReplaceCommit(&replace);
}

// A FIFO's reader, opened before any writer so that the writer is not refused; closed on every way out.
struct FifoReader {
    // O_NONBLOCK lets the read end open with no writer there yet; without it the open would wait
    // for one, and this single thread has still to start the write.
    explicit FifoReader(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~FifoReader() {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptor a second time.
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    int fd;
};

// FROM of the first "rename FROM TO" among the calls recorded; "" when there is none.
std::string RenamedFrom(const std::string& calls) {
    // For "rename /t/a /t/b" the search gives 0, FROM starts at 7 and ends before the space at 11,
    // so "/t/a" comes back. A path with a space in it would be cut short; the names used here have
    // none.
    size_t at = calls.find("rename ");
    if (at == std::string::npos) return "";
    at += 7;
    return calls.substr(at, calls.find(' ', at) - at);
}

// lstat reports a link itself and not what it points to. 0, which matches no file kind, means that
// the name could not be looked up.
mode_t KindOf(const std::string& path) {
    struct stat seen;
    return lstat(path.c_str(), &seen) == 0 ? seen.st_mode & S_IFMT : 0;
}

// Each test gets an empty folder of its own, so a listing of it can be compared name for name, and
// any leftover temporary file shows up as an extra entry.
class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the drawn name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char made[] = "/tmp/file_replace_test.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(made));
        folder = made;
    }
    void TearDown() override {
        // unlink removes a link and not its target, so /dev/null outlives a test that links to it.
        for (const std::string& name : Names(folder)) unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    static std::vector<std::string> Names(const std::string& where) {
        std::vector<std::string> names;
        DIR* dir = opendir(where.c_str());
        if (dir == nullptr) return names;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        // readdir promises no order, so the names are sorted to compare equal to a sorted list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string At(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};

TEST_F(FileReplaceTest, ALinkPlantedAtAGuessableTemporaryNameIsNeverWrittenThrough) {
    WriteWhole(At("victim"), "victim\n");
    std::string planted = "out.prom." + std::to_string(getpid()) + ".tmp";  // the name runs used to take
    ASSERT_EQ(0, symlink(At("victim").c_str(), At(planted).c_str()));
    ASSERT_EQ(1, Replace(At("out.prom"), "new\n"));
    EXPECT_EQ("victim\n", ReadFile(At("victim")));
    EXPECT_EQ(static_cast<mode_t>(S_IFREG), KindOf(At("out.prom")));
    EXPECT_EQ("new\n", ReadFile(At("out.prom")));
    std::vector<std::string> expected = {planted, "out.prom", "victim"};
    // The process number is known only at run time, so the list is sorted here by the same rule as
    // Names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Names(folder)) << "no temporary file left";
}

TEST_F(FileReplaceTest, ALinkOrAFileAtTheDrawnTemporaryNameIsNeverWrittenThrough) {
    // One draw of zeros makes the first temporary name repeatable, and the recorded rename reveals
    // it. The record is cleared first because RenamedFrom takes the earliest rename it finds.
    fixedEntropyDraws = 1;
    fileReplaceCalls.clear();
    ASSERT_EQ(1, Replace(At("out.prom"), "first\n"));
    const std::string drawn = RenamedFrom(fileReplaceCalls);  // the name a first draw of zeros gives
    ASSERT_EQ(folder + "/", drawn.substr(0, folder.size() + 1));
    WriteWhole(At("victim"), "victim\n");
    for (int planted : {S_IFLNK, S_IFREG}) {
        SCOPED_TRACE(planted == S_IFLNK ? "a link" : "a file");
        if (planted == S_IFLNK) {
            ASSERT_EQ(0, symlink(At("victim").c_str(), drawn.c_str()));
        } else {
            WriteWhole(drawn, "planted\n");
        }
        // The count drops to 0 with the first draw, so the retry after the name clash gets kernel
        // bytes and can find a free name.
        fixedEntropyDraws = 1;  // the same name first, then another
        ASSERT_EQ(1, Replace(At("out.prom"), "new\n"));
        EXPECT_EQ("victim\n", ReadFile(At("victim")));
        EXPECT_EQ(static_cast<mode_t>(planted), KindOf(drawn));
        EXPECT_EQ(planted == S_IFLNK ? "victim\n" : "planted\n", ReadFile(drawn));
        EXPECT_EQ(static_cast<mode_t>(S_IFREG), KindOf(At("out.prom")));
        EXPECT_EQ("new\n", ReadFile(At("out.prom")));
        // Frees the name for the next row, and keeps it out of the final listing.
        unlink(drawn.c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"out.prom", "victim"}), Names(folder)) << "no temporary file left";
}

TEST_F(FileReplaceTest, ALinkStaysALinkAndTheFileItNamesIsReplacedInItsOwnFolder) {
    ASSERT_EQ(0, mkdir(At("real").c_str(), 0700));
    WriteWhole(At("real/out.prom"), "old\n");
    // The target is relative to the link's folder and not to the process's working folder, so
    // using the link's text as a plain path would miss the file.
    ASSERT_EQ(0, symlink("real/out.prom", At("link").c_str()));
    ASSERT_EQ(1, Replace(At("link"), "new\n"));
    EXPECT_EQ(static_cast<mode_t>(S_IFLNK), KindOf(At("link")));
    EXPECT_EQ("new\n", ReadFile(At("real/out.prom")));
    EXPECT_EQ(std::vector<std::string>{"out.prom"}, Names(At("real")));
    // The fixture's unlink cannot remove a folder, so the test empties and removes this one
    // itself.
    unlink(At("real/out.prom").c_str());
    rmdir(At("real").c_str());
}

TEST_F(FileReplaceTest, AFifoOrADeviceIsWrittenInPlaceAndNeverReplaced) {
    ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0600));
    FifoReader reader(At("fifo"));
    ASSERT_GE(reader.fd, 0);
    EXPECT_EQ(1, Replace(At("fifo"), "through\n"));
    EXPECT_EQ(static_cast<mode_t>(S_IFIFO), KindOf(At("fifo")));
    char got[16] = {};
    // "through\n" is 8 bytes. They stay in the pipe after the writer closes because the reader is
    // still open, and the zeroed 16-byte array leaves a NUL behind them.
    EXPECT_EQ(8, read(reader.fd, got, sizeof got));
    EXPECT_STREQ("through\n", got);

    ASSERT_EQ(0, symlink("/dev/null", At("null").c_str()));  // a device met through a link
    ASSERT_EQ(1, Replace(At("null"), "gone\n"));
    EXPECT_EQ(static_cast<mode_t>(S_IFLNK), KindOf(At("null")));
    EXPECT_EQ(static_cast<mode_t>(S_IFCHR), KindOf("/dev/null"));
    EXPECT_EQ((std::vector<std::string>{"fifo", "null"}), Names(folder)) << "no temporary file left";
}

TEST_F(FileReplaceTest, TheReplacedFileKeepsItsModeAndOwnerAndANewOneTakesTheUmask) {
    // Each row catches a mode the temporary file's own would overwrite.
    const mode_t kModes[] = {0600, 0640, 0604, 0755};
    const uid_t kOwner = 4242;  // set only where the test may (as root)
    const gid_t kGroup = 4343;
    int asRoot = geteuid() == 0;
    for (mode_t mode : kModes) {
        // The trace prints the mode in decimal: 0600 shows as 384.
        SCOPED_TRACE(mode);
        WriteWhole(At("out"), "old\n");
        ASSERT_EQ(0, chmod(At("out").c_str(), mode));
        if (asRoot) ASSERT_EQ(0, chown(At("out").c_str(), kOwner, kGroup));
        ASSERT_EQ(1, Replace(At("out"), "new\n"));
        struct stat now;
        ASSERT_EQ(0, stat(At("out").c_str(), &now));
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(mode, now.st_mode & 07777);
        if (asRoot) {
            EXPECT_EQ(kOwner, now.st_uid);
            EXPECT_EQ(kGroup, now.st_gid);
        }
    }
    // The umask can be read only by setting it, so the second call puts the old one back. A mask
    // of 022 makes the expected mode 0644.
    mode_t mask = umask(022);
    umask(mask);
    ASSERT_EQ(1, Replace(At("fresh"), "new\n"));
    struct stat fresh;
    ASSERT_EQ(0, stat(At("fresh").c_str(), &fresh));
    EXPECT_EQ(0666 & ~mask, fresh.st_mode & 07777);
}

TEST_F(FileReplaceTest, TheTemporaryFileIsSyncedBeforeItIsRenamedOverTheFile) {
    WriteWhole(At("out"), "old\n");
    fileReplaceCalls.clear();
    ASSERT_EQ(1, Replace(At("out"), "new\n"));
    std::string calls = fileReplaceCalls;
    size_t synced = calls.find("fsync ");
    size_t renamed = calls.find("rename ");
    ASSERT_NE(std::string::npos, synced) << calls;
    ASSERT_NE(std::string::npos, renamed) << calls;
    EXPECT_LT(synced, renamed) << calls;
    // With "fsync /t/a\n" at 0, the path starts at 6 and the newline is at 10, so the length is 10
    // - 0 - 6 = 4.
    std::string syncedPath = calls.substr(synced + 6, calls.find('\n', synced) - synced - 6);
    std::string renameLine = calls.substr(renamed + 7, calls.find('\n', renamed) - renamed - 7);
    EXPECT_EQ(At("out"), renameLine.substr(renameLine.find(' ') + 1));
    EXPECT_EQ(RenamedFrom(calls), syncedPath) << "the file synced is the one renamed";
    EXPECT_EQ("new\n", ReadFile(At("out")));
}

TEST_F(FileReplaceTest, SameExistingFileSeesOneFileUnderEveryName) {
    WriteWhole(At("log"), "log\n");
    WriteWhole(At("other"), "other\n");
    ASSERT_EQ(0, symlink("log", At("soft").c_str()));
    // A hard link shares the file but not its path, so comparing resolved paths would miss it.
    ASSERT_EQ(0, link(At("log").c_str(), At("hard").c_str()));
    const struct {
        const char* name;
        int same;
    } kCases[] = {
        {"log", 1},   {"soft", 1},    {"hard", 1},  // one file by its name, a link and a second name
        {"other", 0}, {"missing", 0},               // another file; a name that is nothing yet
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.same, SameExistingFile(At(row.name).c_str(), At("log").c_str()));
    }
}

}  // namespace
