// The tuning spectrum (spectrum.h): a windowed transform (FFTW's) ten times a
// second, its averages, the strongest pair of a shift; and the tuning
// point that joins it to a receiver and to the keys.
// In: audio samples; the keys' moves
// Out: the frames and averages; the tuned pair, the picture
// Called by: the receiver, the tuning and band map keys, the displays
//   (spectrum.h has the list)
#include "modem/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modem/demodulator.h"
#include "modem/fft.h"

namespace modem {

namespace {
// The transform doubles from 256 until its bins are no wider than this: at 48000 samples a second
// it stops at 8192, bins of about 5.9 Hz.
constexpr double kMaxBinHz = 6;
constexpr float kFast = 0.5f;   // the spectrum's average: a few frames
constexpr float kSlow = 0.12f;  // the finder's: the best part of a second, so that both tones of a keyed pair show
constexpr double kJumpMinDb = 6;

// The small addend keeps the logarithm finite: zero power reads as -200 dB.
double db(double p) { return 10 * std::log10(p + 1e-20); }
}  // namespace

Spectrum::Spectrum(double sample_rate) : rate_(sample_rate) {
    n_ = 256;
    while (rate_ / static_cast<double>(n_) > kMaxBinHz) n_ *= 2;
    hop_ = static_cast<std::size_t>(std::lround(rate_ / kFramesPerSecond));
    window_.resize(n_);
    double sum = 0;
    for (std::size_t k = 0; k < n_; ++k) {
        window_[k] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n_)));
        sum += window_[k];
    }
    for (float& w : window_) w = static_cast<float>(w / sum);  // a full-scale tone's bin is then 1/4 in power
    ring_.assign(n_, 0.0f);
    fft_ = std::make_unique<RealFft>(n_);
    last_.assign(n_ / 2 + 1, 0.0f);
    fast_ = slow_ = last_;
}

Spectrum::~Spectrum() = default;

// True if at least one frame was completed. A block longer than a hop runs several frames, and
// last_ then holds only the newest, though both averages took in each of them.
bool Spectrum::push(const float* x, std::size_t n) {
    bool done = false;
    for (std::size_t i = 0; i < n; ++i) {
        ring_[pos_] = x[i];
        pos_ = pos_ + 1 == n_ ? 0 : pos_ + 1;
        if (filled_ < n_) ++filled_;
        if (++since_ >= hop_) {
            since_ = 0;
            frame();
            done = true;
        }
    }
    return done;
}

// The last n_ samples (zeros before the first), windowed and transformed.
void Spectrum::frame() {
    float* in = fft_->in();
    for (std::size_t k = 0; k < n_; ++k) in[k] = ring_[(pos_ + k) % n_] * window_[k];  // pos_ is the oldest
    fft_->run();
    const std::complex<float>* buf = fft_->out();
    const bool first = frames_ == 0;
    for (std::size_t k = 0; k < last_.size(); ++k) {
        float p = std::norm(buf[k]);
        last_[k] = p;
        fast_[k] = first ? p : fast_[k] + kFast * (p - fast_[k]);
        slow_[k] = first ? p : slow_[k] + kSlow * (p - slow_[k]);
    }
    ++frames_;
}

// The highest of three bins, because a tone lying between bins splits its power and the rounding
// may pick the weaker side. Bins outside the spectrum count as zero.
double Spectrum::power_at(double hz) const {
    const long k = std::lround(hz / bin_hz());
    double p = 0;
    for (long j = k - 1; j <= k + 1; ++j)
        if (j >= 0 && j < static_cast<long>(slow_.size())) p = std::max(p, double(slow_[static_cast<std::size_t>(j)]));
    return p;
}

// The median power of the range, which signals barely lift while they fill well under half of its
// bins. An empty range gives 0.
double Spectrum::floor(double lo_hz, double hi_hz) const {
    const std::size_t a = std::min(slow_.size() - 1, static_cast<std::size_t>(std::max(0.0, lo_hz / bin_hz())));
    const std::size_t b = std::min(slow_.size(), static_cast<std::size_t>(std::max(0.0, hi_hz / bin_hz())) + 1);
    if (b <= a) return 0;
    // A copy, because nth_element reorders what it searches.
    std::vector<float> v(slow_.begin() + static_cast<long>(a), slow_.begin() + static_cast<long>(b));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The peak near bin k, placed between the bins by a parabola through the
// logarithms of its neighbours.
double Spectrum::refine(const std::vector<float>& p, std::size_t k) const {
    std::size_t best = k;
    for (std::size_t j = k > 0 ? k - 1 : 0; j <= k + 1 && j < p.size(); ++j)
        if (p[j] > p[best]) best = j;
    // At either end of the spectrum a neighbour is missing, so the bin's own centre is returned.
    if (best == 0 || best + 1 >= p.size()) return static_cast<double>(best) * bin_hz();
    const double a = db(p[best - 1]), b = db(p[best]), c = db(p[best + 1]);
    const double den = a - 2 * b + c;
    // Neighbours of -10 and -6 dB around a peak of -4 give den = -8 and d = 0.25, a quarter of a
    // bin up. A flat top has den = 0 and stays on the bin.
    const double d = den < 0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0;
    return (static_cast<double>(best) + d) * bin_hz();
}

// Each candidate pair scores as its weaker tone, so a lone strong carrier cannot win. When it
// returns false, lower_hz is left unset.
bool Spectrum::strongest_pair(double shift_hz, double lo_hz, double hi_hz, double min_db, double& lower_hz) const {
    const double s = shift_hz / bin_hz();
    // The limits keep k - 1 and k + 1 inside the spectrum, as near() reads both without checking.
    const long k0 = std::max(1L, std::lround(lo_hz / bin_hz()));
    const long k1 = std::min(static_cast<long>(slow_.size()) - 2, std::lround((hi_hz - shift_hz) / bin_hz()));
    auto near = [&](long k) {
        return std::max({slow_[static_cast<std::size_t>(k - 1)], slow_[static_cast<std::size_t>(k)],
                         slow_[static_cast<std::size_t>(k + 1)]});
    };
    double best = 0;
    long at = -1;
    for (long k = k0; k <= k1; ++k) {
        const long k2 = std::lround(static_cast<double>(k) + s);
        if (k2 + 1 >= static_cast<long>(slow_.size())) break;
        const double score = std::min(near(k), near(k2));
        // On a tie the lowest bin stays. With tones peaking at bins 100 and 129, bin 99 already
        // scores the same through near(), and refine() then steps up to the true peaks.
        if (score > best) best = score, at = k;
    }
    if (at < 0 || db(best) - db(floor(lo_hz, hi_hz)) < min_db) return false;
    const double f1 = refine(slow_, static_cast<std::size_t>(at));
    const double f2 = refine(slow_, static_cast<std::size_t>(std::lround(static_cast<double>(at) + s)));
    // The mean of two estimates of the lower tone, f1 and f2 - shift_hz: 2126 and 2294 at a shift
    // of 170 give 2125.
    lower_hz = (f1 + f2 - shift_hz) / 2;
    return true;
}

void Spectrum::columns(const std::vector<float>& spec, double lo_hz, double hi_hz, int n, std::vector<float>& out) const {
    out.assign(static_cast<std::size_t>(n), -200.0f);
    const double w = (hi_hz - lo_hz) / n;
    for (int c = 0; c < n; ++c) {
        const double f0 = lo_hz + c * w, f1 = f0 + w;
        long a = std::lround(f0 / bin_hz()), b = std::lround(f1 / bin_hz()) - 1;
        // A column narrower than a bin may contain none, so it shows the nearest one. Wider
        // columns take their loudest bin, which keeps a thin tone visible.
        if (b < a) b = a;
        float p = 0;
        for (long k = a; k <= b; ++k)
            if (k >= 0 && k < static_cast<long>(spec.size())) p = std::max(p, spec[static_cast<std::size_t>(k)]);
        out[static_cast<std::size_t>(c)] = static_cast<float>(db(p));
    }
}

TuningPoint::TuningPoint(Tones configured, bool split, bool afc)
    : configured_(configured), tuned_(configured), split_(split) {
    lo_ = 200;
    const double top = std::max(configured.mark, configured.space) + 300;
    hi_ = std::max(3000.0, std::ceil(top / 500) * 500);
    pic_.lo_hz = lo_;
    pic_.hi_hz = hi_;
    pic_.listening = pic_.transmit = configured;
    pic_.split = split;
    pic_.afc = afc;
}

void TuningPoint::audio(const float* x, std::size_t n, double sample_rate) {
    std::lock_guard<std::mutex> g(lock_);
    // A changed sample rate needs a new transform, so the averages start afresh; the waterfall
    // rows already drawn remain.
    if (!spec_ || rate_ != sample_rate) {
        spec_ = std::make_unique<Spectrum>(sample_rate);
        rate_ = sample_rate;
    }
    if (!spec_->push(x, n)) return;
    pic_.heard = true;
    std::vector<float> cols;
    spec_->columns(spec_->last(), lo_, hi_, TuningPicture::kColumns, cols);
    pic_.waterfall.push_front(std::move(cols));
    if (pic_.waterfall.size() > TuningPicture::kWaterfall) pic_.waterfall.pop_back();
    spec_->columns(spec_->fast(), lo_, hi_, TuningPicture::kColumns, pic_.spectrum);
    const double fl = spec_->floor(lo_, hi_);
    pic_.floor_db = static_cast<float>(db(fl));
    // The weaker tone decides, so the contrast is high only when both tones stand out of the
    // floor.
    const double weaker = std::min(spec_->power_at(pic_.listening.mark), spec_->power_at(pic_.listening.space));
    pic_.contrast_db = db(weaker) - db(fl);
    ++pic_.generation;
}

// The caller keeps its own `seen`, so several callers can each learn of a change once. Moves made
// between two calls collapse into the latest tones.
bool TuningPoint::asked(std::uint64_t& seen, Tones& rx) const {
    std::lock_guard<std::mutex> g(lock_);
    if (seen == asked_) return false;
    seen = asked_;
    rx = tuned_;
    return true;
}

// Reports where the receiver really listens. Only the picture changes: tuned_ and the transmit
// tones do not follow the AFC.
void TuningPoint::listening(Tones rx, double afc_hz) {
    std::lock_guard<std::mutex> g(lock_);
    Tones l{rx.mark + afc_hz, rx.space + afc_hz};
    if (l.mark == pic_.listening.mark && l.space == pic_.listening.space && afc_hz == pic_.afc_hz) return;
    pic_.listening = l;
    pic_.afc_hz = afc_hz;
    ++pic_.generation;
}

// The caller must already hold lock_. False means either refused tones or tones already tuned; in
// both cases asked_ stays put and no receiver is told to retune.
bool TuningPoint::move_to(Tones t) {
    // Before any audio has come the rate is unknown, and 48000 stands in for the check.
    const double rate = rate_ > 0 ? rate_ : 48000;
    if (std::min(t.mark, t.space) < lo_ || std::max(t.mark, t.space) > hi_ ||
        !check_tones(t.mark, t.space, rate, nullptr))
        return false;
    if (t.mark == tuned_.mark && t.space == tuned_.space) return false;
    tuned_ = t;
    ++asked_;
    pic_.transmit = split_ ? configured_ : tuned_;
    ++pic_.generation;
    return true;
}

bool TuningPoint::nudge(double hz) {
    std::lock_guard<std::mutex> g(lock_);
    // Both tones move together, which keeps the shift, and from the tuned tones rather than from
    // where the AFC has drifted.
    return move_to({tuned_.mark + hz, tuned_.space + hz});
}

bool TuningPoint::home() {
    std::lock_guard<std::mutex> g(lock_);
    return move_to(configured_);
}

// False before any audio, when no pair stands kJumpMinDb over the floor, or when the pair found is
// the one already tuned.
bool TuningPoint::jump() {
    std::lock_guard<std::mutex> g(lock_);
    if (!spec_) return false;
    const double shift = configured_.shift();
    double lower;
    if (!spec_->strongest_pair(shift, lo_, hi_, kJumpMinDb, lower)) return false;
    lower = std::round(lower);
    // The pair keeps the configured order of its tones.
    Tones t = configured_.mark < configured_.space ? Tones{lower, lower + shift} : Tones{lower + shift, lower};
    return move_to(t);
}

Tones TuningPoint::transmit() const {
    std::lock_guard<std::mutex> g(lock_);
    return split_ ? configured_ : tuned_;
}

Tones TuningPoint::tuned() const {
    std::lock_guard<std::mutex> g(lock_);
    return tuned_;
}

// Counts accepted retunings only, whereas generation() also advances with new frames and listening
// changes.
std::uint64_t TuningPoint::tune_generation() const {
    std::lock_guard<std::mutex> g(lock_);
    return asked_;
}

// Copies the whole picture, waterfall included, under the lock; comparing generation() first
// avoids the copy when nothing has changed.
TuningPicture TuningPoint::picture() const {
    std::lock_guard<std::mutex> g(lock_);
    return pic_;
}

std::uint64_t TuningPoint::generation() const {
    std::lock_guard<std::mutex> g(lock_);
    return pic_.generation;
}

}  // namespace modem
