// A far station heard through the air: its levels keyed as AFSK audio with
// white Gaussian noise, and heard back by the ear the maker gives.
// In: the far line model's levels, the program's speed, the signal-to-noise
//   ratio and the ear (the near side's audio receiver)
// Out: the CTS level the sound-card modem's receiver makes of them
// Called by: host/demo_line.cpp and tools/sim/farend.cpp (--demo-snr);
//   nearend/line_tuning.cpp and the option checks read ear_config() and kRate
//
// The noise is added at a chosen signal-to-noise ratio in 3 kHz. The
// practice partner uses it so that the operator sees what weak signals do.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "modem/demodulator.h"
#include "farend/line_model.h"

namespace farend {

class NoisyLine : public LineModel {
public:
    // snr_db: signal power over the noise power in a 3000 Hz bandwidth;
    // ear: what hears the audio, made for ear_config().
    NoisyLine(std::unique_ptr<LineModel> far, double snr_db, std::uint64_t seed, std::unique_ptr<AudioEar> ear);

    // The receiver settings the line's audio is made for: its rate and tones.
    static modem::RxConfig ear_config();

    int cts(std::int64_t t_us) override;
    std::int64_t next_change(std::int64_t t_us) override;
    void mcr(std::int64_t t_us, int value, int skorost) override { far_->mcr(t_us, value, skorost); }
    void speed(std::int64_t t_us, int skorost) override;

    static constexpr double kRate = 8000;

private:
    void feed(std::int64_t t_us);

    std::unique_ptr<LineModel> far_;
    std::unique_ptr<AudioEar> rx_;
    std::mt19937_64 rng_;
    std::normal_distribution<float> noise_;
    double phase_ = 0;  // cycles; continuous across elements
    std::int64_t fed_ = 0;
    std::vector<float> buf_;
};

}  // namespace farend
