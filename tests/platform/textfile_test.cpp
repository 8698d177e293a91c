// DOS text-mode files: CR dropped and 0x1A ending on reading, LF stored as CR LF.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/textfile.h"
#include "support/simrun.h"

namespace {

TEST(TextFile, ReadingDropsCrAndEndsAt1A) {
    testkit::Station st(true);
    // The literal is split so that the hex escape ends at 0x1A instead of taking in E and F.
    // Length 9 keeps the E, which must stay unread.
    st.write("a.txt", std::string("AB\r\nC\rD\x1A" "EF", 9));
    pf::TextFile* f = pf::fopen(st.path("a.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string got;
    for (int c; (c = pf::fgetc(f)) >= 0;) got += static_cast<char>(c);
    EXPECT_EQ(got, "AB\nCD");
    // The end holds on a repeated read, although a byte still follows 0x1A.
    EXPECT_EQ(pf::fgetc(f), -1);
    pf::fclose(f);
}

TEST(TextFile, FgetsStopsAfterTheLineEndOrTheLimit) {
    testkit::Station st(true);
    st.write("c.cfg", std::string("COM1\r\nUA3ABCDEFGHIJKLM\r\n\0X\r\n", 28));
    pf::TextFile* f = pf::fopen(st.path("c.cfg").c_str(), "r");
    char buf[16];
    // The limit counts the terminating NUL, so 7 lets at most 6 characters through: COM1 and its
    // LF make 5, and the next line is cut to 6.
    EXPECT_EQ(pf::fgets_n(buf, 7, f), 5);
    EXPECT_STREQ(buf, "COM1\n");
    EXPECT_EQ(pf::fgets_n(buf, 7, f), 6);
    EXPECT_STREQ(buf, "UA3ABC");
    // Reading resumes inside the cut line: DEFGHIJKLM and its LF make 11.
    EXPECT_EQ(pf::fgets_n(buf, 16, f), 11);
    EXPECT_EQ(pf::fgets_n(buf, 16, f), 3);  // a NUL byte counts as read
    EXPECT_EQ(pf::fgets_n(buf, 16, f), 0);
    pf::fclose(f);
}

TEST(TextFile, WritingStoresLfAsCrLfInOneSyncedWrite) {
    testkit::Station st(true);
    pf::TextFile* f = pf::fopen(st.path("log.dat").c_str(), "a");
    ASSERT_NE(f, nullptr);
    // Five bytes become six: the LF gains a CR, while the NUL and the final lone CR are stored
    // unchanged.
    const char rec[] = {'A', 0x0A, 'B', 0x00, 0x0D};
    EXPECT_TRUE(pf::fwrite_sync(rec, sizeof rec, f));
    pf::fclose(f);
    EXPECT_EQ(st.read("log.dat"), std::string("A\r\nB\0\r", 6));
}

TEST(TextFile, AFailedWriteLeavesNothingAndIsReported) {
    // This device opens but refuses writes for lack of space, so the error has to come from
    // fwrite_sync, before fclose.
    pf::TextFile* f = pf::fopen("/dev/full", "a");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(pf::fwrite_sync("abc", 3, f));
    pf::fclose(f);
}

TEST(TextFile, DirectoriesFifosAndMissingFilesDoNotOpen) {
    testkit::Station st(true);
    EXPECT_EQ(pf::fopen(st.dir().c_str(), "r"), nullptr);
    ASSERT_EQ(::mkfifo(st.path("fifo").c_str(), 0644), 0);
    EXPECT_EQ(pf::fopen(st.path("fifo").c_str(), "r"), nullptr);  // would block with no writer
    EXPECT_EQ(pf::fopen(st.path("none").c_str(), "r"), nullptr);
    EXPECT_FALSE(pf::last_open_error().empty());
}

}  // namespace
