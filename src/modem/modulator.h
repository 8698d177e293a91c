// The sound-card modem's transmitter: the modem-control register's writes in,
// continuous-phase AFSK samples out. Used by the host's sound lines, the
// simulator's audio line and tests/modem.
#pragma once
#include <cstdint>
#include <vector>

namespace modem {

struct TxConfig {
    double sample_rate = 48000;
    double mark_hz = 2125;
    double space_hz = 2295;
    double amplitude = 0.5;  // of full scale
};

// RTS on puts the tone out, DTR chooses it (DTR off is mark under the
// keyer's normal polarity); RTS off is silence. The tone fades in and out
// over a few milliseconds so that switching the transmitter does not click;
// between elements the phase runs on.
class Modulator {
public:
    explicit Modulator(const TxConfig& c);
    // A write of the modem-control register at t_us; times never decrease.
    void mcr(std::int64_t t_us, int value);
    // Appends the samples from where the last call ended up to t_us.
    void render_until(std::int64_t t_us, std::vector<float>& out);
    std::int64_t rendered() const { return n_; }  // samples so far
    bool transmitting() const { return (mcr_ & 2) != 0; }  // RTS at the last sample rendered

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
    double phase_ = 0;  // cycles
    double env_ = 0;    // 0..1
    double env_step_;
};

}  // namespace modem
