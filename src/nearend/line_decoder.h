// The line decoder: the start-stop characters on a receive line, decoded
// as the program's receiver decodes them, and the switches it decodes with
// (LineSwitches).
// In: the receive line's level changes, each with the time it happened, how
//   far the levels are known, and the program's switches as they change
// Out: each character with its code and printed CP866 byte (on_char); a
//   code read under a shift (read_code)
// Called by: the transcript (nearend/transcript.h) for the host's hearing
//   thread (every host line) and the simulator's backend; the skimmer's
//   lanes (nearend/lane_text.h, two decoders a lane, and
//   nearend/callsign_vote.cpp's read_code); bench/skim_band.cpp; the host's
//   backend and hearing pass the LineSwitches on (host/host_backend.h,
//   host/hearing.h)
//
// The program samples the line only while its main loop runs; this decoder
// hears every character, whatever the program is doing. It times from the
// changes' own timestamps: the start element is the change away from mark,
// each data element is sampled three times at the program's sample times
// and decided by the majority, the code goes through the program's shift
// rules and code tables (codec/code_tables.h).
#pragma once
#include <cstdint>
#include <functional>

namespace nearend {

// The switches the program decodes and keys with, as it has set them. The
// decoder takes them at each start element, as the program's receiver
// reads them once it has seen the edge.
struct LineSwitches {
    int skorost = 11;      // half an element in ms (5 to 11)
    int mark = 1;          // the line level that counts as mark: 1 normal, 0 reversed (rr)
    bool cyrillic = false; // letters from the Cyrillic tables (flag_rus = 1)
    bool usos_rx = false;  // after a space received under figures, back to the Latin shift
    bool usos_tx = false;  // the program's keyer takes the Latin shift after a keyed space

    // How far stations key, whatever the program's own switches: ITA2 (the
    // Latin tables, back to letters after a space) and MTK-2 (the Cyrillic
    // tables, no unshift on space).
    static constexpr LineSwitches ita2(int skorost = 11) { return {.skorost = skorost, .usos_rx = true}; }
    static constexpr LineSwitches mtk2(int skorost = 11) { return {.skorost = skorost, .cyrillic = true}; }
};

class LineDecoder {
public:
    struct Char {
        std::int64_t t_us;  // the start element's leading edge
        int code;           // 0 to 31
        int ch;             // the CP866 byte printed, -1 for a shift code
    };

    // A line at level before anything is heard, decoded with s.
    explicit LineDecoder(const LineSwitches& s = {}, int level = 1) : next_(s), cur_(s), level_(level ? 1 : 0) {}

    // The switches from t on: the speed, the script and unshift on space are
    // taken at the next start element; a new polarity decides at once what
    // counts as the start element.
    void set(std::int64_t t_us, const LineSwitches& s);
    // A level change at t (1: CTS on). Changes come in time order; a sample
    // due at t itself sees the new level.
    void level(std::int64_t t_us, int level);
    // No change that is not yet given comes at or before t: the samples up
    // to t are taken.
    void advance(std::int64_t t_us);
    // Between characters (nothing sampled yet of the next one).
    bool idle() const { return phase_ != Phase::sampling; }

    // Each character, shift codes included, once its fifth element is decided.
    std::function<void(const Char&)> on_char;

    // The shift the next code is read under, and a reader that sets it
    // (one who knows some codes heard were not the signal's).
    int shift() const { return shift_; }
    void set_shift(int shift) { shift_ = shift; }
    // A code read under shift as this decoder reads it with s: the CP866
    // byte, -1 for a shift code; shift moves as the code moves it.
    static int read_code(int& shift, int code, const LineSwitches& s);

private:
    enum class Phase {
        stop,      // after a character: waiting for the line to return to mark
        idle,      // at mark: waiting for the start element
        sampling,  // inside a character
    };
    void run(std::int64_t upto, bool inclusive);
    void at_rest(std::int64_t t_us, bool changed);
    void start(std::int64_t t_us);
    void decide(std::int64_t t_us);

    LineSwitches next_, cur_;
    int level_ = 1;  // a line is taken to idle at CTS on until told otherwise
    Phase phase_ = Phase::idle;
    std::int64_t stop_until_ = -1;  // reversed polarity: the next start is taken here even at space
    std::int64_t t0_ = 0;        // the start element's leading edge
    std::int64_t at_ = 0;        // the time of the next sample
    int sample_ = 0;             // 0 to 14: element sample_ / 3, sample sample_ % 3
    int z1_ = 0, z2_ = 0;
    int code_ = 0;
    // The decoder's own shift state, moved only by the shift codes it hears:
    // a teleprinter on the receive line, which does not see our keying.
    int shift_ = 31;             // Latin shift, as the program starts
};

}  // namespace nearend
