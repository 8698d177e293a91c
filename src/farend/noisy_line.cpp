// The noisy line (noisy_line.h): the far model's levels keyed as AFSK at
// 8 kHz with noise, fed to the ear up to each time asked.
// In: the far model's levels, the program's speed
// Out: the ear's CTS level and its next change
// Called by: the demo line (host/demo_line.cpp) and the simulator's
//   practice partner with --demo-snr (tools/sim/farend.cpp)
#include "farend/noisy_line.h"

#include <algorithm>
#include <cmath>

namespace farend {

namespace {
constexpr double kAmplitude = 0.3;
constexpr double kMark = 2125, kSpace = 2295;

// Noise of this deviation per sample puts sigma^2 * 3000 / (rate / 2) into 3 kHz.
float noise_sigma(double snr_db) {
    double signal = kAmplitude * kAmplitude / 2;
    double in_band = signal / std::pow(10.0, snr_db / 10);
    return static_cast<float>(std::sqrt(in_band * (NoisyLine::kRate / 2) / 3000));
}
}  // namespace

modem::RxConfig NoisyLine::ear_config() {
    modem::RxConfig c;
    c.sample_rate = kRate;
    c.mark_hz = kMark;
    c.space_hz = kSpace;
    return c;
}

NoisyLine::NoisyLine(std::unique_ptr<LineModel> far, double snr_db, std::uint64_t seed, std::unique_ptr<AudioEar> ear)
    : far_(std::move(far)), rx_(std::move(ear)), rng_(seed ^ 0x5DEECE66DULL), noise_(0.0f, noise_sigma(snr_db)) {}

void NoisyLine::feed(std::int64_t t_us) {
    const std::int64_t want = static_cast<std::int64_t>(std::floor(t_us * 1e-6 * kRate));
    while (fed_ < want) {
        std::int64_t n = std::min<std::int64_t>(want - fed_, 1024);
        buf_.resize(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t at = static_cast<std::int64_t>((fed_ + i) * 1e6 / kRate);
            phase_ += (far_->cts(at) ? kMark : kSpace) / kRate;
            phase_ -= std::floor(phase_);
            buf_[static_cast<std::size_t>(i)] =
                static_cast<float>(kAmplitude * std::sin(2 * M_PI * phase_)) + noise_(rng_);
        }
        rx_->push(buf_.data(), buf_.size());
        fed_ += n;
    }
}

int NoisyLine::cts(std::int64_t t_us) {
    feed(t_us);
    return rx_->cts(t_us);
}

std::int64_t NoisyLine::next_change(std::int64_t t_us) {
    feed(t_us);
    return rx_->next_change(t_us);
}

void NoisyLine::speed(std::int64_t t_us, int skorost) {
    feed(t_us);
    rx_->set_skorost(skorost);
    far_->speed(t_us, skorost);
}

}  // namespace farend
