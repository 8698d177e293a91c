// The callsign lookup after F6 and PgDn: the last earlier contact in the
// status row and the header fields, or the no-record line.
#include <gtest/gtest.h>

#include "log/log_fixture.h"

namespace {

using testkit::run_sim;
using testkit::Station;

std::vector<lt::Rec> sample_log() {
    lt::Rec a{.number = 3}, b{.number = 4}, c{.number = 5}, d{.number = 6};
    a.call = "UA9XYZ", a.name = "Иван", a.qth = "Омск", a.date = " 01-02-2000", a.rs2 = "559";
    b.call = "DL1ABC", b.name = "Hans", b.qth = "Berlin";
    c.call = "UA9XYZ", c.name = "Ваня", c.qth = "Тара", c.date = " 03-03-2001", c.tim = " 18:05", c.rs1 = "589", c.rs2 = "599";
    d.call = "UA9XYZA", d.name = "Олег", d.qth = "Курган";
    return {a, b, c, d};
}

std::string status_line(int nr, const std::string& date, const std::string& tim, const std::string& call,
                        const std::string& rs1, const std::string& rs2) {
    return "            Последняя связь: N" + std::to_string(nr) + "  " + date + "  " + tim + "   " + call + "  " +
           rs1 + "  " + rs2 + "      ";
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(Lookup, TheLastMatchingRecordIsShownWithLatinLettersInEitherCase) {
    struct Case {
        const char* typed;
        int nr;
        const char *call, *name, *qth;
    } cases[] = {
        {"UA9XYZ", 6, "UA9XYZA", "Олег", "Курган"},   // a prefix: the longer callsign matches too
        {"ua9xyz", 6, "UA9XYZA", "Олег", "Курган"},
        {"dL1aB", 4, "DL1ABC", "Hans", "Berlin"},
    };
    for (const auto& c : cases) {
        Station st;
        st.config(lt::kStation);
        st.write("qso_log.dat", lt::stored_log(sample_log()));
        auto r = run_sim(st, {"--keys", std::string("Enter +100 F6 '") + c.typed + "' Enter +500 Esc"});
        EXPECT_EQ(r.text(17, 2, 12), std::string(12, ' ')) << c.typed;  // no callsign captured yet
        EXPECT_NE(r.text(17, 14, 30).find("N" + std::to_string(c.nr)), std::string::npos) << c.typed;
        EXPECT_EQ(trim(r.text(1, 9, 14)), c.name) << c.typed;
        EXPECT_EQ(trim(r.text(2, 9, 14)), c.qth) << c.typed;
        EXPECT_EQ(r.text(0, 9, std::string(c.typed).size()), c.typed);
        EXPECT_EQ(r.state["qso.name_k"], "Пётр");  // the contact itself is not changed
        EXPECT_EQ(r.state["qso.qth"], "Новосибирск");
    }
}

TEST(Lookup, TheStatusRowShowsTheEarlierContact) {
    Station st;
    auto log = sample_log();
    log.pop_back();
    st.write("qso_log.dat", lt::stored_log(log));
    auto r = run_sim(st, {"--keys", "Enter +100 F6 'UA9XYZ' Enter +500 Esc"});
    std::string line = status_line(5, " 03-03-2001", " 18:05", "UA9XYZ", "589", "599");
    // A line longer than the rest of row 17 would go on at the start of row 18.
    std::string shown = r.text(17, 2, 78) + r.text(18, 0, 80);
    EXPECT_EQ(shown.substr(0, line.size()), line);
}

TEST(Lookup, AnEmptyCallsignMatchesEveryRecord) {
    // PgDn copies the captured callsign, empty here, into the contact.
    Station st;
    st.write("qso_log.dat", lt::stored_log(sample_log()));
    auto r = run_sim(st, {"--keys", "Enter +100 PgDn +500 Esc"});
    EXPECT_EQ(trim(r.text(1, 9, 14)), "Олег");
    EXPECT_EQ(r.state["qso.call_sign"], "");
}

TEST(Lookup, NoMatchShowsTheNoRecordLine) {
    for (bool empty : {true, false}) {
        Station st;
        st.config(lt::kStation);
        // A record callsign shorter than the one looked up does not match.
        lt::Rec shorter{.number = 2};
        shorter.call = "UA9";
        st.write("qso_log.dat", empty ? "" : lt::stored_log({shorter}));
        auto r = run_sim(st, {"--keys", "Enter +100 F6 'UA9XY' Enter +500 Esc"});
        // The line covers 65 cells of the status row; the fixed status text goes on after it.
        std::string line = "               Записей о связи с этим позывным в журнале нет.    ";
        EXPECT_EQ(r.text(17, 2, 65), line) << empty;
        EXPECT_EQ(r.text(1, 9, 12), std::string(12, ' '));
        EXPECT_EQ(r.text(2, 9, 12), std::string(12, ' '));
    }
}

}  // namespace
