// The band map's highlight and keys (band_map_choice.h).
// In: the skimmer's lists, the keys, the tuning point and channel dial
// Out: the highlight, the moves of the receiver, the keys for the system,
//   the QSY dial, the picture
// Called by: host/band_map.cpp, tools/sim/band_map_sim.cpp
#include "nearend/band_map_choice.h"

#include <cmath>

#include "nearend/band_map_keys.h"

namespace nearend {

namespace {
// The CALL field keeps seven characters; a longer callsign is cut there.
constexpr std::size_t kCallField = 7;
constexpr double kDropNoticeS = 30;  // the header tells of lost audio this long after the last loss
}  // namespace

void BandMapChoice::update(std::vector<SkimStation> stations, double heard_s) {
    stations_ = std::move(stations);
    heard_s_ = heard_s;
    const int i = index();
    if (i >= 0) {
        channel_ = stations_[i].channel;
        offset_ = stations_[i].offset_hz;
        by_offset_ = false;
    }
}

void BandMapChoice::dial_moved(double shift_hz) {
    stations_.clear();
    heard_s_ = 0;
    offset_ += shift_hz;
    by_offset_ = channel_ >= 0;
    channel_ = -1;
}

int BandMapChoice::index() const {
    if (stations_.empty()) return -1;
    for (std::size_t i = 0; i < stations_.size(); ++i)
        if (stations_[i].channel == channel_) return static_cast<int>(i);
    if (channel_ < 0 && !by_offset_) return 0;
    // The highlighted station has gone: the nearest one in its place.
    std::size_t best = 0;
    for (std::size_t i = 1; i < stations_.size(); ++i)
        if (std::fabs(stations_[i].offset_hz - offset_) < std::fabs(stations_[best].offset_hz - offset_)) best = i;
    return static_cast<int>(best);
}

void BandMapChoice::press(int sc, modem::TuningPoint* p, bool& open, std::vector<unsigned char>& for_system,
                          bool transmitting, ChannelDial* channel) {
    using namespace band_scan;
    if (sc == Window) {
        open = !open;
        return;
    }
    int i = index();
    if (i < 0) return;
    if ((sc == Up || sc == AltB) && i > 0) --i;
    if ((sc == Down || sc == AltN) && i + 1 < static_cast<int>(stations_.size())) ++i;
    const SkimStation& s = stations_[i];
    channel_ = s.channel;
    offset_ = s.offset_hz;
    if (sc == Tune && p && channel) {
        // The channel moves under the receiver's tones onto the station.
        const modem::Tones t = p->tuned();
        channel->put(std::round(s.offset_hz), (t.mark + t.space) / 2);
    } else if (sc == Tune && p) {
        // The pair keeps its configured order and shift; its middle goes
        // where the skimmer's AFC has the station.
        const modem::Tones t = p->tuned();
        p->nudge(std::round(s.offset_hz - (t.mark + t.space) / 2));
    }
    if (sc == Take && !s.callsign.empty() && !transmitting) {
        for_system.push_back(0);
        for_system.push_back(0x40);  // F6: the CALL field
        for (std::size_t k = 0; k < s.callsign.size() && k < kCallField; ++k)
            for_system.push_back(static_cast<unsigned char>(s.callsign[k]));
        for_system.push_back(13);
    }
}

BandMapChoice::Qsy BandMapChoice::qsy(const RadioView& radio, const modem::TuningPoint* p, bool transmitting) const {
    const int i = index();
    if (transmitting) return {0, "QSY: not while transmitting"};
    if (!radio.rig.rig) return {0, "QSY: no rig to move (--rig)"};
    if (!radio.rig.answering) return {0, "QSY: rig: no answer, the dial stays where it is"};
    if (!radio.air.known()) return {0, "QSY: the rig's mode " + radio.rig.dial.mode + " has no sideband to tune on"};
    if (i < 0 || !p) return {0, "QSY: no station in the band map"};
    const modem::Tones home = p->configured();
    return {std::round(radio.air.dial_for(stations_[i].offset_hz, (home.mark + home.space) / 2)), ""};
}

std::string BandMapChoice::qsy_channel(ChannelDial& channel, const modem::TuningPoint* p) const {
    const int i = index();
    if (i < 0 || !p) return "QSY: no station in the band map";
    const modem::Tones home = p->configured();
    channel.put(std::round(stations_[i].offset_hz), (home.mark + home.space) / 2);
    return "";
}

BandMapPicture BandMapChoice::picture(const modem::TuningPoint* p, const ChannelDial* channel) const {
    BandMapPicture pic;
    pic.running = running_;
    pic.heard_s = heard_s_;
    pic.dropped_s = dropped_s_;
    pic.dropping = dropped_s_ > 0 && heard_s_ - dropped_at_s_ < kDropNoticeS;
    pic.stations = stations_;
    pic.highlight = index();
    pic.iq = channel != nullptr;
    if (p) {
        const modem::Tones l = p->picture().listening;
        pic.rx_centre_hz = channel ? channel->offset_of((l.mark + l.space) / 2) : (l.mark + l.space) / 2;
        pic.rx_known = true;
    }
    return pic;
}

}  // namespace nearend
