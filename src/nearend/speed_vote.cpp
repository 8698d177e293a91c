// The speed vote (speed_vote.h): each lane's codes read as text and
// timed, and the channel's speed chosen among its lanes.
// In: each code heard and shown, with its start
// Out: the reading, the pace, the chosen lane, whether it misreads
// Called by: LaneText (nearend/lane_text.cpp), SkimBand
//   (nearend/skim_text.cpp)
#include "nearend/speed_vote.h"

#include <algorithm>
#include <cmath>

#include "codec/code_tables.h"
#include "nearend/amateur_text.h"

namespace nearend {

namespace {

constexpr double kChooseMargin = 6;  // nats the winning speed's text must read better than the others
constexpr int kChooseLetters = 8;
constexpr double kChooseReads = 3;
constexpr double kChoosePerCode = 0.25;  // and read at least this well on average
constexpr double kClearMargin = 12;      // or this far ahead of the others and at its own pace
constexpr double kPaceSlack = 0.02;      // a speed's own pace (one to two stop elements), this much beside
constexpr double kMisread = -20;         // a chosen speed whose last codes read this badly was wrong
constexpr double kAlikeNats = 3;    // speeds whose texts read this close read one signal alike
constexpr double kAlikeSpeeds = 1.2;  // if they are this close (45.45 and 50 Bd, not 50 and 75)
constexpr std::int64_t kBackToBackUs[2] = {85000, 200000};  // 75 Bd with one stop element to 45.45 Bd with two
constexpr double kAlikeReads = 20;  // speeds that read alike: the best once it reads this well
constexpr int kAlikeLetters = 25;

// Speeds close enough to read one signal nearly alike (45.45 and 50 Bd, not 50 and 75).
bool close_speeds(const SpeedReading& a, const SpeedReading& b) {
    return std::max(a.baud(), b.baud()) < kAlikeSpeeds * std::min(a.baud(), b.baud());
}

// A weak or fading station's right speed reads worse per code than a
// clean one's, but stands out the more, the longer it is heard: far ahead
// of every other speed, at its own pace, it is the speed. A speed close to
// it reads the signal nearly alike; off its own pace while the best one
// keeps its own, it is not the signal's speed and does not count.
bool far_ahead_at_its_pace(const std::vector<SpeedCandidate>& lanes, const SpeedCandidate& best) {
    const SpeedReading& b = *best.reading;
    const bool paced = b.pace_us() > 0 && b.own_pace();
    double rest = -1e9;
    bool heard = false;  // another speed received something
    for (const SpeedCandidate& t : lanes) {
        if (&t == &best || t.letters == 0) continue;
        heard = true;
        if (paced && close_speeds(*t.reading, b) && t.reading->pace_us() > 0 && !t.reading->own_pace()) continue;
        rest = std::max(rest, t.reading->reads());
    }
    return heard && b.reads() - (rest > -1e9 ? rest : 0.0) > kClearMargin && paced && b.reads() >= kChooseReads;
}

// The best speed reads well, and the rest well behind. Speeds close to
// each other may read one signal alike (the regenerator follows the
// signal's pace): those count as one, told apart by the pace of the
// characters keyed back to back, each speed's own: seven elements and a
// quarter from start to start, between one stop element and one and a
// half. Once there is text enough, the best of them. The lane, or -1.
int reads_well_ahead(const std::vector<SpeedCandidate>& lanes, const SpeedCandidate& best) {
    const SpeedReading& b = *best.reading;
    if (b.reads() < kChooseReads || b.reads() < kChoosePerCode * b.codes()) return -1;
    double others = -1e9;  // a speed that received nothing counts for nothing
    const SpeedCandidate* pick = &best;
    auto off_pace = [&](const SpeedCandidate& t) {
        const double pace = t.reading->pace_us() > 0 ? t.reading->pace_us() : b.pace_us();
        return pace > 0 ? std::fabs(7.25e6 / t.reading->baud() - pace) : 0.0;
    };
    bool alike = false, behind = false;
    for (const SpeedCandidate& t : lanes) {
        if (&t == &best || t.letters == 0) continue;
        // Only speeds close to each other (45.45 and 50 Bd): 50 Bd on
        // a 75 Bd signal reads as badly as any wrong speed, only later.
        if (close_speeds(*t.reading, b) && b.reads() - t.reading->reads() <= kAlikeNats) {
            alike = true;
            if (off_pace(t) < off_pace(*pick)) pick = &t;
        } else {
            others = std::max(others, t.reading->reads());
            behind = true;
        }
    }
    if (alike && b.pace_us() <= 0) return -1;  // nothing tells them apart yet
    const bool reads_so = (b.reads() - others > kChooseMargin && (behind || pick == &best)) ||
                          (b.reads() > kAlikeReads && best.letters >= kAlikeLetters);
    return reads_so && pick->reading->own_pace() ? pick->lane : -1;
}

}  // namespace

bool SpeedReading::Repeats::repeats(int code) {
    last_[at_] = code;
    at_ = (at_ + 1) % last_.size();
    held_ = std::min(held_ + 1, last_.size());
    auto back = [&](std::size_t k) { return last_[(at_ + last_.size() - 1 - k) % last_.size()]; };
    for (std::size_t k = 1; k + 2 < held_; ++k)
        if (back(k) == back(0) && back(k + 1) == back(1) && back(k + 2) == back(2)) return true;
    return false;
}

std::array<double, 2> SpeedReading::Shifts::weigh(int code, double latin, double russian) {
    // A shift code followed by another changed nothing: it reads no
    // better than nothing.
    const bool shift = vk::is_shift_code(code);
    const bool again = code == vk::kCodeSpace && space;
    space = code == vk::kCodeSpace;
    const double w[2] = {again ? std::min(latin, 0.0) : latin, again ? std::min(russian, 0.0) : russian};
    std::array<double, 2> out{};
    for (int r = 0; r < 2; ++r) {
        out[r] = shift ? std::min(held[r], 0.0) : held[r] + w[r];
        held[r] = shift ? w[r] : 0;
    }
    return out;
}

void SpeedReading::heard(int code, std::int64_t at_us) {
    // The last codes that tell, shown or not, read as Latin and as Russian
    // text (the better counting): a chosen speed reading badly lately was
    // wrong.
    const std::array<double, 2> w = heard_shifts_.weigh(code, text_weight(code, false), text_weight(code, true));
    if (!repeats_.repeats(code)) {
        for (int r = 0; r < 2; ++r) {
            recent_[r].push_back(w[r]);
            recent_as_[r] += w[r];
            if (recent_[r].size() > static_cast<std::size_t>(kRecentCodes))
                recent_as_[r] -= recent_[r].front(), recent_[r].pop_front();
        }
        recent_sum_ = std::max(recent_as_[0], recent_as_[1]);
    }
    static const int r = vk::byte_class('R').code, y = vk::byte_class('Y').code;
    ry_ = code == r || code == y ? (code != last_code_ ? ry_ + 1 : 1) : 0;
    last_code_ = code;
    ++codes_;
    if (last_start_us_ >= 0) {
        const std::int64_t g = at_us - last_start_us_;
        if (g >= kBackToBackUs[0] && g <= kBackToBackUs[1]) {
            gaps_.push_back(g);
            if (gaps_.size() > 31) gaps_.pop_front();
        }
    }
    last_start_us_ = at_us;
}

void SpeedReading::shown(int code) {
    const std::array<double, 2> w = shown_shifts_.weigh(code, text_weight(code, false), text_weight(code, true));
    const bool repeat = shown_repeats_.repeats(code);
    for (int r = 0; r < 2; ++r) as_[r] += w[r], tells_[r] += repeat ? 0 : w[r];
    reads_ = std::max(as_[0], as_[1]);
}

void SpeedReading::set_aside() {
    reads_ = 0;
    as_[0] = as_[1] = 0;
    tells_[0] = tells_[1] = 0;
    codes_ = 0;
    gaps_.clear();
}

double SpeedReading::pace_us() const {
    if (gaps_.size() < 5) return 0;
    std::vector<std::int64_t> g(gaps_.begin(), gaps_.end());
    std::nth_element(g.begin(), g.begin() + g.size() / 2, g.end());
    return static_cast<double>(g[g.size() / 2]);
}

// A speed whose characters keyed back to back come at a pace no station
// of that speed keys (one to two stop elements) reads another speed's
// signal, however well its first words read: the regenerator follows the
// signal's pace. Unknown yet, it does not tell.
bool SpeedReading::own_pace() const {
    const double pace = pace_us();
    return pace <= 0 || (pace >= 7.0e6 / baud_ * (1 - kPaceSlack) && pace <= 8.0e6 / baud_ * (1 + kPaceSlack));
}

bool SpeedReading::misreads() const {
    return recent_[0].size() >= static_cast<std::size_t>(kRecentCodes) && recent_sum_ < kMisread;
}

int choose_speed(const std::vector<SpeedCandidate>& lanes) {
    // The lane whose codes read as text, well ahead of the others'.
    const SpeedCandidate* best = nullptr;
    bool chosen = false;
    for (const SpeedCandidate& t : lanes) {
        chosen = chosen || t.chosen;
        if (!best || t.reading->reads() > best->reading->reads()) best = &t;
    }
    if (!best || chosen || best->letters < kChooseLetters) return -1;
    if (far_ahead_at_its_pace(lanes, *best)) return best->lane;
    return reads_well_ahead(lanes, *best);
}

}  // namespace nearend
