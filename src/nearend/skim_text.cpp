// The band as text (see skim_text.h): each lane of modem::Skimmer read as
// text by its LaneText, the texts kept as the channels come and go, the
// speeds and senses chosen, and the band map made of it.
// In: the band's audio or I/Q samples, through the skimmer's lanes
// Out: each channel's text, callsign and CQ flag; the band map's stations
// Called by: tools/skim/main.cpp, tools/sim/skim_output.cpp,
//   tools/sim/band_map_sim.cpp, host/band_map.cpp, bench/skim_band.cpp,
//   tests/nearend/skim_test.cpp
#include "nearend/skim_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "nearend/bands.h"
#include "nearend/lane_text.h"
#include "nearend/sense_vote.h"
#include "platform/cp866.h"

namespace nearend {

namespace {

constexpr int kListLetters = 15;         // a channel without a callsign is listed with this much text
constexpr std::size_t kTailChars = 256;  // of a channel's text, for the band map's last words
constexpr double kSameStationHz = 60;    // a channel opened this close to one gone lately is its station's
constexpr double kBeforeS = 60;          // and that lately

using Channel = modem::Skimmer::Channel;

// CP866 text as UTF-8 lines: a line feed ends a line, other control bytes
// (the carriage return) are left out.
std::string printable(const std::string& cp866) {
    std::string out;
    for (char ch : cp866) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b == '\n')
            out += '\n';
        else if (b >= 0x20)
            out += pf::cp866_char_utf8(b);
    }
    return out;
}

}  // namespace

std::string SkimChannel::last_words(int n) const {
    std::vector<std::string> w;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    std::string out;
    for (std::size_t k = w.size() > static_cast<std::size_t>(n) ? w.size() - n : 0; k < w.size(); ++k)
        out += (out.empty() ? "" : " ") + w[k];
    return out;
}

SkimBand::SkimBand(const modem::SkimConfig& c) : skim_(c) {}
SkimBand::~SkimBand() = default;

void SkimBand::push(const float* x, std::size_t n) {
    // The lanes' levels are read after each push, and a lane that opens
    // and closes within one push would leave nothing: a long stretch goes
    // in as a tenth of a second at a time.
    const std::size_t most = std::max<std::size_t>(1, static_cast<std::size_t>(skim_.sample_rate() / 10));
    for (std::size_t k = 0; k < n; k += most) push_block(x + k, std::min(most, n - k));
}

void SkimBand::push_iq(const std::complex<float>* x, std::size_t n) {
    const std::size_t most = std::max<std::size_t>(1, static_cast<std::size_t>(skim_.sample_rate() / 10));
    for (std::size_t k = 0; k < n; k += most) push_block(x + k, std::min(most, n - k));
}

template <class Sample>
void SkimBand::push_block(const Sample* x, std::size_t n) {
    if constexpr (std::is_same_v<Sample, float>)
        skim_.push(x, n);
    else
        skim_.push_iq(x, n);
    after_push();
}

void SkimBand::after_push() {
    pass_on_replaced();
    // The channels read so far and those the skimmer has: the ones left
    // without a live lane by this read went in this push.
    std::set<int> went;
    for (const auto& [id, t] : lanes_) went.insert(t->channel);
    for (const Channel& c : skim_.channels())
        if (c.state != Channel::State::replaced) went.insert(c.id);
    const std::set<int> kept = read_lanes(undecided_kept());
    for (const auto& [id, t] : lanes_) went.erase(t->channel);
    drop_old_gone();
    hand_back_before(went, kept);
    close_misread();
    choose_speeds();
}

// A channel opened anew where its AFC pointed hears the old one's past
// again: the old one's text is forgotten, the text before it (if it went
// on from a channel gone) passes to the new one.
void SkimBand::pass_on_replaced() {
    for (const Channel& c : skim_.channels()) {
        if (c.state != Channel::State::replaced) continue;
        auto b = before_.find(c.id);
        if (b != before_.end()) {
            before_[c.replaced_by] = std::move(b->second);
            before_.erase(b);
        }
        looked_.insert(c.replaced_by);
    }
}

// A channel closing before its speed was decided keeps the text of its
// best reading speed if that caught a callsign: the station was in the
// band map, and a channel opening there later goes on from it. Read
// before this push's levels: channel -> lane.
std::map<int, int> SkimBand::undecided_kept() const {
    std::map<int, int> kept;
    for (const Channel& c : skim_.channels())
        for (const auto& l : c.lanes) {
            auto it = lanes_.find(l.id);
            if (c.open() || c.decided() || it == lanes_.end() || it->second->calls.callsign().empty()) continue;
            auto k = kept.find(c.id);
            if (k == kept.end() || it->second->speed.reads() > lanes_.at(k->second)->speed.reads()) kept[c.id] = l.id;
        }
    return kept;
}

// Every lane's levels read; the lanes of a closing channel go, the text of
// its chosen speed (or the undecided one kept) kept as gone. The channels
// whose text was kept.
std::set<int> SkimBand::read_lanes(const std::map<int, int>& undecided) {
    std::set<int> kept;
    std::map<int, std::unique_ptr<LaneText>> live;
    for (const Channel& c : skim_.channels()) {
        if (c.state == Channel::State::replaced) continue;
        for (const auto& l : c.lanes) {
            std::unique_ptr<LaneText> t = take_lane_text(c, l);
            drain(c, l, *t);
            if (c.open()) {
                live[l.id] = std::move(t);
                continue;
            }
            // The chosen lane of a channel closing keeps its text; the
            // speeds that lost the vote are forgotten.
            const auto k = undecided.find(c.id);
            const bool best = k != undecided.end() && k->second == l.id;
            if ((c.chosen(l) || best) && t->letters > 0 && !t->misread) keep_gone(std::move(t), kept);
        }
    }
    // The lanes closed for reading badly are gone from the skimmer now.
    for (auto& [id, t] : lanes_)
        if (t && t->reopened && !t->misread && t->chosen && t->letters > 0) keep_gone(std::move(t), kept);
    lanes_.swap(live);
    return kept;
}

// The lane's text: the one it had, or a new one (going on from the text of
// a channel gone there lately).
std::unique_ptr<LaneText> SkimBand::take_lane_text(const Channel& c, const modem::Skimmer::Lane& l) {
    auto it = lanes_.find(l.id);
    if (it != lanes_.end()) return std::move(it->second);
    auto t = std::make_unique<LaneText>(l.id, c.id, l.baud, l.mark_upper);
    if (looked_.insert(c.id).second) take_before(c.id, c.centre_hz);
    const auto b = before_.find(c.id);
    if (b != before_.end()) t->after_us = b->second->go_on_us;
    return t;
}

void SkimBand::keep_gone(std::unique_ptr<LaneText> t, std::set<int>& kept) {
    t->gone = true;
    kept.insert(t->channel);
    kept_.push_back(std::move(t));
}

void SkimBand::drop_old_gone() {
    if (keep_gone_s_ < 0) return;
    const std::int64_t now = skim_.audio_us();
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                               [&](const std::unique_ptr<LaneText>& t) { return now - t->heard_us > keep_gone_s_ * 1e6; }),
                kept_.end());
}

// A channel gone in this push without text of its own hands the one
// before back (one that kept its text keeps it joined to that).
void SkimBand::hand_back_before(const std::set<int>& went, const std::set<int>& kept) {
    for (int ch : went) {
        auto it = before_.find(ch);
        if (it == before_.end() || kept.count(ch)) continue;
        kept_.push_back(std::move(it->second));
        before_.erase(it);
    }
}

// A chosen speed whose text stopped reading as text was chosen on too
// little: the channel starts afresh (the detector opens it again).
void SkimBand::close_misread() {
    for (const auto& [id, t] : lanes_)
        if (t->chosen && t->speed.misreads()) {
            // What it read well before stays as the channel's text.
            t->misread = t->speed.reads() < 0;
            t->reopened = true;
            t->forget_misread();
            skim_.close_channel(t->channel);
        }
}

void SkimBand::choose_speeds() {
    std::map<int, std::vector<SpeedCandidate>> by_channel;
    for (const auto& [id, t] : lanes_)
        by_channel[t->channel].push_back(
            {.lane = t->lane, .mark_upper = t->mark_upper, .chosen = t->chosen, .letters = t->letters, .reading = &t->speed});
    std::map<int, bool> sense_known;
    for (const Channel& c : skim_.channels()) sense_known[c.id] = c.sense_known();
    for (auto& [ch, lanes] : by_channel) {
        // RY tells no speed (speed_vote.h): while a lane reads it, what
        // every speed of the channel read goes.
        const bool ry = std::any_of(lanes.begin(), lanes.end(), [](const SpeedCandidate& t) { return t.reading->keys_ry(); });
        if (ry) {
            for (const SpeedCandidate& t : lanes)
                if (!t.chosen) lanes_.at(t.lane)->speed.set_aside();
            continue;
        }
        // Read both ways, the sense first: the other sense's lanes go (in
        // the band's sense alone, it must read as text in it first).
        if (!sense_known[ch]) {
            const SenseChoice sense = choose_sense(lanes);
            if (sense.sense == 0) continue;
            skim_.choose_sense(ch, sense.sense > 0);
            if (sense.lane >= 0) {
                skim_.choose(sense.lane);
                continue;
            }
            std::erase_if(lanes, [&](const SpeedCandidate& t) { return t.mark_upper != (sense.sense > 0); });
        }
        const int lane = choose_speed(lanes);
        if (lane >= 0) skim_.choose(lane);
    }
}

void SkimBand::drain(const Channel& ch, const modem::Skimmer::Lane& l, LaneText& t) {
    t.now_us = skim_.audio_us();
    auto& changes = l.rx->changes();
    for (const auto& c : changes) {
        const std::int64_t at = t.to_line(ch.band_us(c));
        t.lat.level(at, c.level);
        t.rus.level(at, c.level);
    }
    changes.clear();
    const std::int64_t settled = t.to_line(ch.origin_us + l.rx->settled_us() - modem::Demodulator::kLatencyUs) - 1;
    t.lat.advance(settled);
    t.rus.advance(settled);
    t.chosen = ch.chosen(l);
    t.sense_known = ch.sense_known();
    // Between overs and after the audio's end the receivers hear no signal,
    // and their AFC wanders: the offset is where the last character came,
    // the contrast what the audio showed.
    if (t.tuned_hz == 0 || t.letters != t.letters_tuned) t.tuned_hz = ch.tuned_hz(l), t.letters_tuned = t.letters;
    if (end_us_ < 0) t.contrast_db = skim_.contrast_db(t.tuned_hz);
}

void SkimBand::take_before(int channel, double centre_hz) {
    const std::int64_t now = skim_.audio_us();
    auto pick = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        const LaneText& t = **it;
        if (std::fabs(t.tuned_hz - centre_hz) > kSameStationHz || now - t.heard_us > kBeforeS * 1e6) continue;
        if (pick == kept_.end() || t.heard_us > (*pick)->heard_us) pick = it;
    }
    if (pick == kept_.end()) return;
    before_[channel] = std::move(*pick);
    kept_.erase(pick);
}

void SkimBand::keep_gone_for(double seconds) { keep_gone_s_ = std::max(seconds, kBeforeS); }

void SkimBand::finish() {
    // The band map's ages and contrasts stay those of the audio's end.
    end_us_ = skim_.audio_us();
    const std::size_t tenth = static_cast<std::size_t>(skim_.sample_rate() / 10);
    if (skim_.config().iq) {
        const std::vector<std::complex<float>> quiet(tenth, {0.0f, 0.0f});
        for (int k = 0; k < 30; ++k) push_iq(quiet.data(), quiet.size());
    } else {
        const std::vector<float> quiet(tenth, 0.0f);
        for (int k = 0; k < 30; ++k) push(quiet.data(), quiet.size());
    }
}

SkimChannel SkimBand::view(const LaneText& t, bool tail_only) const {
    SkimChannel c;
    c.channel = t.channel;
    c.offset_hz = t.tuned_hz;
    c.baud = t.chosen ? t.baud : 0;
    c.mark = t.chosen || t.sense_known ? (t.mark_upper ? 1 : -1) : 0;
    c.cyrillic = t.script.cyrillic();
    const std::string& text = c.cyrillic ? t.text_rus : t.text_lat;
    c.text = tail_only && text.size() > kTailChars ? text.substr(text.size() - kTailChars) : text;
    c.callsign = t.calls.callsign();
    c.cq = t.calls.cq();
    c.contrast_db = t.contrast_db;
    c.letters = t.letters;
    c.heard_us = t.heard_us;
    c.callsign_us = t.calls.callsign_us();
    c.gone = t.gone;
    auto it = before_.find(t.channel);
    if (it != before_.end()) {
        const SkimChannel b = view(*it->second, tail_only);
        if (!b.text.empty() && !(tail_only && c.text.size() >= kTailChars))
            c.text = c.text.empty() ? b.text : b.text + ' ' + c.text;
        c.letters += b.letters;
        if (c.callsign.empty()) c.callsign = b.callsign, c.cq = b.cq;
        if (b.callsign_us >= 0 && (c.callsign_us < 0 || c.callsign == b.callsign)) c.callsign_us = b.callsign_us;
        if (c.heard_us < 0) c.heard_us = b.heard_us;
    }
    return c;
}

std::map<int, const LaneText*> SkimBand::shown_lanes() const {
    // A channel shows its chosen speed, before the choice the speed whose
    // text reads best.
    std::map<int, const LaneText*> best;
    for (const auto& [id, t] : lanes_) {
        const LaneText*& b = best[t->channel];
        if (!b || t->chosen || (!b->chosen && t->speed.reads() > b->speed.reads())) b = t.get();
    }
    return best;
}

std::vector<SkimChannel> SkimBand::channels() const {
    std::vector<SkimChannel> out;
    for (const auto& t : kept_) out.push_back(view(*t));
    for (const auto& [ch, t] : shown_lanes())
        if (t->letters > 0) out.push_back(view(*t));
    std::sort(out.begin(), out.end(), [](const SkimChannel& a, const SkimChannel& b) { return a.offset_hz < b.offset_hz; });
    return out;
}

std::vector<SkimStation> SkimBand::stations_heard() const {
    std::vector<SkimStation> out;
    const std::int64_t now = audio_us();
    for (const SkimChannel& c : channels()) {
        if ((c.baud <= 0 && c.callsign.empty()) || (c.callsign.empty() && c.letters < kListLetters)) continue;
        out.push_back({c.offset_hz, c.callsign, c.cq, c.gone ? -99.0 : c.contrast_db, (now - c.heard_us) / 1e6,
                       c.channel, c.last_words(5), c.baud});
    }
    return out;
}

std::vector<SkimStation> SkimBand::band_map() const {
    // Only the live channels, each with the tail of its text: the map is
    // made anew twice a second over a session of hours, and the channels
    // gone and the texts grow all the while.
    std::vector<SkimChannel> live;
    for (const auto& [ch, t] : shown_lanes())
        if (t->letters > 0) live.push_back(view(*t, true));
    std::sort(live.begin(), live.end(), [](const SkimChannel& a, const SkimChannel& b) { return a.offset_hz < b.offset_hz; });
    std::vector<SkimStation> out;
    const std::int64_t now = audio_us();
    for (const SkimChannel& c : live) {
        // A channel whose speed is not decided yet is listed once the speed
        // reading best has caught a callsign: the call at the start of an
        // over is shown while the speeds alike (45.45 and 50 Bd) are still
        // told apart.
        if (c.gone || (c.baud <= 0 && c.callsign.empty()) || (c.callsign.empty() && c.letters < kListLetters)) continue;
        out.push_back({.offset_hz = c.offset_hz,
                       .callsign = c.callsign,
                       .cq = c.cq,
                       .contrast_db = c.contrast_db,
                       .age_s = (now - c.heard_us) / 1e6,
                       .channel = c.channel,
                       .words = c.last_words(5),
                       .baud = c.baud});
    }
    return out;
}

std::string skim_report(const SkimBand& b, const AirFrequency& air, double shift_hz) {
    std::string out;
    char line[256];
    // An I/Q band's offsets are from its centre, as wide as the band.
    const bool iq = b.skimmer().config().iq;
    const int width = iq ? 7 : 5;
    // Every station of the recording, those gone before its end too.
    const auto map = b.stations_heard();
    std::size_t on_air = b.band_map().size();
    std::snprintf(line, sizeof line, "band map at %.1f s: %zu station%s", b.audio_us() / 1e6, map.size(),
                  map.size() == 1 ? "" : "s");
    out += line;
    if (on_air < map.size()) out += ", " + std::to_string(on_air) + " on the air at the end";
    if (air.known()) {
        const std::string band = band_title_of_hz(air.dial_hz());
        out += (iq ? ", centre " + khz_text(air.dial_hz()) + " kHz"
                   : ", dial " + khz_text(air.dial_hz()) + " kHz " + (air.sign() > 0 ? "USB" : "LSB")) +
               (band.empty() ? "" : " (" + band + ")");
    }
    out += "\n";
    const std::string pad(static_cast<std::size_t>(width - 5), ' ');
    out += air.known() ? "  " + pad + "offset       kHz  callsign    CQ  contrast    age  last words\n"
                       : "  " + pad + "offset  callsign    CQ  contrast    age  last words\n";
    for (const auto& s : map) {
        char contrast[16] = "    - dB";  // not keyed at the end
        if (s.contrast_db > -90) std::snprintf(contrast, sizeof contrast, "%+5.1f dB", s.contrast_db);
        std::string rf;
        if (air.known()) {
            std::snprintf(line, sizeof line, "  %8s", khz_text(air.station(s.offset_hz, shift_hz)).c_str());
            rf = line;
        }
        std::snprintf(line, sizeof line, "%*.0f Hz%s  %-10s  %-2s  %8s %5.1f s  ", width, s.offset_hz, rf.c_str(),
                      s.callsign.empty() ? "?" : s.callsign.c_str(), s.cq ? "CQ" : "", contrast, s.age_s);
        out += line + printable(s.words) + "\n";
    }
    for (const auto& c : b.channels()) {
        const std::string rf = air.known() ? " (" + khz_text(air.station(c.offset_hz, shift_hz)) + " kHz)" : "";
        const char* mark = c.mark > 0 ? ", mark upper" : c.mark < 0 ? ", mark lower" : "";
        std::snprintf(line, sizeof line, "\nchannel %d: %.0f Hz%s, %s%s, %s, callsign %s%s%s\n", c.channel, c.offset_hz,
                      rf.c_str(), c.baud > 0 ? (std::to_string(c.baud).substr(0, 5) + " Bd").c_str() : "speed undecided",
                      mark, c.cyrillic ? "MTK-2 (Cyrillic)" : "ITA2 (Latin)", c.callsign.empty() ? "none" : c.callsign.c_str(),
                      c.cq ? ", calling CQ" : "", c.gone ? ", gone" : "");
        out += line + printable(c.text) + "\n";
    }
    return out;
}

}  // namespace nearend
