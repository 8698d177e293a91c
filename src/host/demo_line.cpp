// The demo line: the practice partner (through the noisy line with
// --demo-snr) run on the steady clock. In: the host backend's register
// accesses; out: the partner's CTS level. Made by the line registry.
#include "host/demo_line.h"

#include "farend/noisy_line.h"
#include "farend/partner.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "host/timing.h"

namespace host {

namespace {

// The practice partner on the steady clock: it calls, and answers the operator.
class DemoLine : public HostLine {
public:
    explicit DemoLine(std::unique_ptr<farend::LineModel> model) : model_(std::move(model)) {}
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
    std::unique_ptr<farend::LineModel> model_;
    int skorost_ = 11;
};

}  // namespace

std::unique_ptr<HostLine> make_demo_line(const std::string& arg, std::string& error, const DemoOptions& o) {
    std::uint64_t seed;
    if (arg.empty() && o.seeded) {
        seed = o.seed;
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
    std::unique_ptr<farend::LineModel> model = std::make_unique<farend::Partner>(seed, steady_us());
    if (o.noisy) model = std::make_unique<farend::NoisyLine>(std::move(model), o.snr_db, seed);
    return std::make_unique<DemoLine>(std::move(model));
}

}  // namespace host
