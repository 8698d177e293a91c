// The sound-card modem's keying into audio: continuous-phase AFSK, hard or
// shaped keying, the tone's raised-cosine edges.
// In: the modem-control register's writes, timed (RTS on puts the tone
//   out, DTR chooses it)
// Out: continuous-phase AFSK samples
// Called by: modem/transmitter.cpp (a modulator for each transmission of
//   the host's sound lines and the simulator's --tx-wav), the far end's
//   stations (farend/hf_channel.cpp, farend/skim_stations.cpp),
//   bench/modem_cer, bench/tuning_display and tests/modem
#pragma once
#include <cstdint>
#include <vector>

namespace modem {

// How the keying moves from one tone to the other.
enum class Keying {
    hard,           // at once: the tone changes between two samples, its phase running on
    raised_cosine,  // the frequency glides from tone to tone along a raised cosine
                    // over shape_s, the envelope steady (a shaped FSK keying line)
    filtered,       // each tone keyed on and off through a pulse filter whose main lobe
                    // spans shape_s, the two tones summed, each with a phase of its own
                    // (fldigi's shaped transmission is this at one element)
};

struct TxConfig {
    double sample_rate = 48000;
    double mark_hz = 2125;
    double space_hz = 2295;
    double amplitude = 0.5;  // peak, of full scale (0.5 is -6 dBFS)
    double ramp_s = 0.002;   // the raised cosine at each start and end of the tone
    Keying keying = Keying::hard;
    double shape_s = 0;      // the shaped keying's length (0: hard)
};

// RTS on puts the tone out, DTR chooses it (DTR off is mark under the
// keyer's normal polarity); RTS off is silence. The tone rises and falls
// over ramp_s with a raised-cosine envelope, so that switching the
// transmitter does not click; between elements, and through the ramps, the
// phase runs on. Shaped keying is a filter that looks ahead: every write
// then takes effect half the shaping's span late (half the filter's
// length; half of shape_s for the raised cosine), RTS alike, so that the
// middle of each change of tone falls where the write put it, that late.
class Modulator {
public:
    explicit Modulator(const TxConfig& c);
    // A write of the modem-control register at t_us; times never decrease.
    void mcr(std::int64_t t_us, int value);
    // The tones from the next sample rendered on; the phase runs on.
    void set_tones(double mark_hz, double space_hz) { c_.mark_hz = mark_hz, c_.space_hz = space_hz; }
    // Appends the samples from where the last call ended up to t_us.
    void render_until(std::int64_t t_us, std::vector<float>& out);
    std::int64_t rendered() const { return n_; }  // samples so far
    bool transmitting() const { return (mcr_ & 2) != 0; }  // RTS at the last sample rendered
    // The tone is on or still fading out at the last sample rendered.
    bool sounding() const { return transmitting() || env_ > 0; }
    // The last sample rendered with any tone in it, -1 before the first.
    std::int64_t last_audible() const { return last_audible_; }
    // How late a write takes effect, microseconds (0 for hard keying).
    std::int64_t delay_us() const { return delay_us_; }

private:
    struct Write {
        std::int64_t t_us;
        int value;
    };
    // A change of the keyed tone: the sample it began at and where it went.
    struct Turn {
        std::int64_t n;
        int space;
    };
    double sample(double g);

    TxConfig c_;
    std::vector<Write> pending_;
    std::size_t next_ = 0;      // the next write for RTS
    std::size_t next_key_ = 0;  // and for the keyed tone (shaped keying)
    int mcr_ = 0;
    std::int64_t n_ = 0;
    std::int64_t last_audible_ = -1;
    std::int64_t delay_us_ = 0;
    double phase_ = 0;  // cycles
    double env_ = 0;    // 0..1
    double env_step_;
    // Shaped keying: the tone keyed lately and its changes still under way.
    int keyed_space_ = 0;
    std::vector<Turn> turns_;
    std::vector<double> step_;      // the shaping's step response, 0 to 1, a sample each
    double glide_from_ = 0;         // raised cosine: the frequency the glide began at
    double space_phase_ = 0;        // filtered: the space tone's own phase (cycles)
};

}  // namespace modem
