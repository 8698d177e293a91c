// The monitor speaker on the host: the console's tone generator, a sine
// tone through the sound card, or nothing.
// In: the --speaker kind; then the system's tone on and off
// Out: the Speaker that sounds it
// Called by: the terminal program's main (tools/vesnokat/main.cpp) and
//   bench/serial_line_bench, which make one for the host backend; the
//   backend's sound and nosound go to it (host/host_backend.h)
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
