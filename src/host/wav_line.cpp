// The wav line (--line wav:IN.wav). In: a received audio file, played at
// its own pace from the program's first use of the line, and the keying;
// out: the received level, the keying into --tx-wav. Made by make_wav_line.
//
// One helper thread plays the file into the receiver and writes the keying
// as the line's clock passes; the keying file is its "device", so a sample
// has left it as soon as it is written.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "host/fatal.h"
#include "host/sound_line.h"
#include "host/sound_lines.h"
#include "modem/audio_file.h"

namespace host {

namespace {

constexpr auto kTick = std::chrono::milliseconds(5);

class WavLine : public SoundLine {
public:
    WavLine(const SoundOptions& o, const nearend::ReceiverHooks& hooks, modem::Audio a,
            std::unique_ptr<modem::AudioWriter> tx, std::unique_ptr<Ptt> ptt)
        : SoundLine(o, hooks, a.sample_rate, a.sample_rate, std::move(ptt)), rate_(a.sample_rate), tx_(std::move(tx)) {
        wait_for_first_use();
        // After its end the file is silence for as long as the program runs.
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
    auto ptt = make_ptt(o.ptt, error);
    if (!ptt) return nullptr;
    return std::make_unique<WavLine>(o, hooks.receiver, std::move(a), std::move(tx), std::move(ptt));
}

}  // namespace host
