// The SDR line (--sdr DEVICE-ARGS, --line sdr:DEVICE-ARGS): a receiver
// only, its main receiver on one station of the I/Q band.
// In: a software-defined receiver's I/Q stream through SoapySDR
//   (sdr_device.h), the channel dial the band map moves, the program's
//   register accesses
// Out: the received level of the main receiver, which hears one station
//   through a narrow channel of the stream (modem::NarrowChannel); each
//   block whole to the band map
// Called by: the line registry through make_sdr_line (sdr_line.h)
//
// One thread reads the device: each block goes to the band map whole and
// to the narrow channel, whose audio the sound lines' receive path
// (SoundLine::captured) takes on the steady clock as it takes a sound
// card's. The line receives only:
// the program's keying goes nowhere, no push-to-talk is keyed, and every
// transmission is told on the screen as not on the air.
#include <atomic>
#include <complex>
#include <thread>
#include <vector>

#include "host/fatal.h"
#include "host/sdr_device.h"
#include "host/sdr_line.h"
#include "host/sound_line.h"
#include "modem/narrow_channel.h"
#include "nearend/radio_frequency.h"

namespace host {

namespace {

// A device that delivers nothing for this long is told about once.
constexpr std::int64_t kSilentUs = 10000000;
// How long one read waits before the thread looks at its flags again.
constexpr long kReadUs = 200000;

std::string rate_text(double rate) { return std::to_string(static_cast<long>(rate)); }

class SdrLine : public SoundLine {
public:
    SdrLine(const SoundOptions& o, const LineHooks& hooks, std::unique_ptr<SdrDevice> dev, std::unique_ptr<Ptt> none)
        : SoundLine(o, without_listener(hooks.receiver), modem::NarrowChannel::kAudioRate,
                    modem::NarrowChannel::kAudioRate, std::move(none)),
          ear_(hooks.ear), iq_(hooks.iq), own_dial_(0, o.rx.mark_hz, o.rx.space_hz), dial_(hooks.channel ? hooks.channel : &own_dial_),
          dev_(std::move(dev)), channel_(dev_->rate(), dial_->lower()) {
        dial_->set_centre(dev_->centre_hz());
        reader_ = std::thread([this] { run_reader(); });
    }
    ~SdrLine() override {
        quit_ = true;
        if (reader_.joinable()) reader_.join();
        dev_.reset();
        stop_ptt();
    }

    // Receive only: nothing is keyed, and a transmission is told.
    void mcr(int, int value) override {
        const bool rts = value & 2;
        if (rts && !rts_) tell_receive_only_.store(true, std::memory_order_release);
        rts_ = rts;
    }

private:
    // The band map hears the stream itself, never the narrow channel's audio.
    static nearend::ReceiverHooks without_listener(nearend::ReceiverHooks h) {
        h.listener = nullptr;
        return h;
    }

    void say(const std::string& text) {
        if (ear_) ear_->say(text);
    }

    void run_reader() {
        block_ending_signals();
        request_realtime_thread();
        std::vector<std::complex<float>> iq(dev_->block());
        std::vector<float> audio;
        const auto delay_us = static_cast<std::int64_t>(channel_.delay_s() * 1e6);
        say("SDR " + dev_->label() + ": " + nearend::khz_text(dev_->centre_hz()) + " kHz at the centre, " +
            rate_text(dev_->rate()) + " samples a second; it receives only");
        std::int64_t last_data = steady_us();
        bool told_silent = false;
        std::uint64_t tuned = ~std::uint64_t{0};
        while (!quit_ && !dead()) {
            if (tell_receive_only_.exchange(false, std::memory_order_acq_rel))
                say("The SDR line only receives: this transmission is not on the air, nothing is keyed");
            bool lost = false;
            std::string why;
            const long n = dev_->read(iq.data(), iq.size(), kReadUs, lost, why);
            if (n < 0) {
                dev_->stop();
                fault(why);
                break;
            }
            const std::int64_t now = steady_us();
            if (n == 0) {
                if (!told_silent && now - last_data > kSilentUs) {
                    told_silent = true;
                    say("SDR " + dev_->label() + " has delivered nothing for " +
                        std::to_string(kSilentUs / 1000000) + " s");
                }
                continue;
            }
            last_data = now;
            told_silent = false;
            if (iq_) iq_->iq(iq.data(), static_cast<std::size_t>(n), dev_->rate());
            if (dial_->generation() != tuned) {
                tuned = dial_->generation();
                channel_.set_dial(dial_->offset());
            }
            audio.clear();
            channel_.push(iq.data(), static_cast<std::size_t>(n), audio);
            // The last sample read came in just now; its audio lags it by the channel's delay.
            if (!audio.empty()) captured(audio.data(), audio.size(), now - delay_us);
        }
    }

    Ear* const ear_;
    nearend::IqListener* const iq_;  // the band map
    nearend::ChannelDial own_dial_;  // where the channel listens when nobody moves it
    nearend::ChannelDial* const dial_;
    std::unique_ptr<SdrDevice> dev_;
    modem::NarrowChannel channel_;
    bool rts_ = false;  // the program's thread
    std::atomic<bool> tell_receive_only_{false};
    std::atomic<bool> quit_{false};
    std::thread reader_;
};

}  // namespace

std::unique_ptr<HostLine> make_sdr_line(const std::string& args, const SdrOptions& so, const SoundOptions& o,
                                        std::string& error, const LineHooks& hooks) {
    if (!modem::check_tones(o.rx.mark_hz, o.rx.space_hz, modem::NarrowChannel::kAudioRate, &error)) return nullptr;
    if (!(so.centre_khz > 0)) {
        error = "the SDR line needs --centre KHZ: the frequency the receiver's centre is tuned to";
        return nullptr;
    }
    auto none = make_ptt("none", nullptr, error);
    if (!none) return nullptr;
    SdrSettings s;
    s.args = args;
    s.centre_hz = so.centre_khz * 1000;
    s.rate = so.rate;
    s.gain_set = so.gain_set;
    s.gain_db = so.gain_db;
    std::unique_ptr<SdrDevice> dev = open_sdr(s, error);
    if (!dev) return nullptr;
    if (dev->rate() < 2 * modem::NarrowChannel::kHighHz) {
        error = "the SDR device " + dev->label() + " runs at " + rate_text(dev->rate()) +
                " samples a second: the receiver's channel needs 8000 or more";
        return nullptr;
    }
    if (!dev->start(error)) return nullptr;
    return std::make_unique<SdrLine>(o, hooks, std::move(dev), std::move(none));
}

}  // namespace host
