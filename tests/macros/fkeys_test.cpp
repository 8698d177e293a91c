// The function-key transmissions: the lines each key turns on, the order
// of call text, message and sign-off, and the early returns.
#include "macros/tx_fixture.h"

namespace {

using namespace txt;

TEST(FunctionKeys, AWholeOpeningDecodesToTheCallTheMessageAndTheSignOff) {
    testkit::Station st;
    configure(st, {});
    st.write("my_name.msg", "NAME IVAN QTH MOSCOW\r\n");
    auto r = run(st, "Enter +100 A-F5 +60000 Esc");
    std::string call = " RYRYRY UA9XYZ de UA3TST - HELLO DR OM - UR RST IS 599 599 ";
    // The far station's copy shows the line feed as \n.
    std::string sent = pad(call, 64) + "NAME IVAN QTH MOSCOW\\n" + pad(" UA9XYZ de UA3TST pse k ", 25);
    EXPECT_EQ(copied(r), std::vector<std::string>{sent});
    // Every shift goes out as a pair of the same code.
    auto c = codes(r);
    auto is_shift = [](int x) { return x == 0 || x == 27 || x == 31; };
    int pairs = 0;
    for (std::size_t i = 0; i < c.size();) {
        if (!is_shift(c[i])) {
            ++i;
            continue;
        }
        ASSERT_LT(i + 1, c.size());
        EXPECT_EQ(c[i + 1], c[i]) << "at code " << i;
        EXPECT_TRUE(i + 2 == c.size() || !is_shift(c[i + 2])) << "at code " << i;
        ++pairs;
        i += 2;
    }
    EXPECT_GT(pairs, 10);  // the call alone turns the shift many times
    EXPECT_EQ(value(r.of("MCR").front()), "0x02");
    EXPECT_TRUE(tx_window_clear(r));
    EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
}

TEST(FunctionKeys, ShiftPairsGoOutTwiceAroundFigures) {
    testkit::Station st;
    configure(st, {});
    st.write("qrz.msg", "QRZ 5");  // Latin, then figures
    auto r = run(st, "Enter +100 A-F3 +20000 Esc");
    // Q R Z, figures shift twice, space, 5.
    std::vector<int> want = {29, 10, 17, 27, 27, 4, 1};
    EXPECT_EQ(codes(r), want);
}

TEST(FunctionKeys, TheLinesEachKeyTurnsOn) {
    struct Case {
        std::string keys, first;
    } cases[] = {
        {"A-F2", "0x02"}, {"F5 +100 A-F2", "0x03"},  // by polarity
        {"A-F3", "0x02"}, {"A-F5", "0x02"}, {"A-F6", "0x02"}, {"A-F8 +20000 Enter", "0x02"},
        {"C-F5", "0x02"}, {"C-F9", "0x02"}, {"A-F7", "0x03"}, {"A-F9", "0x03"},
    };
    for (const auto& c : cases) {
        testkit::Station st;
        configure(st, {});
        auto r = run(st, "Enter +100 " + c.keys + " +60000 Esc", {"--until", "200000"});
        auto mcr = r.of("MCR");
        ASSERT_FALSE(mcr.empty()) << c.keys;
        EXPECT_EQ(value(mcr.front()), c.first) << c.keys;
        bool border3 = false;
        for (const auto& b : r.of("BORDER")) border3 |= value(b) == "3";
        EXPECT_TRUE(border3) << c.keys;
        EXPECT_FALSE(copied(r).empty()) << c.keys;
        EXPECT_TRUE(tx_window_clear(r)) << c.keys;
        EXPECT_EQ(r.text(2, 31, 21), kRxTitle) << c.keys;
    }
}

TEST(FunctionKeys, CtrlF7SendsF7FramedByTheCallAndTheCutSignOffAndSilencesTheSpeaker) {
    testkit::Station st;
    Contact k;
    k.my_call = "UA3ABCDE";
    configure(st, k);
    st.write("f7.msg", "TEST F7");
    auto r = run(st, "Enter +100 C-F2 +100 C-F7 +60000 Esc");
    std::string all = joined(r);
    // wyhod2 formats " UA9XYZ de UA3ABCDE k" and keys 20 of its 21 characters.
    EXPECT_EQ(all, pad(" RYRYRYRY UA9XYZ de UA3ABCDE ", 33) + "TEST F7" + " UA9XYZ de UA3ABCDE ");
    auto tone = r.of("TONE");
    ASSERT_GE(tone.size(), 2u);
    EXPECT_NE(value(tone.front()), "OFF") << "the monitor sounded";
    EXPECT_EQ(value(tone.back()), "OFF");
}

TEST(FunctionKeys, AnEmptyCallsignEndsTheTransmissionBeforeAnythingIsLoaded) {
    for (const char* key : {"C-F5", "A-F5", "A-F6", "A-F7", "A-F9"}) {
        testkit::Station st;
        Contact k;
        k.call = "";
        configure(st, k);
        for (const char* f : {"f5.msg", "my_name.msg", "eqp.msg", "konec.msg", "rpt.msg"}) st.remove(f);
        auto r = run(st, std::string("Enter +100 ") + key + " +5000 Esc");
        EXPECT_EQ(r.status, 1) << key << ": no file was opened";
        // Nothing printed: a space level held through the notice is at most a shift code.
        for (const auto& l : copied(r)) EXPECT_EQ(l, "") << key;
        for (int c : codes(r)) EXPECT_EQ(c, 0) << key;
        auto mcr = r.of("MCR");
        ASSERT_GE(mcr.size(), 2u) << key;
        EXPECT_NE(value(mcr[0]), "0x00") << key;
        EXPECT_EQ(value(mcr[1]), "0x00") << key;
        EXPECT_EQ(r.text(2, 31, 21), kRxTitle) << key;
    }
}

TEST(FunctionKeys, AMissingNameStopsAltF6ButNotAltF7) {
    testkit::Station st;
    Contact k;
    k.name = "";
    configure(st, k);
    st.write("eqp.msg", "RIG");
    st.write("konec.msg", "TU 73");
    auto f6 = run(st, "Enter +100 A-F6 +5000 Esc", {"--snap", "600:note"});
    EXPECT_TRUE(codes(f6).empty());
    EXPECT_NE(st.read("note").find("Введите ИМЯ корреспондента и RST"), std::string::npos);
    EXPECT_EQ(f6.text(2, 31, 21), kRxTitle);

    // Alt-F7 holds RTS with DTR, the space level, through the notice: the far
    // station takes that for a character and loses the first letter after it.
    // The rest of the message and the whole sign-off come through.
    auto f7 = run(st, "Enter +100 A-F7 +30000 Esc");
    std::string all = joined(f7);
    std::string tail = " 73" + pad(" UA9XYZ de UA3TST k", 20);
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
}

TEST(FunctionKeys, AltF9SetsTheBorderTo0BeforeItsSignOff) {
    testkit::Station st;
    configure(st, {});
    st.write("rpt.msg", "PSE RPT");
    auto r = run(st, "Enter +100 A-F9 +30000 Esc");
    auto border = r.of("BORDER");
    auto times = code_times(r);
    ASSERT_GE(border.size(), 2u);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(value(border[0]), "3");
    EXPECT_EQ(value(border[1]), "0");
    EXPECT_LT(event_ms(border[1]), times.back()) << "the sign-off is keyed after the border went to 0";
    std::string all = joined(r);
    EXPECT_EQ(all, pad(" RYRYRYRY UA9XYZ de UA3TST ", 33) + "PSE RPT" + pad(" UA9XYZ de UA3TST pse k ", 25));
}

TEST(FunctionKeys, EscDuringTheCallStillSendsTheMessageAndTheSignOff) {
    testkit::Station st;
    configure(st, {});
    st.write("rpt.msg", "PSE RPT");
    auto r = run(st, "Enter +100 A-F9 +300 Esc +30000 Esc");
    std::string all = joined(r);
    // The leading blank, with its figures pair, outlasts the 300 ms.
    EXPECT_EQ(all, " " + std::string("PSE RPT") + pad(" UA9XYZ de UA3TST pse k ", 25));
}

TEST(FunctionKeys, AltF4CallsTheCorrespondent) {
    testkit::Station st;
    configure(st, {});
    auto r = run(st, "Enter +100 A-F4 +30000 Esc");
    std::string all = joined(r);
    EXPECT_EQ(all, pad(" UA9XYZ UA9XYZ de UA3TST UA3TST UA3TST PSE K", 45));
    EXPECT_EQ(value(r.of("MCR").front()), "0x02");
    EXPECT_TRUE(tx_window_clear(r));
    EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
}

TEST(FunctionKeys, AltF4WithAnEmptyCallsignTouchesNeitherTheLinesNorTheTitle) {
    testkit::Station st;
    Contact k;
    k.call = "";
    configure(st, k);
    auto idle = run(st, "Enter +5100 Esc");
    auto r = run(st, "Enter +100 A-F4 +5000 Esc", {"--snap", "600:note"});
    EXPECT_NE(st.read("note").find("Введите ПОЗЫВНОЙ корреспондента"), std::string::npos);
    auto mcr = r.of("MCR");
    ASSERT_EQ(mcr.size(), 1u);  // only Esc's
    EXPECT_GE(event_ms(mcr[0]), 5000);
    for (const auto& b : r.of("BORDER")) EXPECT_EQ(value(b), "0");
    EXPECT_EQ(r.text(2, 31, 21), idle.text(2, 31, 21));
}

}  // namespace
