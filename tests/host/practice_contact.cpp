// One whole contact with the practice partner in a real terminal, on the
// real clock: the partner's CQ, PgDn, Alt-F5, its reply, Alt-F7, its
// sign-off, F11 and the logged record. It takes about three minutes.
//
// Reception here is real-time: on a loaded machine a late wake-up can cost
// a character, as a real line does. So the capture is retried on the next
// CQ, and the partner's texts are accepted with a few characters wrong.
#include <gtest/gtest.h>

#include <algorithm>

#include "tmux_session.h"

namespace {

// Whether text holds pattern with at most k characters wrong, missing or extra.
bool holds_nearly(const std::string& text, const std::string& pattern, std::size_t k) {
    std::vector<std::size_t> prev(text.size() + 1, 0), cur(text.size() + 1);
    for (std::size_t i = 1; i <= pattern.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= text.size(); ++j)
            cur[j] = std::min({prev[j - 1] + (pattern[i - 1] != text[j - 1]), prev[j] + 1, cur[j - 1] + 1});
        std::swap(prev, cur);
    }
    return *std::min_element(prev.begin(), prev.end()) <= k;
}

TEST(PracticeInTerminal, AWholeContactOnTheRealClock) {
    testkit::Station st;
    testkit::TmuxSession s(st, {"--line", "demo:2", "--speaker", "off"});
    ASSERT_TRUE(s.wait_text("Нажмите", 10000));
    s.keys({"Enter"});

    // The partner calls CQ and repeats it while nobody answers.
    auto call_field = [&] { return s.screen().at(0).substr(0, 20); };
    bool captured = false;
    for (int cq = 0; cq < 4 && !captured; ++cq) {
        std::size_t seen = 0;
        ASSERT_TRUE(s.wait(
            [&] {
                std::string t = s.all_text();
                std::size_t n = 0;
                for (std::size_t p = 0; (p = t.find("PSE K", p)) != std::string::npos; ++p) ++n;
                seen = n;
                return n > static_cast<std::size_t>(cq);
            },
            60000))
            << s.all_text();
        s.keys({"NPage"});
        captured = s.wait([&] { return call_field().find("CALL: RA3DMO") != std::string::npos; }, 3000);
    }
    ASSERT_TRUE(captured) << s.all_text();

    s.keys({"M-F5"});
    ASSERT_TRUE(s.wait([&] { return holds_nearly(s.all_text(), "HW CPY? UA3TST DE RA3DMO PSE K", 3); }, 180000))
        << s.all_text();
    EXPECT_TRUE(holds_nearly(s.all_text(), "UA3TST UA3TST DE RA3DMO RA3DMO", 3)) << s.all_text();
    EXPECT_TRUE(holds_nearly(s.all_text(), "UR RST 599 599 NAME IVAN IVAN QTH TULA TULA", 4)) << s.all_text();

    s.keys({"M-F7"});
    ASSERT_TRUE(s.wait([&] { return holds_nearly(s.all_text(), "73 ES GL. CU AGN.", 2) &&
                                    holds_nearly(s.all_text(), "UA3TST DE RA3DMO SK", 2); },
                       180000))
        << s.all_text();

    s.keys({"F11"});
    ASSERT_TRUE(s.wait_text("Тогда нажимайте <Enter>", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("Введите диапазон", 5000));
    for (const char* answer : {"14", "579", "RDA", "PRACTICE"}) {
        s.type(answer);
        s.keys({"Enter"});
    }
    ASSERT_TRUE(s.wait([&] { return st.read("qso_log.dat").size() == 157; }, 10000));
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);

    std::string log = st.read("qso_log.dat");
    auto member = [&](std::size_t at, std::size_t width) {
        std::string m = log.substr(at, width);
        return m.substr(0, m.find('\0'));
    };
    EXPECT_EQ(member(0, 9), "RA3DMO");
    EXPECT_EQ(member(9, 5), "14");
    EXPECT_EQ(member(39, 5), "579");
    EXPECT_EQ(member(73, 17), "RDA");
    EXPECT_EQ(member(90, 65), "PRACTICE");
}

}  // namespace
