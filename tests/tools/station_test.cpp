// The station directory before the program starts: a new one made with the
// operator's callsign, name and town (given or asked for), and the check
// that tells what of VESNOKAT.CFG and the message files the program will
// not read as written, at start-up and with --check-station.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/tmux_session.h"
#include "macros/tx_fixture.h"
#include "platform/cp866.h"

namespace {

// The harness keeps the program's standard error in a file of its own,
// where a user sees it on the terminal above the screen.
bool wait_err(testkit::TmuxSession& s, const std::string& text, int ms = 10000) {
    return s.wait([&] { return s.file("stderr").find(text) != std::string::npos; }, ms);
}

namespace fs = std::filesystem;
using testkit::run_command;
using testkit::Station;

struct Out {
    int status;
    std::string out, err;
};

Out vesnokat(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VK_PROGRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Out o;
    o.status = run_command(argv, &o.err, &o.out);
    return o;
}

std::string example(const std::string& name) { return testkit::slurp(VK_SOURCE_DIR "/examples/station/" + name); }

// A scratch directory to make a new station in: Station's own, taken away
// first, so that the program makes it.
struct Fresh {
    Station st{true};
    Fresh() { fs::remove(st.dir()); }
};

TEST(NewStation, MadeWithACallsignCallsWithItOnTheAir) {
    Fresh f;
    Out o = vesnokat({"--dir", f.st.dir(), "--call", "r2abc", "--name", "John", "--qth", "Leeds", "--line", "demo"});
    EXPECT_EQ(o.status, 2);  // no terminal here: the directory is made, the program ends
    EXPECT_NE(o.err.find("made the new station directory " + f.st.dir()), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("it calls as R2ABC"), std::string::npos) << o.err;
    EXPECT_EQ(f.st.read("VESNOKAT.CFG"), "COM1\r\nR2ABC\r\nJohn\r\nLeeds\r\n" +
                                             example("VESNOKAT.CFG").substr(std::string("COM1\r\nUA3TST\r\n").size() +
                                                                            testkit::cp866("Иван\r\nМосква\r\n").size()));
    EXPECT_EQ(f.st.read("my_name.msg"), "MY NAME IS JOHN JOHN\r\nQTH LEEDS LEEDS\r\nHW CPY? \r\n");
    EXPECT_EQ(f.st.read("f7.msg"), example("f7.msg"));

    // Alt-F2 and Alt-F3 key the station's own callsign.
    auto r = txt::run(f.st, "Enter +100 A-F2 +60000 A-F3 +40000 Esc", {"--until", "200000"});
    std::string keyed = txt::joined(r);
    EXPECT_NE(keyed.find("CQ CQ CQ DE R2ABC R2ABC R2ABC PSE K"), std::string::npos) << keyed;
    EXPECT_NE(keyed.find("QRZ? QRZ? DE R2ABC R2ABC K"), std::string::npos) << keyed;
    EXPECT_EQ(keyed.find("UA3TST"), std::string::npos) << keyed;

    Out c = vesnokat({"--check-station", f.st.dir()});
    EXPECT_EQ(c.status, 0) << c.out;
}

// The message files keep the example's shape; Cyrillic goes into them in
// small letters, which the keyer sends in the Cyrillic shift.
TEST(NewStation, TheMessagesFollowTheExamplesShape) {
    struct Case {
        const char* name;
        const char* qth;
        std::string my_name;
    } cases[] = {
        {"IVAN", "MOSCOW", example("my_name.msg")},
        {"Иван", "Москва", testkit::cp866("MY NAME IS иван иван\r\nQTH москва москва\r\nHW CPY? \r\n")},
    };
    for (const Case& c : cases) {
        Fresh f;
        Out o = vesnokat({"--dir", f.st.dir(), "--call", "UA3TST", "--name", c.name, "--qth", c.qth});
        ASSERT_TRUE(f.st.exists("VESNOKAT.CFG")) << o.err;
        EXPECT_EQ(f.st.read("cq.msg"), example("cq.msg"));
        EXPECT_EQ(f.st.read("qrz.msg"), example("qrz.msg"));
        EXPECT_EQ(f.st.read("my_name.msg"), c.my_name) << c.name;
    }
    Fresh f;
    vesnokat({"--dir", f.st.dir(), "--call", "UA3TST", "--name", "Иван", "--qth", "Москва"});
    EXPECT_EQ(f.st.read("VESNOKAT.CFG"), example("VESNOKAT.CFG"));
}

// What the files cannot hold or the line cannot key is refused before
// anything is made, and an existing station's files are never rewritten.
TEST(NewStation, BadValuesAndExistingDirectoriesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--call", "X1"}, "3 to 13 letters"},
        {{"--call", "R2ABC!"}, "3 to 13 letters"},
        {{"--call", "RABCDEFGHIJKL2"}, "3 to 13 letters"},
        {{"--call", "ABCDEF"}, "a letter and a digit"},
        {{"--name", "Ivan Ivanovich Ivan"}, "19 characters; VESNOKAT.CFG holds 18"},
        {{"--qth", "Leeds@home"}, "\"@\", which the line cannot key"},
    };
    for (const Case& c : cases) {
        Fresh f;
        std::vector<std::string> args = {"--dir", f.st.dir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Out o = vesnokat(args);
        EXPECT_EQ(o.status, 2) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(f.st.dir())) << c.says;
    }
    Station st;
    Out o = vesnokat({"--dir", st.dir(), "--call", "R2ABC"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("only fill a new station directory"), std::string::npos) << o.err;
    EXPECT_EQ(st.read("cq.msg"), example("cq.msg"));
}

// On a terminal the program asks, says what it made, and waits for Enter
// before the screen takes over; a bad answer is asked again, Enter alone
// keeps the example's.
TEST(NewStation, AskedForOnTheTerminal) {
    Station scratch(true);
    testkit::TmuxSession s(scratch, {"--dir", "new", "--line", "demo:3", "--speaker", "off"});
    ASSERT_TRUE(wait_err(s, "Your callsign (UA3TST): ")) << s.file("stderr");
    s.type("r2");
    s.keys({"Enter"});
    ASSERT_TRUE(wait_err(s, "a letter and a digit among them")) << s.file("stderr");
    s.type("r2abc/p");
    s.keys({"Enter"});
    ASSERT_TRUE(wait_err(s, "Your name as you send it (IVAN): ")) << s.file("stderr");
    s.type("Иван");
    s.keys({"Enter"});
    ASSERT_TRUE(wait_err(s, "Your town as you send it (MOSCOW): ")) << s.file("stderr");
    s.keys({"Enter"});
    ASSERT_TRUE(wait_err(s, "Enter starts the program")) << s.file("stderr");
    EXPECT_EQ(s.all_text().find("VESNOKAT v.1.20"), std::string::npos) << s.all_text();
    std::string before = s.file("stderr");
    EXPECT_NE(before.find("made the new station directory new from"), std::string::npos) << before;
    EXPECT_NE(before.find("it calls as R2ABC/P"), std::string::npos) << before;
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("CALL:", 10000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    const std::string dir = scratch.path("new");
    EXPECT_EQ(testkit::slurp(dir + "/qrz.msg"), "QRZ? QRZ? DE R2ABC/P R2ABC/P K\r\n");
    EXPECT_EQ(testkit::slurp(dir + "/my_name.msg"),
              testkit::cp866("MY NAME IS иван иван\r\nQTH MOSCOW MOSCOW\r\nHW CPY? \r\n"));
}

// Each way a VESNOKAT.CFG or a message file is not read as written, told
// by --check-station with status 1; the example station reads as written.
TEST(StationCheck, TellsWhatIsNotReadAsWritten) {
    auto cfg = [](const testkit::Station& st, std::vector<std::string> lines, bool last_end = true) {
        st.config(lines, last_end);
    };
    const std::vector<std::string> good = {"COM1", "UA3TST", "Иван", "Москва", "C:\\VESNOKAT\\qso_log.dat",
                                           "C:\\VESNOKAT\\save.txt", "-5", "", "", "", "599"};
    struct Case {
        std::function<void(const Station&)> make;
        std::vector<std::string> says;
    } cases[] = {
        {[&](const Station& st) {
             auto l = good;
             l[2] = "Иван Иванович Ивано";
             cfg(st, l);
         },
         {"VESNOKAT.CFG line 3 (own name) has 19 characters, more than the 18 the program reads: it keeps "
          "\"Иван Иванович Иван\", drops \"о\" and reads its line end as line 4 (own town), which comes out empty, "
          "so every later line is read one line late"}},
        {[&](const Station& st) { cfg(st, good, false); },
         {"line 11 (RST sent) has no line end: the program drops its last character and reads \"59\" for \"599\""}},
        {[&](const Station& st) {
             auto l = good;
             l[8] = "Константин";
             cfg(st, l);
         },
         {"line 9 (correspondent's name) has 10 characters; the field keeps the first 9, \"Константи\""}},
        {[&](const Station& st) {
             std::string bytes;
             for (const auto& l : good) bytes += testkit::cp866(l) + "\r";
             st.write("VESNOKAT.CFG", bytes);
         },
         {"line 1 (serial port) ends with CR alone", "line 11 (RST sent) ends with CR alone"}},
        {[&](const Station& st) { cfg(st, {good.begin(), good.begin() + 6}); },
         {"VESNOKAT.CFG has 6 lines where the program reads 11: it ends with \"Ошибка чтения файла VESNOKAT.CFG\" "
          "when it comes to line 7 (air temperature)"}},
        {[&](const Station& st) {
             auto l = good;
             l[1] = "R2ABC";
             cfg(st, l);
         },
         {"cq.msg still calls as the example station UA3TST, while VESNOKAT.CFG's own callsign is \"R2ABC\"",
          "qrz.msg still calls"}},
        {[&](const Station& st) {
             auto l = good;
             l[0] = "com1";
             cfg(st, l);
         },
         {"VESNOKAT.CFG line 1 (serial port): The port line of VESNOKAT.CFG, 'com1', names none of COM1 to COM4: the "
          "program then initialises COM1 and drives and reads the lines of COM2. Write COM1 to COM4 in capitals."}},
        {[&](const Station& st) {
             st.remove("f7.msg");
             st.write("eqp.msg", std::string(450, 'E'));
         },
         {"f7.msg is missing: Ctrl-F7 would end the program", "eqp.msg holds 450 bytes: only its first 400 are sent"}},
    };
    for (const Case& c : cases) {
        Station st;
        c.make(st);
        Out o = vesnokat({"--check-station", st.dir()});
        EXPECT_EQ(o.status, 1) << o.out;
        for (const std::string& s : c.says) EXPECT_NE(o.out.find(s), std::string::npos) << s << "\n" << o.out;
    }
    Station st;
    Out o = vesnokat({"--check-station", st.dir()});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, st.dir() + ": VESNOKAT.CFG and the message files read as written\n");
    EXPECT_EQ(vesnokat({"--check-station", st.path("none")}).status, 2);
}

// At start-up the same findings come before anything is drawn: without a
// terminal on standard error beside the program's own end, on a terminal
// above a wait for Enter, and the splash only after it.
TEST(StationCheck, StartUpTellsBeforeTheSplash) {
    Station st;
    st.config({"COM1", "R2ABC", "Иван", "Москва", "C:\\VESNOKAT\\qso_log.dat", "C:\\VESNOKAT\\save.txt", "-5", "",
               "", "", "599"},
              false);
    Out o = vesnokat({"--dir", st.dir(), "--line", "demo", "--speaker", "off"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("vesnokat: VESNOKAT.CFG line 11 (RST sent) has no line end"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("vesnokat: cq.msg still calls as the example station UA3TST"), std::string::npos) << o.err;

    testkit::TmuxSession s(st, {"--line", "demo:3", "--speaker", "off"});
    ASSERT_TRUE(wait_err(s, "Enter starts the program")) << s.file("stderr");
    std::string before = s.file("stderr");
    EXPECT_NE(before.find("reads \"59\" for \"599\""), std::string::npos) << before;
    EXPECT_NE(before.find("qrz.msg still calls"), std::string::npos) << before;
    EXPECT_EQ(s.all_text().find("VESNOKAT v.1.20"), std::string::npos) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("CALL:", 10000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
}

}  // namespace
