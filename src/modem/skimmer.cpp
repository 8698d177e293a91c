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
    channels_.erase(std::remove_if(channels_.begin(), channels_.end(), [](const Channel& c) { return !c.open(); }),
                    channels_.end());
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
            hear_block();
            look();
            next_look_ += static_cast<std::int64_t>(kLookS * fs_);
        }
    }
    hear_block();
}

void Skimmer::hear_block() {
    for (Channel& c : channels_)
        for (Lane& l : c.lanes) l.rx->push(block_.data(), block_.size());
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
    std::set<int> decided;  // as the look began
    for (const Channel& c : channels_)
        if (c.decided()) decided.insert(c.id);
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
        for (const Channel& c : channels_) {
            const double apart = decided.count(c.id) ? kApartHz : kSameHz;
            for (const Lane& l : c.lanes)
                if (std::fabs(c.tuned_hz(l) - centre) < apart || std::fabs(c.centre_hz - centre) < apart) near = true;
        }
        if (!near && channels_.size() < static_cast<std::size_t>(kMaxChannels)) open_channel(centre, c_.bauds);
    }
}

int Skimmer::open_channel(double centre_hz, const std::vector<double>& bauds) {
    const int id = next_channel_++;
    if (bauds.empty()) return id;
    const double half = c_.shift_hz / 2;
    const std::int64_t first = n_ - static_cast<std::int64_t>(recent_.size());
    const std::vector<float> past(recent_.begin(), recent_.end());
    Channel c;
    c.id = id;
    c.centre_hz = centre_hz;
    c.origin_us = static_cast<std::int64_t>(std::floor(first * 1e6 / fs_));
    c.opened_us = static_cast<std::int64_t>(std::floor(n_ * 1e6 / fs_));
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
        l.baud = baud;
        l.last_char_us = c.opened_us;
        l.rx = std::make_unique<Demodulator>(rc);
        l.rx->set_baud(baud);
        l.rx->push(past.data(), past.size());
        c.lanes.push_back(std::move(l));
    }
    if (c.lanes.size() == 1) c.state = Channel::State::receiving, c.chosen_lane = c.lanes.front().id;
    channels_.push_back(std::move(c));
    return id;
}

void Skimmer::choose(int lane_id) {
    for (Channel& c : channels_) {
        auto it = std::find_if(c.lanes.begin(), c.lanes.end(), [&](const Lane& l) { return l.id == lane_id; });
        if (it == c.lanes.end()) continue;
        // The speeds that lost go now: nothing reads them again.
        Lane kept = std::move(*it);
        c.lanes.clear();
        c.lanes.push_back(std::move(kept));
        c.chosen_lane = lane_id;
        if (c.state == Channel::State::choosing) c.state = Channel::State::receiving;
        return;
    }
}

void Skimmer::close(Channel& c) {
    if (c.open()) c.state = Channel::State::closing;
}

void Skimmer::close_channel(int channel) {
    for (Channel& c : channels_)
        if (c.id == channel) close(c);
}

void Skimmer::tend_channels() {
    const std::int64_t now = static_cast<std::int64_t>(std::floor(n_ * 1e6 / fs_));
    empty_.erase(std::remove_if(empty_.begin(), empty_.end(), [&](const Empty& e) { return e.until_us <= now; }), empty_.end());
    for (Channel& c : channels_)
        for (Lane& l : c.lanes)
            if (l.rx->characters() > l.seen_chars) l.seen_chars = l.rx->characters(), l.last_char_us = now;
    // A channel whose speed nothing chose in time carries no text; a
    // chosen one closes when its signal has been gone a while.
    for (Channel& c : channels_) {
        if (!c.open()) continue;
        if (heard_nothing(c, now)) {
            empty_.push_back({.centre_hz = c.centre_hz, .until_us = now + static_cast<std::int64_t>(kEmptyHoldS * 1e6)});
            close(c);
        } else if (undecided_too_long(c, now) || gone_quiet(c, now)) {
            close(c);
        }
    }
    // A channel opened off its signal opens anew where its AFC points, with
    // the speeds it still has. Opening appends channels; the old ones keep
    // their places.
    struct Move {
        std::size_t from;  // the channel's index
        double centre_hz;
        std::vector<double> bauds;
    };
    std::vector<Move> moves;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const Channel& c = channels_[i];
        if (const Lane* trusted = opened_off_signal(c, now)) {
            Move m{.from = i, .centre_hz = c.tuned_hz(*trusted), .bauds = {}};
            for (const Lane& l : c.lanes) m.bauds.push_back(l.baud);
            moves.push_back(std::move(m));
        }
    }
    for (const Move& m : moves) {
        const int id = open_channel(m.centre_hz, m.bauds);
        channels_.back().reopened = true;
        Channel& old = channels_[m.from];
        old.state = Channel::State::replaced;
        old.replaced_by = id;
    }
    close_same_signal();
}

bool Skimmer::heard_nothing(const Channel& c, std::int64_t now) const {
    if (c.decided() || now - c.opened_us <= kEmptyS * 1e6) return false;
    for (const Lane& l : c.lanes)
        if (l.seen_chars != 0) return false;
    return true;
}

bool Skimmer::undecided_too_long(const Channel& c, std::int64_t now) const {
    return !c.decided() && now - c.opened_us > kUndecidedS * 1e6;
}

bool Skimmer::gone_quiet(const Channel& c, std::int64_t now) const {
    for (const Lane& l : c.lanes)
        if (c.chosen(l) && now - l.last_char_us > kQuietS * 1e6 && contrast_db(c.tuned_hz(l)) < 10 * std::log10(kOpenContrast))
            return true;
    return false;
}

// The detector's frames are short (an element of 75 Bd), so it sees each
// frequency broadly, and a station beside a neighbour or in a fade can
// peak most of the AFC's reach away from its tones: its lanes then sit at
// the edge of their reach and their channel filter, and read it badly.
// Seen in the first seconds, while the band's past the lanes keep still
// holds what they heard, the channel opens anew where its AFC points (the
// chosen speed chosen), and the old one is replaced: the new lanes hear
// the same past again. The lane trusted on it is the chosen speed, or the
// one that received most; returned if the channel should move.
const Skimmer::Lane* Skimmer::opened_off_signal(const Channel& c, std::int64_t now) const {
    const double age_s = (now - c.opened_us) / 1e6;
    if (!c.open() || c.reopened || age_s < kRecentreFromS || age_s > kRecentreS) return nullptr;
    const Lane* trusted = nullptr;
    for (const Lane& l : c.lanes)
        if (c.chosen(l) || (!(trusted && c.chosen(*trusted)) && (!trusted || l.seen_chars > trusted->seen_chars))) trusted = &l;
    if (!trusted || trusted->seen_chars < kRecentreChars || std::fabs(trusted->rx->afc_offset_hz()) < kRecentreHz) return nullptr;
    return trusted;
}

// Two channels on one signal (the AFC brought one onto the other's), one
// of them decided: the undecided one goes, or of two decided the one that
// received less.
void Skimmer::close_same_signal() {
    auto near = [](const Channel& a, const Channel& b) {
        for (const Lane& la : a.lanes)
            for (const Lane& lb : b.lanes)
                if (std::fabs(a.tuned_hz(la) - b.tuned_hz(lb)) < kSameHz) return true;
        return false;
    };
    using State = Channel::State;
    for (Channel& a : channels_)
        for (Channel& b : channels_) {
            if (a.id >= b.id || !a.open() || !b.open() || (a.state != State::receiving && b.state != State::receiving)) continue;
            if (!near(a, b)) continue;
            if (a.state != b.state)
                close(a.state == State::receiving ? b : a);
            else  // each a receiving channel's one lane
                close(a.lanes.front().seen_chars >= b.lanes.front().seen_chars ? b : a);
        }
}

}  // namespace modem
