// The host's sound-card lines (see host_lines.h). A helper thread moves the
// audio between the sound card and the modem; the program's thread only
// takes the decided level and hands over the register writes, never
// waiting on the card.
#include "host/sound_lines.h"

#include <alsa/asoundlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "host/ptt.h"

namespace host {

namespace {

std::int64_t mono_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

modem::RxConfig at_rate(modem::RxConfig c, double rate) {
    c.sample_rate = rate;
    return c;
}

// What both lines share: the demodulator's level on the steady clock, the
// keying to the modulator, and the level read under a lock.
class ModemLine : public HostLine {
public:
    ModemLine(const modem::RxConfig& rx, double rate, std::unique_ptr<Ptt> ptt)
        : demod_(at_rate(rx, rate)), mod_({rate, rx.mark_hz, rx.space_hz, 0.5}), ptt_(std::move(ptt)) {}
    bool init(int, int, std::string&) override { return true; }
    int msr(int) override {
        std::lock_guard<std::mutex> g(mu_);
        start();
        std::int64_t t = mono_us() - t0_;
        auto& ch = demod_.changes();
        while (!ch.empty() && ch.front().t_us <= t) {
            level_ = ch.front().level;
            ch.pop_front();
        }
        return level_ ? 0x10 : 0x00;
    }
    void mcr(int, int value) override {
        std::lock_guard<std::mutex> g(mu_);
        start();
        mod_.mcr(mono_us() - t0_ + kTxLeadUs, value);
        mcr_ = value;
    }
    void speed(int skorost) override {
        std::lock_guard<std::mutex> g(mu_);
        demod_.set_skorost(skorost);
    }
    void wait_change(std::int64_t timeout_us) override {
        std::int64_t until;
        {
            std::lock_guard<std::mutex> g(mu_);
            std::int64_t next = demod_.changes().empty() ? demod_.settled_us() : demod_.changes().front().t_us;
            until = std::min(mono_us() + timeout_us, next + t0_ - 200);
        }
        until = std::min(until, mono_us() + 20000);
        if (until <= mono_us()) return;
        timespec ts{static_cast<time_t>(until / 1000000), static_cast<long>(until % 1000000) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }

protected:
    // The line's time begins when the program first uses it (after the
    // splash), so that a file is not half played before anyone listens.
    void start() {
        if (!started_) t0_ = mono_us(), started_ = true;
    }
    bool started_ = true;  // live audio runs from the start; a file waits
    // Called by the helper thread after each rendering: the transmitter is
    // keyed while the rendered audio has RTS on, and released once the
    // sound card has played out what was sent.
    void follow_ptt(bool transmitting) {
        const std::int64_t now = mono_us();
        if (transmitting) {
            off_at_ = 0;
            if (!ptt_on_) ptt_->set(ptt_on_ = true);
        } else if (ptt_on_) {
            if (off_at_ == 0) off_at_ = now + kPlayoutUs;
            if (now >= off_at_) ptt_->set(ptt_on_ = false);
        }
    }
    void release_ptt() noexcept { ptt_->release(); }
    static constexpr std::int64_t kPlayoutUs = 200000;
    // The keying is rendered this far behind the program, so that a register
    // write always comes before the samples it shapes.
    static constexpr std::int64_t kTxLeadUs = 50000;
    std::mutex mu_;
    modem::Demodulator demod_;
    modem::Modulator mod_;
    std::int64_t t0_ = mono_us();
    int level_ = 1;
    int mcr_ = 0;
    std::unique_ptr<Ptt> ptt_;
    bool ptt_on_ = false;
    std::int64_t off_at_ = 0;
};

class WavLine : public ModemLine {
public:
    WavLine(const modem::RxConfig& rx, modem::Audio a, std::unique_ptr<modem::AudioWriter> tx, std::unique_ptr<Ptt> ptt)
        : ModemLine(rx, a.sample_rate, std::move(ptt)), audio_(std::move(a)), tx_(std::move(tx)) {
        started_ = false;
        worker_ = std::thread([this] { run(); });
    }
    ~WavLine() override { stop(); }
    // The keying file is written as the audio is rendered; here only the transmitter.
    void release() noexcept override { release_ptt(); }

private:
    void run() {
        const double fs = audio_.sample_rate;
        std::vector<float> silence(4096, 0.0f), out;
        std::int64_t fed = 0;
        while (!quit_) {
            {
                std::lock_guard<std::mutex> g(mu_);
                std::int64_t t = started_ ? mono_us() - t0_ : 0;
                std::int64_t want = static_cast<std::int64_t>(t * 1e-6 * fs);
                while (fed < want) {
                    std::int64_t n = std::min<std::int64_t>(want - fed, 4096);
                    if (fed < static_cast<std::int64_t>(audio_.samples.size())) {
                        n = std::min<std::int64_t>(n, audio_.samples.size() - fed);
                        demod_.push(audio_.samples.data() + fed, n);
                    } else {
                        demod_.push(silence.data(), n);
                    }
                    fed += n;
                }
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
            mod_.render_until(mono_us() - t0_ + kTxLeadUs + 200000, scratch_);
            tx_->write(scratch_);
        }
    }
    modem::Audio audio_;
    std::unique_ptr<modem::AudioWriter> tx_;
    std::vector<float> scratch_;
    std::atomic<bool> quit_{false};
    std::thread worker_;
};

class AlsaLine : public ModemLine {
public:
    AlsaLine(const modem::RxConfig& rx, snd_pcm_t* cap, snd_pcm_t* play, double rate, std::unique_ptr<Ptt> ptt)
        : ModemLine(rx, rate, std::move(ptt)), cap_(cap), play_(play) {
        worker_ = std::thread([this] { run(); });
    }
    ~AlsaLine() override {
        quit_ = true;
        if (worker_.joinable()) worker_.join();
        snd_pcm_close(cap_);
        snd_pcm_close(play_);
    }
    void release() noexcept override {
        // Async-signal-safe: the helper thread sees the flag and stops sending.
        silent_ = true;
        release_ptt();
    }

private:
    void run() {
        std::vector<float> in(1024), out;
        while (!quit_) {
            snd_pcm_sframes_t n = snd_pcm_readi(cap_, in.data(), in.size());
            if (n < 0) {
                snd_pcm_recover(cap_, static_cast<int>(n), 1);
                continue;
            }
            out.clear();
            {
                std::lock_guard<std::mutex> g(mu_);
                demod_.push(in.data(), static_cast<std::size_t>(n));
                mod_.render_until(mono_us() - t0_, out);
                if (!silent_) follow_ptt(mod_.transmitting());
            }
            if (silent_) std::fill(out.begin(), out.end(), 0.0f);
            if (!out.empty()) {
                snd_pcm_sframes_t w = snd_pcm_writei(play_, out.data(), out.size());
                if (w < 0) snd_pcm_recover(play_, static_cast<int>(w), 1);
            }
        }
    }
    snd_pcm_t* cap_;
    snd_pcm_t* play_;
    std::atomic<bool> quit_{false}, silent_{false};
    std::thread worker_;
};

// ALSA's own complaints would land on the terminal; the message we give says it all.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

bool open_pcm(const std::string& dev, snd_pcm_stream_t dir, unsigned& rate, snd_pcm_t** pcm, std::string& error) {
    snd_lib_error_set_handler(quiet_alsa);
    const char* what = dir == SND_PCM_STREAM_CAPTURE ? "capture" : "playback";
    int e = snd_pcm_open(pcm, dev.c_str(), dir, 0);
    if (e < 0) {
        error = "cannot open the sound card " + dev + " for " + what + ": " + snd_strerror(e);
        return false;
    }
    e = snd_pcm_set_params(*pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 100000);
    if (e < 0) {
        snd_pcm_close(*pcm);
        error = "the sound card " + dev + " refuses mono " + std::to_string(rate) + " Hz " + what + ": " + snd_strerror(e);
        return false;
    }
    return true;
}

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

std::unique_ptr<HostLine> make_audio_line(const std::string& device, const SoundOptions& o, std::string& error) {
    std::string dev = device.empty() ? "default" : device;
    unsigned rate = 48000;
    if (!modem::check_tones(o.rx.mark_hz, o.rx.space_hz, rate, &error)) return nullptr;
    auto ptt = make_ptt(o.ptt, error);
    if (!ptt) return nullptr;
    snd_pcm_t *cap = nullptr, *play = nullptr;
    if (!open_pcm(dev, SND_PCM_STREAM_CAPTURE, rate, &cap, error)) return nullptr;
    if (!open_pcm(dev, SND_PCM_STREAM_PLAYBACK, rate, &play, error)) {
        snd_pcm_close(cap);
        return nullptr;
    }
    return std::make_unique<AlsaLine>(o.rx, cap, play, rate, std::move(ptt));
}

}  // namespace host
