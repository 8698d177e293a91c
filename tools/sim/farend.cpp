// The far ends of the line in the simulator: the played waveform, far
// stations keying text (--rx), the practice partner (--line demo), and
// what a far station prints from our keying (--tx, --tx-codes).
// In: the options, the played waveform; the backend's register writes
// Out: the line model the backend drives; the --tx and --tx-codes files
// Called by: sim_main (tools/sim/run.cpp: make_line, write_far_outputs)
//
// --rx and --rx-wave together: the far stations key the line, and the
// waveform is noise on it: wherever the waveform is at 0 the far
// stations' level is inverted. Alone, the waveform is the line itself.
#include <cstdio>

#include "common/modem_options.h"
#include "platform/cp866.h"
#include "farend/far_teleprinter.h"
#include "farend/noisy_line.h"
#include "nearend/audio_receiver.h"
#include "farend/partner.h"
#include "sim/sim.h"

namespace sim {

namespace {

// "@MS:" at the front of an --rx text: its start time.
bool split_start(const std::string& text, std::int64_t& ms, std::string& body) {
    if (text.size() < 3 || text[0] != '@') return false;
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 1 || colon > 13) return false;
    std::int64_t v = 0;
    for (std::size_t i = 1; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    ms = v;
    body = text.substr(colon + 1);
    return true;
}

// Level changes of the far stations with the waveform's 0 stretches inverting them.
std::vector<farend::LevelChange> with_noise(const std::vector<farend::LevelChange>& far, int idle,
                                        const std::vector<Transition>& wave) {
    std::vector<farend::LevelChange> out;
    std::size_t i = 0, j = 0;
    int f = idle, w = 1, last = idle;
    while (i < far.size() || j < wave.size()) {
        std::int64_t t = farend::kNever;
        if (i < far.size()) t = far[i].t_us;
        if (j < wave.size() && wave[j].t_us < t) t = wave[j].t_us;
        while (i < far.size() && far[i].t_us == t) f = far[i++].level;
        while (j < wave.size() && wave[j].t_us == t) w = wave[j++].level;
        int level = w ? f : !f;
        if (level != last) out.push_back({t, level}), last = level;
    }
    return out;
}

// The tone pair the sound-card modem cannot take is refused before the run:
// at the rate of the --rx-wav audio, at the noisy line's rate for the
// partner heard through --demo-snr, and on its own otherwise (--tx-wav
// renders at the sound card's rate).
bool tones_fit(const Options& o, std::string& error) {
    if (!o.rx_wav.empty()) return cli::check_tone_pair_for_file(o.rx_modem, o.rx_wav, "--rx-wav " + o.rx_wav, error);
    if (o.line == "demo" && o.demo_noisy)
        return cli::check_tone_pair(o.rx_modem, farend::NoisyLine::kRate, "the demo line with --demo-snr", error);
    return cli::check_tone_pair(o.rx_modem, 0, "", error);
}

}  // namespace

std::unique_ptr<farend::LineModel> make_line(const Options& o, std::vector<Transition> wave, std::string& error) {
    if (!tones_fit(o, error)) return nullptr;
    if (!o.rx_wav.empty()) {
        if (!o.rx.empty() || !wave.empty() || !o.line.empty()) {
            error = "--rx-wav is a line of its own: it takes no --rx, --rx-wave or --line";
            return nullptr;
        }
        return make_audio_line(o, error);
    }
    if (o.line == "demo") {
        if (!o.rx.empty() || !wave.empty()) {
            error = "--line demo is a line of its own: it takes no --rx or --rx-wave";
            return nullptr;
        }
        auto partner = std::make_unique<farend::Partner>(o.seed, 0, farend::ShiftRules{o.rx_usos, o.tx_usos});
        if (!o.demo_noisy) return partner;
        auto ear = std::make_unique<nearend::AudioReceiver>(farend::NoisyLine::ear_config(), o.hooks);
        return std::make_unique<farend::NoisyLine>(std::move(partner), o.demo_snr_db, o.seed, std::move(ear));
    }
    if (o.rx.empty()) return std::make_unique<farend::LevelLine>(std::move(wave), 1);
    const int mark = o.rx_reversed ? 0 : 1;
    const farend::Framing f = farend::framing_for(o.rx_skorost, o.rx_gap_ms, mark);
    std::vector<farend::LevelChange> far;
    std::int64_t end = -1;  // when the previous text's last character ended
    for (const std::string& text : o.rx) {
        std::int64_t ms = 0;
        std::string body = text;
        std::int64_t t = split_start(text, ms, body) ? ms * 1000 : end < 0 ? 2000000 : end + 500000;
        if (t < end) {
            error = "bad value for --rx: " + text + ": it starts before the previous text has ended";
            return nullptr;
        }
        // Each text is keyed afresh: its first character gets its shift.
        farend::TextKeyer keyer;
        std::vector<int> codes;
        std::string why;
        if (!farend::parse_far_text(body, keyer, codes, why)) {
            error = "bad value for --rx: " + text + ": " + why;
            return nullptr;
        }
        for (int c : codes) t = farend::key_code(c, t, f, far);
        end = t - f.gap_us;
    }
    if (!wave.empty()) far = with_noise(far, mark, wave);
    return std::make_unique<farend::LevelLine>(std::move(far), mark);
}

bool write_far_outputs(const Options& o, const SimBackend& b, std::string& error) {
    if (o.tx.empty() && o.tx_codes.empty()) return true;
    farend::KeyingDecoder d(o.tx_reversed, o.tx_script == "rus");
    for (const Event& e : b.events())
        if (e.kind == Event::MCR) d.mcr(e.t_us, e.value, e.skorost);
    d.finish(b.end_us());
    bool ok = true;
    if (!o.tx.empty()) {
        std::string s;
        for (const std::string& line : d.transmissions()) {
            for (char c : line) {
                if (c == '\r') s += "\\r";
                else if (c == '\n') s += "\\n";
                else s += pf::cp866_char_utf8(static_cast<unsigned char>(c));
            }
            s += '\n';
        }
        if (!write_file(o.tx, s)) error = "cannot write the --tx file " + o.tx, ok = false;
    }
    if (!o.tx_codes.empty()) {
        std::string s;
        char line[48];
        for (const auto& c : d.chars()) {
            std::snprintf(line, sizeof line, "%lld.%03lld %d\n", static_cast<long long>(c.t_us / 1000),
                          static_cast<long long>(c.t_us % 1000), c.code);
            s += line;
        }
        if (!write_file(o.tx_codes, s)) error = "cannot write the --tx-codes file " + o.tx_codes, ok = false;
    }
    return ok;
}

std::string rx_out_text(const std::string& cp866) {
    std::string s;
    for (char c : cp866) {
        if (c == '\r' || c == '\n') s += c;
        else s += pf::cp866_char_utf8(static_cast<unsigned char>(c));
    }
    return s;
}

}  // namespace sim
