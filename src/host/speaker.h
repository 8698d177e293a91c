// The monitor speaker on the host: the console's tone generator, a sine
// tone through the sound card, or nothing. The host backend's sound and
// nosound go to one.
#pragma once
#include <memory>
#include <string>

namespace host {

class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void on(unsigned hz) = 0;
    virtual void off() = 0;
    // Silences the speaker from a signal or crash handler (async-signal-safe).
    virtual void off_from_signal() noexcept { }
};

// kind: "console", "audio", "off", or "" for the best that works here.
std::unique_ptr<Speaker> make_speaker(const std::string& kind, std::string& error);

}  // namespace host
