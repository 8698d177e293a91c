// A transmission as it goes on the air (Transmitter), and the keying clock
// its writes are stamped on (KeyingClock).
// In: the program's modem-control writes, stamped on the keying clock
// Out: the audio, with the lead-in of steady mark, the tone's edges, its
//   level, and when push-to-talk may drop after it
// Called by: the host's sound lines, which play it (host/sound_line.cpp),
//   and the simulator, which writes it to --tx-wav
//   (tools/sim/audio_line.cpp), so that the simulator's audio is the air's;
//   TxSound is set from the options (host/line_options.h,
//   tools/common/modem_options.h)
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "modem/modulator.h"

namespace modem {

// The keying clock. While the program transmits, its delays are timed on a
// clock that advances by exactly what each delay asks for, and every
// register write is stamped with it, so that every element is exactly as
// long as the keyer asked however late the program's thread wakes. A step
// more than kLateUs after the clock is the program doing something untimed
// (waiting for a key), and the clock starts again there.
class KeyingClock {
public:
    static constexpr std::int64_t kLateUs = 50000;

    // A delay of ms asked at `now`: the time it ends on the clock (while
    // transmitting), otherwise `otherwise`.
    std::int64_t delay(std::int64_t now, unsigned ms, std::int64_t otherwise);
    // A write at `now`: its stamp. RTS going on starts the clock at now,
    // RTS going off stops it after this stamp; between transmissions a
    // write is stamped with now.
    std::int64_t write(std::int64_t now, int value);
    bool keying() const { return keying_; }

private:
    bool keying_ = false;
    int last_ = 0;
    std::int64_t k_ = 0;
};

// How a transmission sounds, on a sound line and in the simulator alike.
struct TxSound {
    static constexpr int kLeadMs = 200;
    static constexpr int kTailMs = 20;
    static constexpr double kLevelDb = -6;
    static constexpr double kEdgeS = 0.005;  // on the air: no key clicks

    double sample_rate = 48000;
    double mark_hz = 2125, space_hz = 2295;
    double level_db = kLevelDb;  // the tone's peak, dBFS
    int lead_ms = kLeadMs;       // steady mark after push-to-talk, before the keying
    int tail_ms = kTailMs;       // push-to-talk held after the last sample with tone
    Keying keying = Keying::hard;
    double shape_s = 0;
};

// Register writes in, samples out. A write turning RTS on opens a
// transmission at the first sample at or after its stamp (and after the
// last transmission has died away): lead_ms of steady mark, then the
// writes at their stamps' distances from the opening one; RTS off closes it
// with the tone's falling edge. Each transmission starts at phase 0, so
// that one keying sounds the same sample for sample wherever it begins.
class Transmitter {
public:
    explicit Transmitter(const TxSound& s);
    // Stamps never decrease. Between transmissions a write without RTS is
    // heard nowhere; it only tells the level of mark the next lead-in takes
    // (the keyer ends at mark).
    void mcr(std::int64_t t_us, int value);
    // The tones of the transmissions opened by writes given after this.
    void set_tones(double mark_hz, double space_hz);
    // Appends exactly n samples.
    void render(std::size_t n, std::vector<float>& out);
    std::int64_t rendered() const { return n_; }
    // A transmission is open (RTS handed on) at the last sample rendered.
    bool transmitting() const { return open_; }
    // A tone is on or still fading at the last sample rendered.
    bool sounding() const { return mod_ && mod_->sounding(); }
    // The last sample with tone in it, -1 before the first.
    std::int64_t last_audible() const { return last_audible_; }
    // The first sample from which push-to-talk may drop after the last
    // transmission: tail_ms after its last sample with tone; -1 before one.
    std::int64_t release_at() const;
    // Every write given has been rendered: none waits, and the last
    // transmission has died away, or is open with its last write behind.
    bool done() const;
    // The sample a stamp falls on.
    std::int64_t sample_at(std::int64_t t_us) const;

private:
    struct Write {
        std::int64_t t_us;
        int value;
        double mark_hz, space_hz;
    };
    void take_writes();
    void render_span(std::int64_t n, std::vector<float>& out);

    TxSound s_;
    double mark_hz_, space_hz_;
    std::deque<Write> pending_;
    std::optional<Modulator> mod_;  // the open transmission, or the last one dying away
    std::int64_t origin_ = 0;       // the sample its time 0 stands at
    std::int64_t opened_us_ = 0;    // the stamp of its opening write
    std::int64_t handed_us_ = 0;    // the last write it took, on its own time
    bool open_ = false;
    int last_value_ = 0;
    int mark_dtr_ = 0;
    std::int64_t n_ = 0;
    std::int64_t last_audible_ = -1;
};

}  // namespace modem
