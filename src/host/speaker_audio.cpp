// The monitor tone as a sine through the sound card: the click-free tone
// generator and the ALSA speaker it feeds.
// In: the wanted frequency from the host backend
// Out: a click-free tone on ALSA
// Called by: make_speaker (host/speaker.cpp), through make_audio_speaker
//
// A helper thread feeds ALSA; the system thread only posts the frequency and
// never waits on the card. While the tone is off the stream is stopped, so
// an idle program does not wake for the sound card.
#include <alsa/asoundlib.h>
#include <semaphore.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

#include "host/fatal.h"
#include "host/speaker_parts.h"

namespace host {

ToneGenerator::ToneGenerator(unsigned rate, double fade_ms, double level)
    : rate_(rate), level_(level), fade_step_(1.0 / (fade_ms * rate / 1000.0)) {}

// The phase runs on across a change of frequency, so the waveform has no
// jump; on and off fade the gain, so neither has one either.
void ToneGenerator::set(unsigned hz) {
    if (hz == 0) {
        target_ = 0;
        return;
    }
    if (gain_ <= 0.0) phase_ = 0;  // a tone out of silence starts at a zero crossing
    target_ = hz;
    step_ = static_cast<double>(hz) / rate_;
}

void ToneGenerator::render(std::int16_t* out, std::size_t frames) {
    constexpr double kTwoPi = 6.283185307179586;
    for (std::size_t i = 0; i < frames; ++i) {
        if (target_ != 0 && gain_ < 1.0) gain_ = std::min(1.0, gain_ + fade_step_);
        if (target_ == 0 && gain_ > 0.0) gain_ = std::max(0.0, gain_ - fade_step_);
        if (gain_ <= 0.0) {
            out[i] = 0;
            continue;
        }
        // A raised-cosine curve of the linear fade: smooth at both ends.
        double g = 0.5 - 0.5 * std::cos(gain_ * std::numbers::pi);
        out[i] = static_cast<std::int16_t>(std::lround(32767.0 * level_ * g * std::sin(kTwoPi * phase_)));
        phase_ += step_;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kPeriod = 96;            // 2 ms per write: the tone follows the keying to 2 ms
constexpr unsigned kLatencyUs = 20000;      // what ALSA buffers ahead
constexpr unsigned kStopAfterPeriods = 100; // 200 ms of silence stops the stream

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

class AudioSpeaker : public Speaker {
public:
    explicit AudioSpeaker(snd_pcm_t* pcm) : pcm_(pcm), gen_(kRate) {
        sem_init(&wake_, 0, 0);
        thread_ = std::thread([this] { run(); });
    }
    ~AudioSpeaker() override {
        quit_.store(true);
        sem_post(&wake_);
        thread_.join();
        snd_pcm_close(pcm_);
        sem_destroy(&wake_);
    }
    void on(unsigned hz) override { post(hz); }
    void off() override { post(0); }
    // The stream ends with the process; until then it must fall silent.
    void off_from_signal() noexcept override { post(0); }

private:
    // Lock-free and async-signal-safe: an atomic store and at most a sem_post.
    void post(unsigned hz) noexcept {
        want_.store(hz);
        if (sleeping_.load()) sem_post(&wake_);
    }

    void run() {
        block_ending_signals();
        std::vector<std::int16_t> buf(kPeriod);
        unsigned quiet_periods = 0;
        bool running = false;
        while (!quit_.load()) {
            unsigned hz = want_.load();
            gen_.set(hz);
            if (gen_.silent() && (!running || quiet_periods >= kStopAfterPeriods)) {
                if (running) snd_pcm_drop(pcm_), running = false;
                sleeping_.store(true);
                if (want_.load() == 0 && !quit_.load()) sem_wait(&wake_);
                sleeping_.store(false);
                continue;
            }
            if (!running) {
                snd_pcm_prepare(pcm_);
                running = true;
                quiet_periods = 0;
            }
            gen_.render(buf.data(), kPeriod);
            quiet_periods = gen_.silent() ? quiet_periods + 1 : 0;
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, buf.data(), kPeriod);
            if (n < 0) n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
            if (n < 0) {
                // The card went away: stay silent rather than spin on errors.
                sleeping_.store(true);
                while (!quit_.load()) sem_wait(&wake_);
                return;
            }
        }
    }

    snd_pcm_t* pcm_;
    ToneGenerator gen_;  // only the helper thread touches it
    std::atomic<unsigned> want_{0};
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> quit_{false};
    sem_t wake_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<Speaker> make_audio_speaker(std::string& error) {
    snd_lib_error_set_handler(quiet_alsa);  // ALSA's own messages would land on the screen
    const char* env = std::getenv("VESNOKAT_AUDIO_DEVICE");
    std::string device = env && *env ? env : "default";
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        error = "cannot open the sound device " + device + " (" + snd_strerror(rc) + ")";
        return nullptr;
    }
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, kLatencyUs);
    if (rc < 0) {
        snd_pcm_close(pcm);
        error = "the sound device " + device + " does not play 48000 Hz mono (" + snd_strerror(rc) + ")";
        return nullptr;
    }
    return std::make_unique<AudioSpeaker>(pcm);
}

}  // namespace host
