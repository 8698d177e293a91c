// What both sound lines share. In: the program's register accesses and the
// helper thread's audio; out: the received level, the keying to the
// modulator and the push-to-talk. Base of the ALSA line and the wav line.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "farend/audio_receiver.h"
#include "host/host_line.h"
#include "host/ptt.h"
#include "host/timing.h"
#include "modem/demodulator.h"
#include "modem/modulator.h"

namespace host {

// The receiver's level on the steady clock, the keying to the modulator, and
// push-to-talk following what is rendered. A helper thread moves the audio
// between the sound card (or file) and the modem; the program's thread only
// takes the decided level and hands over the register writes, never waiting
// on the card. Both work under mu_.
class SoundLine : public HostLine {
public:
    SoundLine(const modem::RxConfig& rx, double rate, std::unique_ptr<Ptt> ptt);
    bool init(int, int, std::string&) override { return true; }
    int msr(int) override;
    void mcr(int, int value) override;
    void speed(int skorost) override;
    void wait_change(std::int64_t timeout_us) override;

protected:
    // The line's time begins when the program first uses it (after the
    // splash), so that a file is not half played before anyone listens.
    void start() {
        if (!started_) t0_ = steady_us(), started_ = true;
    }
    bool started_ = true;  // live audio runs from the start; a file waits
    // Called by the helper thread after each rendering: the transmitter is
    // keyed while the rendered audio has RTS on, and released once the
    // sound card has played out what was sent.
    void follow_ptt(bool transmitting);
    void release_ptt() noexcept { ptt_->release(); }
    static constexpr std::int64_t kPlayoutUs = 200000;
    // The keying is rendered this far behind the program, so that a register
    // write always comes before the samples it shapes.
    static constexpr std::int64_t kTxLeadUs = 50000;
    std::mutex mu_;
    farend::AudioReceiver rx_;  // on the line's time: steady_us() - t0_
    modem::Modulator mod_;
    std::int64_t t0_ = steady_us();
    int mcr_ = 0;
    std::unique_ptr<Ptt> ptt_;
    bool ptt_on_ = false;
    std::int64_t off_at_ = 0;
};

}  // namespace host
