// Home and End: a call or a sign-off keyed exactly its length, framed by
// the transmitter, the border and the titles.
#include "macros/tx_fixture.h"

namespace {

using namespace txt;

TEST(Calls, HomeKeysTheCallCutOrPaddedTo33Characters) {
    struct Case {
        std::string my_call, call, sent;
    } cases[] = {
        {"UA3ABCDE", "UA9XYZ", " RYRYRYRY UA9XYZ de UA3ABCDE     "},
        {"UA3TS", "UA9XYZ", " RYRYRYRY UA9XYZ de UA3TS        "},
        {"UA3ABCDEFGHIJ", "UA9ABCDE", " RYRYRYRY UA9ABCDE de UA3ABCDEFGH"},
    };
    for (const auto& c : cases) {
        testkit::Station st;
        Contact k;
        k.my_call = c.my_call;
        k.call = c.call;
        configure(st, k);
        auto r = run(st, "Enter +100 Home +20000 Esc");
        ASSERT_EQ(c.sent.size(), 33u);
        EXPECT_EQ(copied(r), std::vector<std::string>{c.sent}) << c.my_call;

        auto mcr = r.of("MCR");
        ASSERT_GE(mcr.size(), 3u);
        EXPECT_EQ(value(mcr.front()), "0x03");
        auto border = r.of("BORDER");
        ASSERT_GE(border.size(), 2u);
        EXPECT_EQ(value(border[0]), "3");
        EXPECT_EQ(value(border[1]), "0");
        // The transmitter goes off, then the program is back to receive.
        bool off_before_esc = false;
        for (const auto& m : mcr)
            if (value(m) == "0x00" && event_ms(m) < 20000) off_before_esc = true;
        EXPECT_TRUE(off_before_esc);
        EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
        EXPECT_EQ(r.attr(2, 31), 0x0F);
        EXPECT_TRUE(tx_window_clear(r));
    }
}

TEST(Calls, HomeShowsTheTransmitTitleAndEchoesInMagentaWhileKeying) {
    testkit::Station st;
    configure(st, {});
    auto r = run(st, "Enter +100 Home +20000 Esc", {"--snap", "2000:mid"});
    auto mid = snap(st, "mid");
    ASSERT_EQ(mid.screen.size(), 25u);
    EXPECT_EQ(mid.text(2, 31, 21), kTxTitle);
    EXPECT_EQ(mid.attr(2, 31), 0x0F);
    // The call stands on row 18 from column 1; what has gone out is magenta.
    EXPECT_EQ(mid.text(18, 0, 34), "  RYRYRYRY UA9XYZ de UA3TST       ");
    EXPECT_EQ(mid.attr(18, 1), 0x1D);
    EXPECT_EQ(mid.attr(18, 30), mid.attr(19, 30));  // not yet keyed: the window's own
    EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
}

TEST(Calls, EndKeysTheSignOff) {
    testkit::Station st;
    configure(st, {});
    auto r = run(st, "Enter +100 End +20000 Esc");
    EXPECT_EQ(copied(r), std::vector<std::string>{" UA9XYZ de UA3TST pse k  "});
    EXPECT_EQ(value(r.of("MCR").front()), "0x03");
    EXPECT_TRUE(tx_window_clear(r));
}

TEST(Calls, AnEmptyCallsignShowsTheNoticeWithTheTransmitterOnAndKeysNothing) {
    for (const char* key : {"Home", "End"}) {
        testkit::Station st;
        Contact k;
        k.call = "";
        configure(st, k);
        auto r = run(st, std::string("Enter +100 ") + key + " +5000 Esc", {"--snap", "600:note"});
        // Nothing printed: the space level held through the notice is at most a shift code.
        EXPECT_EQ(copied(r), std::vector<std::string>{""}) << key;
        for (int c : codes(r)) EXPECT_EQ(c, 0) << key;
        EXPECT_NE(st.read("note").find("Введите ПОЗЫВНОЙ корреспондента"), std::string::npos) << key;
        auto mcr = r.of("MCR");
        ASSERT_GE(mcr.size(), 2u);
        EXPECT_EQ(value(mcr[0]), "0x03");
        EXPECT_EQ(value(mcr[1]), "0x00");
        EXPECT_GE(event_ms(mcr[1]), 900) << "the transmitter stays on while the notice shows";
        EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
    }
}

TEST(Calls, TheCallWithTheNameShowsANoticeForEachMissingField) {
    const std::string call_note = "Введите ПОЗЫВНОЙ корреспондента", name_note = "Введите ИМЯ корреспондента и RST";
    struct Case {
        std::string call, name;
        bool first_call, second_name;  // what shows in the first and the second second
    } cases[] = {
        {"", "PETR", true, false},
        {"UA9XYZ", "", false, false},
        {"", "", true, true},
    };
    for (const auto& c : cases) {
        testkit::Station st;
        Contact k;
        k.call = c.call;
        k.name = c.name;
        configure(st, k);
        // Alt-F6 sends wyzow2 first and goes back to receive when a field is missing.
        auto r = run(st, "Enter +100 A-F6 +5000 Esc", {"--snap", "600:first", "--snap", "1600:second"});
        std::string first = st.read("first"), second = st.read("second");
        EXPECT_EQ(first.find(call_note) != std::string::npos, c.first_call) << c.call << "/" << c.name;
        EXPECT_EQ(first.find(name_note) != std::string::npos, !c.first_call) << c.call << "/" << c.name;
        EXPECT_EQ(second.find(name_note) != std::string::npos, c.second_name) << c.call << "/" << c.name;
        for (const auto& l : copied(r)) EXPECT_EQ(l, "");
        EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
    }
}

}  // namespace
