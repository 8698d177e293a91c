// A transmission on the air (transmitter.h): the keying clock, and the
// writes rendered with the lead-in, the edges and the level, a modulator
// of its own for each transmission from phase 0.
// In: stamped register writes
// Out: exactly as many samples as asked, push-to-talk's release sample
// Called by: the host's sound lines (host/sound_line.cpp) and the
//   simulator's --tx-wav (tools/sim/audio_line.cpp)
#include "modem/transmitter.h"

#include <algorithm>
#include <cmath>

namespace modem {

std::int64_t KeyingClock::delay(std::int64_t now, unsigned ms, std::int64_t otherwise) {
    if (!keying_) return otherwise;
    if (now - k_ > kLateUs) k_ = now;  // the program did something untimed since the last step
    k_ += static_cast<std::int64_t>(ms) * 1000;
    return k_;
}

std::int64_t KeyingClock::write(std::int64_t now, int value) {
    value &= 3;
    const bool rts = value & 2, was = last_ & 2;
    if (rts && !was) {
        keying_ = true;
        k_ = now;
    } else if (keying_ && now - k_ > kLateUs) {
        k_ = now;
    }
    const std::int64_t stamp = keying_ ? k_ : now;
    if (was && !rts) keying_ = false;
    last_ = value;
    return stamp;
}

Transmitter::Transmitter(const TxSound& s) : s_(s), mark_hz_(s.mark_hz), space_hz_(s.space_hz) {}

void Transmitter::mcr(std::int64_t t_us, int value) { pending_.push_back({t_us, value & 3, mark_hz_, space_hz_}); }

void Transmitter::set_tones(double mark_hz, double space_hz) {
    mark_hz_ = mark_hz;
    space_hz_ = space_hz;
}

std::int64_t Transmitter::sample_at(std::int64_t t_us) const {
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(t_us) * s_.sample_rate / 1e6));
}

std::int64_t Transmitter::release_at() const {
    if (last_audible_ < 0) return -1;
    return last_audible_ + 1 + static_cast<std::int64_t>(std::llround(s_.tail_ms * 1e-3 * s_.sample_rate));
}

// The writes the rendering has reached: an open transmission takes each
// one, at its distance from the opening write; the next opening waits for
// its sample and for the last transmission to have died away.
void Transmitter::take_writes() {
    const std::int64_t lead_us = static_cast<std::int64_t>(s_.lead_ms) * 1000;
    while (!pending_.empty()) {
        const Write w = pending_.front();
        if (open_) {
            handed_us_ = lead_us + (w.t_us - opened_us_);
            mod_->mcr(handed_us_, w.value);
            if (!(w.value & 2)) {
                open_ = false;
                mark_dtr_ = last_value_ & 1;  // the keyer ends at mark: the next lead-in's level
            }
        } else if (w.value & 2) {
            if (sample_at(w.t_us) > n_ || sounding()) return;
            TxConfig c;
            c.sample_rate = s_.sample_rate;
            c.mark_hz = w.mark_hz;
            c.space_hz = w.space_hz;
            c.amplitude = std::pow(10.0, s_.level_db / 20);
            c.ramp_s = TxSound::kEdgeS;
            c.keying = s_.keying;
            c.shape_s = s_.shape_s;
            mod_.emplace(c);
            origin_ = n_;
            opened_us_ = w.t_us;
            open_ = true;
            mod_->mcr(0, 2 | mark_dtr_);  // the lead-in
            mod_->mcr(lead_us, w.value);
            handed_us_ = lead_us;
        }
        last_value_ = w.value;
        pending_.pop_front();
    }
}

bool Transmitter::done() const {
    if (!pending_.empty()) return false;
    if (!mod_) return true;
    if (open_) return (n_ - origin_) * 1e6 / s_.sample_rate > handed_us_;
    return !mod_->sounding();
}

void Transmitter::render(std::size_t n, std::vector<float>& out) {
    const std::int64_t end = n_ + static_cast<std::int64_t>(n);
    while (n_ < end) {
        take_writes();
        std::int64_t stop = end;
        // Up to the next opening, or a sample at a time while the last
        // transmission still fades where the next would open.
        if (!open_ && !pending_.empty()) stop = std::min(end, std::max(n_ + 1, sample_at(pending_.front().t_us)));
        render_span(stop - n_, out);
    }
}

void Transmitter::render_span(std::int64_t n, std::vector<float>& out) {
    if (!mod_) {
        out.insert(out.end(), static_cast<std::size_t>(n), 0.0f);
        n_ += n;
        return;
    }
    const std::int64_t target = n_ + n - origin_;
    auto t = static_cast<std::int64_t>(std::ceil(target * 1e6 / s_.sample_rate));
    mod_->render_until(t, out);
    while (mod_->rendered() < target) mod_->render_until(++t, out);
    n_ += n;
    if (mod_->last_audible() >= 0) last_audible_ = origin_ + mod_->last_audible();
    if (!open_ && !mod_->sounding()) mod_.reset();  // died away: silence from here
}

}  // namespace modem
