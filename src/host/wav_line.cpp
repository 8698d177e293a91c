// The wav line (--line wav:IN.wav): a received audio file played at its
// own pace, the keying written to --tx-wav.
// In: a received audio file, played at its own pace from the program's
//   first use of the line (with --wav-dial as heard on the rig's dial), and
//   the keying
// Out: the received level, the keying into --tx-wav
// Called by: the line registry through make_wav_line (sound_lines.h)
//
// One helper thread plays the file into the receiver and writes the keying
// as the line's clock passes; the keying file is its "device", so a sample
// has left it as soon as it is written.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "farend/dial_shift.h"
#include "host/fatal.h"
#include "host/rig.h"
#include "host/sound_line.h"
#include "host/sound_lines.h"
#include "modem/audio_file.h"

namespace host {

namespace {

constexpr auto kTick = std::chrono::milliseconds(5);

class WavLine : public SoundLine {
public:
    WavLine(const SoundOptions& o, const LineHooks& hooks, modem::Audio a, std::unique_ptr<modem::AudioWriter> tx,
            std::unique_ptr<Ptt> ptt)
        : SoundLine(o, hooks.receiver, a.sample_rate, a.sample_rate, std::move(ptt),
                    o.tx_wav.empty() ? "the wav line's keying" : "the keying file " + o.tx_wav, hooks.ear),
          rate_(a.sample_rate),
          tx_(std::move(tx)),
          air_(a.sample_rate) {
        wait_for_first_use();
        // After its end the file is silence for as long as the program runs.
        // Recorded on a dial (--wav-dial) and played with a rig, it is heard
        // as on the rig's dial now: the QSY key's move is heard as on the air.
        if (o.rig && o.wav_dial_hz > 0)
            play_file(std::move(a), [this, rig = o.rig, dial = o.wav_dial_hz](float* x, std::size_t n) {
                const nearend::RadioView r = rig->radio();
                if (r.air.known()) shift_hz_ = r.air.sign() * (dial - r.air.dial_hz());
                air_.move(x, n, shift_hz_);
            });
        else
            play_file(std::move(a));
        worker_ = std::thread([this] { run(); });
    }
    ~WavLine() override {
        quit_ = true;
        if (worker_.joinable()) worker_.join();
        stop_ptt();
    }

private:
    void run() {
        block_ending_signals();
        while (!quit_) {
            if (in_use()) {
                const std::int64_t t = line_us();
                play_until(t);
                // The keying up to now, sample for sample on the line's clock.
                const auto due = static_cast<std::int64_t>(std::floor(t * 1e-6 * rate_));
                if (due > written_) {
                    scratch_.clear();
                    render(static_cast<std::size_t>(due - written_), scratch_);
                    written_ += static_cast<std::int64_t>(scratch_.size());
                    // A full disk: the file keeps the keying up to there, whole,
                    // and the line ends with the reason.
                    if (tx_ && !tx_->write(scratch_)) fault(tx_->error());
                }
                played(steady_us() - line_us() + static_cast<std::int64_t>(std::llround(written_ * 1e6 / rate_)));
            }
            std::this_thread::sleep_for(kTick);
        }
    }
    double rate_;
    std::unique_ptr<modem::AudioWriter> tx_;
    farend::DialShift air_;  // the recording's dial to the rig's (the file thread's)
    double shift_hz_ = 0;    // as the rig last answered
    std::vector<float> scratch_;
    std::int64_t written_ = 0;
    std::atomic<bool> quit_{false};
    std::thread worker_;
};

}  // namespace

std::unique_ptr<HostLine> make_wav_line(const std::string& path, const SoundOptions& o, std::string& error,
                                        const LineHooks& hooks) {
    if (path.empty()) {
        error = "the wav line needs a file: --line wav:IN.wav";
        return nullptr;
    }
    modem::Audio a;
    if (!modem::read_audio(path, a, error)) return nullptr;
    if (!modem::check_tones(o.rx.mark_hz, o.rx.space_hz, a.sample_rate, &error)) return nullptr;
    std::unique_ptr<modem::AudioWriter> tx;
    if (modem::same_file(path, o.tx_wav)) {
        error = "--tx-wav " + o.tx_wav + " is the recording the wav line plays: the keying would overwrite it";
        return nullptr;
    }
    if (!o.tx_wav.empty()) {
        tx = std::make_unique<modem::AudioWriter>();
        if (!tx->open(o.tx_wav, a.sample_rate, error)) return nullptr;
    }
    auto ptt = make_ptt(o.ptt, o.rig, error);
    if (!ptt) return nullptr;
    return std::make_unique<WavLine>(o, hooks, std::move(a), std::move(tx), std::move(ptt));
}

}  // namespace host
