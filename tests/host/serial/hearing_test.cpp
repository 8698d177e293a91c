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
#include "farend/far_teleprinter.h"
#include "farend/saved_text.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// vesnokat in a detached tmux session of its own, the shim preloaded and its state shared with the test.
class Session {
public:
    Session(const testkit::Station& st, const std::vector<std::string>& args, bool miwait) {
        static int n = 0;
        name_ = "vkhear" + std::to_string(getpid()) + "x" + std::to_string(n++);
        dir_ = st.dir() + ".tty";
        fs::create_directories(dir_);
        state = fake_tty::map_state((dir_ + "/state").c_str(), true);
        fake_tty::find_dev(state, "/dev/ttyS0", true)->no_miwait.store(miwait ? 0 : 1);
        std::string cmd = "ulimit -c 0; cd " + quote(st.dir()) + "; env LANG=C.UTF-8 VK_FAKE_TTY_STATE=" +
                          quote(dir_ + "/state") + " LD_PRELOAD=" + quote(VK_FAKE_TTY_PATH) +
                          " ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS " + quote(VK_PROGRAM_PATH);
        for (const auto& a : args) cmd += " " + quote(a);
        cmd += " 2>" + quote(dir_ + "/stderr") + "; echo $? >" + quote(dir_ + "/status") + "; sleep 60";
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", name_, cmd});
    }
    ~Session() {
        tmux({"kill-server"});
        if (state) munmap(state, sizeof(fake_tty::State));
        fs::remove_all(dir_);
    }
    int tmux(const std::vector<std::string>& a) {
        std::vector<std::string> argv = {"/usr/bin/tmux", "-L", name_};
        argv.insert(argv.end(), a.begin(), a.end());
        return testkit::run_command(argv);
    }
    void keys(const std::vector<std::string>& k) {
        std::vector<std::string> a = {"send-keys", "-t", name_};
        a.insert(a.end(), k.begin(), k.end());
        tmux(a);
    }
    std::string file(const std::string& name) {
        std::ifstream f(dir_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool wait(const std::function<bool()>& ok, int timeout_ms) {
        for (int t = 0; t < timeout_ms; t += 20, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (ok()) return true;
        return ok();
    }

    fake_tty::State* state = nullptr;

private:
    std::string name_, dir_;
};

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
        Session s(st, {"--line", "serial", "--speaker", "off", "--save"}, miwait);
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
