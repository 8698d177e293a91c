// The header clock: where it stands, when it is refreshed and when it
// stands still.
#include <gtest/gtest.h>

#include "screen/picture.h"
#include "support/simrun.h"

namespace {

using testkit::run_sim;
using testkit::Station;

std::string clock_of(const testkit::Shot& s) {
    return testkit::utf8(testkit::cp866(s.rows.at(1)).substr(27, 28));
}

// Ten minutes of virtual time across several minute boundaries. The idle
// line keeps the decoder waiting for a start element, so the clock stands
// still until a key reaches the dispatcher or a received character brings
// the decoder back.
TEST(Clock, TurnsOverOnlyWhereItIsRefreshed) {
    Station st;
    auto r = run_sim(st, {"--clock", "2026-12-22 14:05:00", "--keys", "Enter @170000 'a' @420000 F1",
                          "--rx", "@500000:RY", "--until", "600000",
                          "--snap", testkit::snap_at(st, 169000, "t169"), "--snap", testkit::snap_at(st, 171000, "t171"),
                          "--snap", testkit::snap_at(st, 419000, "t419"), "--snap", testkit::snap_at(st, 425000, "t425"),
                          "--snap", testkit::snap_at(st, 431000, "t431"), "--snap", testkit::snap_at(st, 499000, "t499")});
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(clock_of(testkit::snap(r, "t169")), "14:05             22-12-2026");  // no key for almost three minutes
    EXPECT_EQ(clock_of(testkit::snap(r, "t171")), "14:07             22-12-2026");  // a key without a command
    EXPECT_EQ(clock_of(testkit::snap(r, "t419")), "14:07             22-12-2026");
    EXPECT_EQ(clock_of(testkit::snap(r, "t425")), "14:07             22-12-2026");  // the help window waits
    EXPECT_EQ(clock_of(testkit::snap(r, "t431")), "14:12             22-12-2026");  // refreshed as it closes
    EXPECT_EQ(clock_of(testkit::snap(r, "t499")), "14:12             22-12-2026");
    EXPECT_EQ(clock_of(testkit::final_screen(r)), "14:13             22-12-2026");  // reception at 8:20
}

TEST(Clock, FillsExactlyColumns27To54) {
    struct Case {
        const char* clock;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"2026-12-22 14:05:00", "Enter", "14:05             22-12-2026"},
        {"2026-12-31 23:59:30", "Enter @40000 'a'", "00:00             01-01-2027"},  // the year turns
        {"2027-01-05 07:08:09", "Enter", "07:08             05-01-2027"},            // zero-padded fields
    };
    for (const auto& k : cases) {
        Station st;
        auto r = run_sim(st, {"--clock", k.clock, "--keys", k.keys, "--until", "45000"});
        EXPECT_EQ(r.text(1, 26, 30), std::string(" ") + k.shown + " ") << k.clock;
        for (int c = 26; c <= 55; ++c) EXPECT_EQ(r.attr(1, c), 0x07) << k.clock << " " << c;
        EXPECT_EQ(r.text(1, 44, 1), " ");
    }
}

}  // namespace
