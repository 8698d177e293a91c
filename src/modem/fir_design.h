// The filter designs, each in one place and each liquid-dsp's (its
// windowed-sinc and Kaiser designs, its windows).
// In: a cutoff and a length (or a stop band)
// Out: the taps of a windowed-sinc low-pass, their sum 1 (unit gain at
//   DC); the taps of a Hilbert transformer
// Called by: the receiver's front end (front_end.cpp: its anti-alias and
//   channel filters), the skimmer's filter bank (channelizer.cpp: its
//   prototype), the HF channel model (farend/hf_channel), the Hilbert
//   transformer of the HF channel and of a recording heard on another dial
//   (farend/dial_shift), and bench/skim_neighbour
#pragma once
#include <vector>

namespace modem {

// A Blackman-Harris-windowed sinc of `taps` taps, its half-amplitude
// point at fc cycles per sample: side lobes 92 dB down, for filters whose
// length is set by the decimation rather than by a stop band.
std::vector<float> windowed_lowpass(int taps, double fc);

// A Kaiser-windowed sinc whose gain falls stop_db over a transition edge_hz
// wide (at least 1 Hz), its half-amplitude point at cutoff_hz, at `rate`
// samples a second; as long (and odd) as that edge needs.
std::vector<float> kaiser_lowpass(double cutoff_hz, double edge_hz, double rate, double stop_db);
// The same of a given length, its half-amplitude point at fc cycles per
// sample: the skimmer's filter bank, whose prototype comes in whole rounds.
std::vector<float> kaiser_lowpass_taps(int taps, double fc, double stop_db);

// A Blackman-Harris-windowed Hilbert transformer of 2 * half + 1 taps: 90
// degrees of phase over the band from about 4 / half of the rate's half to
// just under it, the odd taps alone not zero, its delay `half` samples.
std::vector<double> windowed_hilbert(int half);

}  // namespace modem
