// One Hamlib connection to the rig (RigLink), and the --rig value parsed.
// In: --rig MODEL:PORT[:SPEED]; then reads of the dial and mode, a dial or
//   mode to set, push-to-talk
// Out: what the rig answered, or the reason it did not, as text a user can
//   act on
// Called by: the terminal program's rig thread (host/rig.cpp), under one
//   lock, and the simulator's rig (tools/sim/rig_sim.cpp), from its one
//   thread; push-to-talk's hamlib: kind (host/ptt.cpp) for Hamlib's
//   reasons; the options of both programs parse --rig with it
//
// Not thread-safe: each caller holds it to one thread or one lock.
#pragma once
#include <string>

#include "nearend/radio_frequency.h"

struct s_rig;  // Hamlib's RIG

namespace host {

// --rig as given: Hamlib's rig model and port. Model 2 is Hamlib's network
// rig daemon (rigctld) at HOST:PORT, model 1 its dummy rig; a serial CAT
// port is a device path with an optional speed after it.
struct RigSpec {
    long model = 0;    // 0: no rig (--rig none)
    std::string port;  // "" for Hamlib's default port of the model
    int speed = 0;     // a serial port's speed; 0 for the rig's own
    bool none() const { return model == 0; }
};

// "none", "MODEL", "MODEL:PORT" or "MODEL:/dev/PATH:SPEED"; false with a
// message naming the value.
bool parse_rig_spec(const std::string& value, RigSpec& out, std::string& error);
// The spec as parse_rig_spec reads it back: "none", "2:127.0.0.1:4532".
std::string rig_spec_text(const RigSpec& spec);

// Hamlib's trace off: it would land on the terminal, and from 4.5 on it
// fills the text of rigerror. Every Hamlib user calls it before rig_init.
void silence_hamlib();
// Hamlib's reason for an error code, its last line alone.
std::string hamlib_reason(int code);

class RigLink {
public:
    // A link that valid() says Hamlib cannot make: an unknown model.
    explicit RigLink(const RigSpec& spec);
    ~RigLink();
    RigLink(const RigLink&) = delete;
    RigLink& operator=(const RigLink&) = delete;

    bool valid() const { return rig_ != nullptr; }
    // "the rig (Hamlib model 2) on 127.0.0.1:4532", for messages.
    const std::string& name() const { return name_; }

    // Opens the port (and reaches the rig, for a network rig); false with
    // the reason. Each read then asks the rig, not Hamlib's cache.
    bool open(std::string& why);
    void close();
    bool is_open() const { return open_; }

    // The dial and mode now.
    bool read(nearend::Dial& d, std::string& why);
    bool set_dial(double hz, std::string& why);
    // A mode by Hamlib's name ("USB", "PKTUSB", "LSB", "RTTY"), the rig's
    // normal passband for it.
    bool set_mode(const std::string& mode, std::string& why);
    bool set_ptt(bool on, std::string& why);
    // Whether the last command that failed was refused by a rig that
    // answered (a command it does not take), rather than lost on the way
    // (no answer, a broken connection).
    bool refused() const { return refused_; }

private:
    bool failed(int code, const char* what, std::string& why);

    s_rig* rig_ = nullptr;
    std::string name_;
    bool open_ = false;
    bool refused_ = false;
};

}  // namespace host
