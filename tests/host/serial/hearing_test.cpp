// The whole program on the fake serial port, in tmux, with the save file on:
// a far station keyed on CTS while the help window is open is saved whole,
// each change timed by the helper thread as the driver wakes it, or, where
// the driver cannot wait for a change, as the helper samples.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_tty.h"
#include "tty_session.h"
#include "farend/far_teleprinter.h"
#include "nearend/saved_text.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

using ttytest::Session;

TEST(SerialHearing, AFarStationOnCtsIsSavedWholeWhileTheHelpIsOpen) {
    const std::string text = "\r\nRYRY CQ CQ DE UA3ABC UA3ABC 599 K\r\n";
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    ASSERT_TRUE(farend::parse_far_text(text, k, codes, err)) << err;
    std::vector<farend::LevelChange> line;
    std::int64_t t = 0;
    for (int c : codes) t = farend::key_code(c, t, farend::framing_for(11, 5), line);

    for (bool miwait : {true, false}) {
        SCOPED_TRACE(miwait ? "TIOCMIWAIT" : "the driver cannot wait: the helper samples");
        testkit::Station st;
        Session s(
            st, {"--line", "serial", "--speaker", "off", "--save"},
            [miwait](fake_tty::State* state) {
                fake_tty::find_dev(state, "/dev/ttyS0", true)->no_miwait.store(miwait ? 0 : 1);
            },
            "LANG=C.UTF-8");
        fake_tty::Dev* d = fake_tty::find_dev(s.state, "/dev/ttyS0", true);
        ASSERT_TRUE(s.wait([&] { return d->open_fds.load() > 0; }, 10000)) << s.file("stderr");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        s.keys({"Enter"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        s.keys({"F1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The far station keys its call on CTS, in real time.
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& c : line) {
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(c.t_us));
            fake_tty::set_cts(d, c.level);
        }
        bool whole = s.wait([&] { return testkit::parse_saved(st.read("save.txt")).receive == text; }, 5000);
        EXPECT_TRUE(whole) << st.read("save.txt");
        s.keys({"Escape"});
        EXPECT_TRUE(s.wait([&] { return !s.file("status").empty(); }, 10000));
        EXPECT_EQ(s.file("status"), "1\n") << s.file("stderr");
    }
}

}  // namespace

#endif
