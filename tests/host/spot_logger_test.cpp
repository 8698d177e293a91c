// The skimmer node with a real logger as its client: Debian's console
// contest logger tlf, configured with the program as its DX cluster, in a
// tmux of its own. The program plays a band of stations on the wav line,
// its frequencies from --dial or from a real rigctld (Hamlib's dummy rig);
// tlf's band map must list every station with its callsign and its
// frequency within 0.1 kHz. Upstream, a cluster node played by a scripted
// listener here gets the login and well-formed DX commands at the rate,
// nothing made up, and is connected to again when it closes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "farend/skim_stations.h"
#include "host/rigctld.h"
#include "host/tmux_session.h"
#include "support/free_port.h"
#include "modem/audio_file.h"

#ifdef VK_PROGRAM_PATH
namespace {

using namespace std::chrono_literals;

struct OnBand {
    const char* call;
    double centre_hz;
    double baud;
};
// Four stations on a dial of 14080 kHz USB: each one's frequency is its
// mark's, 14080 kHz + its tones' middle + 85 Hz.
const OnBand kBand[] = {
    {"OH2XYZ", 800, 45.45}, {"VK3ABC", 1300, 75}, {"DL1ABC", 1800, 45.45}, {"PY5RTN", 2300, 50}};
constexpr double kDialKhz = 14080;

double khz_of(const OnBand& b) { return kDialKhz + (b.centre_hz + 85) / 1000; }

void write_band(const testkit::Station& st) {
    std::vector<farend::BandStation> band;
    double start = 0.5;
    for (const OnBand& b : kBand) band.push_back({.callsign = b.call, .centre_hz = b.centre_hz, .baud = b.baud,
                                                  .snr_db = 15, .start_s = start += 0.4});
    const farend::Band b = farend::make_band(band, 240, 7, -1, 8000);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
}

bool listening(int port) {
    const int s = testkit::connect_loopback(port);
    if (s >= 0) ::close(s);
    return s >= 0;
}

bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// tlf in a detached tmux of its own, in a scratch directory with a
// logcfg.dat that makes 127.0.0.1:port its DX cluster, its band map shown.
class Tlf {
public:
    Tlf(const std::string& dir, int port) : dir_(dir), name_("vktlf" + std::to_string(::getpid())) {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ + "/logcfg.dat") << "RULES=qso\nCALL=G4KLM\nTELNETHOST=127.0.0.1\nTELNETPORT=" << port
                                            << "\nCLUSTERLOGIN=G4KLM\nBANDMAP\nCLUSTER_LOG\nRTTYMODE\n";
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "50", "-s", name_, "-c", dir_,
              "env TERM=xterm LANG=C.UTF-8 tlf; sleep 600"});
    }
    ~Tlf() { tmux({"kill-server"}); }
    static bool installed() { return ::access("/usr/bin/tlf", X_OK) == 0; }

    std::vector<std::string> screen() {
        std::string out;
        tmux({"capture-pane", "-p", "-t", name_}, &out);
        std::vector<std::string> rows;
        std::size_t at = 0;
        for (std::size_t e; (e = out.find('\n', at)) != std::string::npos; at = e + 1) rows.push_back(out.substr(at, e - at));
        return rows;
    }
    std::string text() {
        std::string s;
        for (const auto& r : screen()) s += r + "\n";
        return s;
    }
    // Past the licence's "Press any key" of a first start, to the main
    // screen (its status line with the date and time).
    bool start() {
        static const std::regex kMain("[0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]");
        return wait_for(
            [&] {
                const std::string t = text();
                if (t.find("Press any key") != std::string::npos) tmux({"send-keys", "-t", name_, "Enter"});
                return std::regex_search(t, kMain);
            },
            60s);
    }
    // The band map's entries on the screen ("14081.0   OH2XYZ", up to three
    // a row, from row 14): the frequency of each callsign.
    std::map<std::string, double> band_map() {
        static const std::regex kEntry("([0-9]{4,6}\\.[0-9])   ([A-Z0-9/]+)");
        std::map<std::string, double> out;
        const auto rows = screen();
        for (std::size_t r = 14; r < rows.size(); ++r)
            for (std::sregex_iterator it(rows[r].begin(), rows[r].end(), kEntry), end; it != end; ++it)
                out[(*it)[2]] = std::atof((*it)[1].str().c_str());
        return out;
    }
    // tlf's own record of its band map (.bmdata.dat, every 10 s): "CALL;HZ;...".
    std::map<std::string, double> band_map_data() {
        std::map<std::string, double> out;
        std::ifstream f(dir_ + "/.bmdata.dat");
        for (std::string line; std::getline(f, line);) {
            const std::size_t a = line.find(';');
            if (a != std::string::npos) out[line.substr(0, a)] = std::atof(line.c_str() + a + 1) / 1000;
        }
        return out;
    }

private:
    int tmux(const std::vector<std::string>& a, std::string* out = nullptr) {
        std::vector<std::string> argv = {"/usr/bin/tmux", "-L", name_};
        argv.insert(argv.end(), a.begin(), a.end());
        return testkit::run_command(argv, nullptr, out);
    }
    std::string dir_, name_;
};

// Every station in tlf's band map, at its frequency within 0.1 kHz.
void expect_band_in_tlf(Tlf& tlf, const std::string& what) {
    std::map<std::string, double> shown;
    const bool all = wait_for(
        [&] {
            shown = tlf.band_map();
            for (const OnBand& b : kBand)
                if (!shown.count(b.call)) return false;
            return true;
        },
        90s);
    EXPECT_TRUE(all) << what << ": tlf's band map lacks stations\n" << tlf.text();
    for (const OnBand& b : kBand)
        if (shown.count(b.call)) EXPECT_NEAR(shown[b.call], khz_of(b), 0.1 + 1e-9) << what << " " << b.call;
    std::map<std::string, double> data;
    wait_for([&] { return (data = tlf.band_map_data()).size() >= std::size(kBand); }, 30s);
    for (const OnBand& b : kBand) {
        EXPECT_TRUE(data.count(b.call)) << what << " " << b.call;
        if (data.count(b.call)) EXPECT_NEAR(data[b.call], khz_of(b), 0.1 + 1e-9) << what << " " << b.call;
    }
    for (const auto& [call, khz] : data) {
        bool ours = false;
        for (const OnBand& b : kBand) ours |= call == b.call;
        EXPECT_TRUE(ours) << what << ": tlf was given a station that is not on the band: " << call;
    }
}

// The cluster node upstream: a listener on 127.0.0.1 that prompts for the
// login and records every line it is sent, with when, on each connection.
class TestNode {
public:
    TestNode() {
        fd_ = testkit::listen_loopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~TestNode() {
        quit_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    struct Line {
        int connection;
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Line> lines() {
        std::lock_guard<std::mutex> g(m_);
        return lines_;
    }
    int connections() {
        std::lock_guard<std::mutex> g(m_);
        return connections_;
    }
    // The node closes the connection it has.
    void hang_up() { hang_up_ = true; }

private:
    void run() {
        int c = -1;
        std::string pending;
        while (!quit_) {
            if (c >= 0 && hang_up_.exchange(false)) ::close(c), c = -1;
            pollfd p[2] = {{fd_, POLLIN, 0}, {c, POLLIN, 0}};
            if (::poll(p, c >= 0 ? 2 : 1, 100) <= 0) continue;
            if (p[0].revents & POLLIN) {
                if (c >= 0) ::close(c);
                c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                pending.clear();
                {
                    std::lock_guard<std::mutex> g(m_);
                    ++connections_;
                }
                static const char kHello[] = "Test node on 127.0.0.1\r\n\r\nlogin: ";
                (void)!::send(c, kHello, sizeof kHello - 1, MSG_NOSIGNAL);
            }
            if (c >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                char buf[4096];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    ::close(c), c = -1;
                    continue;
                }
                pending.append(buf, static_cast<std::size_t>(n));
                for (std::size_t e; (e = pending.find("\r\n")) != std::string::npos; pending.erase(0, e + 2)) {
                    const std::string line = pending.substr(0, e);
                    std::lock_guard<std::mutex> g(m_);
                    const bool login = lines_.empty() || lines_.back().connection != connections_;
                    lines_.push_back({connections_, line, std::chrono::steady_clock::now()});
                    const std::string answer = login ? "Hello " + line + "\r\n" + line + " de TEST >\r\n"
                                                     : "DX de " + line.substr(3) + "\r\n" + "G4KLM de TEST >\r\n";
                    (void)!::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
            }
        }
        if (c >= 0) ::close(c);
    }

    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> quit_{false}, hang_up_{false};
    std::mutex m_;
    std::vector<Line> lines_;
    int connections_ = 0;
};

#define NEED_TLF() \
    if (!Tlf::installed()) GTEST_SKIP() << "tlf is not installed (scripts/setup.sh test installs it)"

TEST(SpotLogger, TlfListsTheBandAndTheClusterNodeGetsTheSpots) {
    NEED_TLF();
    testkit::Station st;
    write_band(st);
    const int port = testkit::free_port();
    TestNode upstream;
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("band.wav"), "--mark", "2295", "--space", "2125", "--dial",
                                "14080", "--usb", "--spots", "127.0.0.1:" + std::to_string(port), "--spot-to",
                                "127.0.0.1:" + std::to_string(upstream.port()), "--speaker", "off"},
                           80, 25);
    ASSERT_TRUE(wait_for([&] { return listening(port); }, 20s)) << s.all_text() << s.file("stderr");
    s.keys({"Enter"});
    Tlf tlf(st.dir() + ".tlf", port);
    ASSERT_TRUE(tlf.start()) << tlf.text();
    expect_band_in_tlf(tlf, "--dial");

    // Upstream: the login as the station's callsign, then one DX command
    // per station, no two within the rate's six seconds.
    ASSERT_TRUE(wait_for([&] { return upstream.lines().size() >= 1 + std::size(kBand); }, 60s))
        << upstream.lines().size();
    const auto lines = upstream.lines();
    EXPECT_EQ(lines[0].text, "UA3TST");
    static const std::regex kDx("DX ([0-9]+\\.[0-9]) ([A-Z0-9/]+) RTTY [0-9]+ dB (45|50|75) BPS( CQ)?");
    std::map<std::string, int> posted;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[k].text, m, kDx)) << lines[k].text;
        ++posted[m[2]];
        bool known = false;
        for (const OnBand& b : kBand)
            if (m[2] == b.call) {
                known = true;
                EXPECT_NEAR(std::atof(m[1].str().c_str()), khz_of(b), 0.1 + 1e-9) << lines[k].text;
                EXPECT_EQ(m[3], std::to_string(static_cast<int>(b.baud))) << lines[k].text;
            }
        EXPECT_TRUE(known) << "made up: " << lines[k].text;
        if (k > 1) EXPECT_GE(lines[k].at - lines[k - 1].at, 5800ms) << lines[k].text;
    }
    for (const OnBand& b : kBand) EXPECT_EQ(posted[b.call], 1) << b.call;

    // The node closes: the program connects again and logs in again.
    upstream.hang_up();
    EXPECT_TRUE(wait_for([&] { return upstream.connections() == 2 && upstream.lines().back().connection == 2; }, 20s));
    EXPECT_EQ(upstream.lines().back().text, "UA3TST");
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

TEST(SpotLogger, TlfListsTheBandOnTheFrequenciesOfARigctld) {
    NEED_TLF();
    if (!testkit::Rigctld::installed()) GTEST_SKIP() << "rigctld and rigctl (libhamlib-utils) are not installed";
    testkit::Rigctld rig(14080000, "USB");
    ASSERT_TRUE(rig.up());
    testkit::Station st;
    write_band(st);
    const int port = testkit::free_port();
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("band.wav"), "--mark", "2295", "--space", "2125", "--rig",
                                "2:" + rig.address(), "--spots", std::to_string(port), "--speaker", "off"},
                           80, 25);
    ASSERT_TRUE(wait_for([&] { return listening(port); }, 20s)) << s.all_text() << s.file("stderr");
    s.keys({"Enter"});
    // The stations are spotted before the logger comes: it gets them at its login.
    std::this_thread::sleep_for(20s);
    Tlf tlf(st.dir() + ".tlf", port);
    ASSERT_TRUE(tlf.start()) << tlf.text();
    expect_band_in_tlf(tlf, "rigctld");
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

}  // namespace
#endif
