// The band map's keys: the PC scan codes the host takes for the band map.
// In: a PC scan code
// Out: whether it is a band map key (is_band_map_scan), and its name
//   (band_scan)
// Called by: nearend/band_map_choice.cpp, which acts on them, the host's
//   band map (host/band_map.cpp) and the simulator's keyboard script
//   (tools/sim/backend.cpp)
//
// Host-level keys, never given to the system (which binds none of them):
//   Shift-F7 (Alt-U)             the band map open or closed
//   Alt-Up, Alt-Down (Alt-B, N)  the highlight one station up, down
//   Shift-F8 (Alt-I)             the main receiver (and the transmitter,
//                                when transceive) to the highlighted station
//   Shift-F9 (Alt-O)             the highlighted station's callsign as the
//                                contact's, through the CALL field (F6)
//   Shift-F10 (Alt-P)            QSY: the rig's dial moved so that the
//                                highlighted station lands on the
//                                configured tones (with --rig)
// Header only, so that the simulator's keyboard script presses the same
// keys as the terminal's keyboard thread.
#pragma once

namespace nearend {

namespace band_scan {
inline constexpr int Window = 0x5A;             // Shift-F7
inline constexpr int Up = 0x98, Down = 0xA0;    // Alt-Up, Alt-Down
// Alt-B and Alt-N keep their own PC codes (the system binds neither), and
// serve where Alt with an arrow never arrives (the Linux console).
inline constexpr int AltB = 0x30, AltN = 0x31;
inline constexpr int Tune = 0x5B, Take = 0x5C;  // Shift-F8, Shift-F9
inline constexpr int Qsy = 0x5D;                // Shift-F10
}  // namespace band_scan

inline bool is_band_map_scan(int sc) {
    using namespace band_scan;
    return sc == Window || sc == Up || sc == Down || sc == AltB || sc == AltN || sc == Tune || sc == Take || sc == Qsy;
}

}  // namespace nearend
