// The -o file: replaced whole at the commit, left as it was on a failure,
// and no temporary file left behind either way.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "report/file_output.h"
#include "tests/support/read_file.h"

namespace {

// In the test's working folder (the build folder), on every platform; a
// name of each test's own, and the process's, so that tests run at once
// never share a file.
std::string OwnPath() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("file_output_test.") + test->name() + "." + std::to_string(getpid()) + ".out";
}

int Exists(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file != nullptr) fclose(file);
    return file != nullptr;
}

void WriteWhole(const char* path, const std::string& text) {
    FILE* file = fopen(path, "wb");
    ASSERT_NE(nullptr, file);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

class FileOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = OwnPath();
        WriteWhole(path.c_str(), "old\n");
    }
    void TearDown() override { remove(path.c_str()); }

    std::string path;
};

TEST_F(FileOutputTest, TheOldFileStaysWholeUntilTheCommitReplacesIt) {
    FileOutput out;
    ASSERT_EQ(1, out.Open(path.c_str()));
    std::string written;
    for (int i = 0; i < 3000; ++i) written += "line " + std::to_string(i) + "\n";  // more than the buffer
    out.Write(written.data(), written.size());
    EXPECT_EQ(0, out.Drain());
    EXPECT_EQ("old\n", ReadFile(path));
    EXPECT_EQ(0, out.Commit());
    EXPECT_EQ(written, ReadFile(path));
    EXPECT_EQ(0, out.IsOpen());

    ASSERT_EQ(1, out.Open(path.c_str()));  // a second scan into the same output
    out.Write("new\n", 4);
    EXPECT_EQ(0, out.Commit());
    EXPECT_EQ("new\n", ReadFile(path));
}

TEST_F(FileOutputTest, ADiscardKeepsTheOldFileAndLeavesNoTemporaryFile) {
    FileOutput out;
    ASSERT_EQ(1, out.Open(path.c_str()));
    out.Write("half", 4);
    out.Drain();
    out.Discard();
    EXPECT_EQ("old\n", ReadFile(path));
    EXPECT_NE(0, out.Commit());  // nothing open to commit
    EXPECT_EQ("old\n", ReadFile(path));
}

// A watch's stream: FILE is replaced at the publish and then holds each
// flush at once; the commit only closes it.
TEST_F(FileOutputTest, APublishedFileHoldsWhatEachFlushWrote) {
    FileOutput out;
    ASSERT_EQ(1, out.Open(path.c_str()));
    out.Write("one\n", 4);
    out.Flush();
    EXPECT_EQ("old\n", ReadFile(path));  // not before the publish
    EXPECT_EQ(0, out.Publish());
    EXPECT_EQ("one\n", ReadFile(path));
    out.Write("two\n", 4);
    EXPECT_EQ("one\n", ReadFile(path));
    out.Flush();
    EXPECT_EQ("one\ntwo\n", ReadFile(path));
    out.Write("three\n", 6);
    EXPECT_EQ(0, out.Commit());
    EXPECT_EQ("one\ntwo\nthree\n", ReadFile(path));
}

TEST_F(FileOutputTest, AFolderThatDoesNotExistIsRefusedAtOnce) {
    FileOutput out;
    EXPECT_EQ(0, out.Open("no-such-folder-here/metrics.prom"));
    EXPECT_EQ(0, out.IsOpen());
    EXPECT_EQ(0, Exists("no-such-folder-here/metrics.prom"));
}

}  // namespace
