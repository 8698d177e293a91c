// The multi-channel receiver: the whole passband's audio in, a lane of
// decided levels for every RTTY signal found out. Used by the skim text
// layer (nearend/skim_text), and through it by vesnokat-skim, vesnokat-sim
// --skim, bench/skim_band and tests/modem.
//
// The band is low-passed and decimated to about 8 kHz once. A detector
// follows the energy at every 10 Hz from 300 to 2700 Hz in short frames and,
// for each pair of frequencies one shift apart, how far the two go against
// each other (an FSK signal keys one tone while the other is quiet; noise,
// carriers and two unrelated stations do not): the same metric the main
// receiver's AFC tunes by. Where it stands out of the band's noise a channel
// opens at that centre with one lane per speed, each lane the main
// receiver itself (Demodulator, its AFC, regenerator and squelch) on the
// channel's tones, fed the last seconds of the band first so that nothing
// the detector needed to see the signal is lost. Each lane hears its
// channel through a filter of its own (the tones, the AFC's reach and the
// near half of the keying's first sidebands; a neighbour's keying 250 Hz
// away far down instead of in the matched filters' side lobes), and so its
// filters run at half the main receiver's rate. The lane whose text reads
// as text (the text layer says which, choose()) wins the channel and the
// other speeds close; a channel closes when its signal has gone, when
// another channel holds the same signal, or when none of its speeds
// received a character in its first seconds.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "modem/demodulator.h"

namespace modem {

struct SkimConfig {
    double sample_rate = 48000;
    double shift_hz = 170;
    // Which tone is mark: the upper one (upper sideband, as minimodem and
    // fldigi key by default) or the lower one (the program's 2125/2295 on
    // lower sideband). The band's stations are taken to key the sense the
    // operator's own tones have.
    bool mark_upper = true;
    double low_hz = 300, high_hz = 2700;  // the lowest and highest tone looked at
    std::vector<double> bauds = {45.45, 50, 75};
    bool squelch = true;
    double squelch_db = 9.0;
};

class Skimmer {
public:
    // One speed on one channel: a receiver of its own.
    struct Lane {
        int id = 0;             // unique over the run
        int channel = 0;        // the channel's id, shared by its speeds
        double centre_hz = 0;   // where the channel opened (middle of the tones)
        double baud = 0;
        std::int64_t origin_us = 0;  // band time of the receiver's first sample
        std::unique_ptr<Demodulator> rx;
        bool chosen = false;    // the channel's speed is decided: this one
        bool closing = false;   // gone after the next push(); its last levels are in rx
        // Closing because the channel opened anew where its AFC pointed (it
        // had opened off its signal): this channel's id, whose lanes hear
        // the same past again, so this lane's text is the new one's too.
        int replaced_by = -1;
        bool recentred = false;  // the channel is such a new opening (it moves once)
        std::int64_t opened_us = 0;     // band time the channel opened
        std::int64_t last_char_us = 0;  // band time a character was last seen received
        int seen_chars = 0;
        // Band time of a change's level: its output time less the receiver's delay.
        std::int64_t band_us(const Demodulator::Change& c) const {
            return origin_us + c.t_us - Demodulator::kLatencyUs;
        }
        // Middle of the tones as the AFC follows them.
        double tuned_hz() const { return centre_hz + rx->afc_offset_hz(); }
    };

    explicit Skimmer(const SkimConfig& c);
    ~Skimmer();

    // The band's audio, in order (one channel, any scale up to about +-1).
    // Lanes marked closing by the last call are removed first.
    void push(const float* x, std::size_t n);
    std::int64_t audio_us() const;
    double sample_rate() const { return c_.sample_rate; }

    // The channel's speed is this lane's (its text reads as text): the
    // channel's other speeds close.
    void choose(int lane_id);
    // The channel closes after the next push() (the detector may open it anew).
    void close_channel(int channel);

    std::vector<Lane>& lanes() { return lanes_; }
    const std::vector<Lane>& lanes() const { return lanes_; }
    // The detector's figure for a centre: the keyed tone's energy over the
    // noise in one frequency of the detector, in dB (-99 outside the band).
    double contrast_db(double centre_hz) const;
    // The band's noise energy in one frequency of the detector.
    double noise_floor() const { return noise_; }

private:
    struct Detector;
    void frame();
    void look();
    // A channel at that centre with a lane for each speed; chosen_baud, if
    // one of them, is that channel's speed already. Its id.
    int open_channel(double centre_hz, const std::vector<double>& bauds, double chosen_baud = 0);
    void recentre_channels(std::int64_t now);
    void tend_channels();

    SkimConfig c_;
    int dec_ = 1;        // decimation to the skimmer's rate
    double fs_ = 8000;   // that rate
    std::vector<float> lp_;
    std::vector<float> in_ring_;
    std::size_t in_pos_ = 0;
    std::int64_t n_in_ = 0;  // band samples pushed
    std::int64_t n_ = 0;     // decimated samples
    std::deque<float> recent_;  // the last seconds at the skimmer's rate, for a new lane
    std::unique_ptr<Detector> det_;
    double noise_ = 0;
    std::vector<Lane> lanes_;
    std::vector<float> block_;  // this push's decimated samples
    int next_lane_ = 1, next_channel_ = 1;
    std::int64_t next_look_ = 0;  // decimated index of the next look for signals
    // Where a channel closed having received nothing on any speed (a peak of
    // the detector between two stations' tones, on neither): nothing opens
    // there again until the band time given.
    struct Empty {
        double centre_hz;
        std::int64_t until_us;
    };
    std::vector<Empty> empty_;
};

}  // namespace modem
