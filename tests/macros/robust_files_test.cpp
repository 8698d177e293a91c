// Message files and the Alt-F10 file in every bad form: one that cannot be
// read is reported as not opened (Enter, status 0, transmitter off), never a
// hang; any bytes that can be read are sent as far as they go.
#include <sys/stat.h>

#include <filesystem>

#include "macros/tx_fixture.h"

namespace {

using namespace txt;
namespace fs = std::filesystem;

// Puts something at the name that exists but cannot be read as a file. The old entry goes first
// because mkdir and mkfifo fail on a name already taken. A failed ASSERT leaves only this helper,
// so the calling test would still go on.
void make_unreadable(const testkit::Station& st, const std::string& name, const std::string& how) {
    st.remove(name);
    // A pipe nobody writes to makes a plain blocking open wait for ever, so that case catches a
    // hang.
    if (how == "directory") fs::create_directory(st.path(name));
    else if (how == "pipe") ASSERT_EQ(::mkfifo(st.path(name).c_str(), 0644), 0);
    else {
        st.write(name, "CQ CQ");
        fs::permissions(st.path(name), fs::perms::none);
    }
}

// Rows are joined with nothing between them, so a message that runs over a row's end is still
// found.
bool on_screen(const testkit::Run& r, const std::string& text) {
    std::string all;
    for (const auto& row : r.screen) all += row;
    return all.find(text) != std::string::npos;
}

TEST(RobustFiles, AnUnreadableMessageOrFileIsReportedAsNotOpened) {
    for (const char* how : {"directory", "pipe", "no permission"}) {
        SCOPED_TRACE(how);
        {
            testkit::Station st;
            configure(st, {});
            make_unreadable(st, "cq.msg", how);
            // Unprivileged, because root may read a file whatever its permission bits. The last
            // Enter answers the message.
            auto r = testkit::run_sim_unprivileged(st, {"--keys", "Enter +100 A-F2 +5000 Enter", "--until", "60000"});
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(on_screen(r, "Невозможно открыть файл cq.msg"));
            // Alt-F2 turns the transmitter on before the file is opened, so changes must exist;
            // back() on an empty list would be undefined.
            ASSERT_FALSE(r.of("MCR").empty());
            EXPECT_EQ(value(r.of("MCR").back()), "0x00");  // the transmitter off
        }
        {
            testkit::Station st;
            configure(st, {});
            make_unreadable(st, "t.txt", how);
            auto r = testkit::run_sim_unprivileged(st, {"--keys", "Enter +100 A-F10 +1500 't.txt' Enter +1000 Enter",
                                                   "--until", "60000"});
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(on_screen(r, "Невозможно открыть файл t.txt"));
            EXPECT_TRUE(r.of("MCR").empty());  // never keyed
        }
    }
}

// /dev/zero has no end and a terminal may wait for input, so only a refusal lets the run reach its
// last Enter.
TEST(RobustFiles, ADeviceNamedForAltF10IsRefusedNotReadForEver) {
    for (const char* device : {"/dev/zero", "/dev/tty", "/dev/stdin"}) {
        SCOPED_TRACE(device);
        testkit::Station st;
        configure(st, {});
        auto r = testkit::run_sim(st, {"--keys", std::string("Enter +100 A-F10 +1500 '") + device + "' Enter +1000 Enter",
                                  "--until", "60000"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(on_screen(r, std::string("Невозможно открыть файл ") + device));
        EXPECT_TRUE(r.of("MCR").empty());
    }
}

TEST(RobustFiles, EmptyHugeAndBinaryFilesSendWhatTheyHoldAndTheProgramGoesOn) {
    std::string binary;
    // 131 is odd, so every 256 bytes hold each value once: 7, 138, 13 and so on. The first 0x1A,
    // which ends a message file, is at index 49.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t most;  // characters the far station may print at most
    } cases[] = {
        {"empty", "", 0},
        {"huge, one line", std::string(1 << 20, 'R'), 4000},
        {"no line ends and no end of file", std::string(5000, 'Y') + std::string(3, '\0'), 4000},
        {"binary", binary, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"A-F2", "A-F10"}) {
            SCOPED_TRACE(key);
            testkit::Station st;
            configure(st, {});
            st.write("cq.msg", c.bytes);
            st.write("t.txt", c.bytes);
            std::string keys = std::string("Enter +100 ") + key;
            if (std::string(key) == "A-F10") keys += " +1500 't.txt' Enter";
            // Esc during a send would only stop the send. 4000 characters at 165 ms take 660000
            // ms, so by 900000 it reaches the main loop.
            auto r = run(st, keys + " @900000 Esc", {"--until", "1000000"});
            EXPECT_EQ(r.status, 1);  // Esc after the send: the program went on
            std::size_t printed = 0;
            for (const auto& l : copied(r)) printed += l.size();
            // Alt-F2 is held to 400 characters before the factor of four: the huge file may print
            // 1600, against 16000 for Alt-F10, and the empty one nothing.
            EXPECT_LE(printed, std::string(key) == "A-F2" ? std::min<std::size_t>(c.most, 400) * 4 : c.most * 4);
            EXPECT_TRUE(tx_window_clear(r));
            EXPECT_EQ(value(r.of("MCR").back()), "0x00");
        }
    }
}

}  // namespace
