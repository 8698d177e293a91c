// The filter bank (see channelizer.h) on liquid-dsp's firpfbchr.
// In: the band's complex samples
// Out: the channels' rows
// Called by: the skimmer (skimmer.cpp), bench/skim_neighbour, bench/fft_speed
//
// The prototype is designed here with its Kaiser window, the bank made
// under the transform planner's lock.
#include "modem/channelizer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "modem/fft.h"
#include "modem/fir_design.h"
#include "modem/liquid_dsp.h"

namespace modem {

namespace {
constexpr double kPassOfSpacing = 0.85;  // flat out to here
constexpr double kStopOfSpacing = 1.15;  // and this far down from here
constexpr double kStopDb = 70;
}  // namespace

Channelizer::Channelizer(double rate, double spacing_hz) : rate_(rate) {
    m_ = std::max(2, 2 * static_cast<int>(std::lround(rate / spacing_hz / 2)));
    const double spacing = rate_ / m_;
    // The prototype at the band's rate: its half-amplitude point at one
    // spacing (the middle of its edge), as long as the edge needs, in
    // whole rounds of the bank (2 M m taps).
    const double edge = (kStopOfSpacing - kPassOfSpacing) * spacing;
    std::vector<float> h = kaiser_lowpass(spacing, edge, rate_, kStopDb);
    const int m = std::max(1, static_cast<int>(std::ceil(static_cast<double>(h.size()) / (2 * m_))));
    taps_ = 2 * m_ * m;
    h = kaiser_lowpass_taps(taps_, spacing / rate_, kStopDb);
    // Unit gain through a channel: the bank sums the taps over M.
    double sum = 0;
    for (float v : h) sum += v;
    for (float& v : h) v = static_cast<float>(v * m_ / sum);
    std::lock_guard<std::mutex> g(planner_lock());
    q_ = firpfbchr_crcf_create(static_cast<unsigned>(m_), static_cast<unsigned>(m_ / 2), static_cast<unsigned>(m), h.data());
    in_.assign(m_ / 2, {0, 0});
}

Channelizer::~Channelizer() {
    std::lock_guard<std::mutex> g(planner_lock());
    firpfbchr_crcf_destroy(static_cast<firpfbchr_crcf>(q_));
}

int Channelizer::channel_of(double hz) const {
    const int c = static_cast<int>(std::lround(hz / spacing_hz()));
    return std::clamp(c, -m_ / 2, m_ / 2 - 1);
}

std::size_t Channelizer::push(const std::complex<float>* x, std::size_t n, std::vector<std::complex<float>>& rows) {
    auto* q = static_cast<firpfbchr_crcf>(q_);
    const std::size_t block = in_.size();
    std::size_t done = 0;
    for (std::size_t k = 0; k < n;) {
        const std::size_t take = std::min(n - k, block - have_);
        std::copy(x + k, x + k + take, in_.begin() + static_cast<long>(have_));
        have_ += take, k += take;
        if (have_ < block) break;
        have_ = 0;
        firpfbchr_crcf_push(q, reinterpret_cast<liquid_float_complex*>(in_.data()));
        const std::size_t at = rows.size();
        rows.resize(at + m_);
        firpfbchr_crcf_execute(q, reinterpret_cast<liquid_float_complex*>(rows.data() + at));
        ++done;
    }
    return done;
}

}  // namespace modem
