// The simulator's band map (band_map_sim.h): the skimmer fed as the
// receiver is fed, the list made anew every half second of audio as the
// terminal program's skimmer thread makes it, the stations' mark the
// tone the rig's sideband gives it (each channel read both ways without a
// rig), and the skimmer made anew when the rig's dial or sideband moves.
// In: the receiver's audio, the rig's view, the log
// Out: the band map's text
// Called by: tools/sim/run.cpp, tools/sim/backend.cpp
#include "sim/band_map_sim.h"

#include "nearend/band_map_view.h"
#include "nearend/spot_rules.h"
#include "sim/rig_sim.h"

namespace sim {

void SimBandMap::audio(const float* x, std::size_t n, double sample_rate) {
    if (rig_) {
        // Every station moved in the audio: the skimmer starts afresh.
        const nearend::AirFrequency air = rig_->radio().air;
        if (air.known() && band_dial_hz_ > 0 && air.dial_hz() != band_dial_hz_) {
            choice_.dial_moved(air.sign() * (band_dial_hz_ - air.dial_hz()));
            band_.reset();
            samples_ = listed_ = 0;
        }
        if (air.known()) band_dial_hz_ = air.dial_hz();
        // Its sideband changed: the mark is the other tone now.
        if (band_ && band_sideband_ != 0 && air.known() && air.sign() != band_sideband_) band_.reset(), samples_ = listed_ = 0;
    }
    if (!band_) {
        modem::SkimConfig c;
        c.sample_rate = sample_rate;
        c.shift_hz = shift_hz_;
        const nearend::AirFrequency air = rig_ ? rig_->radio().air : nearend::AirFrequency{};
        c.mark = !air.known() ? modem::MarkSense::either : air.mark_upper() ? modem::MarkSense::upper : modem::MarkSense::lower;
        band_sideband_ = air.sign();
        band_ = std::make_unique<nearend::SkimBand>(c);
        band_->keep_gone_for(0);  // the map shows live channels only
    }
    band_->push(x, n);
    samples_ += static_cast<std::int64_t>(n);
    if (samples_ - listed_ >= static_cast<std::int64_t>(sample_rate / 2)) {
        listed_ = samples_;
        std::vector<nearend::SkimStation> stations = band_->band_map();
        if (log_) {
            log_->refresh();
            nearend::mark_worked(stations, *log_, rig_ ? rig_->radio().air : nearend::AirFrequency{}, shift_hz_);
        }
        choice_.update(std::move(stations), band_->audio_us() / 1e6);
    }
}

std::string SimBandMap::text(const modem::TuningPoint* p, const nearend::RadioView& radio) const {
    nearend::BandMapPicture pic = choice_.picture(p);
    pic.radio = radio;
    pic.shift_hz = shift_hz_;
    pic.log = log_ != nullptr;
    return nearend::band_map_text(pic);
}

}  // namespace sim
