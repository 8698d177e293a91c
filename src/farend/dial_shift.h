// A band recorded on one dial, heard on another (DialShift): every tone of
// a recording moved by as much as the rig's dial has moved.
// In: the recording's audio and, block by block, how far the rig's dial
//   now stands from the one it was recorded on (as audio hertz: + moves
//   every tone up)
// Out: the audio as the rig's receiver would give it on its dial now, every
//   tone moved by that much (those moved out of the audio's band are lost,
//   as outside a receiver's passband)
// Called by: the terminal program's wav line (host/wav_line.cpp,
//   --wav-dial) and the simulator's --rx-wav (tools/sim/audio_line.cpp,
//   --rx-wav-dial), so that the QSY key's move of a rig is heard in a
//   recording as on the air
#pragma once
#include <cstddef>
#include <vector>

namespace farend {

class DialShift {
public:
    explicit DialShift(double sample_rate);
    // Moves the n samples at x by shift_hz in place. A shift of 0 leaves
    // them as they are; from the first move on the audio runs the
    // transformer's delay (about 10 ms) late.
    void move(float* x, std::size_t n, double shift_hz);
    double delay_s() const { return static_cast<double>(half_) / rate_; }

private:
    double rate_;
    int half_;
    std::vector<double> hilbert_;
    std::vector<double> ring_;  // the last 2 * half + 1 samples, newest at pos_ - 1
    std::size_t pos_ = 0;
    double phase_ = 0;          // the mixer's, in cycles
    bool moving_ = false;
};

}  // namespace farend
