// The sound-card line on a real audio stack, end to end: a private
// PulseAudio server with two null sinks (see audio_stack.h), idle but for
// what the test plays and records, the program on --line audio:vkaudio in
// tmux, push-to-talk on the fake serial device. Received: minimodem's
// keying played into the capture sink appears in the RX window, run after
// run, at a fixed delay even when the first captured block comes late.
// Sent: Alt-F2 recorded from the playback sink is read whole by minimodem,
// with push-to-talk keyed before the lead-in and released after the last
// sample. The server killed while the program transmits ends it as a
// failing serial port does, its memory flat; the server stopped while the
// program transmits does not hold push-to-talk past the transmission's
// end. The same on a private PipeWire, through ALSA's pulse plugin and
// through PipeWire's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "audio_stack.h"
#include "modem/audio_file.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

using namespace audio_stack;

constexpr double kRate = 48000;

bool have(const std::string& tool) { return run({"sh", "-c", "command -v " + tool + " >/dev/null"}, {}) == 0; }

// The server up, or the test skipped when it cannot run here at all.
#define START_SERVER(pa)                                                                       \
    do {                                                                                       \
        if (!have("pulseaudio")) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh)"; \
        std::string why_;                                                                      \
        if (!(pa).start(why_)) GTEST_SKIP() << "pulseaudio cannot run here: " << why_;        \
    } while (0)
#define START_PIPEWIRE(pw, device)                                                                      \
    do {                                                                                                \
        for (const char* t_ : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon"})            \
            if (!have(t_)) GTEST_SKIP() << t_ << " is not installed (scripts/setup.sh)";               \
        if (std::string(device) == "vkpw" && pipewire_alsa_plugin().empty())                            \
            GTEST_SKIP() << "PipeWire's ALSA plugin is not there (scripts/setup.sh puts it in place)";  \
        std::string why_;                                                                               \
        if (!(pw).start(why_)) GTEST_SKIP() << "PipeWire cannot run here: " << why_;                   \
    } while (0)

void need_tools() {
    for (const char* t : {"minimodem", "paplay", "parec", "pactl", "tmux"})
        ASSERT_TRUE(have(t)) << t << " is missing (scripts/setup.sh installs it)";
}

// minimodem's keying of text (45.45 Bd, 2125/2295 Hz), with half a second
// of silence before and after it, and white noise at snr_db in 3 kHz over
// the whole; written to a WAV file in the station directory.
struct Signal {
    std::string wav;  // "" if it could not be made
    double end_s = 0;  // where minimodem's keying ends in it
};

Signal make_signal(const testkit::Station& st, const std::string& name, const std::string& text, double snr_db,
                   unsigned seed) {
    st.write(name + ".txt", text + "\n");
    const std::string raw = st.path(name + ".raw.wav"), out = st.path(name + ".wav");
    run({"sh", "-c",
         "minimodem --tx rtty -M 2125 -S 2295 -R 48000 -v 0.1 -f " + quote(raw) + " < " + quote(st.path(name + ".txt"))},
        {});
    modem::Audio sig, a;
    std::string err;
    if (!modem::read_audio(raw, sig, err)) return {};
    double p = 0;
    for (float x : sig.samples) p += double(x) * x;
    p /= std::max<std::size_t>(1, sig.samples.size());
    a.sample_rate = kRate;
    a.samples.assign(static_cast<std::size_t>(kRate / 2), 0.0f);
    a.samples.insert(a.samples.end(), sig.samples.begin(), sig.samples.end());
    const double end_s = a.samples.size() / kRate;
    a.samples.resize(a.samples.size() + static_cast<std::size_t>(kRate / 2), 0.0f);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g(0, std::sqrt(p / std::pow(10, snr_db / 10) * (kRate / 2) / 3000));
    // Never an exact zero: the first sample of the file is seen in the sink.
    for (float& x : a.samples) x += static_cast<float>(g(rng)) + 1e-3f;
    if (!modem::write_audio(out, a, err)) return {};
    return {out, end_s};
}

// The RX window's rows (3 to 16), trailing blanks dropped, one line each.
std::string rx_window(const std::string& screen) {
    std::string s;
    std::size_t pos = 0;
    for (int row = 0; pos < screen.size(); ++row) {
        std::size_t e = screen.find('\n', pos);
        if (e == std::string::npos) e = screen.size();
        std::string line = screen.substr(pos, e - pos);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (row >= 3 && row <= 16) s += line + "\n";
        pos = e + 1;
    }
    return s;
}

// The characters of want found in order in got (their longest common
// subsequence), as a share of want.
double share_right(const std::string& want, const std::string& got) {
    std::vector<int> prev(got.size() + 1, 0), cur(got.size() + 1, 0);
    for (char w : want) {
        for (std::size_t j = 0; j < got.size(); ++j)
            cur[j + 1] = w == got[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
        std::swap(prev, cur);
    }
    return want.empty() ? 1 : double(prev[got.size()]) / want.size();
}

// Past the splash onto the main screen, its receive title shown.
bool to_main_screen(Program& p) {
    if (p.wait_text("VESNOKAT", 10000) < 0) return false;
    p.keys({"Enter"});
    return p.wait_text("ПРИЕМ", 10000) >= 0;
}

// One reception: the signal played into the capture sink, recorded there
// as the program's capture hears it. The delay from the end of the keying
// in the sink to the whole text on the screen (microseconds); -1 if the
// text never shows.
std::int64_t receive(SoundServer& pa, Program& p, const Signal& sig, const std::string& text, int timeout_ms) {
    Recorder heard(pa, "vkrx.monitor");
    pid_t player = pa.play(sig.wav);
    const std::int64_t seen = p.wait_text(text, timeout_ms);
    reap(player);
    heard.stop();
    if (seen < 0) return -1;
    // The sink is silent (exact zeros) until the file begins.
    const std::vector<float> x = heard.samples();
    std::size_t first = 0;
    while (first < x.size() && std::fabs(x[first]) < 1e-4f) ++first;
    if (first == x.size()) return -1;
    const double end_us = heard.start_us() + (first / kRate + sig.end_s) * 1e6;
    return seen - static_cast<std::int64_t>(end_us);
}

const std::string kShort = "RYRY CQ DE UA1AAA K";

// Ten times in a row, each with a new server that nothing else keeps busy:
// start, receive a short signal, end. Every run receives it, and at the
// same delay.
TEST(AudioStack, ReceivesOnAnIdleServerTenRunsInARow) {
    need_tools();
    testkit::Station st;
    const Signal sig = make_signal(st, "short", kShort, 10, 1);
    ASSERT_FALSE(sig.wav.empty());
    std::vector<std::int64_t> delays;
    for (int run_no = 0; run_no < 10; ++run_no) {
        SCOPED_TRACE("run " + std::to_string(run_no + 1));
        PulseServer pa;
        START_SERVER(pa);
        Program p(pa.env(), st.dir(), {"--line", "audio:vkaudio", "--rx-usos"});
        ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
        const std::int64_t d = receive(pa, p, sig, "CQ DE UA1AAA K", 15000);
        ASSERT_GE(d, 0) << rx_window(p.screen()) << p.stderr_text();
        delays.push_back(d);
        p.keys({"Escape"});
        EXPECT_EQ(p.status(), 1) << p.stderr_text();
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays.back() - delays.front(), 300000) << "delays from " << delays.front() << " to " << delays.back()
                                                      << " us";
}

// A strong and a weak signal, one after the other: the strong one whole,
// the weak one (0 dB in 3 kHz) nearly so.
TEST(AudioStack, ReceivesAtTenAndAtZeroDb) {
    need_tools();
    testkit::Station st;
    const std::string strong = "RYRYRY THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 DE UA1AAA K";
    const std::string weak = "RYRYRY CQ CQ DE RA3XYZ RA3XYZ PSE K";
    const Signal strong_sig = make_signal(st, "strong", strong, 10, 2);
    const Signal weak_sig = make_signal(st, "weak", weak, 0, 3);
    ASSERT_FALSE(strong_sig.wav.empty() || weak_sig.wav.empty());
    PulseServer pa;
    START_SERVER(pa);
    Program p(pa.env(), st.dir(), {"--line", "audio:vkaudio", "--rx-usos"});
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    ASSERT_GE(receive(pa, p, strong_sig, "LAZY DOG 0123456789 DE UA1AAA K", 25000), 0) << rx_window(p.screen());
    const std::string before = rx_window(p.screen());
    reap(pa.play(weak_sig.wav));
    sleep_ms(1500);  // the receive delay
    std::string after = rx_window(p.screen());
    // What the weak signal added (the window does not scroll for this little).
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common]) ++common;
    const std::string got = after.substr(common);
    EXPECT_GE(share_right("CQ CQ DE RA3XYZ RA3XYZ PSE K", got), 0.85) << after;
    // Little made up in the noise between them: counted in characters
    // printed, not in the window's blank rows below the text.
    auto printed = [](const std::string& t) {
        return std::count_if(t.begin(), t.end(), [](char c) { return c != ' ' && c != '\n'; });
    };
    EXPECT_LE(printed(got), printed(weak) + 4) << after;
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 1) << p.stderr_text();
}

// The capture sink suspended while the program starts: its first captured
// block comes a second late. The receive timeline starts at that block, so
// the delay from the audio to the screen is the same as on a prompt start.
TEST(AudioStack, FirstCaptureBlockOneSecondLateKeepsTheFixedDelay) {
    need_tools();
    testkit::Station st;
    const Signal sig = make_signal(st, "short", kShort, 10, 4);
    ASSERT_FALSE(sig.wav.empty());
    std::int64_t delay[2] = {-1, -1};
    for (int late = 0; late < 2; ++late) {
        SCOPED_TRACE(late ? "late first block" : "prompt first block");
        PulseServer pa;
        START_SERVER(pa);
        if (late) {
            ASSERT_EQ(pa.pactl({"suspend-sink", "vkrx", "1"}), 0);
        }
        Program p(pa.env(), st.dir(), {"--line", "audio:vkaudio", "--rx-usos"});
        if (late) {
            sleep_ms(1000);
            ASSERT_EQ(pa.pactl({"suspend-sink", "vkrx", "0"}), 0);
        }
        ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
        delay[late] = receive(pa, p, sig, "CQ DE UA1AAA K", 15000);
        ASSERT_GE(delay[late], 0) << rx_window(p.screen()) << p.stderr_text();
        p.keys({"Escape"});
        EXPECT_EQ(p.status(), 1) << p.stderr_text();
    }
    EXPECT_NEAR(delay[1], delay[0], 200000);
}

// Alt-F2 on the air: push-to-talk, then a lead-in of steady mark, then the
// message; minimodem reads every character of it, the first included; every
// run of one tone is a whole number of half-elements; push-to-talk goes on
// before the tone and off once the last sample has played, with the tail.
void sends_every_character(SoundServer& pa, const std::string& device) {
    testkit::Station st;
    const std::string msg = "CQ CQ DE UA3TST UA3TST PSE K";
    st.write("cq.msg", msg + "\r\n");
    Program p(pa.env(), st.dir(), {"--line", "audio:" + device, "--ptt", "serial:/dev/vkfake1:rts"});
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    // The playback sink is running once its monitor delivers.
    Recorder rec(pa);
    for (int t = 0; t < 10000 && rec.samples().empty(); t += 50) sleep_ms(50);
    sleep_ms(500);
    const std::int64_t pressed = now_us();
    p.keys({"M-F2"});
    // The transmission's end: push-to-talk released after it was keyed.
    auto released = [&] {
        auto e = p.ptt_edges(pressed);
        return e.size() >= 2 && !e.back().on;
    };
    for (int t = 0; t < 20000 && !released(); t += 50) sleep_ms(50);
    ASSERT_TRUE(released()) << "push-to-talk: " << p.ptt_edges(pressed).size() << " edges\n" << p.screen();
    sleep_ms(500);
    rec.stop();
    const std::vector<float> x = rec.samples();
    const double t_first = rec.start_us();  // sample 0 had played by then
    const auto edges = p.ptt_edges(pressed);
    ASSERT_EQ(edges.size(), 2u);

    modem::Audio a{kRate, x};
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("tx.wav"), a, err)) << err;
    std::string got;
    {
        const std::string out = st.path("tx.txt");
        run({"sh", "-c", "minimodem --rx rtty -M 2125 -S 2295 -q -f " + quote(st.path("tx.wav")) + " > " + quote(out)},
            {});
        got = slurp(out);
    }
    EXPECT_NE(got.find(msg), std::string::npos) << got;

    const auto [on, off] = sounding(x);
    ASSERT_GE(on, 0) << "nothing was played";
    const std::vector<ToneRun> runs = tone_runs(x, kRate, 2125, 2295, on, off + 1);
    ASSERT_GT(runs.size(), 10u);
    // The keying: from the first start element to the last space element
    // (the ramps at the tone's start and end are no elements). Before it,
    // the lead-in: mark from the tone's start on.
    auto element = [&](const ToneRun& r) { return r.tone == 1 && r.to - r.from > kRate / 200; };
    std::size_t first = 0, last = runs.size() - 1;
    while (first < runs.size() && !element(runs[first])) ++first;
    while (last > first && !element(runs[last])) --last;
    ASSERT_LT(first, last);
    const double lead_ms = (runs[first].from - on) * 1000.0 / kRate;
    EXPECT_GE(lead_ms, 195) << "the lead-in";
    EXPECT_LE(lead_ms, 260) << "the lead-in";
    // Every run of one tone in the keying is a whole number of
    // half-elements (11 ms), to a sample or two.
    int off_grid = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const double ms = (runs[i].to - runs[i].from) * 1000.0 / kRate;
        if (std::fabs(ms - 11 * std::round(ms / 11)) > 0.1) ++off_grid;
    }
    EXPECT_EQ(off_grid, 0);
    EXPECT_GT(last - first, 100u);

    // The times of the tone's first and last sample on the air, as the
    // recording saw them: at most its latency late.
    const double tone_on = t_first + on * 1e6 / kRate, tone_off = t_first + (off + 1) * 1e6 / kRate;
    EXPECT_LT(edges[0].t_us, tone_on - 20000) << "push-to-talk on, then the tone";
    EXPECT_GT(edges[1].t_us, tone_off - 15000) << "push-to-talk released before the audio had played";
    EXPECT_LT(edges[1].t_us, tone_off + 20000 + 150000) << "push-to-talk held too long after the audio";
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 1) << p.stderr_text();
}

TEST(AudioStack, SendsEveryCharacterWithPushToTalkAroundTheAudio) {
    need_tools();
    PulseServer pa;
    START_SERVER(pa);
    sends_every_character(pa, "vkaudio");
}

// The program's resident memory in kB, 0 once it is gone.
long rss_kb(pid_t pid) {
    const std::string s = slurp("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = s.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(s.c_str() + at + 6);
}

// The server killed in the middle of a transmission: push-to-talk released
// within ptt_us, the program ends with status 1 and a message naming the
// device and the error within about a second, its memory flat meanwhile.
void killed_while_sending(SoundServer& pa, const std::string& device, std::int64_t ptt_us) {
    testkit::Station st;
    st.write("cq.msg", "CQ CQ CQ DE UA3TST UA3TST UA3TST\r\nCQ CQ CQ DE UA3TST UA3TST UA3TST\r\nPSE K\r\n");
    Program p(pa.env(), st.dir(), {"--line", "audio:" + device, "--ptt", "serial:/dev/vkfake1:rts"});
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    const std::int64_t pressed = now_us();
    p.keys({"M-F2"});
    for (int t = 0; t < 10000 && !p.ptt_on(); t += 10) sleep_ms(10);
    ASSERT_TRUE(p.ptt_on()) << "no transmission";
    sleep_ms(1500);
    ASSERT_TRUE(p.ptt_on());
    const pid_t pid = p.pid();
    const long before_kb = rss_kb(pid);
    ASSERT_GT(before_kb, 0);
    const std::int64_t killed = pa.kill_now();
    long most_kb = before_kb;
    std::int64_t ended = -1;
    // Not waited for while memory runs away: a line restarting for ever took half a gigabyte a second.
    for (int t = 0; t < 10000 && ended < 0 && most_kb - before_kb < 64 * 1024; t += 5) {
        most_kb = std::max(most_kb, rss_kb(pid));
        if (p.ended()) ended = now_us();
        sleep_ms(5);
    }
    const auto edges = p.ptt_edges(pressed);
    ASSERT_FALSE(edges.empty());
    ASSERT_FALSE(edges.back().on) << "push-to-talk still keyed";
    EXPECT_LT(edges.back().t_us - killed, ptt_us);
    ASSERT_GT(ended, 0) << "still running";
    EXPECT_LT(ended - killed, 1500000);
    EXPECT_EQ(p.status(), 1);
    EXPECT_LT(most_kb - before_kb, 16 * 1024) << "resident memory grew from " << before_kb << " kB";
    const std::string err = p.stderr_text();
    EXPECT_NE(err.find("the sound card " + device), std::string::npos) << err;
    EXPECT_NE(err.find(": "), std::string::npos) << err;
}

TEST(AudioStack, ServerKilledWhileSendingEndsLikeAFailingPort) {
    need_tools();
    PulseServer pa;
    START_SERVER(pa);
    killed_while_sending(pa, "vkaudio", 100000);
}

// How long x has a tone in it (samples above -40 dBFS), in seconds.
double tone_s(const std::vector<float>& x) {
    return std::count_if(x.begin(), x.end(), [](float v) { return std::fabs(v) > 0.01f; }) / kRate;
}

// The server stopped (SIGSTOP) 0.3 s into a short transmission: the
// keyer ends it on time, but the device plays nothing of it. Push-to-talk
// stays on until a little past the end's due time and is then released,
// with a message on the screen. A server that runs again within the
// pause the line allows gets nothing more of that transmission (it would
// go out late and unkeyed), and the next one is keyed and sounds whole.
// One stopped for good (20 s) ends the program as a lost device, status 1,
// 5 s after it last took audio, push-to-talk released after the end as
// before.
TEST(AudioStack, ServerStoppedWhileSendingReleasesPushToTalkAfterTheEnd) {
    need_tools();
    testkit::Station st;
    st.write("cq.msg", "RYRY K\r\n");  // 1.5 s on the air
    PulseServer pa;
    START_SERVER(pa);
    Program p(pa.env(), st.dir(), {"--line", "audio:vkaudio", "--ptt", "serial:/dev/vkfake1:rts"});
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    // A transmission with the server stopped in it: when it was stopped,
    // when the program ended the transmission (the screen back to receive)
    // and when push-to-talk was released.
    std::int64_t stopped = 0, ended = 0, released = 0;
    auto stopped_in_transmission = [&] {
        const std::int64_t pressed = now_us();
        p.keys({"M-F2"});
        ASSERT_GE(p.wait_text("ПЕРЕДАЧА", 5000), 0) << p.screen();
        for (int t = 0; t < 5000 && !p.ptt_on(); t += 5) sleep_ms(5);
        ASSERT_TRUE(p.ptt_on()) << "no transmission";
        sleep_ms(300);
        stopped = now_us();
        pa.signal(SIGSTOP);
        ended = p.wait_text("ПРИЕМ", 10000);
        ASSERT_GT(ended, 0) << p.screen() << p.ended() << p.stderr_text();
        for (int t = 0; t < 10000 && p.ptt_on(); t += 5) sleep_ms(5);
        const auto edges = p.ptt_edges(pressed);
        ASSERT_EQ(edges.size(), 2u);
        released = edges[1].t_us;
        EXPECT_GT(released, ended - 100000) << "push-to-talk released before the transmission's end";
        EXPECT_LT(released, ended + 1600000) << "push-to-talk held " << (released - ended) << " us past the end";
    };
    // The playback sink recorded through the stop and after it.
    double stopped_tone_s = 0;
    {
        SCOPED_TRACE("a stop of 3 s");
        Recorder rec(pa);
        for (int t = 0; t < 10000 && rec.samples().empty(); t += 50) sleep_ms(50);
        stopped_in_transmission();
        if (HasFatalFailure()) return;
        EXPECT_GE(p.wait_text("push-to-talk released", 2000), 0) << p.screen();
        while (now_us() < stopped + 3000000) sleep_ms(10);
        pa.signal(SIGCONT);
        sleep_ms(2000);
        rec.stop();
        stopped_tone_s = tone_s(rec.samples());
    }
    {
        SCOPED_TRACE("the next transmission");
        Recorder rec(pa);
        for (int t = 0; t < 10000 && rec.samples().empty(); t += 50) sleep_ms(50);
        const std::int64_t pressed = now_us();
        p.keys({"M-F2"});
        auto released_again = [&] {
            auto e = p.ptt_edges(pressed);
            return e.size() >= 2 && !e.back().on;
        };
        for (int t = 0; t < 10000 && !released_again(); t += 50) sleep_ms(50);
        ASSERT_TRUE(released_again()) << p.ptt_edges(pressed).size() << " edges, on " << p.ptt_on() << "\n" << p.screen() << p.stderr_text();
        sleep_ms(300);
        rec.stop();
        // What had played before the stop, and what the device held then, and no more.
        const double whole_s = tone_s(rec.samples());
        EXPECT_GT(whole_s, 1.2) << p.screen() << p.stderr_text();
        EXPECT_LT(stopped_tone_s, whole_s / 2) << "the rest of the stopped transmission played";
    }
    {
        SCOPED_TRACE("a stop for good");
        stopped_in_transmission();
        if (HasFatalFailure()) return;
        EXPECT_EQ(p.status(20000), 1) << p.stderr_text();
        EXPECT_LT(now_us() - stopped, 6500000);
        pa.signal(SIGCONT);
        const std::string err = p.stderr_text();
        EXPECT_NE(err.find("push-to-talk released: the sound card vkaudio"), std::string::npos) << err;
        EXPECT_NE(err.find("the sound card vkaudio failed in"), std::string::npos) << err;
        EXPECT_NE(err.find("moved no audio for 5 s"), std::string::npos) << err;
    }
}

// The same stack on PipeWire, through either ALSA route: receive, send,
// and the server killed in the middle of a transmission (on its own
// plugin an endless overrun, restarted for ever at one time).
class PipeWireRoute : public ::testing::TestWithParam<const char*> {};

TEST_P(PipeWireRoute, Receives) {
    need_tools();
    testkit::Station st;
    const Signal sig = make_signal(st, "short", kShort, 10, 5);
    ASSERT_FALSE(sig.wav.empty());
    PipeWireServer pw;
    START_PIPEWIRE(pw, GetParam());
    Program p(pw.env(), st.dir(), {"--line", std::string("audio:") + GetParam(), "--rx-usos"});
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    ASSERT_GE(receive(pw, p, sig, "CQ DE UA1AAA K", 15000), 0) << rx_window(p.screen()) << p.stderr_text();
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 1) << p.stderr_text();
}

TEST_P(PipeWireRoute, SendsEveryCharacterWithPushToTalkAroundTheAudio) {
    need_tools();
    PipeWireServer pw;
    START_PIPEWIRE(pw, GetParam());
    sends_every_character(pw, GetParam());
}

TEST_P(PipeWireRoute, ServerKilledWhileSendingEndsLikeAFailingPort) {
    need_tools();
    PipeWireServer pw;
    START_PIPEWIRE(pw, GetParam());
    killed_while_sending(pw, GetParam(), 500000);
}

// PipeWire's own plugin on sinks that pipewire-pulse made: pipewire-pulse
// killed takes them away, and the streams, left without a sink, get
// neither audio nor an error. Once they have moved no audio for 5 s the
// line is lost: status 1 with the reason.
TEST(PipeWireStack, SinksGoneWithPipeWirePulseLoseTheLineAfterFiveSeconds) {
    need_tools();
    PipeWireServer pw(true);
    START_PIPEWIRE(pw, "vkpw");
    testkit::Station st;
    Program p(pw.env(), st.dir(), {"--line", "audio:vkpw", "--ptt", "serial:/dev/vkfake1:rts"});
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    sleep_ms(1000);
    const std::int64_t gone = pw.kill_pulse();
    EXPECT_EQ(p.status(10000), 1) << "still running";
    const std::int64_t ended = now_us();
    EXPECT_GT(ended - gone, 4500000);
    EXPECT_LT(ended - gone, 6500000);
    const std::string err = p.stderr_text();
    EXPECT_NE(err.find("the sound card vkpw failed in"), std::string::npos) << err;
    EXPECT_NE(err.find("moved no audio for 5 s"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(, PipeWireRoute, ::testing::Values("vkaudio", "vkpw"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "vkpw" ? "PipeWirePlugin" : "PulsePlugin";
                         });

}  // namespace

#endif  // VK_PROGRAM_PATH
