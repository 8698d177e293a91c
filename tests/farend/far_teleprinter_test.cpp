// The far teleprinter: text to codes, framing onto the line, and decoding
// the program's keying from the modem-control writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cp866.h"
#include "farend/far_teleprinter.h"
#include "support/simrun.h"

namespace {

std::vector<int> codes_of(const std::string& utf8) {
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    EXPECT_TRUE(farend::parse_far_text(utf8, k, codes, err)) << err;
    return codes;
}

TEST(FarKeyer, SendsEachShiftOnceAndLineEndsWithout) {
    // D E under the Latin shift, the space and 3 under figures.
    EXPECT_EQ(codes_of("DE UA3ABC "),
              (std::vector<int>{31, 18, 16, 27, 4, 31, 28, 24, 27, 16, 31, 24, 19, 14, 27, 4}));
    EXPECT_EQ(codes_of("a\r\nb"), (std::vector<int>{0, 24, 8, 2, 19}));
    // Capitals of both scripts go under the Latin shift, я under figures.
    EXPECT_EQ(codes_of("ДA"), (std::vector<int>{31, 18, 24}));
    EXPECT_EQ(codes_of("дя"), (std::vector<int>{0, 18, 27, 5}));
    // Raw codes go as they are; a raw shift counts as the far machine's shift.
    EXPECT_EQ(codes_of("{0}{16}{31}E"), (std::vector<int>{0, 16, 31, 16}));
}

TEST(FarKeyer, ACharacterWithoutCodeIsNamed) {
    for (const char* bad : {"AЧ", "A@", "щ", "{32}", "{x}", "a\tb", "€"}) {
        farend::TextKeyer k;
        std::vector<int> codes;
        std::string err;
        EXPECT_FALSE(farend::parse_far_text(bad, k, codes, err)) << bad;
        EXPECT_NE(err.find("has no five-unit code"), std::string::npos) << err;
    }
    std::string err;
    farend::TextKeyer k;
    std::vector<int> codes;
    farend::parse_far_text("OKЧ", k, codes, err);
    EXPECT_NE(err.find("\"Ч\""), std::string::npos) << err;
}

TEST(FarFraming, ElementsAndStopFollowTheSpeed) {
    std::vector<farend::LevelChange> out;
    // Code 24 (mark mark space space space) at S = 11: start 22 ms space.
    std::int64_t end = farend::key_code(24, 1000, farend::framing_for(11), out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].t_us, 1000);   EXPECT_EQ(out[0].level, 0);
    EXPECT_EQ(out[1].t_us, 23000);  EXPECT_EQ(out[1].level, 1);
    EXPECT_EQ(out[2].t_us, 67000);  EXPECT_EQ(out[2].level, 0);
    EXPECT_EQ(out[3].t_us, 133000); EXPECT_EQ(out[3].level, 1);
    EXPECT_EQ(end, 1000 + 165000);
    // Reversed mark and a gap.
    out.clear();
    end = farend::key_code(31, 0, farend::framing_for(5, 7, 0), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].level, 1);
    EXPECT_EQ(out[1].t_us, 10000);
    EXPECT_EQ(end, 75000 + 7000);
}

// Plays codes as the program's keyer writes them: RTS on, then per element
// the space or mark level, every element 2S.
struct Keying {
    std::vector<std::pair<std::int64_t, int>> writes;
    std::int64_t t = 0;
    bool reversed = false;
    int mark() const { return reversed ? 3 : 2; }
    int space() const { return reversed ? 2 : 3; }
    void on() { writes.push_back({t, mark()}); t += 5000; }
    void off() { writes.push_back({t, 0}); t += 5000; }
    void code(int c, int s) {
        auto el = [&](bool m) {
            writes.push_back({t, m ? mark() : space()});
            t += 2000 * s;
            writes.push_back({t, mark()});
        };
        el(false);
        for (int bit = 16; bit; bit >>= 1) el(c & bit);
        t += 3000 * s;
    }
};

TEST(KeyingDecoder, DecodesEverySpeedAndSplitsTransmissions) {
    for (int s = 5; s <= 11; ++s) {
        Keying k;
        k.on();
        for (int c : codes_of("CQ DE UA3ABC\r\n")) k.code(c, s);
        k.off();
        k.on();
        for (int c : codes_of("a1")) k.code(c, s);
        k.off();
        farend::KeyingDecoder d;
        for (auto [t, v] : k.writes) d.mcr(t, v, s);
        d.finish(k.t);
        ASSERT_EQ(d.transmissions().size(), 2u) << s;
        EXPECT_EQ(d.transmissions()[0], "CQ DE UA3ABC\r\n") << s;
        EXPECT_EQ(d.transmissions()[1], "a1") << s;
        EXPECT_EQ(d.chars().front().t_us, 5000);
        EXPECT_EQ(d.chars().front().code, 31);
    }
}

TEST(KeyingDecoder, ScriptPolarityAndLostCarrier) {
    Keying k;
    k.reversed = true;
    k.on();
    for (int c : codes_of("ДАa")) k.code(c, 7);
    k.code(18, 7);
    std::int64_t cut = k.t + 30000;  // RTS drops inside the next character
    k.code(24, 7);
    k.writes.push_back({cut, 0});
    std::stable_sort(k.writes.begin(), k.writes.end(), [](auto& a, auto& b) { return a.first < b.first; });
    while (k.writes.back().first > cut) k.writes.pop_back();
    farend::KeyingDecoder d(true, true);
    for (auto [t, v] : k.writes) d.mcr(t, v, 7);
    d.finish(cut + 100000);
    ASSERT_EQ(d.transmissions().size(), 1u);
    EXPECT_EQ(testkit::utf8(d.transmissions()[0]), "ДАад");
    farend::KeyingDecoder lat(true, false);
    for (auto [t, v] : k.writes) lat.mcr(t, v, 7);
    EXPECT_EQ(lat.transmissions()[0], "DAad");
}

}  // namespace
