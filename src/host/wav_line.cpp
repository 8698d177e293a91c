// The wav line (--line wav:IN.wav). In: a received audio file, played at
// its own pace from the program's first use of the line, and the keying;
// out: the received level, the keying into --tx-wav. Made by make_wav_line.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/sound_line.h"
#include "host/sound_lines.h"
#include "modem/audio_file.h"

namespace host {

namespace {

class WavLine : public SoundLine {
public:
    WavLine(const modem::RxConfig& rx, modem::Audio a, std::unique_ptr<modem::AudioWriter> tx, std::unique_ptr<Ptt> ptt)
        : SoundLine(rx, a.sample_rate, std::move(ptt)), tx_(std::move(tx)) {
        started_ = false;
        // After its end the file is silence for as long as the program runs.
        rx_.play(std::move(a), farend::AudioReceiver::kEndless);
        worker_ = std::thread([this] { run(); });
    }
    ~WavLine() override { stop(); }
    // The keying file is written as the audio is rendered; here only the transmitter.
    void release() noexcept override { release_ptt(); }

private:
    void run() {
        while (!quit_) {
            {
                std::lock_guard<std::mutex> g(mu_);
                std::int64_t t = started_ ? steady_us() - t0_ : 0;
                rx_.play_until(t);
                if (started_) {
                    mod_.render_until(t, scratch_);
                    if (tx_) tx_->write(scratch_);
                    scratch_.clear();
                }
                follow_ptt(mod_.transmitting());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void stop() {
        quit_ = true;
        if (worker_.joinable()) worker_.join();
        if (tx_ && started_) {
            mod_.render_until(steady_us() - t0_ + kTxLeadUs + 200000, scratch_);
            tx_->write(scratch_);
        }
    }
    std::unique_ptr<modem::AudioWriter> tx_;
    std::vector<float> scratch_;
    std::atomic<bool> quit_{false};
    std::thread worker_;
};

}  // namespace

std::unique_ptr<HostLine> make_wav_line(const std::string& path, const SoundOptions& o, std::string& error) {
    if (path.empty()) {
        error = "the wav line needs a file: --line wav:IN.wav";
        return nullptr;
    }
    modem::Audio a;
    if (!modem::read_audio(path, a, error)) return nullptr;
    if (!modem::check_tones(o.rx.mark_hz, o.rx.space_hz, a.sample_rate, &error)) return nullptr;
    std::unique_ptr<modem::AudioWriter> tx;
    if (!o.tx_wav.empty()) {
        tx = std::make_unique<modem::AudioWriter>();
        if (!tx->open(o.tx_wav, a.sample_rate, error)) return nullptr;
    }
    auto ptt = make_ptt(o.ptt, error);
    if (!ptt) return nullptr;
    return std::make_unique<WavLine>(o.rx, std::move(a), std::move(tx), std::move(ptt));
}

}  // namespace host
