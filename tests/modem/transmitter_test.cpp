// The transmission on the air: the keying clock keeps each element as long
// as the keyer asked however late the program wakes, and the transmitter
// renders one keying the same sample for sample wherever it begins, with
// the lead-in, the edges, the level and push-to-talk's tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modem/transmitter.h"

namespace {

TEST(KeyingClock, StampsAddTheDelaysAndStartAgainAfterAnUntimedStretch) {
    modem::KeyingClock c;
    EXPECT_EQ(c.delay(1000, 22, 23000), 23000) << "not transmitting: the caller's own deadline";
    EXPECT_EQ(c.write(5000, 0), 5000);
    EXPECT_EQ(c.write(10000, 2), 10000);  // RTS on starts the clock
    EXPECT_EQ(c.delay(10100, 22, 0), 32000);
    EXPECT_EQ(c.write(32900, 3), 32000) << "a late wake-up keeps its stamp";
    EXPECT_EQ(c.delay(33000, 22, 0), 54000);
    EXPECT_EQ(c.delay(54000 + 40000, 22, 0), 76000) << "40 ms late is still a late wake-up";
    EXPECT_EQ(c.write(76000 + 60000, 2), 136000) << "60 ms: the program waited for something";
    EXPECT_EQ(c.delay(136000, 22, 0), 158000);
    EXPECT_EQ(c.write(158000, 0), 158000);  // RTS off, stamped on the clock
    EXPECT_FALSE(c.keying());
    EXPECT_EQ(c.write(170000, 0), 170000);
}

// RTS on (mark), space for 22 ms, mark for 22 ms, RTS off: at -10 dBFS with
// a 150 ms lead-in.
std::vector<float> keyed(std::int64_t at_us, std::int64_t& release, std::int64_t& last) {
    modem::TxSound s;
    s.mark_hz = 1275;
    s.space_hz = 1445;
    s.level_db = -10;
    s.lead_ms = 150;
    modem::Transmitter tx(s);
    for (auto [t, v] : {std::pair{0, 2}, {22000, 3}, {44000, 2}, {66000, 0}}) tx.mcr(at_us + t, v);
    std::vector<float> out;
    while (!tx.done()) tx.render(1000, out);
    release = tx.release_at();
    last = tx.last_audible();
    EXPECT_FALSE(tx.sounding());
    return out;
}

TEST(Transmitter, OneKeyingSoundsTheSameWhereverItBegins) {
    std::int64_t release = 0, last = 0;
    const std::vector<float> a = keyed(1000, release, last);
    auto sounding = [](const std::vector<float>& v, std::size_t& first) {
        first = std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; }) - v.begin();
        std::size_t end = v.rend() - std::find_if(v.rbegin(), v.rend(), [](float x) { return x != 0.0f; });
        return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(first), v.begin() + static_cast<std::ptrdiff_t>(end));
    };
    std::size_t first_a, first_b;
    const std::vector<float> sa = sounding(a, first_a);
    // The lead-in, the 66 ms of keying and the 5 ms fall, from the first
    // sample at or after the opening write (at 1 ms: sample 48).
    EXPECT_EQ(first_a, 48u + 1);  // the rising edge begins at a zero of the sine
    EXPECT_NEAR(static_cast<double>(sa.size()), (150 + 66 + 5) * 48.0, 2);
    float peak = 0;
    for (float x : sa) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, std::pow(10.0, -10 / 20.0), 1e-3);
    EXPECT_NEAR(static_cast<double>(last), static_cast<double>(first_a + sa.size() - 1), 1);
    EXPECT_EQ(release, last + 1 + 20 * 48) << "push-to-talk's tail";

    const std::vector<float> b = keyed(1234567, release, last);
    EXPECT_EQ(sounding(b, first_b), sa);
    EXPECT_EQ(first_b, static_cast<std::size_t>(std::ceil(1234567 * 0.048)) + 1);
}

}  // namespace
