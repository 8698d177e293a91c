// The save file through the simulator: a far station's whole call is saved
// while the program is busy elsewhere, its text equals what the far station
// sent on every kind of line, the status row shows the state, Shift-F5
// switches it under the configuration's name, and a file that cannot be
// written leaves the program running.
#include <gtest/gtest.h>

#include "farend/partner.h"
#include "nearend/saved_text.h"
#include "modem/audio_file.h"
#include "modem/modem_fixture.h"
#include "platform/cp866.h"
#include "support/simrun.h"

namespace {


using testkit::run_sim;
using testkit::Station;

const std::string kCall = "RYRYRY CQ CQ CQ DE RA3DMO RA3DMO RA3DMO PSE K\r\n";
// The status row's end (row 17 from column 56): the captured callsign goes over its start.
const std::string kStatusOff = "Файл сохранения:  ОТКЛ";
const std::string kStatusOn = "Файл сохранения:  ВКЛ ";

// CP866 text as the save file has it: UTF-8, CR and LF as themselves.
std::string as_saved(const std::string& cp866) {
    std::string s;
    for (char c : cp866)
        s += c == '\r' || c == '\n' ? std::string(1, c) : pf::cp866_char_utf8(static_cast<unsigned char>(c));
    return s;
}

// --tx writes CR and LF as \r and \n.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'n')) {
            out += s[++i] == 'r' ? '\r' : '\n';
        } else if (s[i] != '\n') {
            out += s[i];
        }
    }
    return out;
}

// While the operator reads the help, enters the contact into the log or
// transmits over the far station, the RX window misses the rest of the call
// (the program receives only in its main loop) and the save file has it
// all, with the time it began.
TEST(SaveFile, TheWholeCallIsSavedWhileTheProgramIsBusyElsewhere) {
    struct Case {
        const char* what;
        std::string keys;
        bool transmits;
    } cases[] = {
        {"F1 help", "Enter @3500 F1", false},
        {"F11 log entry", "Enter @3500 F11", false},
        {"a transmission over the far station", "Enter @3500 A-F2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station st;
        testkit::Run r = run_sim(st, {"--keys", c.keys, "--rx", "@3000:" + kCall, "--until", "40000", "--save", "%save",
                             "--rx-out", "%rx", "--tx", "%tx"});
        EXPECT_EQ(r.status, 124) << r.stderr_text;
        std::string rx = r.file("rx");
        EXPECT_LT(rx.size(), kCall.size() / 2) << rx;
        testkit::Saved saved = testkit::parse_saved(r.file("save"));
        EXPECT_TRUE(saved.well_formed) << r.file("save");
        EXPECT_EQ(saved.receive, kCall) << r.file("save");
        ASSERT_GE(saved.marks.size(), 2u);
        EXPECT_EQ(saved.marks[0], "2001-04-01 12:00:00 UTC save file on");
        EXPECT_EQ(saved.marks[1], "12:00:03 UTC receive");
        EXPECT_EQ(saved.times.at(0), "12:00:03");
        EXPECT_EQ(saved.marks.back(), "2001-04-01 12:00:40 UTC save file off");
        if (c.transmits) {
            // What the program keyed, as the far teleprinter prints it.
            EXPECT_EQ(saved.transmit, unescape(r.file("tx")));
            EXPECT_NE(std::find(saved.marks.begin(), saved.marks.end(), "12:00:03 UTC transmit"), saved.marks.end());
        } else {
            EXPECT_EQ(saved.transmit, "");
        }
    }
}

// A WAV of the far station's text keyed as audio (the sound-card modem's modulator).
void write_wav(const Station& st, const std::string& name, const std::string& utf8) {
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    ASSERT_TRUE(farend::parse_far_text(utf8, k, codes, err)) << err;
    modemtest::Keyed keyed = modemtest::key_codes(codes, 2125, 2295, 11, 8000, 600);
    modem::Audio a;
    a.sample_rate = 8000;
    a.samples = keyed.audio;
    ASSERT_TRUE(modem::write_audio(st.path(name), a, err)) << err;
}

// The far station's own text, across the Latin, Cyrillic and figures
// shifts, back from the save file: on the serial line (either polarity,
// either script), through the sound-card modem from a WAV, and from the
// practice partner.
TEST(SaveFile, TheTextEqualsWhatTheFarStationSentOnEveryLine) {
    const std::string latin = "RYRY cq de UA3TST/1 599 73 ok? (k)\r\n";
    const std::string cyrillic = "ПРИВЕТ привет 599, я здесь: ДО ЗАВТРА\r\n";
    // Unshift on space: the far station's figures never follow a space.
    const std::string unshifting = "cq de UA3TST/599 ok\r\n";
    struct Case {
        const char* what;
        std::string keys;
        std::vector<std::string> args;
        std::string sent;
    } cases[] = {
        {"serial, Latin", "Enter", {"--rx", "@2000:" + latin}, latin},
        {"serial, Cyrillic under РУС", "Enter +100 PgUp", {"--rx", "@2000:" + cyrillic}, cyrillic},
        {"serial, reversed polarity", "Enter +100 F4", {"--rx", "@2000:" + latin, "--rx-reversed"}, latin},
        {"serial, 50 baud", "Enter +100 F2", {"--rx", "@2000:" + latin, "--rx-skorost", "10"}, latin},
        {"serial, unshift on space", "Enter", {"--rx", "@2000:" + unshifting, "--rx-usos"}, unshifting},
        {"audio from a WAV", "Enter", {"--rx-wav", "far.wav", "--rx-wav-at", "1000"}, latin},
        {"audio from a WAV, under РУС", "Enter +100 PgUp", {"--rx-wav", "far_ru.wav", "--rx-wav-at", "1000"},
         cyrillic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station st;
        write_wav(st, "far.wav", latin);
        write_wav(st, "far_ru.wav", cyrillic);
        std::vector<std::string> args = {"--keys", c.keys, "--until", "30000", "--save", "%save"};
        for (std::string a : c.args) args.push_back(a.rfind("far", 0) == 0 ? st.path(a) : a);
        testkit::Run r = run_sim(st, args);
        EXPECT_EQ(r.status, 124) << r.stderr_text;
        testkit::Saved saved = testkit::parse_saved(r.file("save"));
        EXPECT_TRUE(saved.well_formed);
        EXPECT_EQ(saved.receive, c.sent) << r.file("save");
    }

    // The practice partner: its first call, whatever station the seed puts on.
    for (std::uint64_t seed : {1, 7}) {
        farend::Partner p(seed);
        for (std::int64_t t = 0; p.sent().empty() && t < 60000000; t = p.next_change(t)) p.cts(t);
        ASSERT_FALSE(p.sent().empty());
        Station st;
        testkit::Run r = run_sim(st, {"--keys", "Enter", "--line", "demo", "--seed", std::to_string(seed), "--until", "20000",
                             "--save", "%save"});
        testkit::Saved saved = testkit::parse_saved(r.file("save"));
        EXPECT_EQ(saved.receive, as_saved(p.sent()[0])) << seed;
    }
}

// The status row reads "ВКЛ" while the file is on, and only then; Shift-F5
// (and its chord) switches it, under the file-name part of the
// configuration's save-file line, in the station directory.
TEST(SaveFile, ShiftF5SwitchesItUnderTheConfigurationsNameAndTheStatusRowShowsIt) {
    struct Case {
        const char* what;
        std::string keys;
        bool save_option, on, file;
    } cases[] = {
        {"off as drawn", "Enter", false, false, false},
        {"on with --save", "Enter", true, true, true},
        {"Shift-F5 switches it on", "Enter +500 S-F5", false, true, true},
        {"and off again", "Enter +500 S-F5 +500 S-F5", false, false, true},
        {"off with --save and Shift-F5", "Enter +500 S-F5", true, false, true},
        {"F12 redraws the state", "Enter +500 S-F5 +500 F12", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station st;
        std::vector<std::string> args = {"--keys", c.keys, "--rx", "@3000:" + kCall, "--until", "15000"};
        if (c.save_option) args.insert(args.end(), {"--save", st.path("named.txt")});
        testkit::Run r = run_sim(st, args);
        EXPECT_EQ(r.text(17, 56, 22), c.on ? kStatusOn : kStatusOff);
        const std::string name = c.save_option ? "named.txt" : "save.txt";
        EXPECT_EQ(st.exists(name), c.file);
        if (c.file) EXPECT_EQ(st.read(name).rfind("--- 2001-04-01 12:00", 0), 0u) << st.read(name);
        if (c.file && c.on) EXPECT_EQ(testkit::parse_saved(st.read(name)).receive, kCall);
    }
    // The screen is otherwise the same with the file on as with it off.
    Station a, b;
    testkit::Run off = run_sim(a, {"--keys", "Enter", "--rx", "@3000:" + kCall, "--until", "15000"});
    testkit::Run on = run_sim(b, {"--keys", "Enter", "--rx", "@3000:" + kCall, "--until", "15000", "--save", "%save"});
    for (int row = 0; row < 25; ++row)
        if (row != 17) EXPECT_EQ(on.screen[row], off.screen[row]) << row;
    EXPECT_EQ(on.attrs, off.attrs);
}

TEST(SaveFile, AFileThatCannotBeWrittenLeavesItOffAndTheProgramGoesOn) {
    Station st;
    st.config({"COM1", "UA3TST", "", "", "C:\\VESNOKAT\\qso_log.dat", "C:\\NOWHERE\\", "-5", "", "", "", "599"});
    testkit::Run r = run_sim(st, {"--keys", "Enter +500 S-F5", "--rx", "@3000:" + kCall, "--until", "15000", "--rx-out", "%rx"});
    EXPECT_EQ(r.status, 124);
    EXPECT_NE(r.stderr_text.find("names no file"), std::string::npos) << r.stderr_text;
    EXPECT_EQ(r.text(17, 56, 22), kStatusOff);
    EXPECT_EQ(r.file("rx"), kCall);

    Station st2;
    testkit::Run r2 = run_sim(st2, {"--keys", "Enter", "--rx", "@3000:" + kCall, "--until", "15000", "--rx-out", "%rx",
                           "--save", st2.path("no/such/dir/save.txt")});
    EXPECT_EQ(r2.status, 124);
    EXPECT_NE(r2.stderr_text.find("cannot write the save file"), std::string::npos) << r2.stderr_text;
    EXPECT_EQ(r2.text(17, 56, 22), kStatusOff);
    EXPECT_EQ(r2.file("rx"), kCall);
}

// The live log's last lines, on request: at the end and beside a snapshot
// taken while the help window covers the RX window.
TEST(SaveFile, TheLiveLogShowsTheCallWhileTheHelpIsOpen) {
    Station st;
    testkit::Run r = run_sim(st, {"--keys", "Enter @3500 F1", "--rx", "@3000:" + kCall, "--until", "30000", "--live", "%live",
                         "--snap", "12000:" + st.path("snap")});
    std::string snap = st.read("snap");
    EXPECT_NE(snap.find("F1 - данная таблица (HELP)"), std::string::npos) << snap;
    std::string live = st.read("snap.live");
    EXPECT_NE(live.find("--- 12:00:03 UTC receive\n"), std::string::npos) << live;
    EXPECT_NE(live.find("CQ CQ CQ DE RA3DMO"), std::string::npos) << live;
    EXPECT_NE(r.file("live").find("12:00:03 RYRYRY CQ CQ CQ DE RA3DMO RA3DMO RA3DMO PSE K\n"), std::string::npos)
        << r.file("live");
}

}  // namespace
