// The ALSA line (--line audio[:DEVICE]). In: the sound card's capture and
// the program's keying; out: the received level, the keying played on the
// card, push-to-talk. Made by make_audio_line.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "host/sound_line.h"
#include "host/sound_lines.h"

namespace host {

namespace {

class AlsaLine : public SoundLine {
public:
    AlsaLine(const modem::RxConfig& rx, snd_pcm_t* cap, snd_pcm_t* play, double rate, std::unique_ptr<Ptt> ptt)
        : SoundLine(rx, rate, std::move(ptt)), cap_(cap), play_(play) {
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
                rx_.push(in.data(), static_cast<std::size_t>(n));
                mod_.render_until(steady_us() - t0_, out);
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
