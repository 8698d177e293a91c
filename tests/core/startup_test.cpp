// Start-up: the station configuration, its messages and the port selection.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

using testkit::run_sim;
using testkit::Station;

// The order is the reading order: port, own callsign, name and town, log file, save file,
// temperature, then the contact's callsign, name, town and report. Tests replace items by index,
// so inserting a line here breaks them.
const std::vector<std::string> kStation = {
    "COM1", "UA3TST", "Иван", "Москва", "C:\\LOG\\qso_log.dat", "C:\\LOG\\save.txt", "-5", "UA9XYZ",
    "Пётр", "Новосибирск", "599",
};

// The last modem-control write must clear the lines at the very moment of the exit, and nothing
// may be logged after EXIT. The state also pins the defaults that the settings tests step from:
// speed 11, tone 1000, Latin.
TEST(Startup, EscEndsWithStatus1AndTheLinesOff) {
    Station st;
    auto r = run_sim(st, {"--keys", "Enter +1000 Esc"});
    EXPECT_EQ(r.status, 1);
    auto mcr = r.of("MCR");
    ASSERT_FALSE(mcr.empty());
    EXPECT_EQ(mcr.back(), "1000.002 0x00");
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), "1000.002 EXIT 1");
    EXPECT_EQ(r.state["skorost"], "11");
    EXPECT_EQ(r.state["ton"], "1000");
    EXPECT_EQ(r.state["flag_rus"], "0");
    EXPECT_EQ(r.state["nomer"].empty(), false);
}

TEST(Startup, TheConfigurationFillsTheStationAndTheContact) {
    Station st;
    st.config(kStation);
    auto r = run_sim(st, {"--keys", "Enter +100 Esc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.state["port"], "COM1");
    EXPECT_EQ(r.state["my_call"], "UA3TST");
    EXPECT_EQ(r.state["my_name"], "Иван");
    EXPECT_EQ(r.state["my_qth"], "Москва");
    EXPECT_EQ(r.state["temper"], "-5");
    EXPECT_EQ(r.state["qso.call_sign"], "UA9XYZ");
    EXPECT_EQ(r.state["qso.name_k"], "Пётр");
    EXPECT_EQ(r.state["qso.qth"], "Новосибирск");
    EXPECT_EQ(r.state["qso.rst_sent"], "599");
    EXPECT_EQ(r.state["com_x"], "0");
    // COM1 has its base at 0x3F8; the modem control register is at base + 4 and the modem status
    // register at base + 6. The state prints them in decimal.
    EXPECT_EQ(r.state["com_adr1"], std::to_string(0x3FC));
    EXPECT_EQ(r.state["com_adr2"], std::to_string(0x3FE));
}

// The match is exact in case and length, so "com1" and "COM1" with a trailing space both miss. A
// miss leaves com_x at 0 while the addresses are those of COM2, which is why the three values are
// checked separately.
TEST(Startup, ThePortLineSelectsTheRegisters) {
    struct Case {
        std::string port;
        int com_x, adr1, adr2;
    } cases[] = {
        {"COM1", 0, 0x3FC, 0x3FE}, {"COM2", 1, 0x2FC, 0x2FE}, {"COM3", 2, 0x3EC, 0x3EE},
        {"COM4", 3, 0x2EC, 0x2EE},
        // No exact match: the first port is initialised, the second port's registers are used.
        {"com1", 0, 0x2FC, 0x2FE}, {"COM1 ", 0, 0x2FC, 0x2FE}, {"", 0, 0x2FC, 0x2FE},
    };
    for (const auto& c : cases) {
        Station st;
        auto lines = kStation;
        lines[0] = c.port;
        st.config(lines);
        auto r = run_sim(st, {"--keys", "Enter Esc"});
        EXPECT_EQ(r.state["com_x"], std::to_string(c.com_x)) << c.port;
        EXPECT_EQ(r.state["com_adr1"], std::to_string(c.adr1)) << c.port;
        EXPECT_EQ(r.state["com_adr2"], std::to_string(c.adr2)) << c.port;
    }
}

// An item is read up to its limit or its line end, and the last character read is dropped as if it
// were the line end. Both the lost character and the shifted items below follow from that.
TEST(Startup, ReadLimitsSplitLongLinesAndTheLastLineLosesItsLastCharacter) {
    {
        Station st;
        // With no line end to drop, the final 9 goes instead, and "599" becomes "59".
        st.config(kStation, false);  // "599" without a line end
        auto r = run_sim(st, {"--keys", "Enter Esc"});
        EXPECT_EQ(r.state["qso.rst_sent"], "59");
    }
    {
        // A 14-character own callsign: 13 stored, its line end is read as the own name,
        // and every later item takes the line before its own.
        Station st;
        auto lines = kStation;
        lines[1] = "UA3ABCDEFGHIJ";
        lines[1] += "K";
        st.config(lines);
        auto r = run_sim(st, {"--keys", "Enter Esc"});
        // The callsign's read takes 14 characters and drops the last, here the K. Only the line
        // end is left for the next item, which makes the own name empty.
        EXPECT_EQ(r.state["my_call"], "UA3ABCDEFGHIJ");
        EXPECT_EQ(r.state["my_name"], "");
        EXPECT_EQ(r.state["my_qth"], "Иван");
        // Nine characters are read and the ninth, the "a" of "save.txt", is dropped. The rest,
        // "ve.txt", goes to the callsign, so from there on the items are two lines late.
        EXPECT_EQ(r.state["temper"], "C:\\LOG\\s");  // 8 of the save-file line
        // The save-file line is itself split by the temperature's read limit.
        EXPECT_EQ(r.state["qso.call_sign"], "ve.txt");
        EXPECT_EQ(r.state["qso.name_k"], "-5");
        EXPECT_EQ(r.state["qso.qth"], "UA9XYZ");
        EXPECT_EQ(r.state["qso.rst_sent"], "Пётр");
    }
    {
        // 15 characters: the fifteenth becomes the own name.
        Station st;
        auto lines = kStation;
        lines[1] = "UA3ABCDEFGHIJKL";
        st.config(lines);
        auto r = run_sim(st, {"--keys", "Enter Esc"});
        // Again 14 characters are read and the K is dropped. The L is left with the line end and
        // is read as the name.
        EXPECT_EQ(r.state["my_call"], "UA3ABCDEFGHIJ");
        EXPECT_EQ(r.state["my_name"], "L");
        EXPECT_EQ(r.state["my_qth"], "Иван");
    }
    {
        Station st;
        auto lines = kStation;
        // An empty line is a valid empty item and does not shift the one after it.
        lines[7] = "";
        lines[8] = "Константин";  // 10 characters: the name field keeps 9
        st.config(lines);
        auto r = run_sim(st, {"--keys", "Enter Esc"});
        EXPECT_EQ(r.state["qso.call_sign"], "");
        EXPECT_EQ(r.state["qso.name_k"], "Константи");
    }
}

// The "@500" key time is absolute, so the exit must be stamped 500.000. The second run uses the
// same station without any key and must still be waiting at its time limit, which gives status
// 124.
TEST(Startup, AMissingConfigurationShowsTheMessageAndWaitsForEnter) {
    Station st;
    st.remove("VESNOKAT.CFG");
    auto r = run_sim(st, {"--keys", "@500 Enter"});
    EXPECT_EQ(r.status, 1) << r.stderr_text;
    const char* expected[] = {
        "НЕ открывается файл 'VESNOKAT.CFG'",
        "",
        "Создайте текстовым редактором следующее:",
        "    COM - порт",
        "    позывной своей р/станции",
        "    свое имя",
        "    свой город (QTH)",
        "    имя Log файла и путь к нему",
        "    имя Save файла и путь к нему",
    };
    for (int i = 0; i < 9; ++i) {
        std::string row = r.screen.at(i);
        // Only the start of the row is compared, over the byte length of the expected text, so
        // whatever follows on the row does not matter.
        EXPECT_EQ(row.substr(0, std::string(expected[i]).size()), expected[i]) << i;
    }
    EXPECT_EQ(r.of("EXIT"), std::vector<std::string>{"500.000 1"});

    auto waiting = run_sim(st, {"--until", "3000"});
    EXPECT_EQ(waiting.status, 124);  // still waiting for Enter
}

// Six of the eleven items are there. No keys are passed, so the run can end only if the read error
// does not wait for one.
TEST(Startup, AShortConfigurationEndsAtOnceWithTheReadError) {
    Station st;
    st.config({"COM1", "UA3TST", "Иван", "Москва", "log", "save"});
    auto r = run_sim(st, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text(0, 0, 32), "Ошибка чтения файла VESNOKAT.CFG");
    EXPECT_EQ(r.of("EXIT"), std::vector<std::string>{"0.000 1"});
}

// Only status 1 is required, and both the read error and Esc in a started program give it. The
// test therefore does not tell which of the two ways a case ended.
TEST(Startup, BadConfigurationBytesNeverCrash) {
    std::string huge(100000, 'A');
    std::string binary;
    // As 37 is odd, each stretch of 256 bytes holds every byte value once, among them NUL, both
    // line-end characters and 0x1A.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    } cases[] = {
        {"one huge line", huge, 1},            // read limits consume it in pieces, then it runs out
        {"binary", binary, 1},
        {"no line ends", std::string(300, 'x') + "\x1A" + std::string(300, '\n'), 1},
        {"NUL bytes", std::string(11 * 3, '\0'), 1},
        {"eleven bare line ends", std::string(11, '\n'), 1},
    };
    for (const auto& c : cases) {
        Station st;
        st.write("VESNOKAT.CFG", c.bytes);
        auto r = run_sim(st, {"--keys", "Enter +100 Esc"});
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

TEST(Startup, CyrillicLettersRunTheCommandsOfTheirCodes) {
    Station st;
    // н is 173, the code of Alt-X: the exit question; "y" answers it.
    auto r = run_sim(st, {"--keys", "Enter +100 'н' +100 'y'"});
    EXPECT_EQ(r.status, 1);
    // An EXIT entry is a time and a status. The time is cut out at the space, so the lines must go
    // off at the moment of the exit, whatever that moment is.
    EXPECT_EQ(r.of("MCR").back(), r.of("EXIT").back().substr(0, r.of("EXIT").back().find(' ')) + " 0x00");
}

}  // namespace

namespace {

// Leftover memory can differ from one process to the next, so the check is repeated five times.
// Two-letter texts leave most of each field to be looked at.
TEST(Startup, ShortNameAndTownLeaveNoStrayBytesInTheContact) {
    // The name and the town go whole into a log record: what lies behind
    // their text must be zero, not what the reading left in memory.
    for (int run = 0; run < 5; ++run) {
        testkit::Station st;
        auto lines = kStation;
        lines[8] = "Ян";
        lines[9] = "Ош";
        st.config(lines);
        auto r = testkit::run_sim(st, {"--keys", "Enter +100 F11 +1500 Enter +500 Enter Enter Enter Enter +500 Esc"});
        ASSERT_EQ(r.status, 1);
        std::string log = st.read("qso_log.dat");
        // The size is asserted first because substr throws when its start lies beyond the end of
        // the string.
        ASSERT_EQ(log.size(), 157u);
        // The name takes 10 bytes from offset 44 and the town 13 bytes from 54. Two letters are
        // two bytes in CP866, which leaves 8 and 11 zeros.
        EXPECT_EQ(log.substr(44, 10), testkit::cp866("Ян") + std::string(8, '\0'));
        EXPECT_EQ(log.substr(54, 13), testkit::cp866("Ош") + std::string(11, '\0'));
    }
}

}  // namespace
