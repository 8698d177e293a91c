// The speed vote: how well a lane's codes read as text and at what pace
// they come, and the lane whose speed is its channel's (choose_speed).
// In: every code a lane's receiver delivered (with its start in band time),
//   and which of them the lane showed
// Out: how well each speed's text reads as text and at what pace its
//   characters come; for a channel, the lane whose speed is the channel's
// Called by: the lane's text (lane_text.cpp) for each code, and SkimBand
//   (skim_text.cpp) once a push: choose_speed() for each channel still
//   choosing, misreads() for each chosen one
//
// A receiver at the wrong speed makes random codes of a signal; at the
// right speed they read as text. Speeds close to each other (45.45 and
// 50 Bd) read one signal nearly alike, as the regenerator follows the
// signal's pace; those are told apart by the pace of the characters keyed
// back to back, each speed's own (seven elements and a quarter from start
// to start, between one stop element and two).
//
// What a station keys to be tuned in carries no text: "RYRYRY" (R and Y
// are each other's codes inverted, and keyed in turn their elements
// alternate too), or a diddle of shift codes. Each speed's receiver makes
// codes of such a signal that repeat the few before them, and some of
// them (75 Bd on a 45.45 Bd RY: "ILNILN,82,8),82") come at that speed's
// own pace and read better than text. So no speed is taken on RY: while
// a lane of a channel reads RY, what every lane of it read is set aside,
// and the text after it decides. A shift code counts only when a
// character follows it, not another shift code. And a chosen speed is
// judged again on the codes that tell: a code that repeats a stretch of
// the codes before it stays out of that window (each over's RY, read at a
// wrong speed as repeats that read well, kept such a channel from ever
// reading wrong).
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace nearend {

// How one lane's codes read, at its speed.
class SpeedReading {
public:
    // The window of last codes a chosen speed is judged on again.
    static constexpr int kRecentCodes = 40;

    explicit SpeedReading(double baud) : baud_(baud) {}
    // Every code the lane's receiver delivered, shown or not, its start at at_us.
    void heard(int code, std::int64_t at_us);
    // A code the lane showed: the codes out of pace, dropped with their
    // short run, do not count (a wrong speed makes many such of a strong
    // signal, and their letters alone can read better than the right
    // speed's callsigns with their rare letters).
    void shown(int code);

    double baud() const { return baud_; }
    double reads() const { return reads_; }  // how well the codes it showed read as text (nats)
    // The same with the codes that repeat a stretch of those before them
    // left out: what the sense vote weighs (sense_vote.h), where a wrong
    // sense's codes that repeat ("w  w  w") would read as well as text.
    double tells() const { return std::max(tells_[0], tells_[1]); }
    int codes() const { return codes_; }     // every code it received, shown or not
    // The median start-to-start time of the characters keyed back to back,
    // 0 before there are enough.
    double pace_us() const;
    // Its characters come at this speed's own pace, or the pace is not known yet.
    bool own_pace() const;
    // A chosen speed whose last codes read as no text does was chosen wrongly.
    bool misreads() const;
    // Its last codes are R and Y in turn: the station keys RY.
    bool keys_ry() const { return ry_ >= kRyCodes; }
    // What it read so far, and the pace, go: they were read of RY.
    void set_aside();

private:
    static constexpr int kRyCodes = 4;  // R and Y in turn this often: RY
    // The last codes, to tell a code that repeats a stretch of the ones
    // before it: with the two before it, it stood so among them.
    class Repeats {
    public:
        // The code comes: whether it repeats the codes before it.
        bool repeats(int code);

    private:
        std::array<int, 16> last_{};
        std::size_t at_ = 0;  // where the next code goes
        std::size_t held_ = 0;  // codes held, up to the array's size
    };
    // A shift code's weights (as Latin and as Russian text) are held until
    // the next code tells whether it shifted anything; a space after a
    // space reads no better than nothing.
    struct Shifts {
        double held[2] = {0, 0};
        bool space = false;  // the last code was a space
        std::array<double, 2> weigh(int code, double latin, double russian);
    };

    double baud_;
    double reads_ = 0;
    int codes_ = 0;
    double as_[2] = {0, 0};          // the codes shown, read as Latin and as Russian text
    Shifts shown_shifts_, heard_shifts_;  // on the codes shown, and on all
    Repeats repeats_, shown_repeats_;     // of the codes heard, and of those shown
    double tells_[2] = {0, 0};       // the codes shown, repeats left out, as Latin and as Russian text
    std::deque<double> recent_[2];   // the last codes' shares of each, shown or not, that tell
    double recent_as_[2] = {0, 0};
    double recent_sum_ = 0;          // the better of the two
    int ry_ = 0;                     // the last codes that are R and Y in turn
    int last_code_ = -1;
    std::int64_t last_start_us_ = -1;
    std::deque<std::int64_t> gaps_;  // start to start of characters keyed back to back, lately
};

// A lane of a channel as the speed vote sees it.
struct SpeedCandidate {
    int lane = 0;
    bool mark_upper = true;  // its receiver takes the upper tone as mark
    bool chosen = false;  // the channel's speed is this one already
    int letters = 0;      // printable characters it showed
    const SpeedReading* reading = nullptr;
};

// The lane whose speed the channel takes now, -1 while none stands out
// (or the channel's speed is chosen already). The lanes of one sense, in
// the order the skimmer opened them.
int choose_speed(const std::vector<SpeedCandidate>& lanes);

}  // namespace nearend
