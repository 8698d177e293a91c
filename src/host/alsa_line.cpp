// The ALSA line (--line audio[:DEVICE]): the sound card's capture and
// playback each on a thread of its own, and the device list.
// In: the sound card's capture and the program's keying
// Out: the received level, the keying played on the card, push-to-talk
// Called by: the line registry through make_audio_line (sound_lines.h);
//   --list-audio lists the devices (audio_devices, from the terminal
//   program's main)
//
// No ALSA header is seen outside this file.
//
// Capture and playback each have a thread of their own, so that neither
// ever waits for the other: a sound server that takes a second to wake its
// sink holds back the playback alone. Both run the device without blocking
// and wait in poll with a timeout, so that no state of the device (one that
// never delivers, one in error) turns into a busy loop; an error other than
// an under- or overrun or a suspend is the device gone, and ends the line.
// So is a stream that moves no audio: restarted after an under- or overrun
// again and again with nothing moved in between (PipeWire's own plugin
// with its server gone reports nothing else, for ever), or with no audio
// at all for kStillUs (a stopped server; a PipeWire stream whose sink went
// away, left unlinked).
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "host/fatal.h"
#include "host/sound_line.h"
#include "host/sound_lines.h"

namespace host {

namespace {

// A wake-up every 20 ms on either stream; the capture holds half a second
// (the receive timeline does not depend on how full it is), the playback
// a tenth: its depth is how far the keying is rendered ahead of the air.
constexpr unsigned kPeriodUs = 50000;
constexpr unsigned kCaptureBufferUs = 500000;
constexpr unsigned kPlaybackBufferUs = 150000;
// How long a poll waits before the thread looks at its flags again.
constexpr int kPollMs = 200;
// A stream restarted this many times in a row with no audio moved between
// is lost; from the second restart on it waits a little first.
constexpr int kIdleRestarts = 3;
constexpr auto kRestartPause = std::chrono::milliseconds(100);
// A stream that moves no audio for this long is lost. Waking a suspended
// sink, a USB card's clock starting, a machine under load take a second
// or two; a server stopped for longer, or a stream left without its
// device, would leave the program deaf and dumb without a word.
constexpr std::int64_t kStillUs = 5000000;

// ALSA's own complaints would land on the terminal; the message we give says it all.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// One direction of the device, in whatever sample format and channel
// count it takes; the modem's side is mono float.
struct Stream {
    snd_pcm_t* pcm = nullptr;
    snd_pcm_format_t format = SND_PCM_FORMAT_FLOAT_LE;
    unsigned channels = 1;
    unsigned rate = 48000;
    snd_pcm_uframes_t period = 960, buffer = 4800;
    std::vector<unsigned char> raw;

    std::size_t frame_bytes() const {
        return static_cast<std::size_t>(snd_pcm_format_physical_width(format) / 8) * channels;
    }
    // The first channel of n raw frames as floats.
    void to_mono(std::size_t n, std::vector<float>& out) const {
        out.resize(n);
        const unsigned char* p = raw.data();
        const std::size_t step = frame_bytes();
        for (std::size_t i = 0; i < n; ++i, p += step) {
            if (format == SND_PCM_FORMAT_FLOAT_LE) {
                float f;
                std::memcpy(&f, p, sizeof f);
                out[i] = std::isfinite(f) ? f : 0.0f;  // NaN or infinity: silence, as in a file
            } else if (format == SND_PCM_FORMAT_S32_LE) {
                std::int32_t v;
                std::memcpy(&v, p, sizeof v);
                out[i] = static_cast<float>(v / 2147483648.0);
            } else {
                std::int16_t v;
                std::memcpy(&v, p, sizeof v);
                out[i] = static_cast<float>(v / 32768.0);
            }
        }
    }
    // Mono floats into raw frames, on every channel.
    void from_mono(const float* x, std::size_t n) {
        raw.resize(n * frame_bytes());
        unsigned char* p = raw.data();
        for (std::size_t i = 0; i < n; ++i) {
            const float f = std::clamp(x[i], -1.0f, 1.0f);
            for (unsigned c = 0; c < channels; ++c) {
                if (format == SND_PCM_FORMAT_FLOAT_LE) {
                    std::memcpy(p, &f, sizeof f);
                    p += sizeof f;
                } else if (format == SND_PCM_FORMAT_S32_LE) {
                    const auto v = static_cast<std::int32_t>(std::lround(f * 2147483520.0));
                    std::memcpy(p, &v, sizeof v);
                    p += sizeof v;
                } else {
                    const auto v = static_cast<std::int16_t>(std::lround(f * 32767.0));
                    std::memcpy(p, &v, sizeof v);
                    p += sizeof v;
                }
            }
        }
    }
};

bool open_stream(const std::string& dev, snd_pcm_stream_t dir, unsigned rate, Stream& s, std::string& error) {
    snd_lib_error_set_handler(quiet_alsa);
    const bool capture = dir == SND_PCM_STREAM_CAPTURE;
    const char* what = capture ? "capture" : "playback";
    // Opened without blocking: a device that another program holds answers
    // at once instead of keeping the program waiting.
    int e = snd_pcm_open(&s.pcm, dev.c_str(), dir, SND_PCM_NONBLOCK);
    if (e < 0) {
        error = "cannot open the sound card " + dev + " for " + what + ": " + snd_strerror(e);
        s.pcm = nullptr;
        return false;
    }
    auto refuse = [&](const std::string& why, int err) {
        error = "the sound card " + dev + " refuses " + why + " for " + what + ": " + snd_strerror(err);
        snd_pcm_close(s.pcm);
        s.pcm = nullptr;
        return false;
    };
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if ((e = snd_pcm_hw_params_any(s.pcm, hw)) < 0) return refuse("every setting", e);
    if ((e = snd_pcm_hw_params_set_access(s.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return refuse("interleaved access", e);
    e = -EINVAL;
    for (snd_pcm_format_t f : {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE})
        if (snd_pcm_hw_params_test_format(s.pcm, hw, f) == 0 && (e = snd_pcm_hw_params_set_format(s.pcm, hw, f)) == 0) {
            s.format = f;
            break;
        }
    if (e < 0) return refuse("16-bit, 32-bit and float samples", e);
    // Mono where the device has it; a bare card of two channels gives its
    // first (left) one and gets the keying on both.
    s.channels = 1;
    if ((e = snd_pcm_hw_params_set_channels_near(s.pcm, hw, &s.channels)) < 0) return refuse("one channel", e);
    s.rate = rate;
    if ((e = snd_pcm_hw_params_set_rate_near(s.pcm, hw, &s.rate, nullptr)) < 0)
        return refuse(std::to_string(rate) + " Hz", e);
    unsigned period = kPeriodUs, buffer = capture ? kCaptureBufferUs : kPlaybackBufferUs;
    snd_pcm_hw_params_set_period_time_near(s.pcm, hw, &period, nullptr);
    snd_pcm_hw_params_set_buffer_time_near(s.pcm, hw, &buffer, nullptr);
    if ((e = snd_pcm_hw_params(s.pcm, hw)) < 0)
        return refuse(std::to_string(s.rate) + " Hz with " + std::to_string(s.channels) + " channel(s)", e);
    snd_pcm_hw_params_get_period_size(hw, &s.period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &s.buffer);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(s.pcm, sw);
    snd_pcm_sw_params_set_avail_min(s.pcm, sw, s.period);
    // Playback starts once its buffer is full of silence; capture at once.
    snd_pcm_sw_params_set_start_threshold(s.pcm, sw, capture ? 1 : s.buffer);
    if ((e = snd_pcm_sw_params(s.pcm, sw)) < 0) return refuse("its start and wake-up settings", e);
    s.raw.resize(s.buffer * s.frame_bytes());
    return true;
}

class AlsaLine : public SoundLine {
public:
    AlsaLine(const SoundOptions& o, const LineHooks& hooks, std::string dev, Stream cap, Stream play,
             std::unique_ptr<Ptt> ptt)
        : SoundLine(o, hooks.receiver, cap.rate, play.rate, std::move(ptt), "the sound card " + dev, hooks.ear),
          dev_(std::move(dev)),
          cap_(std::move(cap)), play_(std::move(play)) {
        capture_ = std::thread([this] { run_capture(); });
        playback_ = std::thread([this] { run_playback(); });
    }
    ~AlsaLine() override {
        quit_ = true;
        if (capture_.joinable()) capture_.join();
        if (playback_.joinable()) playback_.join();
        stop_ptt();
        snd_pcm_close(cap_.pcm);
        snd_pcm_close(play_.pcm);
    }

private:
    // Whether one stream moves audio: when it last did, and how often it
    // was restarted since.
    struct Motion {
        std::int64_t moved_us = steady_us();
        int restarts = 0;
        void moved() {
            moved_us = steady_us();
            restarts = 0;
        }
    };

    // An under- or overrun, a suspend or a signal is recovered from; any
    // other error is the device gone, and so is a stream that moves nothing
    // however often it is restarted. False when the thread is to stop.
    bool recover(snd_pcm_t* pcm, int err, const char* what, Motion& m) {
        if (err == -EINTR || err == -EAGAIN) return true;
        if (err == -EPIPE || err == -ESTRPIPE) {
            if (++m.restarts >= kIdleRestarts) {
                fault("the sound card " + dev_ + " failed in " + what +
                      ": it moves no audio however often it is restarted (" + snd_strerror(err) + ")");
                return false;
            }
            // Each restart may cost the plugin memory (PipeWire's keeps a
            // message for its server, gone or not), and one that fails at
            // once is no reason to spin.
            if (m.restarts > 1) std::this_thread::sleep_for(kRestartPause);
        }
        if (err == -EPIPE) err = snd_pcm_prepare(pcm);
        else if (err == -ESTRPIPE) {
            while ((err = snd_pcm_resume(pcm)) == -EAGAIN && !quit_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (err < 0) err = snd_pcm_prepare(pcm);
        }
        if (err >= 0) return true;
        fault("the sound card " + dev_ + " failed in " + what + ": " + snd_strerror(err));
        return false;
    }

    // A wait in poll with a timeout: 1 ready, 0 nothing yet, -1 stop.
    int wait(snd_pcm_t* pcm, const char* what, Motion& m) {
        int w = snd_pcm_wait(pcm, kPollMs);
        if (w < 0) return recover(pcm, w, what, m) ? 0 : -1;
        return w > 0 ? 1 : 0;
    }

    // True while the stream has moved audio within kStillUs.
    bool moving(const Motion& m, const char* what) {
        if (steady_us() - m.moved_us <= kStillUs) return true;
        fault("the sound card " + dev_ + " failed in " + what + ": it has moved no audio for " +
              std::to_string(kStillUs / 1000000) + " s");
        return false;
    }

    void run_capture() {
        block_ending_signals();
        request_realtime_thread();
        std::vector<float> mono;
        Motion m;
        while (!quit_ && !dead() && moving(m, "capture")) {
            // Capture starts at once, and again after every restart.
            if (snd_pcm_state(cap_.pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(cap_.pcm);
            const int w = wait(cap_.pcm, "capture", m);
            if (w < 0) break;
            if (w == 0) continue;
            const snd_pcm_sframes_t n = snd_pcm_readi(cap_.pcm, cap_.raw.data(), cap_.buffer);
            if (n == -EAGAIN || n == 0) {
                // Ready by poll and yet nothing to read: no spinning on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (n < 0) {
                if (!recover(cap_.pcm, static_cast<int>(n), "capture", m)) break;
                continue;
            }
            m.moved();
            // The last sample read was captured as long ago as what is still waiting lasts.
            const std::int64_t now = steady_us();
            const snd_pcm_sframes_t waiting = std::max<snd_pcm_sframes_t>(0, snd_pcm_avail(cap_.pcm));
            cap_.to_mono(static_cast<std::size_t>(n), mono);
            captured(mono.data(), mono.size(), now - static_cast<std::int64_t>(waiting * 1e6 / cap_.rate));
        }
    }

    void run_playback() {
        block_ending_signals();
        request_realtime_thread();
        std::vector<float> out;
        std::size_t done = 0;  // of out, written
        Motion m;
        while (!quit_ && !dead() && moving(m, "playback")) {
            if (done == out.size()) {
                // The program's writes taken (push-to-talk follows them) and the
                // render position published, even while the device waits.
                render(0, out);
                snd_pcm_sframes_t room = snd_pcm_avail_update(play_.pcm);
                if (room < 0) {
                    if (!recover(play_.pcm, static_cast<int>(room), "playback", m)) break;
                    continue;
                }
                if (room < static_cast<snd_pcm_sframes_t>(play_.period)) {
                    // Full but for less than a period, the stream would wait for
                    // its start threshold (the whole buffer) for ever.
                    if (snd_pcm_state(play_.pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(play_.pcm);
                    const int w = wait(play_.pcm, "playback", m);
                    if (w < 0) break;
                    if (w == 0) continue;
                    room = snd_pcm_avail_update(play_.pcm);
                    if (room < static_cast<snd_pcm_sframes_t>(play_.period)) {
                        // Woken without room: no spinning on it.
                        if (room >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        continue;
                    }
                }
                out.clear();
                done = 0;
                render(static_cast<std::size_t>(room), out);
            }
            play_.from_mono(out.data() + done, out.size() - done);
            const snd_pcm_sframes_t w = snd_pcm_writei(play_.pcm, play_.raw.data(), out.size() - done);
            if (w == -EAGAIN) {
                if (wait(play_.pcm, "playback", m) < 0) break;
                continue;
            }
            if (w < 0) {
                if (!recover(play_.pcm, static_cast<int>(w), "playback", m)) break;
                continue;
            }
            if (w > 0) m.moved();
            done += static_cast<std::size_t>(w);
            // What is queued now plays out before the next sample rendered.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(play_.pcm, &delay) < 0 || delay < 0) delay = 0;
            const auto pending = static_cast<snd_pcm_sframes_t>(out.size() - done);
            played(steady_us() + static_cast<std::int64_t>((delay + pending) * 1e6 / play_.rate));
        }
    }

    std::string dev_;
    Stream cap_, play_;
    std::atomic<bool> quit_{false};
    std::thread capture_, playback_;
};

}  // namespace

std::unique_ptr<HostLine> make_audio_line(const std::string& device, const SoundOptions& o, std::string& error,
                                          const LineHooks& hooks) {
    std::string dev = device.empty() ? "default" : device;
    const unsigned rate = 48000;
    if (!modem::check_tones(o.rx.mark_hz, o.rx.space_hz, rate, &error)) return nullptr;
    auto ptt = make_ptt(o.ptt, o.rig, error);
    if (!ptt) return nullptr;
    Stream cap, play;
    if (!open_stream(dev, SND_PCM_STREAM_CAPTURE, rate, cap, error)) return nullptr;
    if (!open_stream(dev, SND_PCM_STREAM_PLAYBACK, rate, play, error)) {
        snd_pcm_close(cap.pcm);
        return nullptr;
    }
    // A card that runs at another rate than asked: the tones must fit that one.
    for (unsigned r : {cap.rate, play.rate})
        if (r != rate && !modem::check_tones(o.rx.mark_hz, o.rx.space_hz, r, &error)) {
            error = "the sound card " + dev + " runs at " + std::to_string(r) + " Hz: " + error;
            snd_pcm_close(cap.pcm);
            snd_pcm_close(play.pcm);
            return nullptr;
        }
    return std::make_unique<AlsaLine>(o, hooks, dev, std::move(cap), std::move(play), std::move(ptt));
}

std::string audio_devices() {
    snd_lib_error_set_handler(quiet_alsa);
    // Resamplers and channel mixers are no devices to pick.
    static const char* const helpers[] = {"lavrate", "samplerate", "speexrate", "speex", "upmix", "vdownmix",
                                          "usbstream"};
    void** hints = nullptr;
    std::string s;
    bool have_default = false;
    auto row = [&s](const std::string& name, const std::string& what) {
        std::string head = "  " + name;
        head += head.size() < 30 ? std::string(30 - head.size(), ' ') : "\n" + std::string(30, ' ');
        s += head + what + "\n";
    };
    if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
        for (void** h = hints; *h; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            char* desc = snd_device_name_get_hint(*h, "DESC");
            char* io = snd_device_name_get_hint(*h, "IOID");
            std::string n = name ? name : "";
            bool helper = n.empty() || n.rfind("surround", 0) == 0;
            for (const char* x : helpers) helper = helper || n == x;
            if (!helper) {
                std::string d = desc ? desc : "defined in the ALSA configuration";
                std::replace(d.begin(), d.end(), '\n', ' ');
                if (io) d += std::strcmp(io, "Input") == 0 ? " (capture only)" : " (playback only)";
                row(n, d);
                have_default = have_default || n == "default";
            }
            std::free(name);
            std::free(desc);
            std::free(io);
        }
        snd_device_name_free_hint(hints);
    }
    // The name the line takes when none is given is always there.
    if (!have_default) {
        const std::string rest = s;
        s.clear();
        row("default", "the system's default device (the line's own default)");
        s += rest;
    }
    return "ALSA devices for --line audio:DEVICE (capture and playback unless marked):\n" + s;
}

}  // namespace host
