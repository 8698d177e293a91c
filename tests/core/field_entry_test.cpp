// Entering the header fields with F6 to F10: the text is read back from the screen.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

using testkit::run_sim;
using testkit::Station;

TEST(FieldEntry, TheCellsOfTheFieldAreReadBack) {
    struct Case {
        const char* keys;
        const char* field;
        const char* value;
    } cases[] = {
        {"F6 'UA3ABC' Enter", "qso.call_sign", "UA3ABC"},
        {"F6 'UA3ABCDEF' Enter", "qso.call_sign", "UA3ABCD"},  // seven cells are read back
        {"F7 Enter", "qso.name_k", ""},
        {"F7 'Сергей' Enter", "qso.name_k", "Сергей"},
        {"F9 '5799' Enter", "qso.rst_sent", "5799"},
        {"F9 '57999' Enter", "qso.rst_sent", "5799"},
        {"F8 'Ab' Left 'cdef' Enter", "qso.qth", "Ab"},  // the extended key leaves a NUL cell
        {"F10 '+12' C-C", "temper", "+12"},               // Ctrl-C ends the entry as Enter does
        {"F8 'AB' Bksp 'C' Enter", "qso.qth", "AB◘C"},  // no editing keys: 0x08 is kept
    };
    for (const auto& c : cases) {
        Station st;
        auto r = run_sim(st, {"--keys", std::string("Enter +100 ") + c.keys + " +100 Esc"});
        EXPECT_EQ(r.status, 1) << c.keys;
        EXPECT_EQ(r.state[c.field], c.value) << c.keys;
    }
}

TEST(FieldEntry, TheLabelTurnsYellowOnRedAndTheFieldKeepsItsEcho) {
    Station st;
    auto r = run_sim(st, {"--keys", "Enter +100 F6 'UA3ABC' Enter +100 F9 '57' +100 Esc"});
    EXPECT_EQ(r.text(0, 3, 5), "CALL:");
    for (int c = 3; c <= 7; ++c) EXPECT_EQ(r.attr(0, c), 0x4E) << c;
    EXPECT_EQ(r.text(0, 9, 6), "UA3ABC");
    EXPECT_EQ(r.attr(0, 9), 0x5B);
    // An entry still open when Esc arrives: Esc is echoed like any other key.
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.text(0, 60, 4), "RST:");
    EXPECT_EQ(r.attr(0, 60), 0x07);
}

TEST(FieldEntry, TheEchoStopsAtColumn79) {
    Station st;
    auto r = run_sim(st, {"--keys", "Enter +100 F9 '12345678901234567890ABCDE' Enter +100 Esc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text(0, 65, 15), "123456789012345");
    EXPECT_EQ(r.state["qso.rst_sent"], "1234");
    EXPECT_NE(r.text(1, 0, 5), "67890");  // nothing spilled into the next row
}

}  // namespace
