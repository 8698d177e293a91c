// The transcript: the save file's lines with their UTC times and direction
// lines, lines cut short and taken up again, the closing text kept ready for
// an ending, the live log's lines in progress, and the save file's name
// from the configuration.
#include <gtest/gtest.h>

#include <algorithm>

#include "farend/far_teleprinter.h"
#include "nearend/saved_text.h"
#include "nearend/transcript.h"
#include "platform/cp866.h"

namespace {

constexpr std::int64_t kS = 1000000;
// 2001-04-01 12:00:00 UTC
constexpr std::int64_t kNoon = 986126400LL * kS;

// The line and the program's keying, put in time order before they are played.
struct Script {
    struct Ev {
        std::int64_t t;
        bool keyed;
        int value;
    };
    std::vector<Ev> ev;

    // A far station keys text (UTF-8) from t.
    std::int64_t far(std::int64_t t, const std::string& text) {
        farend::TextKeyer k;
        std::vector<int> codes;
        std::string err;
        EXPECT_TRUE(farend::parse_far_text(text, k, codes, err)) << err;
        std::vector<farend::LevelChange> ch;
        for (int c : codes) t = farend::key_code(c, t, farend::framing_for(11), ch);
        for (const auto& c : ch) ev.push_back({c.t_us, false, c.level});
        return t;
    }
    // The program keys codes from t as its keyer does: RTS on at mark, each
    // element a write, RTS off after the last stop element.
    std::int64_t key(std::int64_t t, const std::vector<int>& codes) {
        ev.push_back({t, true, 2});
        t += 100000;
        for (int c : codes) {
            ev.push_back({t, true, 3});
            t += 22000;
            for (int bit = 16; bit; bit >>= 1, t += 22000) ev.push_back({t, true, (c & bit) ? 2 : 3});
            ev.push_back({t, true, 2});
            t += 33000;
        }
        ev.push_back({t + 50000, true, 0});
        return t + 50000;
    }
    std::string play(nearend::Transcript& tr, std::int64_t end) {
        std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) { return a.t < b.t; });
        for (const Ev& e : ev) {
            tr.advance(e.t);
            if (e.keyed)
                tr.keyed(e.t, e.value, 11);
            else
                tr.heard(e.t, e.value);
        }
        tr.advance(end);
        tr.file_off(end);
        return tr.take_file_text();
    }
};

// RA3DMO DE UA3TST CR LF, as the keyer sends it (the shift twice, as the program does).
const std::vector<int> kReply = {31, 31, 10, 24, 27, 27, 16, 31, 31, 18, 7, 3, 27, 27, 4, 31, 31, 18, 16,
                                 27, 27, 4, 31, 31, 28, 24, 27, 27, 16, 31, 31, 1, 20, 1, 8, 2};

TEST(Transcript, LinesTimedInUtcWithADirectionLineAtEveryChange) {
    nearend::Transcript tr(kNoon);
    tr.file_on(0);
    Script s;
    std::int64_t t = s.far(1 * kS, "CQ DE RA3DMO\r\nPSE K\r\n");
    t = s.key(t + 2 * kS, kReply);
    s.far(t + 1 * kS, "UA3TST DE RA3DMO 599\r\n");
    std::string file = s.play(tr, 40 * kS);
    EXPECT_EQ(file,
              "--- 2001-04-01 12:00:00 UTC save file on\n"
              "--- 12:00:01 UTC receive\n"
              "12:00:01 CQ DE RA3DMO\r\n"
              "12:00:04 PSE K\r\n"
              "--- 12:00:08 UTC transmit\n"
              "12:00:08 RA3DMO DE UA3TST\r\n"
              "--- 12:00:15 UTC receive\n"
              "12:00:15 UA3TST DE RA3DMO 599\r\n"
              "--- 2001-04-01 12:00:40 UTC save file off\n");
    testkit::Saved saved = testkit::parse_saved(file);
    EXPECT_TRUE(saved.well_formed);
    EXPECT_EQ(saved.receive, "CQ DE RA3DMO\r\nPSE K\r\nUA3TST DE RA3DMO 599\r\n");
    EXPECT_EQ(saved.transmit, "RA3DMO DE UA3TST\r\n");
}

// The file's lines without its opening and closing lines.
std::string body(const std::string& file) {
    std::string text;
    for (std::size_t p = 0, e; p < file.size(); p = e + 1) {
        e = file.find('\n', p);
        std::string line = file.substr(p, e - p + 1);
        if (line.rfind("--- 2001", 0) != 0) text += line;
    }
    return text;
}

// A line cut short (the far station's turn when the program starts to
// transmit, a pause) ends in the file's own line end, and its text goes on
// in a "+" line: the far station's text stays whole.
TEST(Transcript, LinesCutShortGoOnMarkedAndLoseNothing) {
    struct Case {
        const char* what;
        std::string far1, far2;
        std::int64_t gap;
        bool keying;  // the program keys its reply in the gap, the far station goes on
        std::string body;
    } cases[] = {
        {"the program keys over a far line in progress", "CQ CQ ", "DE RA3DMO\r\n", kS / 2, true,
         "--- 12:00:01 UTC receive\n12:00:01 CQ CQ \n12:00:03+DE RA3DMO\r\n"
         "--- 12:00:03 UTC transmit\n12:00:03 RA3DMO DE UA3TST\r\n"},
        {"a pause in the middle of a line", "PSE", " K\r\n", 7 * kS, false,
         "--- 12:00:01 UTC receive\n12:00:01 PSE\n12:00:08+ K\r\n"},
        {"a shorter pause", "PSE", " K\r\n", 3 * kS, false, "--- 12:00:01 UTC receive\n12:00:01 PSE K\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nearend::Transcript tr(kNoon);
        tr.file_on(0);
        Script s;
        std::int64_t t = s.far(1 * kS, c.far1);
        if (c.keying) s.key(t + c.gap, kReply);
        s.far(t + c.gap + (c.keying ? 200000 : 0), c.far2);
        std::string file = s.play(tr, 60 * kS);
        EXPECT_EQ(body(file), c.body);
        testkit::Saved saved = testkit::parse_saved(file);
        EXPECT_TRUE(saved.well_formed);
        EXPECT_EQ(saved.receive, c.far1 + c.far2);
    }
}

TEST(Transcript, ALongLineIsCutAndADateLineMarksMidnight) {
    nearend::Transcript tr(kNoon + 12 * 3600 * kS - 3 * kS);  // 23:59:57
    tr.file_on(0);
    Script s;
    std::string ry(70, 'R');
    std::string line;
    for (int i = 0; i < 16; ++i) line += ry;  // 1120 characters without a line end
    std::int64_t t = s.far(1 * kS, line + "\r\n");
    std::string file = s.play(tr, t + kS);
    testkit::Saved saved = testkit::parse_saved(file);
    EXPECT_EQ(saved.receive, line + "\r\n");
    EXPECT_NE(file.find("--- 2001-04-02 UTC\n"), std::string::npos) << file;
    ASSERT_EQ(saved.times.size(), 2u);
    EXPECT_EQ(saved.times[0], "23:59:58");
    EXPECT_NE(file.find("+" + std::string(120, 'R') + "\r\n"), std::string::npos);
}

// The closing text kept ready for an ending that cannot run the transcript
// is, at any moment, exactly what switching the file off then adds: the
// lines in progress in both directions, each after its direction line (and
// the date line past midnight), and the closing line.
TEST(Transcript, TheClosingTextIsWhatTheFileGetsWhenItGoesOff) {
    Script s;
    std::int64_t t = s.far(1 * kS, "CQ DE RA3DMO\r\nPSE UA3TST UA3TST");
    s.key(t - 2 * kS, kReply);  // over the far station's line, which goes on
    s.far(t + 1 * kS, " K");
    std::stable_sort(s.ev.begin(), s.ev.end(), [](const Script::Ev& a, const Script::Ev& b) { return a.t < b.t; });
    int with_both = 0, past_midnight = 0;
    for (std::size_t cut = 0; cut <= s.ev.size(); cut += 7) {
        nearend::Transcript tr(kNoon + 12 * 3600 * kS - 5 * kS);  // 23:59:55
        tr.file_on(0);
        std::int64_t now = 0;
        for (std::size_t i = 0; i < cut; ++i) {
            const Script::Ev& e = s.ev[i];
            tr.advance(e.t);
            if (e.keyed)
                tr.keyed(e.t, e.value, 11);
            else
                tr.heard(e.t, e.value);
            now = e.t;
        }
        tr.advance(now);
        tr.take_file_text();
        std::string closing = tr.closing_text(now + 1000);
        int text_lines = 0;
        for (std::size_t p = 0; p < closing.size(); p = closing.find('\n', p) + 1) text_lines += closing[p] != '-';
        with_both += text_lines == 2;
        past_midnight += closing.find("--- 2001-04-02 UTC\n") != std::string::npos;
        tr.file_off(now + 1000);
        EXPECT_EQ(closing, tr.take_file_text()) << "after event " << cut;
        EXPECT_EQ(tr.closing_text(now + 2000), "");  // off: nothing more for the file
    }
    EXPECT_GT(with_both, 0);  // some cuts had a line in progress each way
    EXPECT_GT(past_midnight, 0);
}

TEST(Transcript, TheLiveLogShowsTheLinesInProgress) {
    nearend::Transcript tr(kNoon);
    Script s;
    s.far(1 * kS, "RYRYRY\r\nCQ CQ CQ DE RA3DMO");
    std::int64_t t = 1 * kS;
    for (const auto& e : s.ev) tr.heard(e.t, e.value), t = e.t;
    tr.advance(t + 200000);
    auto lines = tr.last_lines(10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].utf8, "--- 12:00:01 UTC receive");
    EXPECT_EQ(lines[1].utf8, "12:00:01 RYRYRY");
    EXPECT_EQ(lines[2].utf8, "12:00:02 CQ CQ CQ DE RA3DMO");
    EXPECT_EQ(lines[2].dir, nearend::Transcript::receive);
    EXPECT_EQ(tr.last_lines(1).size(), 1u);
    EXPECT_TRUE(tr.take_file_text().empty());  // the file is off: nothing for it
}

// With the rig known, each direction line gives where on the air its text
// was, as the line began; a receive line on another frequency than the one
// before gets a direction line of its own; an unknown frequency gives none.
TEST(Transcript, DirectionLinesGiveTheFrequencyOnTheAir) {
    nearend::Transcript tr(kNoon);
    double rx_hz = 14083500, tx_hz = 14083450;
    tr.on_air([&](nearend::Transcript::Dir d) { return d == nearend::Transcript::receive ? rx_hz : tx_hz; });
    tr.file_on(0);
    Script s;
    std::int64_t t = s.far(1 * kS, "CQ DE RA3DMO\r\n");
    t = s.key(t + 2 * kS, kReply);
    t = s.far(t + 1 * kS, "UA3TST DE RA3DMO\r\n");
    const std::int64_t t2 = s.far(t + 1 * kS, "QRZ\r\n");
    s.far(t2 + 1 * kS, "73\r\n");
    std::stable_sort(s.ev.begin(), s.ev.end(), [](const Script::Ev& a, const Script::Ev& b) { return a.t < b.t; });
    for (const auto& e : s.ev) {
        tr.advance(e.t);
        // After the far station's answer the receiver moves to another station.
        if (e.t > t) rx_hz = 14085000;
        if (e.t > t2) rx_hz = 0;  // and the rig stops answering
        e.keyed ? tr.keyed(e.t, e.value, 11) : tr.heard(e.t, e.value);
    }
    const std::vector<nearend::Transcript::Line> live = tr.last_lines(20);
    tr.advance(40 * kS);
    tr.file_off(40 * kS);
    const std::string file = tr.take_file_text();
    EXPECT_EQ(body(file),
              "--- 12:00:01 UTC receive 14083.5 kHz\n"
              "12:00:01 CQ DE RA3DMO\r\n"
              "--- 12:00:06 UTC transmit 14083.5 kHz\n"
              "12:00:06 RA3DMO DE UA3TST\r\n"
              "--- 12:00:13 UTC receive 14083.5 kHz\n"
              "12:00:13 UA3TST DE RA3DMO\r\n"
              "--- 12:00:19 UTC receive 14085.0 kHz\n"
              "12:00:19 QRZ\r\n"
              "--- 12:00:21 UTC receive\n"
              "12:00:21 73\r\n")
        << file;
    EXPECT_TRUE(testkit::parse_saved(file).well_formed);
    // The live log's lines are the file's.
    ASSERT_GE(live.size(), 2u);
    EXPECT_EQ(live[1].utf8, "--- 12:00:01 UTC receive 14083.5 kHz");
}

TEST(Transcript, TheSaveFileIsNamedByTheFileNamePartOfItsPath) {
    struct Case {
        std::string line, name;
    } cases[] = {
        {"C:\\VESNOKAT\\save.txt", "save.txt"},
        {"save.txt", "save.txt"},
        {"C:SAVE.TXT", "SAVE.TXT"},
        {"D:\\RADIO\\ЖУРНАЛ.TXT ", "ЖУРНАЛ.TXT"},
        {"/home/op/rtty.log", "rtty.log"},
        {"C:\\VESNOKAT\\", ""},
        {"", ""},
        {"..", ""},
    };
    for (const Case& c : cases) {
        std::string cp;
        ASSERT_TRUE(pf::utf8_to_cp866(c.line, cp));
        EXPECT_EQ(nearend::save_file_name(cp.c_str()), c.name) << c.line;
    }
}

}  // namespace
