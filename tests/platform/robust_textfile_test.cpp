// Only regular files open as station files: a pipe would hang open() and a
// device would never end a read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/textfile.h"
#include "support/simrun.h"

namespace {

TEST(RobustTextFile, PipesAndDevicesDoNotOpenForReading) {
    testkit::Station st(true);
    ASSERT_EQ(::mkfifo(st.path("pipe").c_str(), 0644), 0);
    for (const char* mode : {"r", "a", "w"}) EXPECT_EQ(pf::fopen(st.path("pipe").c_str(), mode), nullptr) << mode;
    EXPECT_EQ(pf::fopen("/dev/zero", "r"), nullptr);
    EXPECT_EQ(pf::fopen("/dev/null", "r"), nullptr);
    // Writing to a device is left alone: /dev/full stands in for a full disk.
    pf::TextFile* f = pf::fopen("/dev/null", "a");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(pf::fwrite_sync("x\n", 2, f));
    pf::fclose(f);
    // A regular file still reads blocking and whole.
    st.write("a.txt", std::string(10000, 'q'));
    f = pf::fopen(st.path("a.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[10001];
    EXPECT_EQ(pf::fread(buf, sizeof buf, f), 10000u);
    pf::fclose(f);
}

}  // namespace
