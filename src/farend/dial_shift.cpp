// A recording's tones moved as a rig's dial moves (dial_shift.h): the
// analytic signal (the audio and its Hilbert transform, the audio delayed
// to match) turned by the shift's phase, its real part out, so that every
// tone moves by the same hertz with no image.
// In: audio blocks and the shift for each
// Out: the blocks moved in place, the transformer's delay late
// Called by: host/wav_line.cpp, tools/sim/audio_line.cpp
#include "farend/dial_shift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modem/fir_design.h"

namespace farend {

DialShift::DialShift(double sample_rate)
    // About 10 ms each side: the quadrature holds from some 150 Hz up.
    : rate_(sample_rate), half_(std::max(2, static_cast<int>(sample_rate / 100) & ~1)), hilbert_(modem::windowed_hilbert(half_)),
      ring_(hilbert_.size(), 0.0) {}

void DialShift::move(float* x, std::size_t n, double shift_hz) {
    if (shift_hz != 0) moving_ = true;
    const std::size_t len = ring_.size();
    const double step = shift_hz / rate_;
    for (std::size_t i = 0; i < n; ++i) {
        ring_[pos_] = x[i];
        pos_ = pos_ + 1 == len ? 0 : pos_ + 1;
        if (!moving_) continue;
        // ring_[pos_] is the oldest now; half_ is even, so the taps not
        // zero are the odd ones.
        double q = 0;
        for (std::size_t k = 1; k < len; k += 2) {
            std::size_t at = pos_ + len - 1 - k;
            if (at >= len) at -= len;
            q += hilbert_[k] * ring_[at];
        }
        std::size_t mid = pos_ + len - 1 - static_cast<std::size_t>(half_);
        if (mid >= len) mid -= len;
        const double a = 2 * std::numbers::pi * phase_;
        x[i] = static_cast<float>(ring_[mid] * std::cos(a) - q * std::sin(a));
        phase_ += step;
        phase_ -= std::floor(phase_);
    }
}

}  // namespace farend
