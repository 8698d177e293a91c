// Steady carriers taken out of the receiver's band (CarrierCanceller).
// In: the decimated band, from the front end before its matched filters,
//   and where the receiver's tones and the AFC's pair stand
// Out: the same band less each steady carrier found in it
// Called by: the front end (front_end.h), which holds one
//
// Twice a second the last second of the band is transformed; a line that
// stands far over the band around it, in the same place look after look,
// and not at the tones (a shaped transmitter's tones are lines too, and a
// steady mark is one), is a carrier: its amplitude and phase are followed
// and it is subtracted, a notch a fraction of a hertz wide. A carrier that
// goes, or that the tones come to, is let be.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modem/fft.h"

namespace modem {

class CarrierCanceller {
public:
    // Anew at the decimated rate, seeking carriers up to span_hz either
    // side of the middle of the tones (0 Hz in the band as it comes).
    void reset(double rate, double span_hz);
    // Where no line is a carrier, in the band (Hz from its middle): the
    // receiver's own tones, and the tones of the pair the AFC carries the
    // signal on (a carrier taken out is let be there only once the AFC
    // is on a signal: searching, it comes near anything).
    struct GuardedTones {
        double own_mark_hz, own_space_hz;
        double mark_hz, space_hz;
        bool signal;
    };
    // One sample in, the same less the carriers.
    std::complex<float> take(std::complex<float> y, const GuardedTones& tones);
    // How often the set of carriers taken out has changed: the band the
    // filters see changed then, and with it each tone's noise.
    std::uint64_t changes() const { return changes_; }

private:
    struct Line {
        double hz = 0;                  // where it stands
        std::complex<double> ph = 1;    // its phase now, turning at hz
        std::complex<double> rot = 1;   // a sample's turn
        std::complex<double> amp = 0;   // its amplitude and phase, followed
        std::complex<double> amp_then = 0;  // the same at the last look
        int seen = 0;                   // looks in a row that found it
        int missed = 0;                 // and that did not
        bool cancelling = false;
    };
    void look(const GuardedTones& tones);
    void set_hz(Line& l, double hz) const;

    double rate_ = 4000, span_hz_ = 200;
    std::unique_ptr<ComplexFft> fft_;
    std::vector<float> window_;
    std::vector<std::complex<float>> ring_;
    std::size_t pos_ = 0, filled_ = 0, since_ = 0, hop_ = 1;
    double alpha_ = 0;  // the amplitude's pace per sample
    std::vector<Line> lines_;
    std::uint64_t changes_ = 0;
};

}  // namespace modem
