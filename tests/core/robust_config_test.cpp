// A configuration file that is there but cannot be read as one: the
// missing-file message, a wait for Enter and exit status 1, never a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/simrun.h"

namespace {

using testkit::Station;

// Every case spoils the file of a fresh station and must give the same message, then end on the
// Enter at 500 ms. The 5000 ms limit bounds a run that would go on waiting.
TEST(RobustConfig, AnUnreadableConfigurationIsReportedAsMissing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. An ASSERT that
        // fails inside one returns from that lambda only, not from the test.
        void (*spoil)(const Station&);
    } cases[] = {
        {"a directory", [](const Station& st) {
             st.remove("VESNOKAT.CFG");
             std::filesystem::create_directory(st.path("VESNOKAT.CFG"));
         }},
        {"a named pipe", [](const Station& st) {
             st.remove("VESNOKAT.CFG");
             // A blocking open of a pipe for reading waits for a writer, and none ever comes here.
             ASSERT_EQ(::mkfifo(st.path("VESNOKAT.CFG").c_str(), 0644), 0);
         }},
        {"a link to a terminal", [](const Station& st) {
             st.remove("VESNOKAT.CFG");
             std::filesystem::create_symlink("/dev/tty", st.path("VESNOKAT.CFG"));
         }},
        {"no read permission", [](const Station& st) {
             std::filesystem::permissions(st.path("VESNOKAT.CFG"), std::filesystem::perms::none);
         }},
        {"gone since the last run", [](const Station& st) {
             // The first run proves that the station works before its file is removed.
             EXPECT_EQ(testkit::run_sim(st, {"--keys", "Enter +100 Esc"}).status, 1);
             st.remove("VESNOKAT.CFG");
         }},
    };
    for (const auto& c : cases) {
        Station st;
        c.spoil(st);
        // Root passes over permission bits, so the "no read permission" case needs a run without
        // privileges.
        auto r = testkit::run_sim_unprivileged(st, {"--keys", "@500 Enter", "--until", "5000"});
        EXPECT_EQ(r.status, 1) << c.name << r.stderr_text;
        ASSERT_FALSE(r.screen.empty()) << c.name;
        EXPECT_EQ(r.text(0, 0, 34), "НЕ открывается файл 'VESNOKAT.CFG'") << c.name;
        EXPECT_EQ(r.of("EXIT"), std::vector<std::string>{"500.000 1"}) << c.name;
    }
}

// Eleven lines are needed. The inputs are an empty file, eleven lines behind a leading 0x1A, which
// ends the text at once, and ten lines without the report.
TEST(RobustConfig, EmptyOrCutShortEndsWithTheReadError) {
    const std::string ten = "COM1\r\nUA3TST\r\na\r\nb\r\nc\r\nd\r\n-5\r\nUA9XYZ\r\ne\r\nf\r\n";
    for (const std::string& bytes : {std::string(), std::string("\x1A") + ten + "599\r\n", ten}) {
        testkit::Station st;
        st.write("VESNOKAT.CFG", bytes);
        auto r = testkit::run_sim(st, {"--keys", "Enter +100 Esc"});
        EXPECT_EQ(r.status, 1) << bytes.size();
        EXPECT_EQ(r.text(0, 0, 32), "Ошибка чтения файла VESNOKAT.CFG") << bytes.size();
        // The exit comes at time zero: unlike the missing file, a read error does not wait for
        // Enter.
        EXPECT_EQ(r.of("EXIT"), std::vector<std::string>{"0.000 1"}) << bytes.size();
    }
}

}  // namespace

