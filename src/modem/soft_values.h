// The matched filters' outputs, kept for the regenerator, and where the
// elements fall among the decimated samples (ElementTiming).
// In: a row at each decimated sample with the values of every tone pair
//   (push, from the front end, modem/front_end.cpp); the AFC's choice of
//   the carrying pair
// Out: the carrying pair's amplitudes and complex values by window end
//   index
// Called by: the front end, which fills it; the frame measure, the start
//   search, the character decision, the tone statistics and the squelch
//   read it; the demodulator drops the rows none of them will read again
//
// Every pair's values are kept, so that the pair the AFC carries the signal
// on can be read at any time the regenerator still looks at, also before
// the AFC chose it.
#pragma once
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace modem {

// Where the elements fall among the decimated samples, as the filters are
// matched now. The regenerator counts time in decimated samples and places
// a frame by its start edge ("tau"), in the same unit.
struct ElementTiming {
    double rate = 4000;   // decimated samples a second
    double element = 88;  // an element's length in them, exactly
    int window = 88;      // the matched filters' length: the element or a little less, whole samples

    // The middle of element k of the frame whose start edge is at tau: 0 the
    // start element, 1 to 5 the data elements, 6 the stop element, -1 the
    // mark before the frame.
    double centre(double tau, int k) const { return tau + (k + 0.5) * element; }
    // The index of the matched filter's window centred at c. A window's
    // value is stored at the index of its last sample, which lies half the
    // window after its middle.
    std::int64_t window_end(double c) const { return std::lround(c + (window - 1) / 2.0); }
    // The window that reads element k of the frame at tau.
    std::int64_t element_end(double tau, int k) const { return window_end(centre(tau, k)); }
};

class SoftValues {
public:
    struct Amplitudes {
        float mark, space;  // the carrying pair's matched-filter amplitudes
    };

    // Anew, for `pairs` tone pairs: the first row to come is window end
    // index `first`, pair `carrier` carries the signal.
    void reset(const ElementTiming& timing, std::size_t pairs, std::int64_t first, int carrier);
    const ElementTiming& timing() const { return timing_; }

    // A new row at index last() + 1, for the front end to fill: the
    // amplitudes of all pairs (mark, space), then their complex values
    // (mark, space: real, imaginary).
    float* push();
    // The pair that carries the signal: the AFC's choice.
    int carrier() const { return carrier_; }
    void carry(int pair) { carrier_ = pair; }

    std::int64_t first() const { return base_; }
    std::int64_t last() const { return base_ + static_cast<std::int64_t>(size_) - 1; }
    // The carrying pair's amplitudes, or complex values, at window end index
    // e; false where no row is kept.
    bool amplitudes(std::int64_t e, Amplitudes& a) const;
    bool phasors(std::int64_t e, std::complex<float>& mark, std::complex<float>& space) const;
    // Forgets the rows before index e.
    void drop_before(std::int64_t e);

private:
    bool kept(std::int64_t e) const { return e >= base_ && e < base_ + static_cast<std::int64_t>(size_); }
    const float* row(std::size_t k) const { return &data_[((head_ + k) % cap_) * stride_]; }

    ElementTiming timing_;
    std::vector<float> data_;  // a ring of rows, growing when full
    std::size_t pairs_ = 1, stride_ = 6, cap_ = 0, head_ = 0, size_ = 0;
    std::int64_t base_ = 0;  // the oldest row's index
    int carrier_ = 0;
};

}  // namespace modem
