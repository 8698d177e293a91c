// Who hears what a host line hears: the ear a line reports its levels to
// (Ear), and the one LineHooks value that carries every hook.
// In: the parts that watch the line (the hearing, the tuning display, the
//   band map, the SDR line's channel dial)
// Out: one LineHooks value
// Called by: the terminal program's main, which puts it into the
//   LineOptions, and the line registry, which gives it to every line it
//   makes; the hearing implements the Ear (host/hearing.cpp)
//
// A line reports its levels to the ear from its own thread and gives the
// receiver hooks to the audio receivers it makes.
#pragma once
#include <cstdint>
#include <string>

#include "nearend/channel_dial.h"
#include "nearend/receiver_hooks.h"

namespace host {

// Where a host line reports the levels it hears, on the steady clock. One
// line reports, from one thread at a time.
class Ear {
public:
    virtual ~Ear() = default;
    // The receive line changed at t (1: CTS on).
    virtual void level(std::int64_t t_us, int level) = 0;
    // No change not yet reported comes before t.
    virtual void known(std::int64_t t_us) = 0;
    // The line reports each change within lag_us and nothing between
    // changes: the levels count as known up to lag_us ago.
    virtual void live(std::int64_t lag_us) = 0;
    // A message about the line for the user, shown and kept as the
    // hearing's own are (a port line that leads elsewhere than it reads).
    virtual void say(const std::string& text) = 0;
};

// Each may be nullptr: nobody there (a line run alone in a test).
struct LineHooks {
    Ear* ear = nullptr;               // the hearing, for a line that reports its levels itself
    nearend::ReceiverHooks receiver;  // for the audio receivers the line makes
    // On a line that hears a wide I/Q stream (the SDR line): where its main
    // receiver's narrow channel listens, moved by the band map, and who
    // hears the stream whole (the band map).
    nearend::ChannelDial* channel = nullptr;
    nearend::IqListener* iq = nullptr;
};

}  // namespace host
