// The modulator (modulator.h): the tone's envelope, its phase running on,
// and the shaped keying's step response applied half its span late.
// In: timed register writes
// Out: samples up to a time
// Called by: modem/transmitter.cpp, the far end's stations, bench/modem_cer,
//   bench/tuning_display and tests/modem
#include "modem/modulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

// The filtered keying's pulse: a raised cosine of roll-off 1 whose main
// lobe spans `span` samples (its spectrum ends at two over span cycles a
// sample), kept out to 2.745 spans either side, where its tails have fallen
// below 1e-4 of its peak. Its running sum, scaled to end at 1, is how a
// tone rises; 1 less it, how it falls.
std::vector<double> filtered_step(double span) {
    const int n = std::max(1, static_cast<int>(5.49 * span));
    std::vector<double> s(n);
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const double x = 4 * (k - n / 2) / span;  // in quarter spans from the middle
        double h;
        if (x == 0) h = 1;
        else if (std::fabs(std::fabs(x) - 1) < 1e-9) h = 0.5;
        else h = std::sin(std::numbers::pi * x) / (std::numbers::pi * x * (1 - x * x));
        sum += h;
        s[k] = sum;
    }
    for (double& v : s) v /= sum;
    return s;
}

// The glide's raised cosine over `len` samples.
std::vector<double> glide_step(double len) {
    const int n = std::max(1, static_cast<int>(std::lround(len)));
    std::vector<double> s(n);
    for (int k = 0; k < n; ++k) s[k] = 0.5 - 0.5 * std::cos(std::numbers::pi * (k + 0.5) / n);
    return s;
}

}  // namespace

Modulator::Modulator(const TxConfig& c)
    : c_(c), env_step_(c.ramp_s > 0 ? 1 / (c.ramp_s * c.sample_rate) : 1) {
    const double len = c.shape_s * c.sample_rate;
    if (c.keying == Keying::hard || len < 1) {
        c_.keying = Keying::hard;
        return;
    }
    step_ = c.keying == Keying::filtered ? filtered_step(len) : glide_step(len);
    delay_us_ = static_cast<std::int64_t>(std::llround(step_.size() / 2 * 1e6 / c.sample_rate));
    glide_from_ = c.mark_hz;
}

void Modulator::mcr(std::int64_t t_us, int value) { pending_.push_back({t_us, value & 3}); }

// One shaped sample at the envelope g, and the phases on by one sample.
// The keyed tone follows the writes at their own times, RTS delay_us_
// later: the change of tone is under way from the write on, and half done
// when the write's delayed time comes.
double Modulator::sample(double g) {
    const std::int64_t n = n_;
    auto share = [&](const Turn& t) {
        const std::int64_t k = n - t.n;
        return k < 0 ? 0.0 : k >= static_cast<std::int64_t>(step_.size()) ? 1.0 : step_[k];
    };
    double v;
    if (c_.keying == Keying::raised_cosine) {
        double f = keyed_space_ ? c_.space_hz : c_.mark_hz;
        if (!turns_.empty()) f = glide_from_ + (f - glide_from_) * share(turns_.back());
        v = std::sin(2 * std::numbers::pi * phase_);
        phase_ += f / c_.sample_rate;
    } else {
        // The space tone's share: each change under way adds its part of
        // the step, up or down, to where the keying stood before them all.
        double x = turns_.empty() ? keyed_space_ : 1 - turns_.front().space;
        for (const Turn& t : turns_) x += (t.space ? 1 : -1) * share(t);
        v = (1 - x) * std::sin(2 * std::numbers::pi * phase_) + x * std::sin(2 * std::numbers::pi * space_phase_);
        phase_ += c_.mark_hz / c_.sample_rate;
        space_phase_ += c_.space_hz / c_.sample_rate;
        space_phase_ -= std::floor(space_phase_);
    }
    phase_ -= std::floor(phase_);
    // The changes that are done are the keyed tone now.
    while (!turns_.empty() && n - turns_.front().n >= static_cast<std::int64_t>(step_.size()) &&
           (c_.keying == Keying::filtered || turns_.size() > 1))
        turns_.erase(turns_.begin());
    return c_.amplitude * g * v;
}

void Modulator::render_until(std::int64_t t_us, std::vector<float>& out) {
    const std::int64_t end = static_cast<std::int64_t>(std::floor(t_us * 1e-6 * c_.sample_rate));
    if (c_.keying != Keying::hard) {
        for (; n_ < end; ++n_) {
            const double t = n_ * 1e6 / c_.sample_rate;
            // The keyed tone from the writes as they come; RTS from them delay_us_ later.
            for (; next_key_ < pending_.size() && pending_[next_key_].t_us <= t; ++next_key_) {
                const int space = pending_[next_key_].value & 1;
                if (space == keyed_space_) continue;
                if (c_.keying == Keying::raised_cosine) {
                    // From wherever the last glide stands.
                    const double f = keyed_space_ ? c_.space_hz : c_.mark_hz;
                    if (!turns_.empty()) {
                        const std::int64_t k = n_ - turns_.back().n;
                        glide_from_ += (f - glide_from_) * (k >= static_cast<std::int64_t>(step_.size()) ? 1.0 : step_[k]);
                    } else {
                        glide_from_ = f;
                    }
                    turns_.assign(1, {n_, space});
                } else {
                    turns_.push_back({n_, space});
                }
                keyed_space_ = space;
            }
            while (next_ < pending_.size() && pending_[next_].t_us + delay_us_ <= t) mcr_ = pending_[next_++].value;
            if (mcr_ & 2) env_ = std::min(1.0, env_ + env_step_);
            else env_ = std::max(0.0, env_ - env_step_);
            if (env_ > 0) {
                const double g = 0.5 - 0.5 * std::cos(std::numbers::pi * env_);
                out.push_back(static_cast<float>(sample(g)));
                last_audible_ = n_;
            } else {
                sample(0);
                out.push_back(0.0f);
            }
        }
        if (next_ == pending_.size() && next_key_ == pending_.size() && next_ > 0) {
            pending_.clear();
            next_ = next_key_ = 0;
        }
        return;
    }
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
