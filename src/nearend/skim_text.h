// The band as text (SkimBand): every channel the skimmer hears read as
// text, and the band map made of it.
// In: the whole passband's audio, or an SDR's I/Q band (through
//   modem::Skimmer)
// Out: each channel's text, callsign and CQ flag, and the band map
// Called by: vesnokat-skim, vesnokat-sim --skim, the host's band map
//   thread, bench/skim_band and the tests
//
// Each lane of the skimmer is read as text by a LaneText (lane_text.h):
// two line decoders, one per script, and the votes on the lane's speed,
// script and callsign. Here the lanes' texts become channels: a closing
// channel keeps the text of its chosen speed (or, undecided, of its best
// reading one if that caught a callsign), a channel opened where one went
// lately goes on from that one's text, a chosen speed found misread closes
// its channel, and the speed vote's choice is handed to the skimmer.
#pragma once
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modem/skimmer.h"
#include "nearend/radio_frequency.h"
#include "nearend/worked_before.h"

namespace nearend {

// One channel as heard so far. Texts are CP866.
struct SkimChannel {
    int channel = 0;
    double offset_hz = 0;      // middle of the tones, as the AFC follows them
    double baud = 0;           // 0 while its speed is not decided
    int mark = 0;              // its mark: +1 the upper tone, -1 the lower, 0 not decided
    bool cyrillic = false;     // shows the Cyrillic tables (MTK-2)
    std::string text;          // what it received, in the script it shows
    std::string callsign;      // the likeliest, empty before one came
    bool cq = false;           // the last "DE" it heard followed a "CQ"
    double contrast_db = -99;  // the keyed tone over the noise
    int letters = 0;           // printable characters received
    std::int64_t heard_us = -1;     // band time of its last character
    std::int64_t callsign_us = -1;  // band time its first callsign was known
    bool gone = false;         // its signal went and the channel closed
    std::string last_words(int n) const;
};

// A row of the band map.
struct SkimStation {
    double offset_hz;
    std::string callsign;
    bool cq;
    double contrast_db;
    double age_s;       // since it was last heard
    int channel;
    std::string words;  // its last few words
    double baud = 0;    // its speed, 0 while not decided
    Worked worked = Worked::unknown;  // whether it is in the log (worked_before.h), set by who knows the log
};

struct LaneText;

class SkimBand {
public:
    explicit SkimBand(const modem::SkimConfig& c);
    ~SkimBand();
    // The band's audio (a sound card's), or for a config with iq set its
    // complex I/Q samples (an SDR's): the stations' offsets are then from
    // the band's 0 Hz, its centre, below it negative.
    void push(const float* x, std::size_t n);
    void push_iq(const std::complex<float>* x, std::size_t n);
    // The end of the audio: a few seconds of silence, so that the last
    // characters come out of the receivers' delay.
    void finish();
    // The band time heard so far (after finish(), the audio's end).
    std::int64_t audio_us() const { return end_us_ >= 0 ? end_us_ : skim_.audio_us(); }

    // Every channel that received something, gone ones included, by offset.
    std::vector<SkimChannel> channels() const;
    // The texts of gone channels are kept only so long after they were last
    // heard (at least the minute in which a station heard again goes on
    // from its text): a band map watched for days needs no more, while a
    // recording's report (the default) shows every channel it had.
    void keep_gone_for(double seconds);
    // The stations heard now: the channels not gone, their speed chosen,
    // that have a callsign or enough text not to be noise, by offset.
    std::vector<SkimStation> band_map() const;
    // Every station the band had, gone ones included (their contrast -99:
    // not keyed at the end), by offset: a recording's band map at its end.
    std::vector<SkimStation> stations_heard() const;
    const modem::Skimmer& skimmer() const { return skim_; }

private:
    // A tenth of a second at most, in these steps.
    template <class Sample>
    void push_block(const Sample* x, std::size_t n);
    void after_push();
    void pass_on_replaced();
    std::map<int, int> undecided_kept() const;
    std::set<int> read_lanes(const std::map<int, int>& undecided_kept);
    std::unique_ptr<LaneText> take_lane_text(const modem::Skimmer::Channel& ch, const modem::Skimmer::Lane& l);
    void keep_gone(std::unique_ptr<LaneText> t, std::set<int>& kept);
    void drop_old_gone();
    void hand_back_before(const std::set<int>& went, const std::set<int>& kept);
    void close_misread();
    void choose_speeds();
    void drain(const modem::Skimmer::Channel& ch, const modem::Skimmer::Lane& l, LaneText& t);
    // The channel as shown; with tail_only its text is only the last of it
    // (enough for the band map's last words, however long the channel ran).
    SkimChannel view(const LaneText& t, bool tail_only = false) const;
    // Each live channel's lane shown: the chosen speed, before the choice the one reading best.
    std::map<int, const LaneText*> shown_lanes() const;
    void take_before(int channel, double centre_hz);

    modem::Skimmer skim_;
    std::map<int, std::unique_ptr<LaneText>> lanes_;  // by lane id, while the lane lives
    std::vector<std::unique_ptr<LaneText>> kept_;     // the chosen lanes of gone channels
    // A channel opened where one went lately (a station heard again after a
    // fade, or its channel opened afresh): the text of the one before, by
    // the new channel's id. The channel shows it ahead of its own text (of
    // which only what came after it: its lanes hear the band's past again),
    // and its callsign until it catches one itself.
    std::map<int, std::unique_ptr<LaneText>> before_;
    std::set<int> looked_;  // channels already looked up for one before
    std::int64_t end_us_ = -1;                         // finish() was called at this band time
    double keep_gone_s_ = -1;                          // how long gone texts are kept (< 0: for good)
};

// The band map and each channel's text as the tools print them (UTF-8);
// with a known dial (vesnokat-skim --dial) each station's frequency too,
// its mark's on the air for stations of the given shift.
std::string skim_report(const SkimBand& b, const AirFrequency& air = {}, double shift_hz = 170);

}  // namespace nearend
