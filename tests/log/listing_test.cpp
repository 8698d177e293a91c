// The log listing (Shift-F4): its header, rows, paging by record number and Esc.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "log/log_fixture.h"

namespace {

using testkit::run_sim;
using testkit::Station;

const char* const kHead = "  N    Диап.      Дата   Время    Позывной        Город    Мод.     Диплом";
const std::string kRule = "  " + std::string(74, '=');
const char* const kClosing = "    Для продолжения нажмите Enter";
// A row of a default lt::Rec numbered 1. It is 79 columns wide, one short of the screen, so its
// line end moves on exactly one row.
const char* const kRow1 = "   1 |  20|  01-04-2001| 12:00|   UA9XYZ |    Новосибирск|  RT|               |";

// Screens taken while the listing runs: --snap at the given virtual times.
struct Snaps {
    testkit::Run run;
    std::vector<std::vector<std::string>> at;
    // Trims trailing blanks, so expected strings carry none and a blank row compares equal to "".
    // The checked at() throws if a snapshot or row is missing, instead of reading out of bounds.
    std::string row(std::size_t snap, int r) const {
        std::string s = at.at(snap).at(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

// Opens the listing about 100 ms into the run, so with keys spaced by +1000 the times 600, 1600
// and 2600 fall midway between key presses. The keys must also answer the closing line, because
// the last Esc is meant for the program itself.
Snaps list(const Station& st, const std::string& keys, const std::vector<int>& snap_ms) {
    std::vector<std::string> args = {"--keys", "Enter +100 S-F4 " + keys + " +500 Esc"};
    for (std::size_t i = 0; i < snap_ms.size(); ++i)
        args.insert(args.end(), {"--snap", std::to_string(snap_ms[i]) + ":" + st.dir() + ".out/snap" + std::to_string(i)});
    Snaps s;
    s.run = run_sim(st, args);
    for (std::size_t i = 0; i < snap_ms.size(); ++i) {
        std::ifstream f(st.dir() + ".out/snap" + std::to_string(i));
        std::vector<std::string> rows;
        for (std::string line; std::getline(f, line);) rows.push_back(line);
        s.at.push_back(rows);
    }
    return s;
}

TEST(Listing, AnEmptyLogShowsTheHeaderTheRuleAndTheClosingLine) {
    Station st;
    st.write("qso_log.dat", "");
    auto s = list(st, "+1000 Enter", {600});
    ASSERT_EQ(s.at[0].size(), 25u);
    EXPECT_EQ(s.row(0, 0), kHead);
    EXPECT_EQ(s.row(0, 1), kRule);
    EXPECT_EQ(s.row(0, 2), kClosing);
    EXPECT_EQ(s.row(0, 3), "");
    std::ifstream attrs(st.dir() + ".out/snap0.attrs");
    std::string cell;
    int cells = 0, others = 0;
    // Cells are counted as well as compared: a missing attribute file would give no mismatches and
    // pass on that check alone.
    for (; attrs >> cell; ++cells) others += cell != "1E";
    EXPECT_EQ(cells, 25 * 80);
    EXPECT_EQ(others, 0);  // the whole screen yellow on blue
    EXPECT_EQ(s.run.status, 1);
}

TEST(Listing, RowsKeepTheirWidthsAndAMemberEndsAtItsWidth) {
    lt::Rec full{.number = 7};
    full.call = "UA9ABCDEF";          // fills its 9 bytes with no zero
    full.category = "ABCDEFGHIJKLMNOP";  // 16 characters widen the row to 80
    Station st;
    // Record 8 follows the wide row to show where output resumes after the wrap.
    st.write("qso_log.dat", lt::stored_log({{.number = 1}, full, {.number = 8}}));
    auto s = list(st, "+1000 Enter", {600});
    EXPECT_EQ(s.row(0, 2), kRow1);
    EXPECT_EQ(s.row(0, 3), "   7 |  20|  01-04-2001| 12:00|UA9ABCDEF |    Новосибирск|  RT|ABCDEFGHIJKLMNOP|");
    EXPECT_EQ(s.row(0, 4), "");  // the 80-character row wrapped, its line end made a blank row
    EXPECT_EQ(s.row(0, 5).substr(0, 6), "   8 |");
    EXPECT_EQ(s.row(0, 6), kClosing);
}

TEST(Listing, FromNumber24EachRowWaitsForAKeyAndScrollsTheScreen) {
    Station st;
    // The numbering skips 13, so 1 to 23 are 22 records, just enough for rows 2 to 23.
    st.write("qso_log.dat", lt::stored_log(lt::numbered(1, 25)));  // 1 to 23 fill rows 2 to 23
    auto s = list(st, "+1000 Space +1000 Space +1000 Enter", {600, 1600, 2600});
    EXPECT_EQ(s.row(0, 0), kHead);
    EXPECT_EQ(s.row(0, 2), std::string("   1 |  20|  01-04-2001| 12:00|    UA1AB |    Новосибирск|  RT|               |"));
    EXPECT_EQ(s.row(0, 23).substr(0, 6), "  23 |");
    EXPECT_EQ(s.row(0, 24), "");  // waiting before record 24
    // Record 24 is written on the bottom row and its line end scrolls the screen, so the header is
    // lost and the record ends up on row 23.
    EXPECT_EQ(s.row(1, 0), kRule);  // one row up
    EXPECT_EQ(s.row(1, 23).substr(0, 6), "  24 |");
    EXPECT_EQ(s.row(1, 24), "");
    EXPECT_EQ(s.row(2, 22).substr(0, 6), "  24 |");
    EXPECT_EQ(s.row(2, 23).substr(0, 6), "  25 |");
    EXPECT_EQ(s.row(2, 24), kClosing);
}

TEST(Listing, EscAtAWaitEndsWithTheClosingLine) {
    Station st;
    // Only four rows are filled when the wait comes: it depends on the record's number, not on a
    // full screen.
    st.write("qso_log.dat", lt::stored_log(lt::numbered(20, 27)));  // 20 to 23, then 24 waits
    auto s = list(st, "+1000 Esc +1000 Enter", {1600});
    EXPECT_EQ(s.row(0, 5).substr(0, 6), "  23 |");
    EXPECT_EQ(s.row(0, 6), kClosing);
    EXPECT_EQ(s.run.status, 1);  // the Esc ended the listing, not the program
}

TEST(Listing, AFirstRecordNumbered24OrMoreWaitsBeforeItsFirstRow) {
    Station st;
    st.write("qso_log.dat", lt::stored_log(lt::numbered(30, 31)));
    // Both records wait, so each needs its own Space before the Enter for the closing line.
    auto s = list(st, "+1000 Space +1000 Space +1000 Enter", {600, 1600});
    EXPECT_EQ(s.row(0, 1), kRule);
    EXPECT_EQ(s.row(0, 2), "");
    EXPECT_EQ(s.row(1, 2).substr(0, 6), "  30 |");
    // Record 31 is still waiting, and nothing has scrolled because the cursor is far from the
    // bottom.
    EXPECT_EQ(s.row(1, 3), "");
}

}  // namespace
