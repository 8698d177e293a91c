// The sound-card modem in the simulator: a received audio file played
// through the demodulator in virtual time (--rx-wav; with --rx-wav-dial as
// heard on the rig's dial), and the program's keying rendered as audio
// (--tx-wav).
// In: the --rx-wav file, the receiver's settings and hooks, the rig's dial;
//   the backend's keyed register writes on the keying clock
// Out: the line model whose CTS level is the receiver's; the --tx-wav file
// Called by: make_line (tools/sim/farend.cpp) for --rx-wav, and sim_main
//   (tools/sim/run.cpp) for --tx-wav
#include "farend/dial_shift.h"
#include "nearend/audio_receiver.h"
#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/transmitter.h"
#include "sim/rig_sim.h"
#include "sim/sim.h"

namespace sim {

namespace {

// The audio begins at virtual time at_us; before it and after its end the
// line is silent. The level is the receiver's, kLatencyUs behind the audio;
// two seconds of silence after the end settle everything and end the line.
class AudioLine : public farend::LineModel {
public:
    AudioLine(modem::Audio a, const modem::RxConfig& c, const nearend::ReceiverHooks& hooks, std::int64_t at_us,
              SimRig* rig, double dial_hz)
        : rx_(c, hooks, at_us), air_(a.sample_rate) {
        // Recorded on a dial (--rx-wav-dial) and heard with a rig: as on the rig's dial now.
        if (rig && dial_hz > 0)
            rx_.play_through([this, rig, dial_hz](float* x, std::size_t n) {
                const nearend::RadioView r = rig->radio();
                if (r.air.known()) shift_hz_ = r.air.sign() * (dial_hz - r.air.dial_hz());
                air_.move(x, n, shift_hz_);
            });
        rx_.play(std::move(a), 2);
    }

    int cts(std::int64_t t) override {
        rx_.play_until(t);
        return rx_.cts(t);
    }

    std::int64_t next_change(std::int64_t t) override {
        rx_.play_until(t);
        return rx_.next_change(t);
    }

    void speed(std::int64_t t, int skorost) override {
        rx_.play_until(t);
        rx_.set_skorost(skorost);
    }

private:
    nearend::AudioReceiver rx_;
    farend::DialShift air_;
    double shift_hz_ = 0;
};

}  // namespace

std::unique_ptr<farend::LineModel> make_audio_line(const Options& o, std::string& error) {
    modem::Audio a;
    if (!modem::read_audio(o.rx_wav, a, error)) return nullptr;
    if (!modem::check_tones(o.rx_modem.mark_hz, o.rx_modem.space_hz, a.sample_rate, &error)) {
        error = "--rx-wav " + o.rx_wav + ": " + error;
        return nullptr;
    }
    modem::RxConfig c = o.rx_modem;
    c.sample_rate = a.sample_rate;
    return std::make_unique<AudioLine>(std::move(a), c, o.hooks, o.rx_wav_at_ms * 1000, o.sim_rig, o.rx_wav_dial_hz);
}

bool write_tx_wav(const Options& o, const SimBackend& b, std::string& error) {
    constexpr double kRate = 48000;
    if (!modem::check_tones(o.rx_modem.mark_hz, o.rx_modem.space_hz, kRate, &error)) return false;
    // The sound lines' transmitter, on the writes' stamps on the keying clock.
    modem::Transmitter tx({.sample_rate = kRate, .mark_hz = o.rx_modem.mark_hz, .space_hz = o.rx_modem.space_hz,
                           .level_db = o.tx_level_db, .lead_ms = o.tx_lead_ms});
    // The run ends at the program's exit or else at --until.
    std::int64_t end = o.until_ms * 1000;
    // The tuning keys' transmit tones, taken as the host's sound line takes
    // them: between transmissions, from the next time RTS goes on.
    auto tones = b.tx_tones().begin();
    const modem::Tones* pending = nullptr;
    bool rts = false;
    for (const Event& e : b.events()) {
        for (; tones != b.tx_tones().end() && tones->first <= e.t_us; ++tones) pending = &tones->second;
        if (e.kind != Event::MCR) {
            if (e.kind == Event::EXIT) end = e.t_us;
            continue;
        }
        const bool on = e.value & 2;
        if (on && !rts && pending) {
            tx.set_tones(pending->mark, pending->space);
            pending = nullptr;
        }
        rts = on;
        tx.mcr(e.key_us, e.value);
    }
    // To the end of the run, and on to where push-to-talk would drop after
    // the last transmission (its lead-in puts it behind the program's writes).
    modem::Audio a;
    a.sample_rate = kRate;
    tx.render(static_cast<std::size_t>(std::max<std::int64_t>(0, tx.sample_at(end))), a.samples);
    while (!tx.done()) tx.render(static_cast<std::size_t>(kRate / 100), a.samples);
    if (tx.release_at() > tx.rendered()) tx.render(static_cast<std::size_t>(tx.release_at() - tx.rendered()), a.samples);
    return modem::write_audio(o.tx_wav, a, error);
}

}  // namespace sim
