// Push-to-talk for the sound-card modem (Ptt, made by make_ptt): the
// transmitter keyed while the modem sends (RTS on) and released when it
// stops and on every way the program ends.
// In: --ptt none | serial:/dev/PATH:rts | serial:/dev/PATH:dtr |
//   hamlib:MODEL:PORT | rig (the --rig connection, rig.h); then on and off
// Out: the transmitter keyed and released; the reason when it did not take
// Called by: the sound lines (host/sound_line.cpp, made by
//   host/alsa_line.cpp, host/wav_line.cpp and host/sdr_line.cpp), which key
//   it from the audio they render
//
// A serial port is opened so that its lines drop when it closes (HUPCL),
// the last word on an end that no cleanup sees (SIGKILL).
#pragma once
#include <memory>
#include <string>

namespace host {

class Ptt {
public:
    virtual ~Ptt() = default;
    // Keys or releases the transmitter; false with the reason when the port
    // or the rig did not take it (a USB adapter pulled out, a rig gone).
    virtual bool set(bool on, std::string& why) = 0;
    // False with the reason when the port is gone; asked now and then while
    // the line runs, so that a pulled adapter is noticed in the middle of a
    // transmission. A rig is asked nothing between commands.
    virtual bool check(std::string& why) { return true; }
    // Whether a set() that did not take refuses that one transmission (the
    // line goes on, the transmission silent, the next one tried afresh)
    // rather than failing the line: the rig of --rig, whose thread keeps
    // trying it and says what it does.
    virtual bool refuses() const { return false; }
    // Releases the transmitter for good: no set() after it keys it again,
    // and one already under way in another thread is waited for (a bounded
    // while), so that the release is the last command. Safe from a signal
    // handler for the serial kinds (one ioctl). Hamlib's call is not
    // signal-safe and is tried anyway, as the last chance to drop the carrier.
    virtual void release() noexcept = 0;
};

class Rig;

// nullptr with a message naming the device when it cannot be used; a
// do-nothing Ptt for "none" or "". "rig" keys through `rig` (nullptr: no
// --rig, refused).
std::unique_ptr<Ptt> make_ptt(const std::string& spec, Rig* rig, std::string& error);

}  // namespace host
