// One lane as text (lane_text.h): the Latin decoder's codes through the
// run gate into both texts and the three votes, the Cyrillic decoder's
// following the gate's verdict.
// In: the lane's level changes, in the decoders' time
// Out: both texts, the votes, the misread codes forgotten
// Called by: SkimBand (nearend/skim_text.cpp)
#include "nearend/lane_text.h"

#include <algorithm>

namespace nearend {

namespace {

constexpr int kRunChars = 3;        // codes in pace that show a run after a break
constexpr double kRunSkip = 4;      // a run holds across this many codes' time (some not delivered)
constexpr double kRunPhase = 0.06;  // of the pace: how far off it a code may start and join the run

// The speed the line decoder times by: the nearest whole skorost.
int skorost_for(double baud) { return std::clamp(static_cast<int>(std::lround(500.0 / baud)), 5, 11); }

}  // namespace

LaneText::LaneText(int lane_id, int channel_id, double lane_baud, bool lane_mark_upper)
    : lane(lane_id),
      channel(channel_id),
      baud(lane_baud),
      mark_upper(lane_mark_upper),
      lat(LineSwitches::ita2(skorost_for(lane_baud))),
      rus(LineSwitches::mtk2(skorost_for(lane_baud))),
      speed(lane_baud),
      // The factor that stretches this lane's times onto its element.
      scale_(2000.0 * skorost_for(lane_baud) * lane_baud / 1e6) {
    lat.on_char = [this](const LineDecoder::Char& c) { latin(c); };
    // The Cyrillic decoder's character at a time comes after the Latin
    // one's: it follows the verdict on that character's run.
    rus.on_char = [this](const LineDecoder::Char& c) { cyrillic(c); };
}

void LaneText::forget_misread() {
    if (marks_.empty()) return;
    const Mark& m = marks_.front();
    text_lat.resize(m.lat);
    text_rus.resize(std::min(m.rus, text_rus.size()));
    letters = m.letters;
    script = m.script;
    go_on_us = m.t_us - half_char_us();
    heard_us = std::min(heard_us, go_on_us);
    marks_.clear();
}

bool LaneText::Run::joins(std::int64_t at_us, double pace_us) const {
    if (pace_us <= 0 || last_us < 0) return true;
    const double k = (at_us - last_us) / pace_us;
    const double whole = std::round(k);
    return whole >= 1 && whole <= kRunSkip && std::fabs(k - whole) <= kRunPhase;
}

// Where the signal went (the listening pause of a contact), the receiver
// beside a neighbour delivers now and then a character of what leaks
// across; the signal's own characters come back to back at its pace. After
// a break in the pace, a run is shown once it holds kRunChars in pace; a
// shorter one is dropped at the next break.
void LaneText::latin(const LineDecoder::Char& heard) {
    LineDecoder::Char c = heard;
    const std::int64_t at = band_us(c);
    speed.heard(c.code, at);
    const double pace = speed.pace_us();
    const bool joins = run_.joins(at, pace);
    run_.last_us = at;
    if (!joins) begin_run(c);
    lat_shift_ = lat.shift();
    ++run_.codes;
    if (pace <= 0 || run_.codes >= kRunChars)
        show_run(c);
    else
        run_.held.push_back(c);
}

void LaneText::begin_run(LineDecoder::Char& c) {
    if (!run_.shown && run_.codes > 0) {
        // The run dropped leaves the shifts as they were before it.
        int sh = run_.lat_shift;
        c.ch = LineDecoder::read_code(sh, c.code, LineSwitches::ita2());
        lat.set_shift(sh);
        rus_redo_ = true;
    } else {
        run_.lat_shift = lat_shift_, run_.rus_shift = rus_shift_;
    }
    run_.held.clear(), run_.held_rus.clear();
    run_.codes = 0, run_.shown = false;
}

void LaneText::show_run(const LineDecoder::Char& c) {
    if (!run_.shown) {
        run_.shown = true;
        for (const auto& h : run_.held) speed.shown(h.code), show(h);
        run_.held.clear();
        text_rus += run_.held_rus;
        run_.held_rus.clear();
    }
    speed.shown(c.code), show(c);
}

void LaneText::cyrillic(const LineDecoder::Char& c) {
    int ch = c.ch;
    if (rus_redo_) {
        rus_redo_ = false;
        int sh = run_.rus_shift;
        ch = LineDecoder::read_code(sh, c.code, LineSwitches::mtk2());
        rus.set_shift(sh);
    }
    rus_shift_ = rus.shift();
    if (ch < 0 || band_us(c) <= after_us) return;
    if (run_.shown)
        text_rus += static_cast<char>(ch);
    else
        run_.held_rus += static_cast<char>(ch);
}

void LaneText::show(const LineDecoder::Char& c) {
    if (c.ch < 0 || band_us(c) <= after_us) return;
    const std::int64_t at = band_us(c);
    marks_.push_back({.t_us = at, .lat = text_lat.size(), .rus = text_rus.size(), .letters = letters, .script = script});
    if (marks_.size() > static_cast<std::size_t>(SpeedReading::kRecentCodes)) marks_.pop_front();
    go_on_us = at + half_char_us();
    const char ch = static_cast<char>(c.ch);
    text_lat += ch;
    if (ch == ' ' || ch == '\r' || ch == '\n') {
        end_word();
        return;
    }
    ++letters;
    heard_us = at;
    script.character(c.code, ch);
    const bool small = ch >= 'a' && ch <= 'z';
    word_ += small ? static_cast<char>(ch - 'a' + 'A') : ch;
    word_codes_.push_back(c.code);
}

void LaneText::end_word() {
    if (word_.empty()) return;
    script.word(word_);
    calls.word(word_, word_codes_, now_us);
    word_.clear();
    word_codes_.clear();
}

}  // namespace nearend
