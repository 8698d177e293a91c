// The line decoder (line_decoder.h): the start element found, each data
// element sampled three times, the stop awaited in reversed polarity, the
// code read under the decoder's own shift.
// In: timestamped level changes and the time the levels are known to
// Out: each character with its code and printed byte
// Called by: the transcript (nearend/transcript.cpp) for the host's hearing
//   thread and the simulator; the skimmer's lanes (nearend/lane_text.cpp)
//
// The program's main loop enters its receiver only while the line reads 1
// (CTS on), and the receiver then waits for a sample different from mark.
// So in normal polarity a start element is a change from mark to space seen
// after the line was at mark, and in reversed polarity any moment at 1 that
// finds the main loop waiting. After a character the program waits, in
// reversed polarity only and at most 2S ms, for the stop element; this
// decoder does the same, so that a last data element at space is not taken
// for the next start.
#include "nearend/line_decoder.h"

#include "codec/code_tables.h"

namespace nearend {

namespace {
// The time of sample i (0 to 14) of a character whose start edge is t0:
// S + H into the start element, then per element S, H and H.
std::int64_t sample_time(std::int64_t t0, int s, int i) {
    const int h = s / 2;
    const int e = i / 3, j = i % 3;
    return t0 + 1000LL * (s + h + e * (s + 2 * h) + s + j * h);
}
}  // namespace

void LineDecoder::set(std::int64_t t_us, const LineSwitches& s) {
    run(t_us, false);
    next_ = s;
    if (phase_ != Phase::sampling) at_rest(t_us, false);
}

void LineDecoder::level(std::int64_t t_us, int level) {
    run(t_us, false);
    level_ = level ? 1 : 0;
    if (phase_ != Phase::sampling) at_rest(t_us, true);
}

void LineDecoder::advance(std::int64_t t_us) { run(t_us, true); }

// Between characters at t, after the level changed (changed) or the
// switches did: where the wait stands. In the receiver's wait (idle) any
// sample off mark is the start element. In the main loop (stop) the
// receiver is entered only on a sample of 1: at once in reversed polarity,
// where 1 is space; at mark in normal polarity, to wait there for space.
void LineDecoder::at_rest(std::int64_t t_us, bool changed) {
    const int mark = next_.mark;
    if (phase_ == Phase::idle) {
        if (level_ == mark) return;
        if (changed || mark == 0)
            start(t_us);
        else
            phase_ = Phase::stop;  // normal polarity at space: back to mark first
        return;
    }
    if (level_ == mark) {
        phase_ = Phase::idle;
        stop_until_ = -1;
    } else if (mark == 0 && (stop_until_ < 0 || t_us >= stop_until_)) {
        start(t_us);  // reversed polarity, the wait for the stop element over (or none asked)
    }
}

void LineDecoder::start(std::int64_t t_us) {
    cur_ = next_;
    phase_ = Phase::sampling;
    stop_until_ = -1;
    t0_ = t_us;
    sample_ = 0;
    code_ = 0;
    at_ = sample_time(t0_, cur_.skorost, 0);
}

void LineDecoder::run(std::int64_t upto, bool inclusive) {
    for (;;) {
        if (phase_ == Phase::sampling) {
            if (at_ > upto || (at_ == upto && !inclusive)) return;
            const int z = level_;
            const int j = sample_ % 3;
            bool element_done = false, mark = false;
            if (j == 0) {
                z1_ = z;
            } else if (j == 1) {
                z2_ = z;
            } else {
                mark = z1_ == z2_ ? z2_ == cur_.mark : z == cur_.mark;
                element_done = true;
            }
            const std::int64_t t = at_;
            if (element_done) code_ = code_ * 2 + (mark ? 1 : 0);
            if (++sample_ == 15) {
                decide(t);
                continue;
            }
            at_ = sample_time(t0_, cur_.skorost, sample_);
            continue;
        }
        // The reversed-polarity wait for the stop element runs out.
        if (phase_ == Phase::stop && stop_until_ >= 0 && next_.mark == 0 && level_ != 0 &&
            (stop_until_ < upto || (stop_until_ == upto && inclusive))) {
            start(stop_until_);
            continue;
        }
        return;
    }
}

int LineDecoder::read_code(int& shift, int code, const LineSwitches& s) {
    if (vk::is_shift_code(code)) {
        shift = code;
        return -1;
    }
    const int ch = static_cast<unsigned char>(vk::receive_table(shift, s.cyrillic)[code]);
    if (s.usos_rx && code == vk::kCodeSpace && shift == vk::kShiftCif) shift = vk::kShiftLa;
    return ch;
}

void LineDecoder::decide(std::int64_t t_us) {
    const int code = code_ & 31;
    const int ch = read_code(shift_, code, cur_);
    phase_ = Phase::stop;
    stop_until_ = cur_.mark == 0 ? t_us + 2000LL * cur_.skorost : -1;
    if (on_char) on_char({t0_, code, ch});
    if (level_ == next_.mark) {
        phase_ = Phase::idle;
        stop_until_ = -1;
    }
}

}  // namespace nearend
