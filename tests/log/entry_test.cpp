// Entering a contact with F11: the record appended to the log and the numbering.
#include <gtest/gtest.h>

#include "log/log_fixture.h"

namespace {

using testkit::run_sim;
using testkit::Station;

// F11, any key at the confirmation, then the four answers.
std::string entry(const std::string& answers = "'20' Enter '579' Enter 'R-150' Enter 'tnx' Enter") {
    return "F11 +1500 Enter " + answers;
}

testkit::Run enter(const Station& st, const std::string& keys) {
    return run_sim(st, {"--keys", "Enter +100 " + keys + " +500 Esc"});
}

TEST(Entry, TheRecordTakesTheContactAndTheAnswers) {
    Station st;
    st.config(lt::kStation);
    st.write("qso_log.dat", "");
    auto r = enter(st, entry("'20' Enter '579' Enter 'Р-150-С' Enter 'спасибо за связь' Enter"));
    EXPECT_EQ(r.status, 1);
    std::string bytes = st.read("qso_log.dat");
    ASSERT_EQ(bytes.size(), 157u);
    auto log = lt::parse(bytes);
    ASSERT_EQ(log.size(), 1u);
    const vk::CD& c = log[0];
    EXPECT_EQ(lt::text(c.name), "UA9XYZ");
    EXPECT_EQ(lt::text(c.namkor), "Пётр");
    EXPECT_EQ(lt::text(c.qth), "Новосибирск");
    EXPECT_EQ(lt::text(c.rs1), "599");
    EXPECT_EQ(lt::text(c.diap), "20");
    EXPECT_EQ(lt::text(c.rs2), "579");
    EXPECT_EQ(lt::text(c.category), "Р-150-С");
    EXPECT_EQ(lt::text(c.infor), "спасибо за связь");
    EXPECT_EQ(int{c.number}, 1);
    EXPECT_EQ(r.state["nomer"], "2");
}

TEST(Entry, TheTimeDateAndModeAreThoseTheHeaderShowedAtF11) {
    // The answers come a minute later, after midnight; the record keeps 23:59.
    Station st;
    st.write("qso_log.dat", "");
    auto r = run_sim(st, {"--clock", "2001-04-01 23:59:30", "--keys",
                          "Enter +100 F11 +1500 Enter +60000 '20' Enter Enter Enter Enter +500 Esc"});
    EXPECT_EQ(r.text(1, 27, 28), "00:00             02-04-2001");
    EXPECT_EQ(r.text(0, 39, 4), "RTTY");
    auto log = lt::parse(st.read("qso_log.dat"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(std::string(log[0].tim, 7), std::string(" 23:59\0", 7));
    EXPECT_EQ(std::string(log[0].date, 12), std::string(" 01-04-2001\0", 12));
    EXPECT_EQ(std::string(log[0].mod, 4), std::string(" RT\0", 4));
}

TEST(Entry, TheDialogRemindsAsksAndClearsTheTxWindow) {
    Station st;
    st.write("qso_log.dat", "");
    std::string out = st.dir() + ".out/";
    auto r = run_sim(st, {"--keys", "Enter +100 F11 +1500 Space +1000 '20' Enter +1000 Enter Enter Enter +500 Esc",
                          "--snap", "600:" + out + "reminder", "--snap", "1400:" + out + "confirm", "--snap",
                          "3100:" + out + "questions"});
    auto reminder = lt::read_rows(out + "reminder");
    EXPECT_EQ(lt::cells(reminder, 20, 23, 35), "НЕ ЗАБУДЬТЕ ввести данные по QSO!!!");
    auto confirm = lt::read_rows(out + "confirm");
    EXPECT_EQ(lt::cells(confirm, 19, 5, 56), "   Так Вы УВЕРЕНЫ, что все правильно в экранной таблице?");
    EXPECT_EQ(lt::cells(confirm, 21, 0, 64), "        Тогда нажимайте <Enter>, иначе для выхода жмите <Esc>!!!");
    auto questions = lt::read_rows(out + "questions");
    EXPECT_EQ(lt::cells(questions, 18, 0, 32), "Введите диапазон (до 3 цифр): 20");
    EXPECT_EQ(lt::cells(questions, 19, 0, 31), "Введите RST к Вам (до 3 цифр): ");
    for (int row = 18; row <= 23; ++row) {
        EXPECT_EQ(r.text(row, 0, 80), std::string(80, ' ')) << row;
        EXPECT_EQ(r.attr(row, 40), 0x1E) << row;
    }
}

TEST(Entry, NumbersSkip13And26AndStopAt249) {
    struct Case {
        int last;          // the log's last number before the entry
        int entered;       // the number the contact gets
        const char* next;  // nomer afterwards
        std::size_t grows; // bytes the log grows by
    } cases[] = {
        {0, 1, "2", 157}, {9, 10, "11", 158}, {11, 12, "14", 157}, {24, 25, "27", 157}, {248, 249, "250", 157},
    };
    for (const auto& c : cases) {
        Station st;
        std::string before = c.last ? lt::stored_log({{.number = c.last}}) : "";
        st.write("qso_log.dat", before);
        auto r = enter(st, entry());
        std::string after = st.read("qso_log.dat");
        ASSERT_EQ(after.size(), before.size() + c.grows) << c.last;
        EXPECT_EQ(after.substr(0, before.size()), before);
        auto log = lt::parse(after);
        EXPECT_EQ(int{log.back().number}, c.entered);
        EXPECT_EQ(r.state["nomer"], c.next);
    }
}

TEST(Entry, ALogEndingInAPartRecordKeepsTheNewRecordInStep) {
    // The part record is made up with zeros, so that readers find the new
    // record whole and the next start numbers on from it.
    Station st;
    st.config(lt::kStation);
    std::string before = lt::stored_log({{.number = 5}}) + std::string(100, 'x');
    st.write("qso_log.dat", before);
    enter(st, entry());
    std::string after = st.read("qso_log.dat");
    EXPECT_EQ(after.substr(0, before.size()), before);
    auto log = lt::parse(after);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&log[1]), sizeof log[1]),
              std::string(100, 'x') + std::string(57, '\0'));
    EXPECT_EQ(int{log[2].number}, 6);
    EXPECT_EQ(lt::text(log[2].name), "UA9XYZ");
    EXPECT_EQ(run_sim(st, {"--keys", "Enter Esc"}).state["nomer"], "7");
}

TEST(Entry, AFullLogTakesNoContact) {
    // Past the limit too: after a log ending with 281 the next number would be
    // 282, stored as 1A 01, and the 0x1A would end the log for every reader.
    for (int last : {249, 281}) {
        Station st;
        std::string before = lt::stored_log({{.number = last}});
        st.write("qso_log.dat", before);
        // The message waits for a line ended by Enter; no question is asked.
        auto r = enter(st, "F11 +500 'x' +500 Enter");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(st.read("qso_log.dat"), before) << last;
        EXPECT_EQ(r.state["nomer"], std::to_string(last + 1));
        // Written at the cursor wherever it stood, so it may wrap.
        std::string all;
        for (const auto& row : r.screen) all += row;
        EXPECT_NE(all.find("В этом файле журнала больше места нет. Сделайте новый."), std::string::npos) << last;
    }
}

TEST(Entry, EscAtTheConfirmationWritesNothing) {
    Station st;
    std::string before = lt::stored_log({{.number = 5}});
    st.write("qso_log.dat", before);
    auto r = enter(st, "F11 +1500 Esc +100 '20' Enter");
    EXPECT_EQ(st.read("qso_log.dat"), before);
    EXPECT_EQ(r.state["nomer"], "6");
    EXPECT_EQ(r.text(19, 0, 80), std::string(80, ' '));  // the TX window cleared
}

TEST(Entry, AnswersAreCutToTheirMembers) {
    struct Case {
        const char* confirm;
        const char* answers;
        const char *diap, *rs2, *category, *infor;
    } cases[] = {
        {"Space", "Enter Enter Enter Enter", "", "", "", ""},
        {"Space", "'123456' Enter '59999' Enter 'ABCDEFGHIJKLMNOPQRS' Enter Enter",
         "1234", "5999", "ABCDEFGHIJKLMNOP", ""},
        // Esc takes back what is typed on the line, as the console's line input does.
        {"Space", "'99' Esc '20' Enter 'x' Esc Enter Enter Enter", "20", "", "", ""},
        // An extended key confirms as one key; its scan code is no answer.
        {"F1", "'40' Enter Enter Enter Enter", "40", "", "", ""},
    };
    for (const auto& c : cases) {
        Station st;
        st.write("qso_log.dat", "");
        enter(st, std::string("F11 +1500 ") + c.confirm + " " + c.answers);
        auto log = lt::parse(st.read("qso_log.dat"));
        ASSERT_EQ(log.size(), 1u) << c.answers;
        EXPECT_EQ(lt::text(log[0].diap), c.diap);
        EXPECT_EQ(lt::text(log[0].rs2), c.rs2);
        EXPECT_EQ(lt::text(log[0].category), c.category);
        EXPECT_EQ(lt::text(log[0].infor), c.infor);
    }
    // The longest answer: 64 characters of the 70 typed.
    Station st;
    st.write("qso_log.dat", "");
    enter(st, "F11 +1500 Enter Enter Enter Enter '" + std::string(70, 'z') + "' Enter");
    auto log = lt::parse(st.read("qso_log.dat"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(lt::text(log[0].infor), std::string(64, 'z'));
}

TEST(Entry, ACtrlZTypedIntoAFieldCannotEndTheLog) {
    // 0x1A would end the log for every reader; the record keeps a blank instead.
    Station st;
    st.write("qso_log.dat", "");
    auto r = enter(st, "F6 'UA' x1A 'B' Enter " + entry("'2' x1A '0' Enter Enter Enter Enter") + " +500 " + entry());
    std::string bytes = st.read("qso_log.dat");
    EXPECT_EQ(bytes.find('\x1A'), std::string::npos);
    auto log = lt::parse(bytes);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(lt::text(log[0].name), "UA B");
    EXPECT_EQ(lt::text(log[0].diap), "2 0");
    EXPECT_EQ(int{log[1].number}, 2);
    EXPECT_EQ(run_sim(st, {"--keys", "Enter Esc"}).state["nomer"], "3");
}

TEST(Entry, AFailedWriteLeavesNoPartRecordAndTheNumberUnchanged) {
    Station st;
    // Bigger than anything else the run writes, so that only the log hits the limit.
    std::string before = lt::stored_log(lt::numbered(1, 200));
    st.write("qso_log.dat", before);
    // The record's first 100 bytes would fit; the write past them fails
    // (EFBIG), as on a full disk, and does not end the program (SIGXFSZ).
    // Twice: the second F11 finds no part record left by the first.
    const std::string f11 = " F11 +1500 Enter Enter Enter Enter";
    std::string notice = st.dir() + ".out/notice", again = st.dir() + ".out/again";
    testkit::Run r = testkit::run_sim_with_file_limit(
        st, before.size() + 100,
        {"--keys", "Enter +100" + f11 + " @3000 Enter @5000" + f11 + " @8000 Enter +2000 Esc", "--snap",
         "3500:" + notice, "--snap", "8500:" + again});
    for (const std::string& snap : {notice, again})
        EXPECT_EQ(lt::cells(lt::read_rows(snap), 20, 23, 42), "ОШИБКА ЗАПИСИ: связь НЕ ЗАПИСАНА в журнал!") << snap;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(st.read("qso_log.dat"), before);
    EXPECT_EQ(r.state["nomer"], "201");
    // With room again, the same number is given, to one more whole record.
    enter(st, entry());
    std::string after = st.read("qso_log.dat");
    EXPECT_EQ(after.substr(0, before.size()), before);
    auto log = lt::parse(after);
    EXPECT_EQ(log.size(), lt::parse(before).size() + 1);
    EXPECT_EQ(int{log.back().number}, 201);
}

TEST(Entry, TheRecordTakesTheNameAndTownTheHeaderShowedAfterALookup) {
    Station st;
    st.config(lt::kStation);
    lt::Rec old{.number = 3};
    old.name = "Иван";
    old.qth = "Омск";
    st.write("qso_log.dat", lt::stored_log({old}));
    auto r = enter(st, "F6 'UA9XYZ' Enter +100 " + entry());
    EXPECT_EQ(r.text(1, 9, 4), "Иван");  // the lookup showed the earlier name
    auto log = lt::parse(st.read("qso_log.dat"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(lt::text(log[1].namkor), "Иван");
    EXPECT_EQ(lt::text(log[1].qth), "Омск");
    // The lookup still leaves the contact itself alone.
    EXPECT_EQ(r.state["qso.name_k"], "Пётр");
}

// The record's name and town are the header's as the operator confirmed
// them, whatever put them there; an empty field stores an empty text, and
// the member's bytes behind the text are zero.
TEST(Entry, TheStoredNameAndTownAreTheHeaderFields) {
    struct Case {
        const char* what;
        std::string keys;  // before F11
        std::string call, name, qth;
    } cases[] = {
        {"as configured", "", "UA9XYZ", "Пётр", "Новосибирск"},
        {"a lookup that finds an earlier contact", "F6 'UA9XYZ' Enter +100", "UA9XYZ", "Иван", "Новочеркасск"},
        {"a lookup that finds none", "F6 'RA3AAA' Enter +100", "RA3AAA", "", ""},
        {"typed after the lookup", "F6 'UA9XYZ' Enter +100 F7 'Олег' Enter +100 F8 'Омск' Enter +100", "UA9XYZ",
         "Олег", "Омск"},
        {"typed empty", "F7 Enter +100 F8 Enter +100", "UA9XYZ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Station st;
        st.config(lt::kStation);
        lt::Rec old{.number = 3};
        old.name = "Иван";
        old.qth = "Новочеркасск";  // twelve letters: the whole member
        st.write("qso_log.dat", lt::stored_log({old}));
        enter(st, c.keys + " " + entry());
        auto log = lt::parse(st.read("qso_log.dat"));
        ASSERT_EQ(log.size(), 2u);
        std::string name = testkit::cp866(c.name), qth = testkit::cp866(c.qth);
        name.resize(sizeof log[1].namkor, '\0');
        qth.resize(sizeof log[1].qth, '\0');
        EXPECT_EQ(std::string(log[1].namkor, sizeof log[1].namkor), name);
        EXPECT_EQ(std::string(log[1].qth, sizeof log[1].qth), qth);
        EXPECT_EQ(lt::text(log[1].name), c.call);
    }
}

}  // namespace
