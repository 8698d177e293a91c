// The multi-channel receiver (see skimmer.h): the band's audio in, decimated
// once, watched by the detector, and handed to a main receiver per channel
// and speed; the channels opened, decided and closed here.
#include "modem/skimmer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

#include "modem/fir_design.h"

namespace modem {

namespace {

constexpr double kRate = 8000;           // the skimmer's rate: the passband and a margin
constexpr double kGridHz = 10;           // the detector's frequency step
constexpr double kFrameS = 0.012;        // its frame, about one 75 Bd element
constexpr double kMomentsS = 1.0;        // how long its moments remember
constexpr double kLookS = 0.25;          // how often it looks for new signals
constexpr double kHistoryS = 12.0;       // a new lane hears this much of the band's past first (a weak
                                         // station among neighbours stands out some seconds after it began)
constexpr double kOpenContrast = 1.7;    // keyed tone over noise (as a power ratio) that opens a channel
constexpr double kOpenKeyed = 0.2;       // and this share of the tones' product goes against each other
                                         // (what keeps noise out: the contrast only what is too weak, so
                                         // that a weak station in a fade is seen when it comes up)
constexpr double kOpenStrong = 4;        // keyed tone this far out of the noise opens with
constexpr double kOpenKeyedStrong = 0.1; // this share: a strong neighbour's tone beside one of a
                                         // station's tones adds its power to the product, not to
                                         // what goes against, and dilutes the share
constexpr double kOpenSpanHz = 60;       // a channel's metric must be the highest this far around
constexpr double kApartHz = 120;         // nothing opens this close to a channel whose speed is decided
constexpr double kSameHz = 60;           // two channels tuned this close hold one signal (nothing opens so
                                         // close to one undecided)
constexpr int kMaxChannels = 24;         // the CPU's bound, well above a full band
constexpr double kUndecidedS = 30;       // a channel with no speed decided by then closes
constexpr double kQuietS = 20;           // a decided channel quiet this long, its signal gone, closes
constexpr double kEmptyS = 10;           // a channel none of whose speeds received a character by then closes,
constexpr double kEmptyHoldS = 30;       // and nothing opens where it was for this long
constexpr double kChannelBauds = 0.25;   // a lane's channel filter: half the shift, the AFC's reach, this much of the speed,
constexpr double kChannelEdgeHz = 40;    // and an edge this wide
constexpr double kLaneRateHz = 2000;     // a lane's filters run at this rate, the channel being narrow
constexpr double kRecentreHz = 15;       // a young channel's AFC this far off its centre: it opened off its signal
                                         // (20 Hz off, the channel filter lets in a strong neighbour's tone),
constexpr double kRecentreFromS = 1.0;   // once its AFC has had this long,
constexpr double kRecentreS = 4.0;       // and until this long after it opened (the past its new lanes hear
                                         // still holds nearly all the old ones did)
constexpr int kRecentreChars = 3;        // the lane trusted on it has received this much

}  // namespace

// Energy at each grid frequency in short frames, and its moments.
struct Skimmer::Detector {
    int window = 96, hop = 48;
    int shift_steps = 17;
    std::vector<double> freq;                  // grid frequencies
    std::vector<std::complex<float>> table;    // windowed rotations, one row per frequency
    std::vector<float> buf;                    // the frame being filled (a ring of `window`)
    std::size_t pos = 0;
    std::int64_t seen = 0;
    double alpha = 0;
    std::vector<double> mean, prod;            // each frequency's mean energy; each pair's mean product
    std::vector<double> e;

    double against(std::size_t k) const {
        if (k + shift_steps >= freq.size()) return 0;
        return std::sqrt(std::max(0.0, mean[k] * mean[k + shift_steps] - prod[k]));
    }
};

Skimmer::Skimmer(const SkimConfig& c) : c_(c), det_(std::make_unique<Detector>()) {
    dec_ = std::max(1, static_cast<int>(std::floor(c_.sample_rate / kRate)));
    fs_ = c_.sample_rate / dec_;
    if (dec_ > 1) {
        // Blackman-windowed sinc at the new rate's half: flat over the
        // passband, what folds into it far down.
        const int taps = 20 * dec_ + 1;
        lp_ = blackman_lowpass(taps, 0.5 / dec_);
        in_ring_.assign(taps, 0.0f);
    }
    Detector& d = *det_;
    d.window = std::max(16, static_cast<int>(std::lround(kFrameS * fs_)));
    d.hop = d.window / 2;
    d.shift_steps = std::max(1, static_cast<int>(std::lround(c_.shift_hz / kGridHz)));
    for (double f = c_.low_hz; f <= c_.high_hz + 1e-9; f += kGridHz) d.freq.push_back(f);
    d.table.resize(d.freq.size() * d.window);
    for (std::size_t k = 0; k < d.freq.size(); ++k)
        for (int n = 0; n < d.window; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / d.window);
            d.table[k * d.window + n] = std::polar(static_cast<float>(w), static_cast<float>(-2 * std::numbers::pi * d.freq[k] * n / fs_));
        }
    d.buf.assign(d.window, 0.0f);
    d.alpha = 1 - std::exp(-d.hop / (kMomentsS * fs_));
    d.mean.assign(d.freq.size(), 0);
    d.prod.assign(d.freq.size(), 0);
    d.e.assign(d.freq.size(), 0);
    next_look_ = static_cast<std::int64_t>(kLookS * fs_);
}

Skimmer::~Skimmer() = default;

std::int64_t Skimmer::audio_us() const { return static_cast<std::int64_t>(std::floor(n_in_ * 1e6 / c_.sample_rate)); }

void Skimmer::push(const float* x, std::size_t n) {
    lanes_.erase(std::remove_if(lanes_.begin(), lanes_.end(), [](const Lane& l) { return l.closing; }), lanes_.end());
    block_.clear();
    const std::size_t history = static_cast<std::size_t>(kHistoryS * fs_);
    Detector& d = *det_;
    for (std::size_t k = 0; k < n; ++k) {
        float y = x[k];
        if (dec_ > 1) {
            in_ring_[in_pos_] = x[k];
            in_pos_ = in_pos_ + 1 == in_ring_.size() ? 0 : in_pos_ + 1;
            if (++n_in_ % dec_ != 0) continue;
            float acc = 0;
            std::size_t p = in_pos_;  // the oldest sample
            for (float h : lp_) {
                acc += h * in_ring_[p];
                p = p + 1 == in_ring_.size() ? 0 : p + 1;
            }
            y = acc;
        } else {
            ++n_in_;
        }
        ++n_;
        block_.push_back(y);
        recent_.push_back(y);
        if (recent_.size() > history) recent_.pop_front();
        d.buf[d.pos] = y;
        d.pos = d.pos + 1 == d.buf.size() ? 0 : d.pos + 1;
        if (++d.seen % d.hop == 0 && d.seen >= d.window) frame();
        if (n_ >= next_look_) {
            // The lanes hear the band up to here before the look decides
            // on them, so that a new lane starts where the band stands.
            for (Lane& l : lanes_) l.rx->push(block_.data(), block_.size());
            block_.clear();
            look();
            next_look_ += static_cast<std::int64_t>(kLookS * fs_);
        }
    }
    for (Lane& l : lanes_) l.rx->push(block_.data(), block_.size());
    block_.clear();
}

void Skimmer::frame() {
    Detector& d = *det_;
    const std::size_t nf = d.freq.size();
    const int w = d.window;
    for (std::size_t k = 0; k < nf; ++k) {
        const std::complex<float>* t = &d.table[k * w];
        float re = 0, im = 0;
        std::size_t p = d.pos;  // the oldest sample of the frame
        for (int i = 0; i < w; ++i) {
            const float v = d.buf[p];
            re += v * t[i].real();
            im += v * t[i].imag();
            p = p + 1 == d.buf.size() ? 0 : p + 1;
        }
        d.e[k] = double(re) * re + double(im) * im;
    }
    const double a = d.alpha;
    for (std::size_t k = 0; k < nf; ++k) {
        d.mean[k] += a * (d.e[k] - d.mean[k]);
        if (k + d.shift_steps < nf) d.prod[k] += a * (d.e[k] * d.e[k + d.shift_steps] - d.prod[k]);
    }
}

double Skimmer::contrast_db(double centre_hz) const {
    const Detector& d = *det_;
    const double lower = centre_hz - d.shift_steps * kGridHz / 2;
    const long k0 = std::lround((lower - c_.low_hz) / kGridHz);
    double best = 0;
    for (long k = k0 - 2; k <= k0 + 2; ++k)
        if (k >= 0 && k < static_cast<long>(d.freq.size())) best = std::max(best, d.against(static_cast<std::size_t>(k)));
    if (!(noise_ > 0) || !(best > 0)) return -99;
    return 10 * std::log10(2 * best / noise_);
}

void Skimmer::look() {
    Detector& d = *det_;
    // The band's noise in one frequency: a low percentile of the means,
    // below the signals however many there are.
    std::vector<double> m = d.mean;
    const std::size_t q = m.size() / 10;
    std::nth_element(m.begin(), m.begin() + q, m.end());
    noise_ = m[q];
    tend_channels();
    if (!(noise_ > 0)) return;
    const int span = static_cast<int>(kOpenSpanHz / kGridHz);
    const std::size_t pairs = d.freq.size() > static_cast<std::size_t>(d.shift_steps) ? d.freq.size() - d.shift_steps : 0;
    // A channel whose speed is decided keeps the band around it; one still
    // undecided (it may sit between two stations, on neither) only what
    // would be its own signal.
    std::set<int> decided;
    for (const Lane& l : lanes_)
        if (l.chosen) decided.insert(l.channel);
    std::vector<double> ag(pairs);
    for (std::size_t k = 0; k < pairs; ++k) ag[k] = d.against(k);
    for (std::size_t k = 0; k < pairs; ++k) {
        // Out of the noise, and the two going against each other as a
        // keyed signal's tones do, not merely two strong unrelated ones.
        const double contrast = 2 * ag[k] / noise_;
        const double keyed = contrast >= kOpenStrong ? kOpenKeyedStrong : kOpenKeyed;
        if (contrast < kOpenContrast || ag[k] * ag[k] < keyed * d.mean[k] * d.mean[k + d.shift_steps]) continue;
        bool peak = true;
        for (int j = -span; j <= span && peak; ++j) {
            const long i = static_cast<long>(k) + j;
            if (j == 0 || i < 0 || i >= static_cast<long>(pairs)) continue;
            peak = ag[i] < ag[k] || (ag[i] == ag[k] && j > 0);
        }
        if (!peak) continue;
        const double centre = d.freq[k] + d.shift_steps * kGridHz / 2;
        bool near = false;
        for (const Empty& e : empty_) near = near || std::fabs(e.centre_hz - centre) < kSameHz;
        int channels = 0, last = 0;
        for (const Lane& l : lanes_) {
            const double apart = decided.count(l.channel) ? kApartHz : kSameHz;
            if (std::fabs(l.tuned_hz() - centre) < apart || std::fabs(l.centre_hz - centre) < apart) near = true;
            if (l.channel != last) ++channels, last = l.channel;
        }
        if (!near && channels < kMaxChannels) open_channel(centre, c_.bauds);
    }
}

int Skimmer::open_channel(double centre_hz, const std::vector<double>& bauds, double chosen_baud) {
    const int ch = next_channel_++;
    const double half = c_.shift_hz / 2;
    const std::int64_t first = n_ - static_cast<std::int64_t>(recent_.size());
    const std::vector<float> past(recent_.begin(), recent_.end());
    for (double baud : bauds) {
        RxConfig rc;
        rc.sample_rate = fs_;
        rc.mark_hz = c_.mark_upper ? centre_hz + half : centre_hz - half;
        rc.space_hz = c_.mark_upper ? centre_hz - half : centre_hz + half;
        rc.squelch = c_.squelch;
        rc.squelch_db = c_.squelch_db;
        // Each lane hears its own channel: the tones, the AFC's reach and
        // the near half of the keying's first sidebands, neighbours 250 Hz
        // away far down (a wider channel lets in more of them than the
        // sidebands are worth to a weak station).
        rc.channel_hz = half + rc.afc_span_hz + kChannelBauds * baud;
        rc.channel_edge_hz = kChannelEdgeHz;
        rc.work_rate_hz = kLaneRateHz;
        Lane l;
        l.id = next_lane_++;
        l.channel = ch;
        l.centre_hz = centre_hz;
        l.baud = baud;
        l.origin_us = static_cast<std::int64_t>(std::floor(first * 1e6 / fs_));
        l.opened_us = static_cast<std::int64_t>(std::floor(n_ * 1e6 / fs_));
        l.last_char_us = l.opened_us;
        l.rx = std::make_unique<Demodulator>(rc);
        l.rx->set_baud(baud);
        l.rx->push(past.data(), past.size());
        l.chosen = bauds.size() == 1 || baud == chosen_baud;
        lanes_.push_back(std::move(l));
    }
    return ch;
}

void Skimmer::choose(int lane_id) {
    int ch = -1;
    for (const Lane& l : lanes_)
        if (l.id == lane_id) ch = l.channel;
    for (Lane& l : lanes_)
        if (l.channel == ch) (l.id == lane_id ? l.chosen : l.closing) = true;
}

void Skimmer::close_channel(int channel) {
    for (Lane& l : lanes_)
        if (l.channel == channel) l.closing = true;
}

void Skimmer::tend_channels() {
    const std::int64_t now = static_cast<std::int64_t>(std::floor(n_ * 1e6 / fs_));
    empty_.erase(std::remove_if(empty_.begin(), empty_.end(), [&](const Empty& e) { return e.until_us <= now; }), empty_.end());
    for (Lane& l : lanes_)
        if (l.rx->characters() > l.seen_chars) l.seen_chars = l.rx->characters(), l.last_char_us = now;
    // A channel whose speed nothing chose in time carries no text; a
    // chosen one closes when its signal has been gone a while.
    for (std::size_t i = 0; i < lanes_.size();) {
        std::size_t j = i;
        bool decided = false;
        while (j < lanes_.size() && lanes_[j].channel == lanes_[i].channel) decided = decided || lanes_[j++].chosen;
        bool empty = !decided && now - lanes_[i].opened_us > kEmptyS * 1e6;
        for (std::size_t k = i; k < j; ++k) empty = empty && lanes_[k].seen_chars == 0 && !lanes_[k].closing;
        if (empty) empty_.push_back({lanes_[i].centre_hz, now + static_cast<std::int64_t>(kEmptyHoldS * 1e6)});
        for (std::size_t k = i; k < j; ++k) {
            Lane& l = lanes_[k];
            if (empty || (!decided && now - l.opened_us > kUndecidedS * 1e6)) l.closing = true;
            if (l.chosen && now - l.last_char_us > kQuietS * 1e6 && contrast_db(l.tuned_hz()) < 10 * std::log10(kOpenContrast))
                l.closing = true;
        }
        i = j;
    }
    recentre_channels(now);
    // Two channels on one signal (the AFC brought one onto the other's):
    // the one that received less goes.
    for (Lane& a : lanes_)
        for (Lane& b : lanes_) {
            if (a.channel >= b.channel || a.closing || b.closing || !(a.chosen || b.chosen)) continue;
            if (std::fabs(a.tuned_hz() - b.tuned_hz()) >= kSameHz) continue;
            Lane& loser = (a.chosen && !b.chosen) || (a.chosen == b.chosen && a.seen_chars >= b.seen_chars) ? b : a;
            for (Lane& l : lanes_)
                if (l.channel == loser.channel) l.closing = true;
        }
}

// The detector's frames are short (an element of 75 Bd), so it sees each
// frequency broadly, and a station beside a neighbour or in a fade can
// peak most of the AFC's reach away from its tones: its lanes then sit at
// the edge of their reach and their channel filter, and read it badly.
// Seen in the first seconds, while the band's past the lanes keep still
// holds what they heard, the channel opens anew where its AFC points, with
// the speeds it still has (the one chosen chosen), and the old lanes close
// as replaced: the new ones hear the same past again.
void Skimmer::recentre_channels(std::int64_t now) {
    struct Move {
        std::size_t first, last;  // the channel's lanes
        double centre_hz;
        std::vector<double> bauds;
        double chosen_baud;
    };
    std::vector<Move> moves;
    for (std::size_t i = 0; i < lanes_.size();) {
        std::size_t j = i;
        while (j < lanes_.size() && lanes_[j].channel == lanes_[i].channel) ++j;
        const Lane& first = lanes_[i];
        const double age_s = (now - first.opened_us) / 1e6;
        const Lane* trusted = nullptr;  // the chosen speed, or the one that received most
        bool closing = false;
        for (std::size_t k = i; k < j; ++k) {
            const Lane& l = lanes_[k];
            closing = closing || l.closing;
            if (l.chosen || (!(trusted && trusted->chosen) && (!trusted || l.seen_chars > trusted->seen_chars))) trusted = &l;
        }
        if (!closing && !first.recentred && age_s >= kRecentreFromS && age_s <= kRecentreS && trusted &&
            trusted->seen_chars >= kRecentreChars && std::fabs(trusted->rx->afc_offset_hz()) >= kRecentreHz) {
            Move m{i, j, trusted->tuned_hz(), {}, trusted->chosen ? trusted->baud : 0.0};
            for (std::size_t k = i; k < j; ++k) m.bauds.push_back(lanes_[k].baud);
            moves.push_back(std::move(m));
        }
        i = j;
    }
    // Opening appends lanes; the old ones keep their places.
    for (const Move& m : moves) {
        const int ch = open_channel(m.centre_hz, m.bauds, m.chosen_baud);
        for (Lane& l : lanes_)
            if (l.channel == ch) l.recentred = true;
        for (std::size_t k = m.first; k < m.last; ++k) lanes_[k].closing = true, lanes_[k].replaced_by = ch;
    }
}

}  // namespace modem
