// The simulator's band map (band_map_sim.h): the skimmer fed as the
// receiver is fed, the list made anew every half second of audio as the
// terminal program's skimmer thread makes it.
#include "sim/band_map_sim.h"

#include "nearend/band_map_view.h"

namespace sim {

void SimBandMap::audio(const float* x, std::size_t n, double sample_rate) {
    if (!band_) {
        modem::SkimConfig c;
        c.sample_rate = sample_rate;
        c.shift_hz = shift_hz_;
        c.mark_upper = mark_upper_;
        band_ = std::make_unique<nearend::SkimBand>(c);
        band_->keep_gone_for(0);  // the map shows live channels only
    }
    band_->push(x, n);
    samples_ += static_cast<std::int64_t>(n);
    if (samples_ - listed_ >= static_cast<std::int64_t>(sample_rate / 2)) {
        listed_ = samples_;
        choice_.update(band_->band_map(), band_->audio_us() / 1e6);
    }
}

std::string SimBandMap::text(const modem::TuningPoint* p) const { return nearend::band_map_text(choice_.picture(p)); }

}  // namespace sim
