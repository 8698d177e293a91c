// A recording heard on another dial: every tone moves by the dial's
// difference, keeps its level, and leaves no image behind; no move, no
// change at all.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "farend/dial_shift.h"

namespace {

// The level of a tone at hz in x (after `from`), as its amplitude.
double level_at(const std::vector<float>& x, std::size_t from, double hz, double rate) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < x.size(); ++i) {
        const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(a);
        im += x[i] * std::sin(a);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size() - from);
}

TEST(DialShift, EveryToneMovesByTheShiftWithItsLevelAndNoImage) {
    struct Case {
        double rate, tone, shift;
    } cases[] = {{48000, 1000, 1210}, {48000, 2295, -1200}, {8000, 1500, 600}, {8000, 2125, -1800}};
    for (const Case& c : cases) {
        std::vector<float> x(static_cast<std::size_t>(c.rate));  // one second
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * c.tone * static_cast<double>(i) / c.rate));
        farend::DialShift shift(c.rate);
        for (std::size_t at = 0; at < x.size(); at += 441)
            shift.move(x.data() + at, std::min<std::size_t>(441, x.size() - at), c.shift);
        const std::size_t settled = static_cast<std::size_t>(c.rate / 10);
        EXPECT_NEAR(level_at(x, settled, c.tone + c.shift, c.rate), 0.5, 0.01) << c.rate << " " << c.tone;
        EXPECT_LT(level_at(x, settled, c.tone, c.rate), 0.005) << c.rate << " " << c.tone;
        EXPECT_LT(level_at(x, settled, c.tone - c.shift, c.rate), 0.005) << "image " << c.rate << " " << c.tone;
    }
}

TEST(DialShift, NoMoveLeavesTheAudioAsItIs) {
    std::vector<float> x(4800), y;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    y = x;
    farend::DialShift shift(48000);
    shift.move(y.data(), y.size(), 0);
    EXPECT_EQ(x, y);
}

}  // namespace
