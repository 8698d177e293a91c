// The line decoder: every code at every speed in both polarities, the
// program's shift rules, and the same decisions as the program's own
// receiver on a line with a glitch in every character.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "farend/far_teleprinter.h"
#include "nearend/line_decoder.h"
#include "platform/cp866.h"
#include "support/simrun.h"

namespace {

struct Decoded {
    std::vector<int> codes;
    std::string printed;  // CP866
};

Decoded decode(const std::vector<farend::LevelChange>& line, const nearend::LineSwitches& sw, std::int64_t end_us,
               int idle = 1) {
    nearend::LineDecoder d(sw, idle);
    Decoded out;
    d.on_char = [&](const nearend::LineDecoder::Char& c) {
        out.codes.push_back(c.code);
        if (c.ch >= 0) out.printed += static_cast<char>(c.ch);
    };
    for (const auto& c : line) d.level(c.t_us, c.level);
    d.advance(end_us);
    return out;
}

// CP866 as --rx-out writes it: CR and LF as themselves.
std::string as_rx_out(const std::string& cp866) {
    std::string s;
    for (char c : cp866)
        s += c == '\r' || c == '\n' ? std::string(1, c) : pf::cp866_char_utf8(static_cast<unsigned char>(c));
    return s;
}

// Codes keyed by a far station whose element is off by err (a fraction).
std::int64_t key(const std::vector<int>& codes, int skorost, double err, int mark, std::int64_t t,
                 std::vector<farend::LevelChange>& out, std::int64_t gap_us = 3000) {
    farend::Framing f = farend::framing_for(skorost, 0, mark);
    f.element_us = static_cast<std::int64_t>(f.element_us * (1 + err));
    f.stop_us = static_cast<std::int64_t>(f.stop_us * (1 + err));
    f.gap_us = gap_us;
    for (int c : codes) t = farend::key_code(c, t, f, out);
    return t;
}

// A far station 3 % fast, or 3 % slow where the program copies one: at
// S = 5 and 7 the samples fall a millisecond earlier each element, and the
// fifth element's first two stand at its very start.
TEST(LineDecoder, EveryCodeAtEverySpeedInBothPolaritiesWithinTheFarStationsError) {
    std::vector<int> all;
    for (int c = 0; c < 32; ++c) all.push_back(c);
    for (int s = 5; s <= 11; ++s)
        for (int mark : {1, 0})
            for (double err : {0.0, -0.03, 0.03}) {
                if (err > 0 && s < 8) continue;
                SCOPED_TRACE("S " + std::to_string(s) + " mark " + std::to_string(mark) + " error " +
                             std::to_string(err));
                std::vector<farend::LevelChange> line;
                std::int64_t end = key(all, s, err, mark, 1000000, line);
                nearend::LineSwitches sw;
                sw.skorost = s;
                sw.mark = mark;
                EXPECT_EQ(decode(line, sw, end + 1000000, mark).codes, all);
            }
}

TEST(LineDecoder, ShiftsTablesAndUnshiftOnSpace) {
    struct Case {
        const char* what;
        std::vector<int> codes;
        bool cyrillic, usos;
        std::string printed;  // UTF-8
    } cases[] = {
        {"Latin capitals, small letters under the Cyrillic shift", {31, 18, 16, 4, 0, 18, 16}, false, false, "DE de"},
        {"the same codes under РУС", {31, 18, 16, 4, 0, 18, 16}, true, false, "ДЕ де"},
        {"figures alike in both scripts", {27, 29, 25, 4, 5}, true, false, "12 я"},
        {"figures stay after a space", {27, 29, 4, 24}, false, false, "1 -"},
        {"unless the receiver unshifts on space", {27, 29, 4, 24}, false, true, "1 A"},
        {"code 2 is LF, code 8 CR", {31, 24, 8, 2}, false, false, "A\r\n"},
        {"shift codes print nothing", {0, 27, 31}, false, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<farend::LevelChange> line;
        std::int64_t end = key(c.codes, 11, 0, 1, 500000, line);
        nearend::LineSwitches sw;
        sw.cyrillic = c.cyrillic;
        sw.usos_rx = c.usos;
        EXPECT_EQ(as_rx_out(decode(line, sw, end + 500000).printed), c.printed) << c.what;
    }
}

// A far station at 45 baud (its element off by a few per mille, or at the
// wrong speed altogether), a glitch of 2 to 6 ms inside each character, and
// the same line played to the program: the decoder prints what the RX
// window shows. The characters start a quarter into a millisecond and the
// glitches flip three quarters into one, so that the few microseconds the
// program's own line reads take never decide a sample.
TEST(LineDecoder, DecidesAsTheProgramsReceiverOnALineWithGlitches) {
    struct Case {
        int mark;
        bool usos;
        int far_skorost;
        double err;
        unsigned seed;
    } cases[] = {
        {1, false, 11, 0.004, 1}, {1, true, 11, -0.006, 2}, {0, false, 11, 0.002, 3},
        {0, true, 11, -0.003, 4}, {1, false, 10, 0.0, 5},   {0, false, 9, 0.01, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        std::vector<farend::LevelChange> line;
        if (c.mark == 0) line.push_back({0, 0});
        std::int64_t t = 2000250;
        std::vector<int> codes = {31};
        for (int i = 0; i < 80; ++i) codes.push_back(static_cast<int>(rng() % 32));
        farend::Framing f = farend::framing_for(c.far_skorost, 0, c.mark);
        f.element_us = static_cast<std::int64_t>(f.element_us * (1 + c.err));
        f.stop_us = static_cast<std::int64_t>(f.stop_us * (1 + c.err));
        for (int code : codes) {
            std::vector<farend::LevelChange> ch;
            std::int64_t next = farend::key_code(code, t, f, ch);
            // The glitch: two flips inside the data elements.
            std::int64_t g = (t / 1000 + 2 * c.far_skorost + static_cast<std::int64_t>(rng() % (8 * c.far_skorost))) *
                                 1000 + 750;
            std::int64_t w = (2 + static_cast<std::int64_t>(rng() % 5)) * 1000;
            auto level_at = [&](std::int64_t when) {
                int l = c.mark;
                for (const auto& x : ch)
                    if (x.t_us <= when) l = x.level;
                return l;
            };
            std::vector<farend::LevelChange> with;
            int last = c.mark;
            auto put = [&](std::int64_t when, int l) {
                if (l != last) with.push_back({when, l}), last = l;
            };
            std::vector<std::int64_t> times;
            for (const auto& x : ch) times.push_back(x.t_us);
            times.push_back(g);
            times.push_back(g + w);
            std::sort(times.begin(), times.end());
            for (std::int64_t when : times) put(when, (when >= g && when < g + w) ? !level_at(when) : level_at(when));
            line.insert(line.end(), with.begin(), with.end());
            t = (next / 1000 + static_cast<std::int64_t>(rng() % 40)) * 1000 + 250;
        }
        std::string wave;
        char buf[64];
        for (const auto& x : line) {
            std::snprintf(buf, sizeof buf, "%lld.%03lld %d\n", static_cast<long long>(x.t_us / 1000),
                          static_cast<long long>(x.t_us % 1000), x.level);
            wave += buf;
        }
        testkit::Station st;
        st.write("line.wave", wave);
        std::vector<std::string> args = {"--keys", c.mark ? "Enter" : "Enter +100 F4", "--rx-wave", st.path("line.wave"),
                                         "--rx-out", "%rx", "--until", std::to_string(t / 1000 + 2000)};
        if (c.usos) args.push_back("--rx-usos");
        auto r = testkit::run_sim(st, args);
        ASSERT_EQ(r.status, 124) << r.stderr_text;
        nearend::LineSwitches sw;
        sw.mark = c.mark;
        sw.usos_rx = c.usos;
        Decoded d = decode(line, sw, t + 2000000);
        EXPECT_FALSE(d.printed.empty());
        EXPECT_EQ(as_rx_out(d.printed), r.file("rx"));
    }
}

}  // namespace
