// The terminal program's log entry under a file-size limit (prlimit
// --fsize): the write past the limit fails with EFBIG instead of ending
// the program with SIGXFSZ, so F11 says the contact was not logged and the
// log stays byte for byte, as on a full disk.
#include <gtest/gtest.h>
#include <signal.h>

#include "log/log_fixture.h"
#include "tmux_session.h"

#ifdef VK_PROGRAM_PATH
namespace {

TEST(HostLog, AFileSizeLimitAtF11IsAFailedWriteNotAnEnding) {
    testkit::Station st;
    st.config(lt::kStation);
    const std::string before = lt::stored_log(lt::numbered(1, 200));
    st.write("qso_log.dat", before);
    // The record's first 100 bytes would fit.
    testkit::TmuxSession s(st, {"--line", "demo:2", "--speaker", "off"}, 80, 25, "tmux-256color",
                           {"/usr/bin/prlimit", "--fsize=" + std::to_string(before.size() + 100), "--"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("RTTY", 5000)) << s.all_text();
    const pid_t pid = s.program_pid();
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry ? "the second F11" : "the first F11");
        s.keys({"F11"});
        ASSERT_TRUE(s.wait_text("Тогда нажимайте <Enter>", 5000)) << s.all_text();
        s.keys({"Enter"});
        for (const char* q : {"Введите диапазон", "Введите RST к Вам", "Введите информацию по диплому",
                              "Введите дополнительную информацию"}) {
            ASSERT_TRUE(s.wait_text(q, 3000)) << s.all_text();
            s.keys({"Enter"});
        }
        EXPECT_TRUE(s.wait_text("ОШИБКА ЗАПИСИ: связь НЕ ЗАПИСАНА в журнал!", 3000)) << s.all_text();
        EXPECT_TRUE(s.wait([&] { return s.all_text().find("ОШИБКА ЗАПИСИ") == std::string::npos; }, 3000));
        EXPECT_EQ(::kill(pid, 0), 0) << "the program ended";
        EXPECT_TRUE(st.read("qso_log.dat") == before);
    }
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
    // With room again the number not used up goes to one more whole record.
    testkit::run_sim(st, {"--keys", "Enter +100 F11 +1500 Enter Enter Enter Enter Enter +500 Esc"});
    const std::string after = st.read("qso_log.dat");
    EXPECT_TRUE(after.substr(0, before.size()) == before);
    auto log = lt::parse(after);
    EXPECT_EQ(log.size(), lt::parse(before).size() + 1);
    EXPECT_EQ(int{log.back().number}, 201);
}

}  // namespace
#endif
