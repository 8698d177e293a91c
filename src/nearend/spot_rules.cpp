// The spot rules (spot_rules.h): each list against what was spotted in the
// last ten minutes and the program's own keying.
// In: the skimmer's listings
// Out: the spots to send
// Called by: host/spot_node.cpp, tools/skim/main.cpp
#include "nearend/spot_rules.h"

#include <cmath>

#include "nearend/bands.h"
#include "nearend/callsign_vote.h"

namespace nearend {

std::string main_call(const std::string& call) {
    std::string best, part;
    for (std::size_t i = 0; i <= call.size(); ++i) {
        if (i == call.size() || call[i] == '/') {
            if (part.size() > best.size()) best = part;
            part.clear();
        } else {
            part += call[i] >= 'a' && call[i] <= 'z' ? static_cast<char>(call[i] - 'a' + 'A') : call[i];
        }
    }
    return best;
}

void mark_worked(std::vector<SkimStation>& stations, const WorkedLookup& log, const AirFrequency& air,
                 double shift_hz) {
    for (SkimStation& s : stations) {
        const Band* band = air.known() ? band_of_hz(air.station(s.offset_hz, shift_hz)) : nullptr;
        s.worked = log.worked(s.callsign, band ? band->name : "");
    }
}

int baud_word(double baud) { return static_cast<int>(std::floor(baud + 0.01)); }

SpotRules::SpotRules(const std::string& own_call) : own_(main_call(own_call)) {}

bool SpotRules::own(const std::string& call) const { return !own_.empty() && main_call(call) == own_; }

std::vector<Spot> SpotRules::take(const SpotListing& l) {
    // The channels that hear the transmit tones while the program keys
    // carry its own text (a monitor, a rig that does not mute its
    // receiver): barred for their life.
    if (l.transmitting) {
        quiet_until_us_ = l.band_us + kAfterTransmitUs;
        if (l.tx_centre_hz > 0)
            for (const SkimStation& s : l.stations)
                if (std::fabs(s.offset_hz - l.tx_centre_hz) <= kOnTransmitHz) barred_.insert(s.channel);
    }
    std::set<int> live;
    for (const SkimStation& s : l.stations) live.insert(s.channel);
    for (auto it = barred_.begin(); it != barred_.end();) it = live.count(*it) ? std::next(it) : barred_.erase(it);
    for (auto it = spotted_.begin(); it != spotted_.end();)
        it = l.band_us - it->second.band_us >= kRespotUs || l.band_us < it->second.band_us ? spotted_.erase(it)
                                                                                               : std::next(it);
    if (!l.air.known() || l.transmitting || l.band_us < quiet_until_us_) return {};

    // The stations that may be spotted, the strongest of each callsign and band.
    struct Candidate {
        Spot spot;
        bool near_last = false;  // a channel of it is still where it was spotted
    };
    std::map<std::string, Candidate> best;
    std::vector<std::string> order;
    for (const SkimStation& s : l.stations) {
        if (s.callsign.empty() || !callsign_shaped(s.callsign) || own(s.callsign) || barred_.count(s.channel)) continue;
        if (s.baud <= 0 || s.contrast_db <= -90) continue;
        const double hz = l.air.station(s.offset_hz, l.shift_hz);
        const Band* band = band_of_hz(hz);
        if (!band) continue;
        const std::string key = s.callsign + ' ' + band->name;
        auto last = spotted_.find(key);
        const bool near_last = last != spotted_.end() && std::fabs(hz - last->second.hz) <= kMovedHz;
        auto [it, fresh] = best.try_emplace(key);
        if (fresh) order.push_back(key);
        Candidate& c = it->second;
        c.near_last = c.near_last || near_last;
        if (fresh || s.contrast_db > c.spot.contrast_db) {
            c.spot.hz = hz;
            c.spot.call = s.callsign;
            c.spot.band = band->name;
            c.spot.contrast_db = static_cast<int>(std::lround(s.contrast_db));
            c.spot.baud = baud_word(s.baud);
            c.spot.cq = s.cq;
            c.spot.utc_s = l.utc_s;
            c.spot.worked = s.worked;
        }
    }
    std::vector<Spot> out;
    for (const std::string& key : order) {
        const Candidate& c = best[key];
        if (spotted_.count(key) && c.near_last) continue;
        spotted_[key] = {c.spot.hz, l.band_us};
        out.push_back(c.spot);
    }
    return out;
}

}  // namespace nearend
