// The multi-channel receiver (Skimmer, SkimConfig): a lane of decided
// levels for every RTTY signal found out in the whole band.
// In: the whole band (a sound card's audio, or an SDR's complex I/Q
//   samples around a centre); the text layer's choices of speed and sense,
//   and the channels it closes
// Out: the channels, each with a lane of decided levels per speed (and
//   sense) still in the running; the detector's contrast and noise floor
// Called by: the skim text layer (nearend/skim_text), and through it
//   vesnokat-skim, vesnokat-sim --skim, the host's band map,
//   bench/skim_band and the skimmer's tests (tests/nearend/skim_test.cpp)
//
// The band is cut once into channels 1 kHz apart by a polyphase filter
// bank (channelizer.h), each channel's samples at 2 kHz; audio goes in as
// the complex band it is half of. A detector (band_detector.h) reads the
// channels' spectra and follows the energy at every 10 Hz in short frames
// and, for each pair of frequencies one shift apart, how far the two go
// against each other: the same metric the main receiver's AFC tunes by.
// Where it stands out of the band's noise a channel opens at that centre
// with one lane per speed, each lane the main receiver itself
// (Demodulator, its AFC, regenerator and squelch) on the channel's tones,
// fed its bank channel's last seconds first so that nothing the detector
// needed to see the signal is lost. Each lane hears its channel through a
// filter of its own (the tones, the AFC's reach and the near half of the
// keying's first sidebands; a neighbour's keying 250 Hz away far down
// instead of in the matched filters' side lobes). The lane whose text
// reads as text (the text layer says which, choose()) wins the channel and
// the other speeds close; a channel closes when its signal has gone, when
// another channel holds the same signal, or when none of its speeds
// received a character in its first seconds. So the cost grows with the
// stations on the band: an empty kilohertz costs its share of the bank and
// of the detector's transforms, and nothing more.
//
// Which tone is mark the sideband decides, and a recording or a band map
// need not know it (MarkSense::either). Then a channel has its lanes twice,
// once for each sense, and the sense whose text reads as text
// (choose_sense()) keeps its lanes as soon as it shows. Every station one
// receiver hears keys the same sense, so once the band's first stations
// have shown theirs, new channels open in that sense alone, and only a
// channel that has received characters for some seconds without reading as
// text opens again both ways (a station keyed the other way). A channel one
// shift from a station, sharing one of its tones, reads that station
// through the one tone in the other sense: nothing opens there, and such a
// channel closes.
#pragma once
#include <cstdint>
#include <complex>
#include <memory>
#include <vector>

#include "modem/band_detector.h"
#include "modem/channelizer.h"
#include "modem/demodulator.h"
#include "modem/keying_rebuild.h"

namespace modem {

// Which tone of a station's pair is mark: the upper one (upper sideband,
// as minimodem and fldigi key by default, and an I/Q band, whose
// frequencies are the air's), the lower one (lower sideband, the program's
// own 2125/2295), or either, read both ways.
enum class MarkSense { either, upper, lower };

struct SkimConfig {
    double sample_rate = 48000;
    // The band comes as complex (I/Q) samples (push_iq) and frequencies
    // are offsets from its 0 Hz, below it negative; else real audio (push).
    bool iq = false;
    double shift_hz = 170;
    // The stations' mark where the sideband tells it; either (the default
    // for audio) reads each channel both ways and keeps the sense that
    // reads as text.
    MarkSense mark = MarkSense::either;
    double low_hz = 300, high_hz = 2700;  // the lowest and highest tone looked at
    std::vector<double> bauds = {45.45, 50, 75};
    bool squelch = true;
    double squelch_db = 9.0;
    // Where a stronger neighbour's keying is decided, its signal rebuilt
    // (its tones, timing and each tone's fading) and taken out of the
    // channel before the channel's lanes hear it, the lanes running as far
    // behind as that needs (a few tenths of a second).
    bool subtract = true;

    // The whole of an I/Q band of that rate, but its edges (where the
    // SDR's own filter falls and the bank's last channel folds over); the
    // mark its stations' upper tone, the higher radio frequency.
    static SkimConfig iq_band(double sample_rate);
};

class Skimmer {
public:
    // One speed on one channel: a receiver of its own.
    struct Lane {
        int id = 0;             // unique over the run
        double baud = 0;
        bool mark_upper = true;  // its receiver takes the upper tone as mark
        std::unique_ptr<Demodulator> rx;
        int seen_chars = 0;             // characters its receiver has delivered, as last looked
        std::int64_t last_char_us = 0;  // band time a character was last seen received
        // Its decided level changes, where each came among the bank's rows,
        // the last seconds of them: its keying, to be rebuilt and taken out
        // of its neighbours' channels once its speed is the channel's.
        std::vector<KeyingEdge> keying;
        std::size_t copied = 0;         // of its receiver's changes() so far
        double settled_row = 0;         // its keying is known up to this row
    };

    // A signal found in the band: its centre, its life cycle and a lane per
    // speed still in the running. Every look moves an open channel on by
    // one row of this table (Skimmer::tend_channels); closing and replaced
    // channels are removed at the start of the next push(), after the text
    // layer has read their lanes' last levels.
    //
    //   from       to         when
    //   choosing   choosing   choose_sense(): the text layer read one sense's text as text
    //   choosing   replaced   in the band's sense alone, it received text that reads as none:
    //                         opened anew both ways
    //   choosing   receiving  choose(): the text layer read one speed's text as text
    //   choosing   closing    none of its speeds received a character in its first seconds
    //   choosing   closing    no speed chosen in time
    //   choosing   closing    one shift from a decided channel, keyed and seen stronger:
    //                         a copy of it through one shared tone
    //   receiving  closing    its signal quiet a while and gone into the noise
    //   receiving  closing    one shift from an open channel whose both tones are keyed, in
    //                         the other sense, its own far tone bare: the copy, decided first
    //   open       replaced   young, its AFC far off its centre: opened anew there
    //   open       closing    another channel on the same signal wins it (decided, or received more)
    //   open       closing    close_channel(): the text layer found its speed misread
    struct Channel {
        enum class State {
            choosing,   // a lane per speed (and sense); the text layer tells which reads as text
            receiving,  // its speed chosen: the one lane left, chosen_lane
            closing,    // gone after the next push(); its last levels are in its lanes
            // Closing because it opened anew where its AFC pointed (it had
            // opened off its signal), as channel replaced_by, whose lanes
            // hear the same past again: this channel's text is the new one's too.
            replaced,
        };
        int id = 0;                 // unique over the run
        State state = State::choosing;
        int bank_channel = 0;       // the filter bank's channel its lanes hear
        std::int64_t first_row = 0;   // the bank's row its lanes heard first
        std::int64_t heard_rows = 0;  // the bank's rows its lanes have heard (the next one's index)
        double strength_db = -99;     // its contrast, slowly followed: which neighbour is taken out of which
        // The neighbours taken out of what its lanes hear, as they were at
        // the last push (for the benchmark and the tests).
        std::vector<int> taken_out;
        int chosen_lane = -1;       // the lane of its speed, from the choice on (closing too)
        int replaced_by = -1;       // replaced: the new channel's id
        MarkSense sense = MarkSense::either;  // its lanes' sense, once one (either: both)
        bool sense_learned = false;  // opened in the band's sense alone, not yet read as text in it
        bool reopened = false;      // a replacement itself: it moves no more
        double centre_hz = 0;       // where it opened (middle of the tones)
        std::int64_t opened_us = 0;  // band time it opened
        std::int64_t origin_us = 0;  // band time of its receivers' first sample
        std::vector<Lane> lanes;

        // Still hearing (choosing or receiving).
        bool open() const { return state == State::choosing || state == State::receiving; }
        // Its speed is decided (receiving, or closing after it was).
        bool decided() const { return chosen_lane >= 0; }
        // Its sense is known: given, decided, or chosen with its speed.
        bool sense_known() const { return sense != MarkSense::either && !sense_learned; }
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
    // The same for an I/Q band (SkimConfig::iq), complex samples in order.
    void push_iq(const std::complex<float>* x, std::size_t n);
    // A stronger neighbour's rebuilt keying is taken out of each channel's
    // samples before its lanes hear them (SkimConfig::subtract); false
    // leaves every channel as the bank gives it.
    std::int64_t audio_us() const;
    double sample_rate() const { return c_.sample_rate; }
    const SkimConfig& config() const { return c_; }

    // The channel's speed and sense are this lane's (its text reads as
    // text): the channel's other lanes go.
    void choose(int lane_id);
    // The channel's sense is this one: the other sense's lanes go (or, in
    // the band's sense alone, it reads as text in it).
    void choose_sense(int channel, bool mark_upper);
    // The sense new channels open in: the given one, or the one the band's
    // stations have shown (either before they have).
    MarkSense band_sense() const;
    // The channel closes after the next push() (the detector may open it anew).
    void close_channel(int channel);

    // Every channel, in the order they opened.
    const std::vector<Channel>& channels() const { return channels_; }
    // The detector's figure for a centre: the keyed tone's energy over the
    // noise in one frequency of the detector, in dB (-99 outside the band).
    double contrast_db(double centre_hz) const;
    // The band's noise energy in one frequency of the detector near hz.
    double noise_floor(double hz) const;

private:
    void take_rows(std::size_t rows);
    // The bank's rows so far to every lane.
    void hear_block();
    // Rows [from, to) of a channel of the bank to a lane.
    void hear_rows(int bank_channel, std::int64_t from, std::int64_t to, Lane& l);
    // The channel's lanes hear on as far as its stronger neighbours' keying
    // is known, those neighbours taken out; then its own keying is kept.
    void hear_on(Channel& c);
    void keep_keying(Channel& c);
    // The decided channels to take out of c, and the row up to which their
    // keying can be rebuilt.
    std::vector<const Channel*> stronger_neighbours(const Channel& c, double& ready_row) const;
    // Rows [from, to) of the channel's bank channel, the neighbours taken out.
    void cleaned_rows(const Channel& c, const std::vector<const Channel*>& out, std::int64_t from, std::int64_t to,
                      std::vector<std::complex<float>>& into) const;
    const std::complex<float>* history_at(int bank_channel, std::int64_t row) const;
    double row_us(std::int64_t row) const;
    void look();
    // A lane's speed and sense.
    struct LaneKind {
        double baud;
        bool mark_upper;
    };
    // The kinds of lane a new channel has: each speed in each sense the
    // configuration and the band leave open.
    std::vector<LaneKind> lane_kinds() const;
    // A channel at that centre with a lane of each kind (one kind: it is
    // the channel's). Its id.
    // A channel opened anew keeps the strength of the one it replaces.
    int open_channel(double centre_hz, const std::vector<LaneKind>& kinds, double strength_db = -99);
    // The table of transitions above, once a look.
    void tend_channels();
    // Its rows, each for one channel at band time now.
    bool heard_nothing(const Channel& c, std::int64_t now) const;
    bool undecided_too_long(const Channel& c, std::int64_t now) const;
    bool gone_quiet(const Channel& c, std::int64_t now) const;
    const Lane* opened_off_signal(const Channel& c, std::int64_t now) const;
    bool unread_in_band_sense(const Channel& c, std::int64_t now) const;
    void close_same_signal();
    // Whether a centre is one shift from a decided channel, their tones sharing one.
    bool beside_by_a_shift(double centre_hz, const Channel& decided) const;
    void close_shifted_copies(std::int64_t now);
    bool reads_through_shared_tone(const Channel& d, const Channel& c) const;
    static void close(Channel& c);

    SkimConfig c_;
    std::unique_ptr<Channelizer> bank_;
    double fs_ = 2000;          // a bank channel's rate
    std::int64_t n_in_ = 0;     // band samples pushed
    std::int64_t n_ = 0;        // the bank's rows
    std::vector<std::complex<float>> wide_;  // this push's audio as the complex band
    std::vector<std::complex<float>> rows_;  // this push's rows of the bank
    // The last seconds of each bank channel the band's tones lie in, for a
    // new lane and for the lanes as they hear on: row r at r % size.
    int first_channel_ = 0;
    std::vector<std::vector<std::complex<float>>> history_;
    std::unique_ptr<BandDetector> det_;
    std::vector<Channel> channels_;
    int next_lane_ = 1, next_channel_ = 1;
    std::int64_t next_look_ = 0;  // the row of the next look for signals
    std::size_t max_channels_ = 24;  // open at once at most
    // Where a channel closed having received nothing on any speed (a peak of
    // the detector between two stations' tones, on neither): nothing opens
    // there again until the band time given.
    struct Empty {
        double centre_hz;
        std::int64_t until_us;
    };
    std::vector<Empty> empty_;
    int chosen_senses_[2] = {0, 0};  // channels whose speed was chosen with the lower, the upper tone as mark
};

}  // namespace modem
