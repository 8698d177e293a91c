// Type-ahead in the terminal program's keyboard transmission (Alt-F8), in
// tmux on the real clock: "test one two " typed at four characters a
// second is keyed exactly, what waits shows in the row under the screen
// (over its row 19 on a terminal of 25 rows), never in it, and Esc while a
// word is keyed ends that word and no more.
// The keyed text is read back from the save file.
#include <gtest/gtest.h>

#include <regex>

#include "host/tmux_session.h"
#include "modem/audio_file.h"
#include "nearend/saved_text.h"

#ifdef VK_PROGRAM_PATH
namespace {

struct Keyboard {
    testkit::Station st;
    std::unique_ptr<testkit::TmuxSession> s;

    explicit Keyboard(int rows) {
        std::string err;
        EXPECT_TRUE(modem::write_audio(st.path("quiet.wav"), {48000, std::vector<float>(48000, 0.0f)}, err)) << err;
        s = std::make_unique<testkit::TmuxSession>(
            st, std::vector<std::string>{"--line", "wav:" + st.path("quiet.wav"), "--speaker", "off", "--save",
                                         "--save-file", st.path("save.txt")},
            80, rows);
        EXPECT_TRUE(s->wait_text("VESNOKAT", 10000)) << s->all_text();
        s->keys({"Enter"});
        EXPECT_TRUE(s->wait_text("ПРИЕМ", 10000)) << s->all_text();
        s->keys({"M-F8"});
        EXPECT_TRUE(s->wait_text("ПЕРЕДАЧА", 5000)) << s->all_text();
    }
    // Each character a quarter of a second after the last; true when the
    // type-ahead row showed on `row` meanwhile.
    bool type(const std::string& text, int row = -1) {
        bool shown = false;
        for (char c : text) {
            s->type(std::string(1, c));
            s->wait([] { return false; }, 250);
            if (row >= 0) {
                auto rows = s->screen();
                shown = shown || (row < static_cast<int>(rows.size()) && rows[row].rfind(" type-ahead: ", 0) == 0);
            }
        }
        return shown;
    }
    // Enter once the keyer has keyed all, then Esc; what was keyed.
    std::string finish() {
        s->wait([] { return false; }, 4000);
        s->keys({"Enter"});
        EXPECT_TRUE(s->wait_text("ПРИЕМ", 10000)) << s->all_text();
        s->keys({"Escape"});
        EXPECT_EQ(s->status(), 1) << s->file("stderr");
        testkit::Saved saved = testkit::parse_saved(st.read("save.txt"));
        EXPECT_TRUE(saved.well_formed) << st.read("save.txt");
        // The transmission's line ends where the direction turns.
        if (!saved.transmit.empty() && saved.transmit.back() == '\n') saved.transmit.pop_back();
        return saved.transmit;
    }
};

TEST(HostTypeAhead, WhatIsTypedWhileAWordIsKeyedIsKeyedAfterIt) {
    Keyboard k(32);
    // The grid stands in rows 1 to 25 with a margin row under it: row 26.
    EXPECT_TRUE(k.type("test one two ", 26)) << k.s->all_text();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(k.s->screen()[r].find("type-ahead"), std::string::npos) << r;
    EXPECT_EQ(k.finish(), "test one two ");
}

TEST(HostTypeAhead, EscWhileAWordIsKeyedEndsThatWordOnly) {
    Keyboard k(25);
    k.type("test ryryryryryryryryryry ");
    // The long word takes the keyer three and a half seconds: "two " and
    // Esc come while it keys. A terminal of 25 rows has no row to spare:
    // what waits shows over the grid's row 19, which Alt-F8 leaves blank.
    k.s->wait([] { return false; }, 300);
    EXPECT_TRUE(k.type("two ", 19)) << k.s->all_text();
    k.s->keys({"Escape"});
    const std::string keyed = k.finish();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(keyed, m, std::regex("test (r[yr]*)two "))) << keyed;
    EXPECT_LT(m[1].length(), 20) << keyed;
}

}  // namespace
#endif
