// The steady carriers found and taken out.
// In: the front end's decimated band; Out: the band less its carriers
// Called by: the front end (see carrier_canceller.h)
#include "modem/carrier_canceller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

constexpr double kLookSeconds = 1.0;    // the stretch transformed: bins of about a hertz
constexpr double kLooksPerSecond = 2.0;
constexpr double kLineDb = 18.0;        // a line stands this far over the median of the band, and over the band beside it
constexpr int kBesideFrom = 3, kBesideTo = 8;  // bins: beside a line, beyond the window's spread of it
constexpr double kSameHz = 1.5;         // found again within this
constexpr int kSeenToCancel = 2;        // looks in a row before it is taken out
constexpr int kMissedToDrop = 2;        // and without it before it is let be
constexpr double kToneGuardHz = 18.0;   // nothing found this near the tones is a carrier
constexpr double kToneLeaveHz = 10.0;   // and a carrier taken out is let be when the tones come this near
                                        // (a carrier beside them pulls the AFC toward it until it is out)
constexpr double kFollowSeconds = 0.25;  // the amplitude's time constant: the notch's width
constexpr double kHzPull = 0.5;         // share of the measured frequency error taken at each look
constexpr std::size_t kMostLines = 4;

}  // namespace

void CarrierCanceller::reset(double rate, double span_hz) {
    rate_ = rate;
    span_hz_ = span_hz;
    std::size_t n = 64;
    while (static_cast<double>(n) < kLookSeconds * rate) n *= 2;
    fft_ = std::make_unique<ComplexFft>(n);
    window_.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        window_[k] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)));
    ring_.assign(n, {0, 0});
    pos_ = filled_ = since_ = 0;
    hop_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate / kLooksPerSecond)));
    alpha_ = 1 - std::exp(-1 / (kFollowSeconds * rate));
    lines_.clear();
}

void CarrierCanceller::set_hz(Line& l, double hz) const {
    l.hz = hz;
    l.rot = std::polar(1.0, 2 * std::numbers::pi * hz / rate_);
}

std::complex<float> CarrierCanceller::take(std::complex<float> y, const GuardedTones& tones) {
    const std::size_t n = ring_.size();
    if (n == 0) return y;
    ring_[pos_] = y;
    pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
    if (filled_ < n) ++filled_;
    std::complex<double> out = y;
    for (Line& l : lines_) {
        // Each line's amplitude is followed from the band as it comes (a
        // one-pole average of the band turned down by the line), whether
        // it is taken out yet or not.
        l.amp += alpha_ * (std::complex<double>(y) * std::conj(l.ph) - l.amp);
        if (l.cancelling) out -= l.amp * l.ph;
        l.ph *= l.rot;
    }
    if (++since_ >= hop_) {
        since_ = 0;
        for (Line& l : lines_) l.ph /= std::abs(l.ph);
        // Half a look's stretch already places a carrier well enough.
        if (2 * filled_ >= n) look(tones);
    }
    return {static_cast<float>(out.real()), static_cast<float>(out.imag())};
}

void CarrierCanceller::look(const GuardedTones& tones) {
    const std::size_t n = ring_.size();
    // The stretch heard so far, the oldest first (zeros before it).
    std::complex<float>* in = fft_->in();
    for (std::size_t k = 0; k < n; ++k) in[k] = ring_[(pos_ + k) % n] * window_[k];
    fft_->run();
    const std::complex<float>* buf = fft_->out();
    const double bin = rate_ / static_cast<double>(n);
    const int reach = static_cast<int>(span_hz_ / bin);
    auto power = [&](int k) { return std::norm(buf[static_cast<std::size_t>((k + static_cast<int>(n)) % static_cast<int>(n))]); };
    std::vector<double> p;
    for (int k = -reach; k <= reach; ++k) p.push_back(power(k));
    std::vector<double> sorted = p;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double floor = sorted[sorted.size() / 2];
    const double over = floor * std::pow(10, kLineDb / 10);
    // The lines of this look: local peaks far over the band, placed between
    // the bins by the parabola through the logs of the three.
    std::vector<double> found;
    for (int k = -reach + 1; k < reach; ++k) {
        const double c = p[static_cast<std::size_t>(k + reach)];
        const double a = p[static_cast<std::size_t>(k + reach - 1)], b = p[static_cast<std::size_t>(k + reach + 1)];
        if (!(c > over && c >= a && c > b)) continue;
        // And a line, far over the band beside it: a signal's own
        // spectrum, however it stands over the noise, is no narrower than
        // its keying.
        double beside = 0;
        for (int j = kBesideFrom; j <= kBesideTo; ++j) beside += power(k - j) + power(k + j);
        beside /= 2 * (kBesideTo - kBesideFrom + 1);
        if (!(c > beside * std::pow(10, kLineDb / 10))) continue;
        const double la = std::log(a + 1e-30), lc = std::log(c), lb = std::log(b + 1e-30);
        const double d = la - 2 * lc + lb;
        const double off = d < 0 ? std::clamp(0.5 * (la - lb) / d, -0.5, 0.5) : 0.0;
        found.push_back((k + off) * bin);
    }
    // Near the receiver's own tones, or those of the pair the signal is
    // received on.
    auto near_tones = [&](double hz, double guard, bool carried) {
        auto near = [&](double a, double b) { return std::fabs(hz - a) < guard || std::fabs(hz - b) < guard; };
        return near(tones.own_mark_hz, tones.own_space_hz) || (carried && near(tones.mark_hz, tones.space_hz));
    };
    const double look_s = static_cast<double>(hop_) / rate_;
    for (Line& l : lines_) {
        auto it = std::find_if(found.begin(), found.end(), [&](double hz) { return std::fabs(hz - l.hz) < kSameHz; });
        if (it == found.end()) {
            ++l.missed;
            l.seen = 0;
            continue;
        }
        found.erase(it);
        l.missed = 0;
        ++l.seen;
        // The frequency from how far the followed phase turned since the
        // last look (within a fraction of a turn a look: the transform
        // placed it within a fraction of a bin).
        if (std::abs(l.amp_then) > 0 && std::abs(l.amp) > 0) {
            const double err = std::arg(l.amp * std::conj(l.amp_then)) / (2 * std::numbers::pi * look_s);
            set_hz(l, l.hz + kHzPull * std::clamp(err, -bin, bin));
        }
        l.amp_then = l.amp;
        if (l.seen >= kSeenToCancel && !l.cancelling) l.cancelling = true, ++changes_;
    }
    // Gone, or where the tones are: let be.
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [&](const Line& l) {
                                    const bool drop = l.missed >= kMissedToDrop ||
                                                      (l.cancelling ? near_tones(l.hz, kToneLeaveHz, tones.signal)
                                                                    : near_tones(l.hz, kToneGuardHz, true));
                                    if (drop && l.cancelling) ++changes_;
                                    return drop;
                                }),
                 lines_.end());
    for (double hz : found) {
        if (lines_.size() >= kMostLines || near_tones(hz, kToneGuardHz, true)) continue;
        Line l;
        set_hz(l, hz);
        l.seen = 1;
        lines_.push_back(l);
    }
}

}  // namespace modem
