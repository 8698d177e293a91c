// The save file at the edges, the program in tmux on the wav line: the line
// in progress is saved on every ending, signals and a closed terminal
// included; a disk still full at the end leaves the text in a file beside
// it, and says so; a file deleted or replaced while running is noticed and
// said; a named pipe or a device is refused at once, with nothing hanging.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "farend/far_teleprinter.h"
#include "modem/audio_file.h"
#include "modem/modem_fixture.h"
#include "nearend/saved_text.h"
#include "support/small_disk.h"
#include "tmux_session.h"

#ifdef VK_PROGRAM_PATH
namespace {

using testkit::TmuxSession;

// A far station's texts as 48 kHz audio, each after `gap_s` seconds of silence.
void write_far(const std::string& path, const std::vector<std::string>& texts, double gap_s) {
    modem::Audio a{48000, {}};
    for (const std::string& text : texts) {
        a.samples.resize(a.samples.size() + static_cast<std::size_t>(gap_s * 48000), 0.0f);
        farend::TextKeyer k;
        std::vector<int> codes;
        std::string err;
        ASSERT_TRUE(farend::parse_far_text(text, k, codes, err)) << err;
        std::vector<float> keyed = modemtest::key_codes(codes, 2125, 2295, 11, 48000, 300).audio;
        a.samples.insert(a.samples.end(), keyed.begin(), keyed.end());
    }
    std::string err;
    ASSERT_TRUE(modem::write_audio(path, a, err)) << err;
}

bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool wait_gone(TmuxSession& s, pid_t pid, int ms) {
    return s.wait([&] { return gone(pid); }, ms);
}

// The call ends without its line end: it is still a line in progress,
// shown on the screen, when the program is ended.
const std::string kCall = "\r\nRYRY CQ CQ DE UA3ABC UA3ABC PSE";

TEST(HostSaveFile, TheLineInProgressIsSavedOnEveryEnding) {
    struct Case {
        const char* what;
        int sig;  // 0: the terminal is closed
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"a closed terminal", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Station st;
        write_far(st.path("in.wav"), {kCall}, 0.5);
        TmuxSession s(st, {"--line", "wav:" + st.path("in.wav"), "--speaker", "off", "--save-file", st.path("save.txt"),
                           "--save"});
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_text("UA3ABC UA3ABC PSE", 15000)) << s.all_text();
        s.wait([] { return false; }, 300);  // the hearing decodes beside the screen, a little after it
        pid_t pid = s.program_pid();
        ASSERT_GT(pid, 0);
        // Not written yet: the line waits for its line end or a pause.
        EXPECT_EQ(st.read("save.txt").find("PSE"), std::string::npos) << st.read("save.txt");
        if (c.sig)
            ::kill(pid, c.sig);
        else
            s.tmux({"kill-server"});
        ASSERT_TRUE(wait_gone(s, pid, 5000));
        if (c.sig) EXPECT_EQ(s.status(), 128 + c.sig) << s.file("stderr");
        testkit::Saved saved = testkit::parse_saved(st.read("save.txt"));
        EXPECT_TRUE(saved.well_formed) << st.read("save.txt");
        // Cut short by the end, the line ends in the file's own line end.
        EXPECT_EQ(saved.receive, kCall + "\n") << st.read("save.txt");
        ASSERT_FALSE(saved.marks.empty());
        EXPECT_NE(saved.marks.back().find("UTC save file off"), std::string::npos) << st.read("save.txt");
    }
}

// The save file on a disk that is full from the start: the text is kept in
// memory while the program runs. At the end, by Esc or by a signal, the
// disk still refuses it: it goes to the temporary directory (beside the
// file is the same full disk), and the last message says so and where.
TEST(HostSaveFile, ADiskStillFullAtTheEndKeepsTheTextBesideAndSaysSo) {
    struct Case {
        const char* what;
        int sig;  // 0: Esc
    } cases[] = {{"Esc", 0}, {"SIGTERM", SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Station st;
        write_far(st.path("in.wav"), {kCall}, 0.5);
        std::filesystem::create_directories(st.path("disk"));
        std::filesystem::create_directories(st.path("tmp"));
        testkit::SmallDisk disk(st.path("disk"), 16 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        {
            std::ofstream fill(st.path("disk/filler"), std::ios::binary);
            for (int i = 0; i < 64 * 1024 && fill.put('f'); ++i) fill.flush();
        }
        setenv("TMPDIR", st.path("tmp").c_str(), 1);
        TmuxSession s(st, {"--line", "wav:" + st.path("in.wav"), "--speaker", "off", "--save-file",
                           st.path("disk/save.txt"), "--save"});
        unsetenv("TMPDIR");
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
        s.keys({"Enter"});
        EXPECT_TRUE(s.wait_text("vesnokat: cannot write the save file", 5000)) << s.all_text();
        ASSERT_TRUE(s.wait_text("UA3ABC UA3ABC PSE", 15000)) << s.all_text();
        s.wait([] { return false; }, 300);
        pid_t pid = s.program_pid();
        if (c.sig)
            ::kill(pid, c.sig);
        else
            s.keys({"Escape"});
        EXPECT_EQ(s.status(5000), c.sig ? 128 + c.sig : 1);
        const std::string aside = st.path("tmp/vesnokat-save.txt.unsaved");
        std::string err = s.file("stderr");
        EXPECT_NE(err.find("vesnokat: the save file " + st.path("disk/save.txt") + " could not take the last "),
                  std::string::npos)
            << err;
        if (!c.sig)  // the messages of the run, again on the normal screen
            EXPECT_NE(err.find(": No space left on device (the text is kept and tried again)"), std::string::npos)
                << err;
        EXPECT_NE(err.find(" bytes of its text (No space left on device): they are kept in " + aside),
                  std::string::npos)
            << err;
        // Between them, the file and the text kept beside it hold it all.
        std::string whole = st.read("disk/save.txt") + testkit::slurp(aside);
        testkit::Saved saved = testkit::parse_saved(whole);
        EXPECT_TRUE(saved.well_formed) << whole;
        EXPECT_EQ(saved.receive, kCall + "\n") << whole;
        EXPECT_NE(saved.marks.back().find("UTC save file off"), std::string::npos) << whole;
    }
}

// While the program runs, the file is deleted, replaced by another file or
// by a directory between two lines of the far station: the program says
// so, and the second line goes where the name now leads (into a new file,
// at the end of the other file), or, where it cannot (a directory), into a
// file beside it at the end.
TEST(HostSaveFile, AFileDeletedOrReplacedWhileRunningIsNoticedAndSaid) {
    const std::string first = "\r\nRYRY CQ CQ DE UA3ABC UA3ABC\r\n", second = "UA3ABC PSE K\r\n";
    struct Case {
        const char* what;
        std::function<void(const testkit::Station&)> act;
        std::string said;      // over the screen, and again at the end, before the file's name
        std::string before;    // what the file held before the text went on there
        bool aside;            // the text went beside the file at the end
    } cases[] = {
        {"deleted", [](const testkit::Station& st) { st.remove("save.txt"); },
         "was deleted or renamed: it is made again and takes the text from here on", "", false},
        {"renamed", [](const testkit::Station& st) { std::filesystem::rename(st.path("save.txt"), st.path("old.txt")); },
         "was deleted or renamed: it is made again and takes the text from here on", "", false},
        {"replaced by another file",
         [](const testkit::Station& st) {
             st.write("other.txt", "notes\n");
             std::filesystem::rename(st.path("other.txt"), st.path("save.txt"));
         },
         "was replaced by another file: the text goes on at its end", "notes\n", false},
        {"replaced by a directory",
         [](const testkit::Station& st) {
             st.remove("save.txt");
             std::filesystem::create_directory(st.path("save.txt"));
         },
         "was replaced and cannot be made again (it is a directory, not a file): the text is kept and tried again",
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Station st;
        write_far(st.path("in.wav"), {first, second}, 3);
        TmuxSession s(st, {"--line", "wav:in.wav", "--speaker", "off", "--save-file", "save.txt", "--save"});
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait([&] { return testkit::parse_saved(st.read("save.txt")).receive == first; }, 15000))
            << st.read("save.txt");
        c.act(st);
        EXPECT_TRUE(s.wait_text("vesnokat: the save file " + c.said.substr(0, 40), 3000)) << s.all_text();
        ASSERT_TRUE(s.wait_text("UA3ABC PSE", 15000)) << s.all_text();
        s.wait([] { return false; }, 1000);
        s.keys({"Escape"});
        EXPECT_EQ(s.status(5000), 1);
        const std::string name = st.path("save.txt");
        std::string err = s.file("stderr");
        EXPECT_NE(err.find("vesnokat: the save file " + c.said + " (" + name + ")"), std::string::npos) << err;
        std::string now;
        if (c.aside) {
            EXPECT_NE(err.find("vesnokat: the save file " + name + " could not take the last "), std::string::npos)
                << err;
            EXPECT_NE(err.find(" bytes of its text (it is a directory): they are kept in " + name + ".unsaved"),
                      std::string::npos)
                << err;
            now = st.read("save.txt.unsaved");
        } else {
            now = st.read("save.txt");
            EXPECT_EQ(now.substr(0, c.before.size()), c.before);
            now.erase(0, c.before.size());
        }
        // The text goes on as a file of its own: its opening line, then the
        // second line after its direction line.
        EXPECT_EQ(now.rfind("--- 20", 0), 0u) << now;
        EXPECT_NE(now.find(" UTC save file on\n"), std::string::npos) << now;
        testkit::Saved saved = testkit::parse_saved(now);
        EXPECT_TRUE(saved.well_formed) << now;
        EXPECT_EQ(saved.receive, second) << now;
    }
}

// A named pipe with no reader would hold the program in open() at the
// start, Esc and all; a device is no file either. Both are refused with
// their reason, the save file stays off and the program goes on.
TEST(HostSaveFile, PipesAndDevicesAreRefusedAtOnce) {
    struct Case {
        const char* what;
        std::string file;
        std::string why;
    } cases[] = {
        {"a named pipe", "", "it is a named pipe, not a file; it stays off"},
        {"a device", "/dev/null", "it is a device, not a file; it stays off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Station st;
        ASSERT_EQ(::mkfifo(st.path("fifo").c_str(), 0644), 0);
        const std::string file = c.file.empty() ? st.path("fifo") : c.file;
        write_far(st.path("in.wav"), {kCall}, 0.5);
        TmuxSession s(st, {"--line", "wav:in.wav", "--speaker", "off", "--save-file", file, "--save"});
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
        s.keys({"Enter"});
        EXPECT_TRUE(s.wait_text("vesnokat: cannot write the save file", 5000)) << s.all_text();
        EXPECT_TRUE(s.wait_text("Файл сохранения:  ОТКЛ", 3000)) << s.all_text();
        EXPECT_TRUE(s.wait_text("UA3ABC UA3ABC PSE", 15000)) << s.all_text();
        s.keys({"Escape"});
        EXPECT_EQ(s.status(5000), 1);
        EXPECT_NE(s.file("stderr").find("cannot write the save file " + file + ": " + c.why), std::string::npos)
            << s.file("stderr");
    }
}

}  // namespace
#endif
