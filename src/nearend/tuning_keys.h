// The tuning keys: the PC scan codes the host takes for the tuning display.
// In: a PC scan code
// Out: whether it is a tuning key (is_tuning_scan), and what it does to a
//   tuning point (press_tuning_key)
// Called by: the terminal's tuning (host/tuning.cpp) and the simulator's
//   keyboard script (tools/sim/backend.cpp)
//
// Host-level keys, never given to the system (which binds none of them):
//   Shift-F6 (Alt-Y)                 the tuning window open or closed
//   Ctrl-Left, Ctrl-Right (Alt-, .)  the receive tones 10 Hz down, up
//   Alt-Left, Alt-Right (Alt-< >)    50 Hz down, up
//   Ctrl-Up (Alt-/)                  to the strongest signal of the shift
//   Ctrl-Down (Alt-?)                back to the configured tones
// Header only, so that the simulator's keyboard script presses the same
// keys as the terminal's keyboard thread.
#pragma once
#include "modem/spectrum.h"

namespace nearend {

namespace tune_scan {
inline constexpr int Window = 0x59;  // Shift-F6
inline constexpr int Down10 = 0x73, Up10 = 0x74;  // Ctrl-Left, Ctrl-Right
inline constexpr int Down50 = 0x9B, Up50 = 0x9D;  // Alt-Left, Alt-Right
inline constexpr int Jump = 0x8D, Home = 0x91;    // Ctrl-Up, Ctrl-Down
}  // namespace tune_scan

inline bool is_tuning_scan(int sc) {
    using namespace tune_scan;
    return sc == Window || sc == Down10 || sc == Up10 || sc == Down50 || sc == Up50 || sc == Jump || sc == Home;
}

// Acts on the key; the window key flips `window`.
inline void press_tuning_key(int sc, modem::TuningPoint& p, bool& window) {
    using namespace tune_scan;
    switch (sc) {
    case Window: window = !window; break;
    case Down10: p.nudge(-10); break;
    case Up10: p.nudge(10); break;
    case Down50: p.nudge(-50); break;
    case Up50: p.nudge(50); break;
    case Jump: p.jump(); break;
    case Home: p.home(); break;
    default: break;
    }
}

}  // namespace nearend
