// The transmitter (see modulator.h): timed register writes in, samples out,
// for the host's sound lines, the simulator's audio line, the far end's
// channel model and tests/modem.
#include "modem/modulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modem {

Modulator::Modulator(const TxConfig& c)
    : c_(c), env_step_(c.ramp_s > 0 ? 1 / (c.ramp_s * c.sample_rate) : 1) {}

void Modulator::mcr(std::int64_t t_us, int value) { pending_.push_back({t_us, value & 3}); }

void Modulator::render_until(std::int64_t t_us, std::vector<float>& out) {
    const std::int64_t end = static_cast<std::int64_t>(std::floor(t_us * 1e-6 * c_.sample_rate));
    for (; n_ < end; ++n_) {
        const double t = n_ * 1e6 / c_.sample_rate;
        while (next_ < pending_.size() && pending_[next_].t_us <= t) mcr_ = pending_[next_++].value;
        const bool on = mcr_ & 2;
        const double f = (mcr_ & 1) ? c_.space_hz : c_.mark_hz;
        if (on) env_ = std::min(1.0, env_ + env_step_);
        else env_ = std::max(0.0, env_ - env_step_);
        if (env_ > 0) {
            // Raised-cosine envelope over the ramp.
            const double g = 0.5 - 0.5 * std::cos(std::numbers::pi * env_);
            out.push_back(static_cast<float>(c_.amplitude * g * std::sin(2 * std::numbers::pi * phase_)));
            last_audible_ = n_;
        } else {
            out.push_back(0.0f);
        }
        phase_ += f / c_.sample_rate;
        phase_ -= std::floor(phase_);
    }
    if (next_ == pending_.size() && next_ > 0) {
        pending_.clear();
        next_ = 0;
    }
}

}  // namespace modem
