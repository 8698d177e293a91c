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
        double baud = 0;
        std::unique_ptr<Demodulator> rx;
        int seen_chars = 0;             // characters its receiver has delivered, as last looked
        std::int64_t last_char_us = 0;  // band time a character was last seen received
    };

    // A signal found in the band: its centre, its life cycle and a lane per
    // speed still in the running. Every look moves an open channel on by
    // one row of this table (Skimmer::tend_channels); closing and replaced
    // channels are removed at the start of the next push(), after the text
    // layer has read their lanes' last levels.
    //
    //   from       to         when
    //   choosing   receiving  choose(): the text layer read one speed's text as text
    //   choosing   closing    none of its speeds received a character in its first seconds
    //   choosing   closing    no speed chosen in time
    //   receiving  closing    its signal quiet a while and gone into the noise
    //   open       replaced   young, its AFC far off its centre: opened anew there
    //   open       closing    another channel on the same signal wins it (decided, or received more)
    //   open       closing    close_channel(): the text layer found its speed misread
    struct Channel {
        enum class State {
            choosing,   // a lane per speed; the text layer tells which reads as text
            receiving,  // its speed chosen: the one lane left, chosen_lane
            closing,    // gone after the next push(); its last levels are in its lanes
            // Closing because it opened anew where its AFC pointed (it had
            // opened off its signal), as channel replaced_by, whose lanes
            // hear the same past again: this channel's text is the new one's too.
            replaced,
        };
        int id = 0;                 // unique over the run
        State state = State::choosing;
        int chosen_lane = -1;       // the lane of its speed, from the choice on (closing too)
        int replaced_by = -1;       // replaced: the new channel's id
        bool reopened = false;      // a replacement itself: it moves no more
        double centre_hz = 0;       // where it opened (middle of the tones)
        std::int64_t opened_us = 0;  // band time it opened
        std::int64_t origin_us = 0;  // band time of its receivers' first sample
        std::vector<Lane> lanes;

        // Still hearing (choosing or receiving).
        bool open() const { return state == State::choosing || state == State::receiving; }
        // Its speed is decided (receiving, or closing after it was).
        bool decided() const { return chosen_lane >= 0; }
        bool chosen(const Lane& l) const { return l.id == chosen_lane; }
        // Band time of a change's level: its output time less the receiver's delay.
        std::int64_t band_us(const Demodulator::Change& c) const { return origin_us + c.t_us - Demodulator::kLatencyUs; }
        // Middle of the tones as the lane's AFC follows them.
        double tuned_hz(const Lane& l) const { return centre_hz + l.rx->afc_offset_hz(); }
    };

    explicit Skimmer(const SkimConfig& c);
    ~Skimmer();

    // The band's audio, in order (one channel, any scale up to about +-1).
    // Channels closing after the last call are removed first.
    void push(const float* x, std::size_t n);
    std::int64_t audio_us() const;
    double sample_rate() const { return c_.sample_rate; }

    // The channel's speed is this lane's (its text reads as text): the
    // channel's other speeds go.
    void choose(int lane_id);
    // The channel closes after the next push() (the detector may open it anew).
    void close_channel(int channel);

    // Every channel, in the order they opened.
    const std::vector<Channel>& channels() const { return channels_; }
    // The detector's figure for a centre: the keyed tone's energy over the
    // noise in one frequency of the detector, in dB (-99 outside the band).
    double contrast_db(double centre_hz) const;
    // The band's noise energy in one frequency of the detector.
    double noise_floor() const { return noise_; }

private:
    struct Detector;
    void frame();
    // This push's samples so far to every lane.
    void hear_block();
    void look();
    // A channel at that centre with a lane for each speed (one speed: it is
    // the channel's). Its id.
    int open_channel(double centre_hz, const std::vector<double>& bauds);
    // The table of transitions above, once a look.
    void tend_channels();
    // Its rows, each for one channel at band time now.
    bool heard_nothing(const Channel& c, std::int64_t now) const;
    bool undecided_too_long(const Channel& c, std::int64_t now) const;
    bool gone_quiet(const Channel& c, std::int64_t now) const;
    const Lane* opened_off_signal(const Channel& c, std::int64_t now) const;
    void close_same_signal();
    static void close(Channel& c);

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
    std::vector<Channel> channels_;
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
