// The next contact number at start-up, read from the log in its stored form.
#include <gtest/gtest.h>

#include "log/log_fixture.h"

namespace {

using testkit::run_sim;
using testkit::Station;

TEST(Numbering, TheNextNumberFollowsTheLastRecord) {
    struct Case {
        std::vector<lt::Rec> log;
        const char* nomer;
    } cases[] = {
        {{}, "1"},
        {lt::numbered(1, 7), "8"},
        {{{.number = 7}}, "8"},                       // whatever the count of records
        {{{.number = 30}, {.number = 7}}, "8"},       // the last record, not the largest number
        {lt::numbered(1, 12), "14"},
        {lt::numbered(20, 25), "27"},
        {lt::numbered(240, 249), "250"},
        {lt::numbered(1, 10), "11"},                  // record 10 is stored in 158 bytes
    };
    for (const auto& c : cases) {
        Station st;
        st.write("qso_log.dat", lt::stored_log(c.log));
        auto r = run_sim(st, {"--keys", "Enter +100 Esc"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.state["nomer"], c.nomer) << c.log.size() << " records";
    }
}

TEST(Numbering, TheStoredFormIsReadRecordForRecord) {
    // Record 10's number stores as 0D 0A 00; a name with a LF in it and a part
    // record at the end, as a DOS program writing through a text stream leaves them.
    lt::Rec ten{.number = 10};
    ten.name = "A\nB";
    std::string bytes = lt::stored_log({{.number = 9}, ten});
    ASSERT_EQ(bytes.size(), 157u + 159u);
    EXPECT_EQ(bytes.substr(157 + 1 + 155), std::string("\r\n\0", 3));
    Station st;
    st.write("qso_log.dat", bytes + std::string(100, 'x'));
    EXPECT_EQ(run_sim(st, {"--keys", "Enter Esc"}).state["nomer"], "11");

    // 0x1A ends the data: what follows is not read.
    st.write("qso_log.dat", lt::stored_log({{.number = 4}}) + "\x1A" + lt::stored_log({{.number = 40}}));
    EXPECT_EQ(run_sim(st, {"--keys", "Enter Esc"}).state["nomer"], "5");
}

TEST(Numbering, AMissingLogEndsTheStartWithStatus0) {
    Station st;
    st.remove("qso_log.dat");
    auto r = run_sim(st, {"--keys", "Enter Esc"});
    EXPECT_EQ(r.status, 0);
    bool shown = false;
    for (const auto& row : r.screen) shown |= row.find("Невозможно открыть файл qso_log.dat") != std::string::npos;
    EXPECT_TRUE(shown);
}

}  // namespace
