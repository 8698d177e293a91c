// The sound-card modem's receiver (Demodulator).
// In: audio samples (or a channel's complex samples), the program's speed,
//   the operator's tones
// Out: the CTS level as timed changes, a fixed kLatencyUs behind the audio
// Called by: the one receive path (nearend/audio_receiver.h) of the host's
//   sound lines, the far-end noisy line and the simulator's audio line; the
//   skimmer's lanes (skimmer.cpp); bench/modem_cer, bench/skim_band,
//   bench/skim_neighbour and tests/modem; the tuning spectrum
//   (spectrum.cpp) and the modem options (tools/common/modem_options.h)
//   check tones with check_tones
#pragma once
#include <complex>
#include <cstdint>
#include <deque>
#include <string>

#include "modem/character_decision.h"
#include "modem/code_prior.h"
#include "modem/frame.h"
#include "modem/front_end.h"
#include "modem/pace_tracker.h"
#include "modem/rx_config.h"
#include "modem/squelch.h"
#include "modem/start_search.h"
#include "modem/tone_stats.h"

namespace modem {

// Checks tones and rate; false with a message for the user.
bool check_tones(double mark_hz, double space_hz, double sample_rate, std::string* error);

// The receiver is made of named parts, each in a file of its own:
// - the front end (front_end.h) mixes, decimates and matched-filters the
//   audio on a bank of tone pairs, the AFC choosing the pair that carries
//   the signal, into soft values (soft_values.h) kept for a few seconds so
//   that the regenerator reads the chosen pair's back to where it looks;
// - the regenerator, here: the start search (start_search.h) finds each
//   start element and places the character's element boundaries where the
//   filters agree best with a start-stop frame, or where the pace of the
//   stream (pace_tracker.h) puts them; the frame is measured (frame.h) and
//   the squelch (squelch.h) drops it, holds it as a candidate or lets it
//   through; the character decision (character_decision.h) decides it as a
//   whole, each tone at the strength and in the noise it shows
//   (tone_stats.h: per-tone AGC, so that a tone fading alone is read as
//   little as it tells and the other carries the character), each run of
//   one tone's elements taken as one burst, or, where the signal flutters
//   within a character, each element on its own energy with the codes'
//   prior (code_prior.h).
// The squelch opens on characters of a signal with both tones standing out
// of their noise, and holds through fades while the signal's pace goes on,
// the AFC held; the character is delivered as a clean level. The level at
// output time t is what the audio said at t - kLatencyUs: a fixed, known
// delay, so that the program's own decoder times the elements as on a wire
// line.
class Demodulator {
public:
    // The constant delay from the audio to the level (microseconds).
    static constexpr std::int64_t kLatencyUs = 650000;

    struct Change {
        std::int64_t t_us;  // output time: audio time + kLatencyUs
        int level;          // 1 mark (CTS on), 0 space
    };

    explicit Demodulator(const RxConfig& c);

    // The program's element half-length changed: the filters are matched anew.
    void set_skorost(int skorost);
    // The same for a speed that no whole skorost gives (75 Bd: the skimmer).
    void set_baud(double baud);
    // Audio samples in order (one channel, any scale up to about +-1).
    void push(const float* x, std::size_t n);
    // Complex samples in order, for a receiver made with
    // RxConfig::complex_input (the same scale).
    void push_iq(const std::complex<float>* x, std::size_t n);
    // Audio time pushed so far, microseconds.
    std::int64_t audio_us() const { return front_.audio_us(); }

    // Level changes decided so far, oldest first; the caller pops them.
    std::deque<Change>& changes() { return changes_; }
    // No change that is not yet in changes() can come before this output time.
    std::int64_t settled_us() const;

    double afc_offset_hz() const { return front_.afc_offset_hz(); }
    // The operator moved the tones: the filters are built anew on them and
    // the search starts afresh, as after a change of speed.
    void retune(double mark_hz, double space_hz);
    double mark_hz() const { return front_.mark_hz(); }
    double space_hz() const { return front_.space_hz(); }
    bool squelch_open() const { return squelch_.is_open(); }
    // How far a tone (0 mark, 1 space) stands over its noise on the
    // elements it is keyed on, as a power ratio (about 1 where the tone
    // carries nothing; 0 before a character is decided).
    double tone_over_noise(int tone) const;
    int characters() const { return characters_; }

private:
    const ElementTiming& timing() const { return front_.soft().timing(); }
    void set_element_s(double element_s);
    template <class Sample>
    void push_samples(const Sample* x, std::size_t n);
    FrontEnd::Afc afc() const;
    ToneNoise noise() const;
    // The steps of regenerate(), in their order.
    void regenerate();
    Frame measure(double start) const;
    void decide_character(const Placed& p);
    bool admit(const Frame& fr, Squelch::Verdict& verdict);
    void hand_on(const Frame& fr, Squelch::Verdict verdict);
    void open(std::size_t first);
    void retry();
    void take(const Frame& f);
    void advance();
    void deliver(const Frame& f);
    void emit(std::int64_t t_us, int level);
    void trim_soft();

    int skorost_;
    FrontEnd front_;
    StartSearch search_;
    PaceTracker pace_;
    Squelch squelch_;
    ToneStats tones_;
    CodePrior prior_;
    CharacterDecision decision_;
    int characters_ = 0;  // delivered
    int level_ = 1;       // the level last emitted
    std::deque<Change> changes_;
};

}  // namespace modem
