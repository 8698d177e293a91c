// The measure of a start-stop frame (frame.h): its seven elements' contrast
// in dB, their energy and evenness, each tone against its noise.
// In: the soft values, each tone's noise, a start edge
// Out: the measured Frame, or the contrast alone
// Called by: Demodulator::measure (modem/demodulator.cpp), the squelch
//   (modem/squelch.cpp)
#include "modem/frame.h"

#include <algorithm>
#include <cmath>

namespace modem {

namespace {

constexpr double kUnknownSnr = 1e3;  // before any noise is known
constexpr double kFadeFloor = 0.02;  // 17 dB: below the deepest fading of one tone

// The contrast of the frame at tau: the energy of the tone each of its
// seven elements should have over that of the other tone, in dB. With
// `tones`, what each tone shows there, against its noise.
double contrast_db(const SoftValues& soft, const ToneNoise* noise, double tau, double* energy, double* even,
                   Frame* tones) {
    const ElementTiming& t = soft.timing();
    double hi = 0, lo = 0;
    double sum[2] = {0, 0}, weakest[2] = {1e300, 1e300};
    int n[2] = {0, 0};
    for (int k = -1; k <= 6; ++k) {
        SoftValues::Amplitudes s;
        if (!soft.amplitudes(t.element_end(tau, k), s)) continue;
        double a = double(s.mark) * s.mark, b = double(s.space) * s.space;
        int tone = a >= b ? 0 : 1;
        sum[tone] += std::max(a, b);
        weakest[tone] = std::min(weakest[tone], std::max(a, b));
        ++n[tone];
        if (k < 0) continue;
        // The start element must be space and the stop element mark: a
        // frame placed across the elements of another character has its
        // contrast counted against it there.
        const int keyed = k == 0 ? 1 : k == 6 ? 0 : a >= b ? 0 : 1;
        const double on = keyed == 0 ? a : b, off = keyed == 0 ? b : a;
        hi += on, lo += off;
        if (tones) {
            tones->on[keyed] += on, tones->off[keyed] += off;
            const double nz = (*noise)[keyed];
            const double r = nz > 0 ? on / nz : kUnknownSnr;
            tones->snr += r / 7;
            tones->tone_snr[keyed] += r, ++tones->keyed[keyed];
        }
    }
    if (energy) *energy = hi / 7;
    // A frame with an element far weaker than the others of its tone may
    // straddle the beginning of a signal (the signal's elements are all of
    // one strength). Each tone apart, so that selective fading of one does
    // not count.
    // And no element far below all the others, even on a faded tone: the
    // lone element of a tone is not measured against itself.
    if (even) {
        *even = 1;
        for (int tone = 0; tone < 2; ++tone)
            if (n[tone] > 1 && sum[tone] > 0) *even = std::min(*even, weakest[tone] * n[tone] / sum[tone]);
        const double all = sum[0] + sum[1], low = std::min(weakest[0], weakest[1]);
        if (all > 0 && low * (n[0] + n[1]) < kFadeFloor * all) *even = 0;
    }
    return lo > 0 ? 10 * std::log10(hi / lo) : 99;
}

}  // namespace

Frame measure_frame(const SoftValues& soft, const ToneNoise& noise, double start, double searched_from) {
    Frame fr;
    fr.start = start;
    fr.contrast_db = contrast_db(soft, &noise, start, &fr.energy, &fr.evenness, &fr);
    fr.searched_from = searched_from;
    return fr;
}

double frame_contrast_db(const SoftValues& soft, double start, double* energy) {
    return contrast_db(soft, nullptr, start, energy, nullptr, nullptr);
}

}  // namespace modem
