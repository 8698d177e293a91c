// The receiver's channel out of an I/Q stream (narrow_channel.h), through
// liquid-dsp's oscillator, resampler and filter.
// In: the stream's samples and the dial's offset
// Out: the channel's audio
// Called by: the host's SDR line (host/sdr_line.cpp) from its reading
//   thread
#include "modem/narrow_channel.h"

#include <cmath>
#include <stdexcept>

#include "modem/liquid_dsp.h"

namespace modem {

namespace {

constexpr double kMiddleHz = (NarrowChannel::kLowHz + NarrowChannel::kHighHz) / 2;
constexpr double kHalfHz = (NarrowChannel::kHighHz - NarrowChannel::kLowHz) / 2;
// The channel filter's edge, from its cut-off to its stop band: a neighbour
// this far outside the passband is down by kStopDb.
constexpr double kEdgeHz = 250;
constexpr float kStopDb = 80;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

struct NarrowChannel::Parts {
    nco_crcf down = nullptr, up = nullptr;
    msresamp_crcf resample = nullptr;
    firfilt_crcf filter = nullptr;
    unsigned filter_len = 0;
};

NarrowChannel::NarrowChannel(double rate, bool lower) : p_(new Parts), rate_(rate), lower_(lower) {
    if (!(rate >= 2 * kHighHz)) throw std::invalid_argument("NarrowChannel: the I/Q rate is below 8 kHz");
    // The precise oscillator: a strong neighbour's spurs stay under the noise.
    p_->down = nco_crcf_create(LIQUID_VCO);
    p_->up = nco_crcf_create(LIQUID_VCO);
    nco_crcf_set_frequency(p_->up, static_cast<float>(kTwoPi * kMiddleHz / kAudioRate));
    p_->resample = msresamp_crcf_create(static_cast<float>(kAudioRate / rate), kStopDb);
    const float edge = static_cast<float>(kEdgeHz / kAudioRate);
    p_->filter_len = estimate_req_filter_len(edge, kStopDb) | 1u;
    // Half amplitude half an edge beyond the passband.
    const float fc = static_cast<float>((kHalfHz + kEdgeHz / 2) / kAudioRate);
    p_->filter = firfilt_crcf_create_kaiser(p_->filter_len, fc, kStopDb, 0.0f);
    firfilt_crcf_set_scale(p_->filter, 2 * fc);  // its taps peak at 1: unity gain in the passband
    // The resampler's delay is counted in its input's samples.
    delay_s_ = msresamp_crcf_get_delay(p_->resample) / rate + (p_->filter_len - 1) / 2.0 / kAudioRate;
    tune();
}

NarrowChannel::~NarrowChannel() {
    nco_crcf_destroy(p_->down);
    nco_crcf_destroy(p_->up);
    msresamp_crcf_destroy(p_->resample);
    firfilt_crcf_destroy(p_->filter);
    delete p_;
}

void NarrowChannel::tune() {
    // The passband's middle turned down to 0 Hz.
    const double middle = lower_ ? dial_ - kMiddleHz : dial_ + kMiddleHz;
    nco_crcf_set_frequency(p_->down, static_cast<float>(kTwoPi * middle / rate_));
}

void NarrowChannel::set_dial(double offset_hz) {
    if (offset_hz == dial_) return;
    dial_ = offset_hz;
    tune();
}

void NarrowChannel::push(const std::complex<float>* x, std::size_t n, std::vector<float>& out) {
    if (n == 0) return;
    mixed_.resize(n);
    nco_crcf_mix_block_down(p_->down, const_cast<std::complex<float>*>(x), mixed_.data(), static_cast<unsigned>(n));
    resampled_.resize(static_cast<std::size_t>(std::ceil(1 + 2 * kAudioRate / rate_ * n)));
    unsigned got = 0;
    msresamp_crcf_execute(p_->resample, mixed_.data(), static_cast<unsigned>(n), resampled_.data(), &got);
    firfilt_crcf_execute_block(p_->filter, resampled_.data(), got, resampled_.data());
    if (lower_)
        for (unsigned i = 0; i < got; ++i) resampled_[i] = std::conj(resampled_[i]);
    nco_crcf_mix_block_up(p_->up, resampled_.data(), resampled_.data(), got);
    const std::size_t from = out.size();
    out.resize(from + got);
    for (unsigned i = 0; i < got; ++i) out[from + i] = resampled_[i].real();
}

}  // namespace modem
