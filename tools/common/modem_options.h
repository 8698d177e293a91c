// The option rows both front ends share: the sound-card modem's receiver
// (--mark, --space, --afc, --squelch), its transmission (--tx-lead,
// --tx-level), the type-ahead (--type-ahead) and the practice partner heard
// through it (--demo-snr), with the check of a tone pair against the audio
// of the line that uses it.
// In: where each front end keeps these settings in its Options; the values
//   as typed; a tone pair, a line's rate or its audio file
// Out: the rows that parse and check the values the same way for both, and
//   a message for a tone pair the line's audio cannot carry
// Called by: the options of vesnokat (tools/vesnokat/options.cpp) and of
//   vesnokat-sim (tools/sim/options.cpp, tools/sim/farend.cpp)
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/transmitter.h"

namespace cli {

// A number in [lo, hi], the whole text read.
inline bool parse_number(const std::string& v, double lo, double hi, double& out) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !(d >= lo && d <= hi)) return false;
    out = d;
    return true;
}

// A tone in whole hertz, 100 to 20000.
inline bool parse_tone_hz(const std::string& v, double& out) {
    char* end = nullptr;
    long hz = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || hz < 100 || hz > 20000) return false;
    out = static_cast<double>(hz);
    return true;
}

inline std::string whole_hz(double hz) { return std::to_string(static_cast<long long>(hz)); }

// --mark, --space, --afc and --squelch, setting the receiver rx(o) gives.
template <class Options>
std::vector<Opt<Options>> receiver_rows(modem::RxConfig& (*rx)(Options&)) {
    // The rows only read through it when they give a setting back.
    auto of = [rx](const Options& o) -> const modem::RxConfig& { return rx(const_cast<Options&>(o)); };
    return {
        {"--mark", "HZ", "the sound-card modem's mark tone (default 2125)",
         [rx](Options& o, const std::string& v, std::string&) { return parse_tone_hz(v, rx(o).mark_hz); },
         [of](const Options& o) { return whole_hz(of(o).mark_hz); }},
        {"--space", "HZ", "the sound-card modem's space tone (default 2295)",
         [rx](Options& o, const std::string& v, std::string&) { return parse_tone_hz(v, rx(o).space_hz); },
         [of](const Options& o) { return whole_hz(of(o).space_hz); }},
        {"--afc", "on|off", "the modem follows a signal up to 50 Hz off its tones (default on)",
         [rx](Options& o, const std::string& v, std::string&) {
             if (v != "on" && v != "off") return false;
             rx(o).afc = v == "on";
             return true;
         },
         [of](const Options& o) -> std::string { return of(o).afc ? "on" : "off"; }},
        {"--squelch", "DB|off", "contrast in dB of a character's tones that opens the modem's squelch (default 9)",
         [rx](Options& o, const std::string& v, std::string&) {
             modem::RxConfig& c = rx(o);
             if (v == "off") return c.squelch = false, true;
             if (!parse_number(v, 0, 60, c.squelch_db)) return false;
             c.squelch = true;
             return true;
         },
         [of](const Options& o) { return of(o).squelch ? number_text(of(o).squelch_db) : std::string("off"); }},
    };
}

// A whole number of milliseconds, 0 to 5000.
inline bool parse_ms(const std::string& v, int& out) {
    double ms;
    if (!parse_number(v, 0, 5000, ms) || ms != static_cast<int>(ms)) return false;
    out = static_cast<int>(ms);
    return true;
}

// --tx-lead and --tx-level: how a transmission sounds (modem::TxSound), on
// the sound lines and in the simulator's --tx-wav alike.
template <class Options>
std::vector<Opt<Options>> transmit_rows(int& (*lead_ms)(Options&), double& (*level_db)(Options&)) {
    return {
        {"--tx-lead", "MS", "a transmission's steady mark after push-to-talk, before the keying (default 200)",
         [lead_ms](Options& o, const std::string& v, std::string&) { return parse_ms(v, lead_ms(o)); },
         [lead_ms](const Options& o) { return std::to_string(lead_ms(const_cast<Options&>(o))); }},
        {"--tx-level", "DB", "the transmitted tone's peak in dBFS, -60 to 0 (default -6)",
         [level_db](Options& o, const std::string& v, std::string&) { return parse_number(v, -60, 0, level_db(o)); },
         [level_db](const Options& o) { return number_text(level_db(const_cast<Options&>(o))); }},
    };
}

// --type-ahead on|off: in keyboard transmission (Alt-F8) what is typed while
// a word is keyed waits for the keyer (nearend/type_ahead.h); help says
// where it is shown and what the front end's default is.
template <class Options>
Opt<Options> type_ahead_row(bool& (*on)(Options&), const char* help) {
    return {"--type-ahead", "on|off", help,
            [on](Options& o, const std::string& v, std::string&) {
                if (v != "on" && v != "off") return false;
                on(o) = v == "on";
                return true;
            },
            [on](const Options& o) -> std::string { return on(const_cast<Options&>(o)) ? "on" : "off"; }};
}

// The sound card's rate, at which a tone pair is judged on its own: a pair
// that the modem cannot take even there cannot work on any line.
inline constexpr double kSoundCardRate = 48000;
// The lowest audio rate the modem takes: a pair that fits under half of it
// fits every rate.
inline constexpr double kLowestAudioRate = 8000;

// The receiver's tones for a line whose audio runs at rate_hz, or for a
// line without audio (rate_hz 0): the shift 85 to 1000 Hz and both tones
// under half the rate, as the modem needs them. False with a message that
// names --mark and --space and, when the rate is what they miss, `audio`
// (the line's audio, for the message) and its rate.
inline bool check_tone_pair(const modem::RxConfig& rx, double rate_hz, const std::string& audio, std::string& error) {
    const std::string pair = "--mark " + whole_hz(rx.mark_hz) + " --space " + whole_hz(rx.space_hz);
    std::string why;
    if (!modem::check_tones(rx.mark_hz, rx.space_hz, kSoundCardRate, &why)) return error = pair + ": " + why, false;
    if (rate_hz == 0 || modem::check_tones(rx.mark_hz, rx.space_hz, rate_hz, &why)) return true;
    // At a rate the modem takes no tones at all the fault is the audio's,
    // and the line that reads it says so.
    const modem::RxConfig usual;
    if (!modem::check_tones(usual.mark_hz, usual.space_hz, rate_hz, nullptr)) return true;
    error = pair + ": " + why + " for " + audio + ", whose audio runs at " + whole_hz(rate_hz) + " Hz";
    return false;
}

// The same for a line that receives the audio file `path`. Only a pair that
// would not fit the lowest rate needs the file's own, so only then is the
// file read here; a file that cannot be read is left for the line to report.
inline bool check_tone_pair_for_file(const modem::RxConfig& rx, const std::string& path, const std::string& audio,
                                     std::string& error) {
    if (!check_tone_pair(rx, 0, audio, error)) return false;
    if (modem::check_tones(rx.mark_hz, rx.space_hz, kLowestAudioRate, nullptr)) return true;
    modem::Audio a;
    std::string unread;
    if (!modem::read_audio(path, a, unread)) return true;
    return check_tone_pair(rx, a.sample_rate, audio, error);
}

// --demo-snr DB: the practice partner heard through the sound-card modem;
// get, where it is a setting, gives the SNR or "" when there is none.
template <class Options>
Opt<Options> demo_snr_row(void (*set)(Options&, double snr_db), std::string (*get)(const Options&) = nullptr) {
    Opt<Options> row{"--demo-snr", "DB", "hear the practice partner through the sound-card modem at this SNR (3 kHz bandwidth)",
                     [set](Options& o, const std::string& v, std::string&) {
                         double d;
                         if (!parse_number(v, -30, 60, d)) return false;
                         set(o, d);
                         return true;
                     }};
    if (get) row.get = get;
    return row;
}

}  // namespace cli
