// Push-to-talk for the sound-card modem: the transmitter is keyed while the
// modem sends (RTS on) and released when it stops and on every way the
// program ends. --ptt none | serial:/dev/PATH:rts | serial:/dev/PATH:dtr |
// hamlib:MODEL:PORT. The sound lines key it from the audio they render.
#pragma once
#include <memory>
#include <string>

namespace host {

class Ptt {
public:
    virtual ~Ptt() = default;
    virtual void set(bool on) = 0;
    // Releases the transmitter; safe from a signal handler for the serial
    // kinds (one ioctl). Hamlib's call is not signal-safe and is tried anyway,
    // as the last chance to drop the carrier.
    virtual void release() noexcept = 0;
};

// nullptr with a message naming the device when it cannot be used; a
// do-nothing Ptt for "none" or "".
std::unique_ptr<Ptt> make_ptt(const std::string& spec, std::string& error);

}  // namespace host
