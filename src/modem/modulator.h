// The sound-card modem's transmitter: the modem-control register's writes in,
// continuous-phase AFSK samples out. Used by the host's sound lines, the
// simulator's audio line, the far end's channel model and tests/modem.
#pragma once
#include <cstdint>
#include <vector>

namespace modem {

struct TxConfig {
    double sample_rate = 48000;
    double mark_hz = 2125;
    double space_hz = 2295;
    double amplitude = 0.5;  // peak, of full scale (0.5 is -6 dBFS)
    double ramp_s = 0.002;   // the raised cosine at each start and end of the tone
};

// RTS on puts the tone out, DTR chooses it (DTR off is mark under the
// keyer's normal polarity); RTS off is silence. The tone rises and falls
// over ramp_s with a raised-cosine envelope, so that switching the
// transmitter does not click; between elements, and through the ramps, the
// phase runs on.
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

private:
    struct Write {
        std::int64_t t_us;
        int value;
    };
    TxConfig c_;
    std::vector<Write> pending_;
    std::size_t next_ = 0;
    int mcr_ = 0;
    std::int64_t n_ = 0;
    std::int64_t last_audible_ = -1;
    double phase_ = 0;  // cycles
    double env_ = 0;    // 0..1
    double env_step_;
};

}  // namespace modem
