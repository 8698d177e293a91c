// The sound-card modem in the simulator: a received audio file played
// through the demodulator in virtual time (--rx-wav), and the program's
// keying rendered as audio (--tx-wav).
#include <algorithm>
#include <cmath>

#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "sim/sim.h"

namespace sim {

namespace {

using modem::Demodulator;

// The audio begins at virtual time at_us; before it and after its end the
// line is silent. The level is the demodulator's, kLatencyUs behind the audio.
class AudioLine : public farend::LineModel {
public:
    AudioLine(modem::Audio a, const modem::RxConfig& c, std::int64_t at_us)
        : audio_(std::move(a)), demod_(c), at_(at_us) {}

    int cts(std::int64_t t) override {
        feed(t);
        auto& ch = demod_.changes();
        while (!ch.empty() && ch.front().t_us + at_ <= t) {
            level_ = ch.front().level;
            ch.pop_front();
        }
        return level_;
    }

    std::int64_t next_change(std::int64_t t) override {
        feed(t);
        auto& ch = demod_.changes();
        if (!ch.empty()) return std::max(t + 1, ch.front().t_us + at_);
        if (done_) return farend::kNever;
        return std::max(t + 1, demod_.settled_us() + at_);
    }

    void speed(std::int64_t t, int skorost) override {
        feed(t);
        demod_.set_skorost(skorost);
    }

private:
    // Gives the demodulator the audio up to virtual time t.
    void feed(std::int64_t t) {
        if (t < at_ || done_) return;
        const double fs = audio_.sample_rate;
        const std::int64_t want = static_cast<std::int64_t>(std::floor((t - at_) * 1e-6 * fs));
        const std::int64_t have = static_cast<std::int64_t>(audio_.samples.size());
        while (fed_ < want) {
            std::int64_t n = std::min<std::int64_t>(want - fed_, 4096);
            if (fed_ < have) {
                n = std::min(n, have - fed_);
                demod_.push(audio_.samples.data() + fed_, static_cast<std::size_t>(n));
            } else {
                silence_.assign(static_cast<std::size_t>(n), 0.0f);
                demod_.push(silence_.data(), silence_.size());
            }
            fed_ += n;
        }
        // Two seconds of silence after the end settle everything.
        if (fed_ > have + 2 * static_cast<std::int64_t>(fs) && demod_.changes().empty()) done_ = true;
    }

    modem::Audio audio_;
    Demodulator demod_;
    std::int64_t at_;
    std::int64_t fed_ = 0;
    int level_ = 1;
    bool done_ = false;
    std::vector<float> silence_;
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
    return std::make_unique<AudioLine>(std::move(a), c, o.rx_wav_at_ms * 1000);
}

bool write_tx_wav(const Options& o, const SimBackend& b, std::string& error) {
    constexpr double kRate = 48000;
    if (!modem::check_tones(o.rx_modem.mark_hz, o.rx_modem.space_hz, kRate, &error)) return false;
    modem::Modulator m({kRate, o.rx_modem.mark_hz, o.rx_modem.space_hz, 0.5});
    // The run ends at the program's exit or else at --until.
    std::int64_t end = o.until_ms * 1000;
    for (const Event& e : b.events()) {
        if (e.kind == Event::MCR) m.mcr(e.t_us, e.value);
        if (e.kind == Event::EXIT) end = e.t_us;
    }
    modem::Audio a;
    a.sample_rate = kRate;
    m.render_until(end + 200000, a.samples);  // the ramp after the last write
    return modem::write_audio(o.tx_wav, a, error);
}

}  // namespace sim
