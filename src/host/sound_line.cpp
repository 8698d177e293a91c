// The sound lines' shared part. In: the program's register reads and writes
// (its thread) and the helper thread's rendering; out: the receiver's level,
// the modulator's keying, push-to-talk. Used by alsa_line.cpp and wav_line.cpp.
#include "host/sound_line.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace host {

namespace {
modem::RxConfig at_rate(modem::RxConfig c, double rate) {
    c.sample_rate = rate;
    return c;
}
}  // namespace

SoundLine::SoundLine(const modem::RxConfig& rx, double rate, std::unique_ptr<Ptt> ptt)
    : rx_(at_rate(rx, rate)), mod_({rate, rx.mark_hz, rx.space_hz, 0.5}), ptt_(std::move(ptt)) {}

int SoundLine::msr(int) {
    std::lock_guard<std::mutex> g(mu_);
    start();
    return rx_.cts(steady_us() - t0_) ? 0x10 : 0x00;
}

void SoundLine::mcr(int, int value) {
    std::lock_guard<std::mutex> g(mu_);
    start();
    mod_.mcr(steady_us() - t0_ + kTxLeadUs, value);
    mcr_ = value;
}

void SoundLine::speed(int skorost) {
    std::lock_guard<std::mutex> g(mu_);
    rx_.set_skorost(skorost);
}

void SoundLine::wait_change(std::int64_t timeout_us) {
    std::int64_t until;
    {
        std::lock_guard<std::mutex> g(mu_);
        const std::int64_t now = steady_us();
        until = std::min(now + timeout_us, rx_.next_change(now - t0_) + t0_ - 200);
    }
    until = std::min(until, steady_us() + 20000);
    if (until <= steady_us()) return;
    // steady_us() is CLOCK_MONOTONIC in microseconds.
    timespec ts{static_cast<time_t>(until / 1000000), static_cast<long>(until % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SoundLine::follow_ptt(bool transmitting) {
    const std::int64_t now = steady_us();
    if (transmitting) {
        off_at_ = 0;
        if (!ptt_on_) ptt_->set(ptt_on_ = true);
    } else if (ptt_on_) {
        if (off_at_ == 0) off_at_ = now + kPlayoutUs;
        if (now >= off_at_) ptt_->set(ptt_on_ = false);
    }
}

}  // namespace host
