// One skimmer lane as text (LaneText): its levels decoded in both scripts,
// the run gate, and its three votes.
// In: one lane's decided levels (SkimBand drains them from the lane's
//   receiver in modem::Skimmer), in the line decoders' time
// Out: the lane's text in both scripts, and its three votes: how its speed
//   reads (speed_vote.h), which script it shows (script_vote.h) and its
//   callsign (callsign_vote.h)
// Called by: SkimBand (skim_text.cpp): one LaneText a lane while the lane
//   lives, the chosen one's kept after its channel closed
//
// The levels are decoded as the program's receiver decodes them
// (LineDecoder, the system's shift rules and code tables) twice: with the
// Latin tables and unshift on space, as ITA2 stations key, and with the
// Cyrillic tables, as MTK-2 stations key. After a break in the signal's
// pace (the listening pause of a contact, where a receiver beside a
// neighbour now and then makes a character of what leaks across) a run of
// characters is shown only once a few of them follow in pace; a shorter
// one is dropped at the next break, and takes its shift codes with it.
#pragma once
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "nearend/callsign_vote.h"
#include "nearend/line_decoder.h"
#include "nearend/script_vote.h"
#include "nearend/speed_vote.h"

namespace nearend {

struct LaneText {
    LaneText(int lane, int channel, double baud, bool mark_upper);
    LaneText(const LaneText&) = delete;
    LaneText& operator=(const LaneText&) = delete;

    // Band time onto the decoders' line and back: each lane is timed onto
    // the element of the nearest whole skorost.
    std::int64_t to_line(std::int64_t band_us) const { return static_cast<std::int64_t>(std::llround(band_us * scale_)); }
    std::int64_t band_us(const LineDecoder::Char& c) const { return static_cast<std::int64_t>(std::llround(c.t_us / scale_)); }
    // Its last codes read as no text does: what they showed goes, and a
    // channel going on from this text reads their time again.
    void forget_misread();

    const int lane, channel;
    const double baud;
    const bool mark_upper;  // its receiver takes the upper tone as mark

    // What the skimmer said of it when it was last drained (SkimBand::drain).
    bool chosen = false;       // its speed is its channel's
    bool sense_known = false;  // its channel's sense is decided (or was given)
    double tuned_hz = 0;       // where the last character came
    double contrast_db = -99;
    int letters_tuned = 0;     // letters when tuned_hz was taken
    std::int64_t now_us = 0;   // band time of the drain
    // What became of it.
    bool misread = false;   // its speed was chosen wrongly: the text is dropped
    bool reopened = false;  // its channel was closed for reading badly lately
    bool gone = false;      // its channel closed; the text is kept

    LineDecoder lat, rus;
    SpeedReading speed;
    ScriptVote script;
    CallsignVote calls;

    std::string text_lat, text_rus;
    int letters = 0;            // printable characters shown
    std::int64_t heard_us = -1; // band time of its last one
    // A channel going on from this text, gone, shows what starts after
    // this band time: its lanes heard the band's past again, and the time
    // before this text holds already (half a character on: two speeds
    // time one character a little apart).
    std::int64_t go_on_us = -1;
    std::int64_t after_us = -1;  // this text goes on from one gone: what it shows starts after this

private:
    // Each decoder's character.
    void latin(const LineDecoder::Char& heard);
    void cyrillic(const LineDecoder::Char& c);
    // A break in the pace: the run held is dropped (and its shifts with
    // it), or the one shown ends; a new run begins with c.
    void begin_run(LineDecoder::Char& c);
    // The run holds enough codes in pace: what it held is shown, then c.
    void show_run(const LineDecoder::Char& c);
    void show(const LineDecoder::Char& c);
    void end_word();
    std::int64_t half_char_us() const { return static_cast<std::int64_t>(3.75e6 / baud); }

    const double scale_;  // band time to line time

    // The run of codes in pace since the last break.
    struct Run {
        std::int64_t last_us = -1;  // start of its last code (band time)
        int codes = 0;
        bool shown = true;
        std::vector<LineDecoder::Char> held;  // its codes while it is not yet shown
        std::string held_rus;
        // Each decoder's shift before it began: a run dropped as what
        // leaked across takes its shift codes with it (a FIGS from the
        // pause would turn the signal's next letters into figures).
        int lat_shift = 31, rus_shift = 31;
        // Whether a code starting at at_us, at this pace (0: unknown), is in it.
        bool joins(std::int64_t at_us, double pace_us) const;
    } run_;
    int lat_shift_ = 31, rus_shift_ = 31;  // each decoder's shift after its last code
    bool rus_redo_ = false;  // the Cyrillic decoder's code now is read again under run_.rus_shift

    std::string word_;             // the Latin word being received, capitals
    std::vector<int> word_codes_;  // its codes, one per character

    // Where each of the last codes shown began in the texts, for a chosen
    // speed found to misread: what it misread goes, and the channel opened
    // afresh reads that time again.
    struct Mark {
        std::int64_t t_us;
        std::size_t lat, rus;
        int letters;
        ScriptVote script;
    };
    std::deque<Mark> marks_;
};

}  // namespace nearend
