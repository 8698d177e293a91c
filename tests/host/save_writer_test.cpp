// The save file on the disk: which file is opened, the messages where none
// can be, text the disk refuses kept and written once it has room, and
// text it still refuses at the end kept beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "host/save_file.h"
#include "platform/cp866.h"
#include "support/simrun.h"

namespace {

TEST(SaveWriter, OpensTheNamedFileOrSaysWhyNot) {
    testkit::Station st;
    char here[4096];
    ASSERT_TRUE(::getcwd(here, sizeof here));
    ASSERT_EQ(::chdir(st.dir().c_str()), 0);
    struct Case {
        std::string option, config;  // config in UTF-8
        std::string name;            // "" : refused
        std::string why;
    } cases[] = {
        {"", "C:\\VESNOKAT\\save.txt", "save.txt", ""},
        {"", "D:\\ЖУРНАЛ.TXT", "ЖУРНАЛ.TXT", ""},
        {st.path("other.txt"), "C:\\VESNOKAT\\save.txt", st.path("other.txt"), ""},
        {"", "C:\\VESNOKAT\\", "", "names no file: give one with --save-file"},
        {st.path("no/dir/x.txt"), "", "", "cannot write the save file " + st.path("no/dir/x.txt") + ": No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + " " + c.option);
        std::string cp, name, error;
        ASSERT_TRUE(pf::utf8_to_cp866(c.config, cp));
        int fd = host::open_save_file(c.option, cp.c_str(), name, error);
        if (c.name.empty()) {
            EXPECT_LT(fd, 0);
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            continue;
        }
        ASSERT_GE(fd, 0) << error;
        EXPECT_EQ(name, c.name);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        // Appended to, never truncated.
        fd = host::open_save_file(c.option, cp.c_str(), name, error);
        ASSERT_EQ(::write(fd, "y", 1), 1);
        ::close(fd);
        EXPECT_EQ(st.read(c.option.empty() ? name : name.substr(st.dir().size() + 1)), "xy");
    }
    ASSERT_EQ(::chdir(here), 0);
}

// A pipe stands for a full disk: what it refuses is kept, tried again after
// the pause, and comes out once and in order when there is room.
TEST(SaveWriter, TextTheDiskRefusesIsKeptAndWrittenWhenItHasRoom) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);
    int room = ::fcntl(p[1], F_GETPIPE_SZ);
    std::vector<std::string> said;
    host::SaveFile f([&](const std::string& m) { said.push_back(m); });
    f.attach(p[1], "pipe");
    std::string sent;
    for (int i = 0; sent.size() < static_cast<std::size_t>(room) * 2; ++i) {
        std::string line = "12:00:00 line " + std::to_string(i) + "\r\n";
        sent += line;
        f.write(line, i * 1000);
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cannot write the save file pipe"), std::string::npos) << said[0];
    std::string got;
    char buf[65536];
    auto drain = [&] {
        ssize_t n;
        while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    };
    drain();
    f.write("", 1000000);  // before the pause is over: nothing new is tried
    drain();
    EXPECT_LT(got.size(), sent.size());
    // Each try after a pause puts out what the pipe has room for.
    std::int64_t t = 1000000;
    for (int tries = 0; tries < 10 && got.size() < sent.size(); ++tries) {
        t += host::SaveFile::kRetryUs;
        f.write("", t);
        drain();
    }
    f.write("12:00:09 the end\r\n", t + 1000);
    drain();
    sent += "12:00:09 the end\r\n";
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[1].find("takes the text again"), std::string::npos) << said[1];
    f.close();
    ::close(p[0]);
}

// /dev/full stands for a disk that stays full: at the end, by close() and
// by the cleanup of an ending signal alike, the text kept and the closing
// text go to a file beside the save file (or, where that cannot be made,
// to the temporary directory), and the last message says how much and where.
TEST(SaveWriter, TextTheDiskStillRefusesAtTheEndIsKeptBesideAndSaid) {
    testkit::Station st;
    std::filesystem::create_directories(st.path("tmp"));
    setenv("TMPDIR", st.path("tmp").c_str(), 1);
    struct Case {
        const char* what;
        std::string name, aside;
        bool signal;
    } cases[] = {
        {"closed", st.path("save.txt"), st.path("save.txt.unsaved"), false},
        {"at a signal", st.path("sig.txt"), st.path("sig.txt.unsaved"), true},
        {"beside it cannot be", st.path("none/save.txt"), st.path("tmp/vesnokat-save.txt.unsaved"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> said;
        host::SaveFile f([&](const std::string& m) { said.push_back(m); });
        f.attach(::open("/dev/full", O_WRONLY | O_CLOEXEC), c.name);
        const std::string text = "12:00:00 CQ CQ DE RA3DMO\r\n",
                          closing = "12:00:05 PSE\n--- 2001-04-01 12:00:06 UTC save file off\n";
        f.write(text, 0, closing);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("No space left on device (the text is kept and tried again)"), std::string::npos);
        std::string last;
        if (c.signal) {
            testing::internal::CaptureStderr();
            f.finish_at_signal();
            last = testing::internal::GetCapturedStderr();
            f.write("more\r\n", 1);  // nothing after the end
        } else {
            f.close();
            ASSERT_EQ(said.size(), 2u);
            last = said[1] + "\n";
        }
        EXPECT_EQ(last, "vesnokat: the save file " + c.name + " could not take the last " +
                            std::to_string(text.size() + closing.size()) +
                            " bytes of its text (No space left on device): they are kept in " + c.aside + "\n");
        EXPECT_EQ(testkit::slurp(c.aside), text + closing);
    }
    unsetenv("TMPDIR");
}

}  // namespace
