// The demo line on the steady clock.
#include "platform/host/demo_line.h"

#include "platform/modem/noisy_line.h"
#include "platform/partner.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host/timing.h"

namespace host {

namespace {

// The practice partner on the steady clock: it calls, and answers the operator.
class DemoLine : public HostLine {
public:
    // Takes sole ownership of the model; the calls below pass it the steady clock's present time
    // in microseconds.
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
        // Wakes at the timeout or 200 us before the model's next change, whichever comes first.
        // With now 1,000,000, a timeout of 50,000 and a change due at 1,020,000, until is
        // 1,019,800; a change 200 us away or nearer returns at once.
        std::int64_t until = std::min(now + timeout_us, model_->next_change(now) - 200);
        if (until <= now) return;
        timespec ts{static_cast<time_t>(until / 1000000), static_cast<long>(until % 1000000) * 1000};
        // The deadline is absolute, so a sleep broken by a signal resumes toward the same moment
        // instead of starting its full length again.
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
        // errno catches a number too large, *end a tail as in 12x. The minus test is needed
        // because strtoull accepts -1 and wraps it to a huge value.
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
