// The demo far station: its texts, its schedule and its line levels.
#include "platform/host/demo_line.h"

#include "platform/modem/noisy_line.h"
#include "platform/partner.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host/timing.h"

namespace host {

namespace {

struct Station {
    const char* call;
    const char* name;
    const char* qth;
};
// Made-up stations: the far station is one of them, its partner another.
constexpr Station kStations[] = {
    {"R2DEMO", "IVAN", "MOSCOW"}, {"UA9XYZ", "OLEG", "OMSK"},     {"RK3QRT", "PETR", "TULA"},
    {"UR4ZZX", "TARAS", "LVIV"},  {"EW8XQ", "SERGEI", "GOMEL"},   {"UN7QZ", "ASKAR", "KARAGANDA"},
};
constexpr int kNStations = sizeof kStations / sizeof kStations[0];
constexpr int kSkorost = 11;  // 22 ms elements: 45.45 baud

}  // namespace

DemoModel::DemoModel(std::uint64_t seed, std::int64_t first_us) : rng_(seed), next_start_(first_us) {}

std::string DemoModel::compose(bool qso) {
    std::uniform_int_distribution<int> pick(0, kNStations - 1);
    const Station& me = kStations[pick(rng_)];
    std::string c = me.call;
    if (!qso) return "\r\nRYRYRY CQ CQ CQ DE " + c + " " + c + " " + c + " PSE K\r\n";
    const Station* other = &kStations[pick(rng_)];
    if (other == &me) other = &kStations[(other - kStations + 1) % kNStations];
    std::string o = other->call;
    static const char* const rst[] = {"599", "579", "589"};
    std::string r = rst[std::uniform_int_distribution<int>(0, 2)(rng_)];
    return "\r\nRYRYRY " + o + " " + o + " DE " + c + " " + c + "\r\nGM DR OM TNX FER CALL. UR RST " + r + " " + r +
           "\r\nNAME " + me.name + " QTH " + me.qth + "\r\nHW? " + o + " DE " + c + " K\r\n";
}

void DemoModel::begin(std::int64_t t_us) {
    // The first is always a CQ, for a new user to answer; then one text in three is a QSO.
    bool qso = started_ >= 0 && std::uniform_int_distribution<int>(0, 2)(rng_) == 0;
    text_ = compose(qso);
    std::vector<int> codes;
    pf::TextKeyer keyer;
    keyer.text(text_, codes);  // every byte of the texts above has a code
    ch_.clear();
    pos_ = 0;
    pf::Framing f = pf::framing_for(kSkorost, 0, 1);
    std::int64_t t = t_us;
    for (int code : codes) t = pf::key_code(code, t, f, ch_);
    started_ = t_us;
    ends_ = t;
    next_start_ = t + std::uniform_int_distribution<std::int64_t>(kMinPauseUs, kMaxPauseUs)(rng_);
}

int DemoModel::cts(std::int64_t t_us) {
    for (;;) {
        while (pos_ < ch_.size() && ch_[pos_].t_us <= t_us) level_ = ch_[pos_++].level;
        if (pos_ < ch_.size() || t_us < next_start_) break;
        // Nothing keyed now and the next transmission is due. A polite
        // station does not key over the program's transmission.
        if (transmitting_) {
            next_start_ = t_us + kBusyRetryUs;
            break;
        }
        begin(next_start_);
    }
    return level_;
}

std::int64_t DemoModel::next_change(std::int64_t t_us) {
    if (pos_ < ch_.size()) return ch_[pos_].t_us;
    return next_start_ > t_us ? next_start_ : t_us + 1;
}

namespace {

// The practice partner on the steady clock: it calls, and answers the operator.
class DemoLine : public HostLine {
public:
    explicit DemoLine(std::unique_ptr<pf::LineModel> model) : model_(std::move(model)) {}
    bool init(int, int, std::string&) override { return true; }
    int msr(int) override { return model_->cts(steady_us()) ? 0x10 : 0x00; }
    void mcr(int, int value) override { model_->mcr(steady_us(), value, skorost_); }
    void speed(int skorost) override {
        skorost_ = skorost;
        model_->speed(steady_us(), skorost);
    }
    void wait_change(std::int64_t timeout_us) override {
        std::int64_t now = steady_us();
        std::int64_t until = std::min(now + timeout_us, model_->next_change(now) - 200);
        if (until <= now) return;
        timespec ts{static_cast<time_t>(until / 1000000), static_cast<long>(until % 1000000) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    void release() noexcept override {}

private:
    std::unique_ptr<pf::LineModel> model_;
    int skorost_ = 11;
};

}  // namespace

DemoSettings& demo_settings() {
    static DemoSettings s;
    return s;
}

std::unique_ptr<HostLine> make_demo_line(const std::string& arg, std::string& error) {
    std::uint64_t seed;
    if (arg.empty() && demo_settings().seeded) {
        seed = demo_settings().seed;
    } else if (arg.empty()) {
        seed = static_cast<std::uint64_t>(std::time(nullptr)) ^ static_cast<std::uint64_t>(steady_us());
    } else {
        char* end = nullptr;
        errno = 0;
        seed = std::strtoull(arg.c_str(), &end, 10);
        if (errno || !end || *end || arg[0] == '-') {
            error = "the demo line takes a seed number, not " + arg;
            return nullptr;
        }
    }
    std::unique_ptr<pf::LineModel> model = std::make_unique<pf::Partner>(seed, steady_us());
    if (demo_settings().noisy)
        model = std::make_unique<pf::modem::NoisyLine>(std::move(model), demo_settings().snr_db, seed);
    return std::make_unique<DemoLine>(std::move(model));
}

}  // namespace host
