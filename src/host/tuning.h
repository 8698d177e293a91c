// The tuning display's host side: the line's tuning point, the tuning keys
// taken from the keyboard thread's bytes, the window key's state.
// In: the line's tuning point (made by nearend::tuning_point_for), the
//   keyboard thread's PC bytes
// Out: the point's moves, the window key's state and what the drawing
//   thread draws (generation)
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   makes it, gives the point to the line (LineHooks) and this to the
//   terminal; the key routing (host/key_routing.cpp) and the drawing thread
//   (host/draw_thread.cpp)
//
// Nothing here waits on the system.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "modem/spectrum.h"

namespace host {

class Tuning {
public:
    // nullptr: a line that hears no audio, and nothing to tune.
    explicit Tuning(std::unique_ptr<modem::TuningPoint> point) : point_(std::move(point)) {}

    // nullptr on a line without audio. The line's receiver, the sound
    // line's transmitter and the band map share it.
    modem::TuningPoint* point() const { return point_.get(); }
    // Takes the tuning keys out of the keyboard thread's bytes and acts on
    // them; the rest stay for the system. True if it took any.
    bool take_keys(std::vector<unsigned char>& keys);
    // The window key's state: it opens the window over the screen, and
    // hides the display that stands in the rows below it.
    bool toggled() const { return toggle_.load(); }
    // Moves whenever there is something new to draw.
    std::uint64_t generation() const;

private:
    const std::unique_ptr<modem::TuningPoint> point_;
    std::atomic<bool> toggle_{false};
    std::atomic<std::uint64_t> keys_{0};
};

}  // namespace host
