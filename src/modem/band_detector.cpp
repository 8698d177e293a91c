// The detector's frames and moments (see band_detector.h).
// In: the filter bank's rows
// Out: the frames' energies, the moments, the noise
// Called by: the skimmer (skimmer.cpp)
#include "modem/band_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modem {

namespace {
constexpr double kFrameS = 0.012;    // a frame: about one 75 Bd element
constexpr int kBinsPerSpacing = 100;  // the grid's step: a hundredth of the bank's spacing
constexpr double kNoiseSpanHz = 3000;  // the noise near a frequency: from this far either side
}  // namespace

BandDetector::BandDetector(const Channelizer& bank, double low_hz, double high_hz, double shift_hz, double moments_s)
    : bank_(bank) {
    step_ = bank.spacing_hz() / kBinsPerSpacing;
    shift_steps_ = std::max(1, static_cast<int>(std::lround(shift_hz / step_)));
    const double rate = bank.channel_rate();
    window_ = std::max(8, static_cast<int>(std::lround(kFrameS * rate)));
    hop_ = window_ / 2;
    taper_.resize(window_);
    for (int n = 0; n < window_; ++n)
        taper_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / window_));
    const long g0 = static_cast<long>(std::ceil(low_hz / step_ - 1e-9));
    const long g1 = static_cast<long>(std::floor(high_hz / step_ + 1e-9));
    for (long g = g0; g <= g1; ++g) {
        // Grid frequency g lies in channel c, bin g - 100 c of its transform.
        const int c = static_cast<int>(std::floor((g + kBinsPerSpacing / 2.0) / kBinsPerSpacing));
        if (parts_.empty() || parts_.back().channel != c) {
            Part p;
            p.channel = c;
            p.first = freq_.size();
            p.count = 0;
            p.first_bin = static_cast<int>(g - static_cast<long>(c) * kBinsPerSpacing);
            p.ring.assign(window_, {0, 0});
            parts_.push_back(std::move(p));
        }
        ++parts_.back().count;
        freq_.push_back(g * step_);
    }
    fft_ = std::make_unique<ComplexFft>(2 * kBinsPerSpacing);
    alpha_ = 1 - std::exp(-hop_ / (moments_s * rate));
    mean_.assign(freq_.size(), 0);
    prod_.assign(freq_.size(), 0);
    e_.assign(freq_.size(), 0);
}

long BandDetector::index_of(double hz) const {
    if (freq_.empty()) return 0;
    const long k = std::lround((hz - freq_.front()) / step_);
    return std::clamp(k, 0L, static_cast<long>(freq_.size()) - 1);
}

void BandDetector::take(const std::complex<float>* row) {
    const int m = bank_.channels();
    for (Part& p : parts_) p.ring[pos_] = row[((p.channel % m) + m) % m];
    pos_ = pos_ + 1 == static_cast<std::size_t>(window_) ? 0 : pos_ + 1;
    if (++seen_ % hop_ == 0 && seen_ >= window_) frame();
}

void BandDetector::frame() {
    const int n = static_cast<int>(fft_->size());
    std::complex<float>* in = fft_->in();
    const std::complex<float>* out = fft_->out();
    for (Part& p : parts_) {
        std::size_t at = pos_;  // the oldest sample of the frame
        for (int i = 0; i < window_; ++i) {
            in[i] = p.ring[at] * taper_[i];
            at = at + 1 == p.ring.size() ? 0 : at + 1;
        }
        fft_->run();
        for (std::size_t j = 0; j < p.count; ++j) {
            const int bin = ((p.first_bin + static_cast<int>(j)) % n + n) % n;
            e_[p.first + j] = std::norm(out[bin]);
        }
    }
    const std::size_t nf = freq_.size();
    for (std::size_t k = 0; k < nf; ++k) {
        mean_[k] += alpha_ * (e_[k] - mean_[k]);
        if (k + shift_steps_ < nf) prod_[k] += alpha_ * (e_[k] * e_[k + shift_steps_] - prod_[k]);
    }
}

void BandDetector::update_noise() {
    std::vector<double> m;
    for (Part& p : parts_) {
        const double centre = bank_.centre_hz(p.channel);
        m.assign(mean_.begin() + index_of(centre - kNoiseSpanHz), mean_.begin() + index_of(centre + kNoiseSpanHz) + 1);
        const std::size_t q = m.size() / 10;
        std::nth_element(m.begin(), m.begin() + static_cast<long>(q), m.end());
        p.noise = m[q];
    }
}

double BandDetector::noise_at(double hz) const {
    if (parts_.empty()) return 0;
    const long i = bank_.channel_of(hz) - parts_.front().channel;
    return parts_[static_cast<std::size_t>(std::clamp(i, 0L, static_cast<long>(parts_.size()) - 1))].noise;
}

double BandDetector::lowest_noise() const {
    double n = 0;
    for (const Part& p : parts_)
        if (n == 0 || p.noise < n) n = p.noise;
    return n;
}

}  // namespace modem
