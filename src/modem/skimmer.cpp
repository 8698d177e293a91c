// The multi-channel receiver (see skimmer.h): the band's audio in, decimated
// once, watched by the detector, and handed to a main receiver per channel
// and speed; the channels opened, decided and closed here.
// In: the band's samples, the text layer's choices
// Out: the channels and their lanes' levels
// Called by: nearend/skim_text.cpp
#include "modem/skimmer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

#include "modem/fir_design.h"

namespace modem {

namespace {

// A decided tone stands this far over its noise (a power ratio: 6 dB),
// a bare one no more than this (3 dB); judged on lanes that received this
// many characters.
constexpr double kToneKeyed = 4.0, kToneBare = 2.0;
constexpr int kToneCharsSeen = 8;
constexpr double kSpacingHz = 1000;      // the filter bank's channels: 2 kHz of samples each
constexpr double kMomentsS = 1.0;        // how long the detector's moments remember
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
constexpr int kMaxChannels = 24;         // the CPU's bound, well above a full band of 3 kHz,
constexpr double kMaxChannelsPerKhz = 6; // and as many a kHz of a wider one (stations 170 Hz apart)
constexpr double kUndecidedS = 30;       // a channel with no speed decided by then closes
constexpr double kQuietS = 20;           // a decided channel quiet this long, its signal gone, closes
constexpr double kEmptyS = 10;           // a channel none of whose speeds received a character by then closes,
constexpr double kEmptyHoldS = 30;       // and nothing opens where it was for this long
constexpr double kChannelBauds = 0.25;   // a lane's channel filter: half the shift, the AFC's reach, this much of the speed,
constexpr double kChannelEdgeHz = 40;    // and an edge this wide
constexpr double kRecentreHz = 15;       // a young channel's AFC this far off its centre: it opened off its signal
                                         // (20 Hz off, the channel filter lets in a strong neighbour's tone),
constexpr double kRecentreFromS = 1.0;   // once its AFC has had this long,
constexpr double kRecentreS = 4.0;       // and until this long after it opened (the past its new lanes hear
                                         // still holds nearly all the old ones did)
constexpr int kRecentreChars = 3;        // the lane trusted on it has received this much
constexpr double kMaxLagS = 3.0;         // a channel's lanes hear at most this far behind the band
constexpr double kNeighbourHz = 450;     // a neighbour this close (centre to centre) is taken out of a channel
constexpr double kStrongerDb = 3;        // when it stands this much stronger
constexpr double kStrengthFollow = 0.2;  // a channel's strength follows its contrast by this much a look
constexpr double kWeakestDb = 0;         // from no lower (a fade takes the contrast to nothing)
constexpr double kKeyingKeptS = 14.0;    // a lane's keying kept this long behind what it settled (a new lane hears 12 s)
constexpr int kBandSenseLead = 2;        // the band's stations have shown a sense: this many more chosen in it
constexpr double kBothWaysS = 6;         // a channel in the band's sense alone unread as text by then,
constexpr int kBothWaysChars = 15;       // a lane of it having received this much, opens again both ways
constexpr double kShiftedHz = 25;        // a channel this close to one shift from another shares a tone with it

}  // namespace

SkimConfig SkimConfig::iq_band(double sample_rate) {
    SkimConfig c;
    c.iq = true;
    c.sample_rate = sample_rate;
    const double spacing = sample_rate / std::max(2, 2 * static_cast<int>(std::lround(sample_rate / kSpacingHz / 2)));
    c.high_hz = sample_rate / 2 - 1.5 * spacing;
    c.low_hz = -c.high_hz;
    c.mark = MarkSense::upper;
    return c;
}

Skimmer::Skimmer(const SkimConfig& c) : c_(c), bank_(std::make_unique<Channelizer>(c.sample_rate, kSpacingHz)) {
    fs_ = bank_->channel_rate();
    det_ = std::make_unique<BandDetector>(*bank_, c_.low_hz, c_.high_hz, c_.shift_hz, kMomentsS);
    // The channels a lane can hear: those of the lowest and the highest tone.
    first_channel_ = bank_->channel_of(c_.low_hz);
    const int last = bank_->channel_of(c_.high_hz);
    history_.assign(static_cast<std::size_t>(last - first_channel_ + 1),
                    std::vector<std::complex<float>>(static_cast<std::size_t>((kHistoryS + kMaxLagS) * fs_) + 1, {0, 0}));
    next_look_ = static_cast<std::int64_t>(kLookS * fs_);
    max_channels_ = static_cast<std::size_t>(
        std::max<double>(kMaxChannels, std::ceil(kMaxChannelsPerKhz * (c_.high_hz - c_.low_hz) / 1000)));
}

Skimmer::~Skimmer() = default;

std::int64_t Skimmer::audio_us() const { return static_cast<std::int64_t>(std::floor(n_in_ * 1e6 / c_.sample_rate)); }

double Skimmer::row_us(std::int64_t row) const { return bank_->band_sample(row) * 1e6 / c_.sample_rate; }

double Skimmer::noise_floor(double hz) const { return det_->noise_at(hz); }

void Skimmer::push(const float* x, std::size_t n) {
    // Audio is the real part of a complex band whose upper half holds its
    // tones: twice the samples, so that a tone keeps its amplitude there.
    wide_.resize(n);
    for (std::size_t k = 0; k < n; ++k) wide_[k] = {2 * x[k], 0.0f};
    push_iq(wide_.data(), n);
}

void Skimmer::push_iq(const std::complex<float>* x, std::size_t n) {
    channels_.erase(std::remove_if(channels_.begin(), channels_.end(), [](const Channel& c) { return !c.open(); }),
                    channels_.end());
    // The band in pieces of a look at most, so that the bank's rows of one
    // piece are few.
    const std::size_t piece = static_cast<std::size_t>(std::max(1.0, c_.sample_rate * kLookS / 4));
    for (std::size_t k = 0; k < n; k += piece) {
        const std::size_t m = std::min(piece, n - k);
        rows_.clear();
        const std::size_t got = bank_->push(x + k, m, rows_);
        n_in_ += static_cast<std::int64_t>(m);
        take_rows(got);
    }
    hear_block();
}

void Skimmer::take_rows(std::size_t rows) {
    const int m = bank_->channels();
    for (std::size_t r = 0; r < rows; ++r) {
        const std::complex<float>* row = &rows_[r * m];
        const std::size_t at = static_cast<std::size_t>(n_ % static_cast<std::int64_t>(history_.front().size()));
        for (std::size_t h = 0; h < history_.size(); ++h) {
            const int c = first_channel_ + static_cast<int>(h);
            history_[h][at] = row[((c % m) + m) % m];
        }
        ++n_;
        det_->take(row);
        if (n_ >= next_look_) {
            // The lanes hear the band up to here before the look decides
            // on them, so that a new lane starts where the band stands.
            hear_block();
            look();
            next_look_ += static_cast<std::int64_t>(kLookS * fs_);
        }
    }
}

void Skimmer::hear_rows(int bank_channel, std::int64_t from, std::int64_t to, Lane& l) {
    const auto& ring = history_[static_cast<std::size_t>(bank_channel - first_channel_)];
    const std::int64_t size = static_cast<std::int64_t>(ring.size());
    from = std::max(from, to - size + 1);
    while (from < to) {
        const std::int64_t at = from % size;
        const std::int64_t run = std::min(to - from, size - at);
        l.rx->push_iq(ring.data() + at, static_cast<std::size_t>(run));
        from += run;
    }
}

const std::complex<float>* Skimmer::history_at(int bank_channel, std::int64_t row) const {
    const auto& ring = history_[static_cast<std::size_t>(bank_channel - first_channel_)];
    return &ring[static_cast<std::size_t>(row % static_cast<std::int64_t>(ring.size()))];
}

void Skimmer::hear_block() {
    // The strongest first: a channel hears on only as far as the keying of
    // its stronger neighbours is known, and theirs is known once they heard.
    std::vector<Channel*> order;
    for (Channel& c : channels_) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [](const Channel* a, const Channel* b) { return a->strength_db > b->strength_db; });
    for (Channel* c : order) hear_on(*c);
}

void Skimmer::hear_on(Channel& c) {
    double ready = static_cast<double>(n_);
    const std::vector<const Channel*> out = c_.subtract ? stronger_neighbours(c, ready) : std::vector<const Channel*>{};
    c.taken_out.clear();
    for (const Channel* a : out) c.taken_out.push_back(a->id);
    const std::int64_t lag_most = static_cast<std::int64_t>(kMaxLagS * fs_);
    std::int64_t to = std::min<std::int64_t>(n_, static_cast<std::int64_t>(std::floor(ready)));
    // No further behind than the lag allows: what cannot be cleaned in time is heard as it is.
    std::int64_t plain_to = std::max(c.heard_rows, n_ - lag_most);
    if (to < plain_to) {
        for (Lane& l : c.lanes) hear_rows(c.bank_channel, c.heard_rows, plain_to, l);
        c.heard_rows = plain_to;
    }
    if (to > c.heard_rows) {
        if (out.empty()) {
            for (Lane& l : c.lanes) hear_rows(c.bank_channel, c.heard_rows, to, l);
        } else {
            std::vector<std::complex<float>> rows;
            cleaned_rows(c, out, c.heard_rows, to, rows);
            for (Lane& l : c.lanes) l.rx->push_iq(rows.data(), rows.size());
        }
        c.heard_rows = to;
    }
    keep_keying(c);
}

void Skimmer::keep_keying(Channel& c) {
    for (Lane& l : c.lanes) {
        auto& changes = l.rx->changes();
        if (l.copied > changes.size()) l.copied = 0;  // the text layer took them
        const double per_us = fs_ * 1e-6;
        for (; l.copied < changes.size(); ++l.copied) {
            const Demodulator::Change& ch = changes[l.copied];
            l.keying.push_back({static_cast<double>(c.first_row) + (ch.t_us - Demodulator::kLatencyUs) * per_us, ch.level});
        }
        l.settled_row = static_cast<double>(c.first_row) + (l.rx->settled_us() - Demodulator::kLatencyUs) * per_us;
        const double keep_from = l.settled_row - kKeyingKeptS * fs_;
        std::size_t drop = 0;
        while (drop + 1 < l.keying.size() && l.keying[drop + 1].at < keep_from) ++drop;
        if (drop > 0) l.keying.erase(l.keying.begin(), l.keying.begin() + static_cast<long>(drop));
    }
}

std::vector<const Skimmer::Channel*> Skimmer::stronger_neighbours(const Channel& c, double& ready_row) const {
    std::vector<const Channel*> out;
    const double here = c.lanes.empty() ? c.centre_hz : c.tuned_hz(c.lanes.front());
    for (const Channel& a : channels_) {
        if (&a == &c || a.state != Channel::State::receiving || a.lanes.size() != 1) continue;
        const Lane& l = a.lanes.front();
        if (std::fabs(a.tuned_hz(l) - here) > kNeighbourHz || a.strength_db < c.strength_db + kStrongerDb) continue;
        out.push_back(&a);
        ready_row = std::min(ready_row, l.settled_row - rebuild_pad(fs_ / l.baud));
    }
    return out;
}

void Skimmer::cleaned_rows(const Channel& c, const std::vector<const Channel*>& out, std::int64_t from, std::int64_t to,
                           std::vector<std::complex<float>>& into) const {
    into.resize(static_cast<std::size_t>(to - from));
    for (std::int64_t r = from; r < to; ++r) into[static_cast<std::size_t>(r - from)] = *history_at(c.bank_channel, r);
    const double centre = bank_->centre_hz(c.bank_channel);
    std::vector<std::complex<float>> y, rebuilt(into.size());
    for (const Channel* a : out) {
        const Lane& l = a->lanes.front();
        const double element = fs_ / l.baud;
        RebuildSpan span{.from = from, .to = to, .pad = rebuild_pad(element)};
        y.resize(static_cast<std::size_t>(to - from + 2 * span.pad));
        const std::int64_t oldest = std::max<std::int64_t>(0, n_ - static_cast<std::int64_t>(history_.front().size()) + 1);
        for (std::int64_t r = from - span.pad; r < to + span.pad; ++r)
            y[static_cast<std::size_t>(r - from + span.pad)] = r >= oldest && r < n_ ? *history_at(c.bank_channel, r) : 0.0f;
        const double half = c_.shift_hz / 2, mid = a->tuned_hz(l) - centre;
        const double mark = (l.mark_upper ? mid + half : mid - half) / fs_, space = (l.mark_upper ? mid - half : mid + half) / fs_;
        std::fill(rebuilt.begin(), rebuilt.end(), std::complex<float>(0, 0));
        rebuild_keying(l.keying, element, mark, space, y.data(), span, rebuilt.data());
        for (std::size_t k = 0; k < into.size(); ++k) into[k] -= rebuilt[k];
    }
}

double Skimmer::contrast_db(double centre_hz) const {
    const BandDetector& d = *det_;
    const double lower = centre_hz - d.shift_steps() * d.step_hz() / 2;
    const double noise = d.noise_at(centre_hz);
    if (d.size() == 0 || lower < d.freq(0) - 3 * d.step_hz() || lower > d.freq(d.size() - 1) + 3 * d.step_hz()) return -99;
    const long k0 = d.index_of(lower);
    double best = 0;
    for (long k = k0 - 2; k <= k0 + 2; ++k)
        if (k >= 0 && k < static_cast<long>(d.size())) best = std::max(best, d.against(static_cast<std::size_t>(k)));
    if (!(noise > 0) || !(best > 0)) return -99;
    return 10 * std::log10(2 * best / noise);
}

void Skimmer::look() {
    BandDetector& d = *det_;
    d.update_noise();
    tend_channels();
    if (!(d.lowest_noise() > 0)) return;
    const int span = static_cast<int>(std::lround(kOpenSpanHz / d.step_hz()));
    const std::size_t shift = static_cast<std::size_t>(d.shift_steps());
    const std::size_t pairs = d.size() > shift ? d.size() - shift : 0;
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
        const double centre = d.freq(k) + shift * d.step_hz() / 2;
        const double noise = d.noise_at(centre);
        if (!(noise > 0)) continue;
        const double contrast = 2 * ag[k] / noise;
        const double keyed = contrast >= kOpenStrong ? kOpenKeyedStrong : kOpenKeyed;
        if (contrast < kOpenContrast || ag[k] * ag[k] < keyed * d.mean(k) * d.mean(k + shift)) continue;
        bool peak = true;
        for (int j = -span; j <= span && peak; ++j) {
            const long i = static_cast<long>(k) + j;
            if (j == 0 || i < 0 || i >= static_cast<long>(pairs)) continue;
            peak = ag[i] < ag[k] || (ag[i] == ag[k] && j > 0);
        }
        if (!peak) continue;
        bool near = false;
        for (const Empty& e : empty_) near = near || std::fabs(e.centre_hz - centre) < kSameHz;
        for (const Channel& c : channels_) {
            const double apart = decided.count(c.id) ? kApartHz : kSameHz;
            for (const Lane& l : c.lanes)
                if (std::fabs(c.tuned_hz(l) - centre) < apart || std::fabs(c.centre_hz - centre) < apart) near = true;
            // One shift from a decided channel and weaker: its copy through one shared tone.
            if (decided.count(c.id) && beside_by_a_shift(centre, c) &&
                contrast_db(centre) < contrast_db(c.tuned_hz(c.lanes.front())))
                near = true;
        }
        if (near || channels_.size() >= max_channels_) continue;
        open_channel(centre, lane_kinds());
        // In the band's sense alone, where it was not given: to be read as text in it.
        channels_.back().sense_learned = c_.mark == MarkSense::either && channels_.back().sense != MarkSense::either;
    }
}

MarkSense Skimmer::band_sense() const {
    if (c_.mark != MarkSense::either) return c_.mark;
    if (chosen_senses_[1] >= chosen_senses_[0] + kBandSenseLead) return MarkSense::upper;
    if (chosen_senses_[0] >= chosen_senses_[1] + kBandSenseLead) return MarkSense::lower;
    return MarkSense::either;
}

std::vector<Skimmer::LaneKind> Skimmer::lane_kinds() const {
    const MarkSense sense = band_sense();
    std::vector<LaneKind> kinds;
    for (bool upper : {true, false}) {
        if (sense == (upper ? MarkSense::lower : MarkSense::upper)) continue;
        for (double baud : c_.bauds) kinds.push_back({.baud = baud, .mark_upper = upper});
    }
    return kinds;
}

int Skimmer::open_channel(double centre_hz, const std::vector<LaneKind>& kinds, double strength_db) {
    const int id = next_channel_++;
    if (kinds.empty()) return id;
    const double half = c_.shift_hz / 2;
    const std::int64_t first = std::max<std::int64_t>(0, n_ - static_cast<std::int64_t>(history_.front().size()) + 1);
    Channel c;
    c.id = id;
    c.centre_hz = centre_hz;
    c.bank_channel = std::clamp(bank_->channel_of(centre_hz), first_channel_,
                                first_channel_ + static_cast<int>(history_.size()) - 1);
    c.origin_us = static_cast<std::int64_t>(std::floor(row_us(first)));
    c.opened_us = static_cast<std::int64_t>(std::floor(n_ * 1e6 / fs_));
    c.first_row = first;
    c.heard_rows = first;
    c.strength_db = strength_db > -90 ? strength_db : std::max(contrast_db(centre_hz), kWeakestDb);
    // Its tones where they stand in its bank channel.
    const double at = centre_hz - bank_->centre_hz(c.bank_channel);
    c.sense = kinds.front().mark_upper ? MarkSense::upper : MarkSense::lower;
    for (const LaneKind& k : kinds) {
        const double baud = k.baud;
        if (k.mark_upper != kinds.front().mark_upper) c.sense = MarkSense::either;
        RxConfig rc;
        rc.sample_rate = fs_;
        rc.complex_input = true;
        rc.mark_hz = k.mark_upper ? at + half : at - half;
        rc.space_hz = k.mark_upper ? at - half : at + half;
        rc.squelch = c_.squelch;
        rc.squelch_db = c_.squelch_db;
        // Each lane hears its own channel: the tones, the AFC's reach and
        // the near half of the keying's first sidebands, neighbours 250 Hz
        // away far down (a wider channel lets in more of them than the
        // sidebands are worth to a weak station).
        rc.channel_hz = half + rc.afc_span_hz + kChannelBauds * baud;
        rc.channel_edge_hz = kChannelEdgeHz;
        rc.work_rate_hz = fs_;
        Lane l;
        l.id = next_lane_++;
        l.baud = baud;
        l.mark_upper = k.mark_upper;
        l.last_char_us = c.opened_us;
        l.rx = std::make_unique<Demodulator>(rc);
        l.rx->set_baud(baud);
        c.lanes.push_back(std::move(l));
    }
    if (c.lanes.size() == 1) c.state = Channel::State::receiving, c.chosen_lane = c.lanes.front().id;
    channels_.push_back(std::move(c));
    // Its lanes hear the band's last seconds, its stronger neighbours taken out as far as they can be.
    hear_on(channels_.back());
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
        c.sense = c.lanes.front().mark_upper ? MarkSense::upper : MarkSense::lower;
        c.sense_learned = false;
        ++chosen_senses_[c.lanes.front().mark_upper ? 1 : 0];
        if (c.state == Channel::State::choosing) c.state = Channel::State::receiving;
        return;
    }
}

void Skimmer::choose_sense(int channel, bool mark_upper) {
    for (Channel& c : channels_) {
        if (c.id != channel || c.sense_known()) continue;
        c.sense_learned = false;
        // The other sense's lanes go now: nothing reads them again.
        c.lanes.erase(std::remove_if(c.lanes.begin(), c.lanes.end(), [&](const Lane& l) { return l.mark_upper != mark_upper; }),
                      c.lanes.end());
        c.sense = mark_upper ? MarkSense::upper : MarkSense::lower;
        if (c.lanes.size() == 1 && c.state == Channel::State::choosing)
            c.state = Channel::State::receiving, c.chosen_lane = c.lanes.front().id, ++chosen_senses_[mark_upper ? 1 : 0];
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
    for (Channel& c : channels_) {
        for (Lane& l : c.lanes)
            if (l.rx->characters() > l.seen_chars) l.seen_chars = l.rx->characters(), l.last_char_us = now;
        if (!c.lanes.empty()) {
            const double contrast = contrast_db(c.tuned_hz(c.lanes.front()));
            c.strength_db += kStrengthFollow * (std::max(contrast, kWeakestDb) - c.strength_db);
        }
    }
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
    // the speeds (and senses) it still has; one in the band's sense alone
    // whose text reads as none opens anew both ways (a station keyed the
    // other way), where it is. Opening appends channels; the old ones keep
    // their places.
    struct Move {
        std::size_t from;  // the channel's index
        double centre_hz;
        std::vector<LaneKind> kinds;
        bool both_ways;
    };
    std::vector<Move> moves;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const Channel& c = channels_[i];
        if (const Lane* trusted = opened_off_signal(c, now)) {
            Move m{.from = i, .centre_hz = c.tuned_hz(*trusted), .kinds = {}, .both_ways = false};
            for (const Lane& l : c.lanes) m.kinds.push_back({.baud = l.baud, .mark_upper = l.mark_upper});
            moves.push_back(std::move(m));
        } else if (unread_in_band_sense(c, now)) {
            Move m{.from = i, .centre_hz = c.centre_hz, .kinds = {}, .both_ways = true};
            for (bool upper : {true, false})
                for (const Lane& l : c.lanes) m.kinds.push_back({.baud = l.baud, .mark_upper = upper});
            moves.push_back(std::move(m));
        }
    }
    for (const Move& m : moves) {
        const double strength = channels_[m.from].strength_db;
        const int id = open_channel(m.centre_hz, m.kinds, strength);
        channels_.back().reopened = true;
        Channel& old = channels_[m.from];
        // Moved onto its signal, it is still to be read as text in the band's
        // sense; opened again both ways, it takes the sense that reads.
        channels_.back().sense_learned = !m.both_ways && old.sense_learned;
        old.state = Channel::State::replaced;
        old.replaced_by = id;
    }
    close_same_signal();
    close_shifted_copies(now);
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

// Opened in the band's sense alone, it has heard a signal keyed for some
// seconds (a lane received a good many characters) that reads as no text
// in that sense.
bool Skimmer::unread_in_band_sense(const Channel& c, std::int64_t now) const {
    if (!c.sense_learned || c.state != Channel::State::choosing || now - c.opened_us < kBothWaysS * 1e6) return false;
    for (const Lane& l : c.lanes)
        if (l.seen_chars >= kBothWaysChars) return true;
    return false;
}

bool Skimmer::beside_by_a_shift(double centre_hz, const Channel& d) const {
    for (const Lane& l : d.lanes)
        if (std::fabs(std::fabs(d.tuned_hz(l) - centre_hz) - c_.shift_hz) < kShiftedHz) return true;
    return false;
}

// Whether decided channel d reads the station of channel c, one shift
// away, through the tone they share alone: d's own tone away from c
// carries nothing, while a lane of c in the other sense that has received
// shows both of its tones keyed. A station of d's own would key the tone d
// lacks, and a station fading on one tone (d's far tone gone in a fade)
// leaves c's far tone bare as well.
bool Skimmer::reads_through_shared_tone(const Channel& d, const Channel& c) const {
    // A lane's tone on one side (0 mark, 1 space).
    auto tone = [](const Lane& l, bool upper) { return upper == l.mark_upper ? 0 : 1; };
    const Lane& dl = d.lanes.front();
    const bool c_above = c.centre_hz > d.tuned_hz(dl);
    const int shared = tone(dl, c_above);
    if (dl.rx->tone_over_noise(shared) < kToneKeyed || dl.rx->tone_over_noise(1 - shared) > kToneBare) return false;
    // A copy reads in the other sense (through the shared tone, a station
    // read in its own sense would come out inverted).
    for (const Lane& l : c.lanes) {
        if (l.seen_chars < kToneCharsSeen || l.mark_upper == dl.mark_upper) continue;
        if (l.rx->tone_over_noise(0) >= kToneKeyed && l.rx->tone_over_noise(1) >= kToneKeyed) return true;
    }
    return false;
}

// A channel one shift from a decided one shares a tone with it, and in the
// other sense reads that station through the shared tone alone (the
// receiver's decisions follow one tone where the other fades): the same
// signal, worse. Where the decided one is that copy (its far tone bare, the
// other channel's both keyed: the copy decided first), it closes and
// nothing opens there a while. Else, while the decided one is keyed and
// the detector sees the undecided one weaker (only one of its tones
// keyed), the undecided one closes so. A decided channel never closes on
// the detector's word alone: it may be what leaks across, the station
// beside it still choosing.
void Skimmer::close_shifted_copies(std::int64_t now) {
    for (Channel& d : channels_) {
        if (d.state != Channel::State::receiving) continue;
        for (const Channel& c : channels_) {
            if (&c == &d || !c.open() || !beside_by_a_shift(c.centre_hz, d) || !reads_through_shared_tone(d, c)) continue;
            empty_.push_back({.centre_hz = d.centre_hz, .until_us = now + static_cast<std::int64_t>(kEmptyHoldS * 1e6)});
            close(d);
            break;
        }
    }
    for (const Channel& d : channels_) {
        if (d.state != Channel::State::receiving) continue;
        const double keyed = contrast_db(d.tuned_hz(d.lanes.front()));
        if (keyed < 10 * std::log10(kOpenContrast)) continue;
        for (Channel& c : channels_) {
            if (c.state != Channel::State::choosing || !beside_by_a_shift(c.centre_hz, d) || contrast_db(c.centre_hz) >= keyed)
                continue;
            empty_.push_back({.centre_hz = c.centre_hz, .until_us = now + static_cast<std::int64_t>(kEmptyHoldS * 1e6)});
            close(c);
        }
    }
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
