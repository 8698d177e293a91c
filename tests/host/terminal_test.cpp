// The program in a real terminal (tmux): what a user sees and what the
// terminal looks like after every way the program ends.
#include <gtest/gtest.h>

#include "tmux_session.h"

namespace {

using testkit::TmuxSession;

// The terminal's modes without the size line, which a resize changes.
std::string modes(const std::string& stty) { return stty.substr(stty.find('\n') + 1); }

std::string row_text(TmuxSession& s, int r) {
    auto rows = s.screen();
    return r < static_cast<int>(rows.size()) ? rows[r] : "";
}

// After the program ends the terminal is as it was: the same modes, the
// normal screen, the cursor shown.
void expect_restored(TmuxSession& s) {
    ASSERT_TRUE(s.wait([&] { return s.ended(); }, 10000));
    EXPECT_EQ(modes(s.file("stty.after")), modes(s.file("stty.before")));
    EXPECT_EQ(s.display("#{alternate_on}"), "0");
    EXPECT_EQ(s.display("#{cursor_flag}"), "1");
}

TEST(Terminal, MainScreenHelpDemoTextAndEsc) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:1", "--speaker", "off"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    EXPECT_EQ(s.display("#{alternate_on}"), "1");
    s.keys({"Enter"});
    // "LAT" is the last of start-up's drawing: wait for it, not for the first frame.
    ASSERT_TRUE(s.wait([&] {
        auto r = s.screen();
        return !r.empty() && r[0].size() >= 3 && r[0].substr(r[0].size() - 3) == "LAT";
    }, 5000)) << s.all_text();
    auto rows = s.screen();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_NE(rows[0].find("CALL:"), std::string::npos);
    EXPECT_NE(rows[1].find("NAME:"), std::string::npos);
    EXPECT_NE(rows[2].find("QTH:"), std::string::npos);
    EXPECT_NE(rows[2].find("ПРИЕМ"), std::string::npos);
    EXPECT_EQ(rows[0].substr(rows[0].size() - 3), "LAT");
    EXPECT_NE(rows[24].find("<F1>-HELP"), std::string::npos);

    // The demo station's CQ reaches the RX window (rows 3 to 16).
    bool cq = s.wait([&] {
        auto r = s.screen();
        for (int i = 3; i <= 16 && i < static_cast<int>(r.size()); ++i)
            if (r[i].find("CQ CQ CQ DE") != std::string::npos) return true;
        return false;
    }, 60000);
    EXPECT_TRUE(cq) << s.all_text();

    s.keys({"F1"});
    ASSERT_TRUE(s.wait_text("F1 - данная таблица (HELP)", 3000)) << s.all_text();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.wait([&] { return s.all_text().find("данная таблица") == std::string::npos; }, 15000));
    double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(shown, 8.5);

    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    expect_restored(s);
}

TEST(Terminal, SmallTerminalShowsTheSizeNeededAndComesBack) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:2", "--speaker", "off"}, 70, 20);
    ASSERT_TRUE(s.wait_text("80x25", 10000)) << s.all_text();
    EXPECT_NE(s.all_text().find("70x20"), std::string::npos);
    s.keys({"Enter"});  // past the splash, unseen
    s.keys({"F6"});
    s.type("UA1ABC");
    s.keys({"Enter"});
    s.resize(80, 25);
    ASSERT_TRUE(s.wait([&] { return row_text(s, 0).find("CALL: UA1ABC") != std::string::npos; }, 5000))
        << s.all_text();

    // Larger: the 80x25 grid in the middle, the border colour around it.
    s.resize(100, 31);
    ASSERT_TRUE(s.wait([&] { return row_text(s, 3).find("CALL: UA1ABC") == 10 + 3; }, 5000)) << s.all_text();
    s.resize(60, 30);
    ASSERT_TRUE(s.wait_text("60x30", 5000)) << s.all_text();
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_text("CALL: UA1ABC", 5000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    expect_restored(s);
}

TEST(Terminal, BorderShowsOnTheAirAroundTheGrid) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:3", "--speaker", "off"}, 84, 27);
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("RTTY", 5000));
    // The margin row above the grid, as attributes: cyan (46) only on the air.
    auto margin = [&] { return s.screen(true).at(0); };
    EXPECT_EQ(margin().find("46m"), std::string::npos) << margin();
    s.keys({"Home"});
    EXPECT_TRUE(s.wait([&] { return margin().find("46m") != std::string::npos; }, 5000)) << margin();
    s.keys({"End"});
    EXPECT_TRUE(s.wait([&] { return margin().find("46m") == std::string::npos; }, 60000)) << margin();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
}

TEST(Terminal, RestoredOnSignalsAndCrashes) {
    const int sigs[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT};
    for (int sig : sigs) {
        SCOPED_TRACE(sig);
        testkit::Station st;
        TmuxSession s(st, {"--line", "demo:4", "--speaker", "off"});
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000));
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_text("RTTY", 5000));
        pid_t pid = s.program_pid();
        ASSERT_GT(pid, 0);
        kill(pid, sig);
        EXPECT_EQ(s.status(), 128 + sig);
        expect_restored(s);
    }
}

TEST(Terminal, CtrlCIsAKeyNotAnInterrupt) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:5", "--speaker", "off"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("RTTY", 5000));
    s.keys({"C-c"});
    s.keys({"C-z"});
    s.keys({"C-\\"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(s.ended());
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
}

}  // namespace

namespace {

// A start-up failure leaves its message readable after the terminal is back.
TEST(Terminal, StartUpFailureMessageStaysAfterTheEnd) {
    testkit::Station st;
    st.remove("VESNOKAT.CFG");
    TmuxSession s(st, {"--line", "demo:8", "--speaker", "off"});
    ASSERT_TRUE(s.wait_text("НЕ открывается файл 'VESNOKAT.CFG'", 10000)) << s.all_text();
    s.keys({"Enter"});
    EXPECT_EQ(s.status(), 1);
    expect_restored(s);
    std::string after = s.all_text();
    EXPECT_NE(after.find("НЕ открывается файл 'VESNOKAT.CFG'"), std::string::npos) << after;
    EXPECT_NE(after.find("    позывной своей р/станции"), std::string::npos) << after;
}

// A terminal that cannot place the cursor is refused with a word of why
// before anything is drawn.
TEST(Terminal, ATerminalWithoutCursorAddressingIsRefused) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:8", "--speaker", "off"}, 80, 25, "dumb");
    EXPECT_EQ(s.status(), 2);
    EXPECT_NE(s.file("stderr").find("the terminal type dumb cannot place the cursor"), std::string::npos)
        << s.file("stderr");
    expect_restored(s);
}

// Esc leaves no copy of the screen behind.
TEST(Terminal, EscLeavesTheShellScreenClean) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:9", "--speaker", "off"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("RTTY", 5000));
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    EXPECT_EQ(s.all_text().find("RTTY"), std::string::npos) << s.all_text();
}

}  // namespace

namespace {

// The attribute byte's colours: the CALL label is yellow on brown (0x6E), the
// field magenta with light green (0x5A), the receive title bright white (0x0F).
TEST(Terminal, ColoursOnSixteenAndEightColourTerminals) {
    struct Case {
        const char* term;
        const char* label;  // how tmux shows the label's colours
        const char* title;
    };
    const Case cases[] = {
        {"tmux-256color", "\x1b[93m\x1b[43m   CALL:", "\x1b[97m* * *  ПРИЕМ"},
        {"screen", "\x1b[1m\x1b[33m\x1b[43m   CALL:", "\x1b[1m* * *  ПРИЕМ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        testkit::Station st;
        TmuxSession s(st, {"--line", "demo:10", "--speaker", "off"}, 80, 25, c.term);
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000));
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_text("RTTY", 5000));
        auto rows = s.screen(true);
        EXPECT_EQ(rows.at(0).rfind(c.label, 0), 0u) << rows.at(0);
        EXPECT_NE(rows.at(2).find(c.title), std::string::npos) << rows.at(2);
        s.keys({"Escape"});
        EXPECT_EQ(s.status(), 1);
    }
}

}  // namespace
