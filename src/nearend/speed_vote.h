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
#pragma once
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
    int codes() const { return codes_; }     // every code it received, shown or not
    // The median start-to-start time of the characters keyed back to back,
    // 0 before there are enough.
    double pace_us() const;
    // Its characters come at this speed's own pace, or the pace is not known yet.
    bool own_pace() const;
    // A chosen speed whose last codes read as no text does was chosen wrongly.
    bool misreads() const;

private:
    double baud_;
    double reads_ = 0;
    int codes_ = 0;
    double as_[2] = {0, 0};          // the codes shown, read as Latin and as Russian text
    std::deque<double> recent_[2];   // the last codes' shares of each, shown or not
    double recent_as_[2] = {0, 0};
    double recent_sum_ = 0;          // the better of the two
    std::int64_t last_start_us_ = -1;
    std::deque<std::int64_t> gaps_;  // start to start of characters keyed back to back, lately
};

// A lane of a channel as the speed vote sees it.
struct SpeedCandidate {
    int lane = 0;
    bool chosen = false;  // the channel's speed is this one already
    int letters = 0;      // printable characters it showed
    const SpeedReading* reading = nullptr;
};

// The lane whose speed the channel takes now, -1 while none stands out
// (or the channel's speed is chosen already). The lanes in the order the
// skimmer opened them.
int choose_speed(const std::vector<SpeedCandidate>& lanes);

}  // namespace nearend
