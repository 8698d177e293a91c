// The receiver's front end (FrontEnd).
// In: audio samples (from Demodulator::push), or complex ones (from
//   Demodulator::push_iq)
// Out: a row of soft values (soft_values.h) at each decimated sample; the
//   AFC's pair and offset; each tone's noise as the front end sees it
// Called by: the demodulator (demodulator.h), which holds one
//
// The audio is mixed down to the middle of the two tones, low-passed and
// decimated to about 4 kHz (through the channel filter, if the receiver
// has one), and the band's steady carriers are taken out
// (carrier_canceller.h). A bank of tone pairs at offsets of up to the
// AFC's span (only the zero offset with AFC off) integrates each tone over
// one element, the non-coherent matched filter; the AFC takes the pair
// whose two tones go most against each other (an FSK signal keys one while
// the other is quiet; a carrier or a neighbour's single tone does not) to
// carry the signal. It also keeps each tone's noise as it sees it without the
// regenerator's help, for the time before the squelch has learnt it.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modem/carrier_canceller.h"
#include "modem/rx_config.h"
#include "modem/soft_values.h"

namespace modem {

class FrontEnd {
public:
    // How the AFC follows, as the squelch says.
    enum class Afc {
        search,  // the squelch closed or off: on the contrast of the last moments
        signal,  // open: on that of the last seconds, so that noise does not pull it off
        held,    // open, the signal faded: where it was
    };
    // What one audio sample brought.
    struct Step {
        bool row = false;      // a new row of soft values
        bool moved = false;    // and the AFC moved to another pair,
        double moved_hz = 0;   // this far
    };

    explicit FrontEnd(const RxConfig& c);
    // The filters matched to an element of element_s seconds, the soft
    // values and the noise anew; the element's timing.
    ElementTiming set_element(double element_s);
    // New tones; set_element then builds the filters on them.
    void retune(double mark_hz, double space_hz);
    // Takes audio samples, up to the one that brings a new row of soft
    // values or all n of them; how many it took, and what the last one
    // brought in `step`.
    std::size_t take(const float* x, std::size_t n, Afc afc, Step& step);
    // The same for complex (I/Q) samples, for a receiver made with
    // RxConfig::complex_input: the tones stand where they are in the
    // complex band (below its 0 Hz too), and no image is left to take out.
    std::size_t take(const std::complex<float>* x, std::size_t n, Afc afc, Step& step);
    // The AFC's steady contrast starts from its contrast of the last moments
    // (the squelch opened on what that found).
    void restart_steady();

    const SoftValues& soft() const { return soft_; }
    void drop_soft_before(std::int64_t e) { soft_.drop_before(e); }
    // Each tone's noise as the front end sees it.
    double blind_noise(int tone) const { return blind_noise_[tone]; }
    double afc_offset_hz() const { return pairs_[soft_.carrier()].offset_hz; }
    // The audio time (microseconds) of the middle of the window centred at
    // centre index c.
    double centre_to_us(double c) const;
    std::int64_t audio_us() const;
    double mark_hz() const { return c_.mark_hz; }
    double space_hz() const { return c_.space_hz; }

private:
    struct Tone {
        std::complex<double> rot, ph;  // per-sample rotation and phasor
        std::vector<std::complex<float>> ring;
        std::complex<double> sum;
    };
    struct Pair {
        double offset_hz;
        Tone mark, space;
        struct Moments {
            double m = 0, s = 0, ms = 0;  // the mean energies of the two tones and of their product
            double against() const { return std::sqrt(std::max(0.0, m * s - ms)); }
        };
        Moments fast, slow;               // over the AFC's two paces
        double contrast = 0, steady = 0;  // the AFC's metric at each
    };

    template <class Sample>
    std::size_t take_samples(const Sample* x, std::size_t n, Afc afc, Step& step);
    int build_bank(int window);
    void build_channel_filter();
    void reset_canceller();
    std::complex<float> cancelled(std::complex<float> y, Afc afc);
    Step decimated(std::complex<float> y, Afc afc);

    RxConfig c_;
    int decimation_ = 1;
    double rate_ = 4000;  // the decimated rate
    double centre_hz_ = 0;
    std::complex<double> lo_step_, lo_{1, 0};  // the mixer's per-sample rotation and phasor
    std::int64_t samples_in_ = 0;
    std::vector<float> antialias_;
    std::vector<std::complex<float>> mixed_;  // the mixer's output, a ring as long as the anti-alias filter
    std::size_t mixed_pos_ = 0;
    std::vector<float> channel_;                 // the channel filter at the decimated rate, if any
    std::vector<std::complex<float>> channel_ring_;  // its input, twice over so that it reads straight
    std::size_t channel_pos_ = 0;
    CarrierCanceller canceller_;  // the steady carriers of the band taken out before the matched filters
    std::uint64_t canceller_seen_ = 0;  // the canceller's changes the noise was measured anew after
    std::int64_t relearn_left_ = 0;     // rows left of that measure
    double relearn_[2] = {0, 0};        // and what it found so far
    std::int64_t relearn_count_[2] = {0, 0};

    std::vector<Pair> pairs_;
    std::size_t ring_pos_ = 0;      // where the matched filters' rings stand
    std::int64_t index_ = -1;       // the last decimated sample's index
    std::int64_t first_full_ = 0;   // the first index with a full window since the filters were matched
    double alpha_afc_ = 0, alpha_steady_ = 0, alpha_blind_ = 0;
    SoftValues soft_;
    double blind_noise_[2] = {0, 0};  // each tone's noise: twice its energy where it is the weaker
    std::int64_t blind_count_[2] = {0, 0};  // samples in it so far
};

}  // namespace modem
