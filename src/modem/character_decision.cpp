// The three decision rules and the drift (character_decision.h): the
// element's log-likelihood ratio of two Rice tones, the whole character as
// bursts of one tone, the elements weighed by this character's strengths.
// In: a measured frame, the soft values, the tones, their noise, the prior
// Out: the frame's elements; the drift learnt from them
// Called by: the demodulator (Demodulator::decide_character and open)
#include "modem/character_decision.h"

#include <algorithm>
#include <cmath>

namespace modem {

namespace {

constexpr double kBalanceDb = 3.0;     // the tones' balance in one character that is taken for noise
constexpr double kOwnElements = 3.0;   // a character's decided elements against its strongest, in elements
constexpr double kDriftStep = 0.05;    // per pair of elements, the pace at which the drift is learnt
constexpr double kDriftHistory = 4.0;  // what is learnt counts as this many of a character's own pairs
constexpr double kSpillStep = 0.02;    // and the spill, per element it comes from
constexpr double kOneBurstStep = 0.05;   // per character, the pace at which the one-burst reading's share is followed
constexpr double kOneBurstLeast = 0.002;  // and how far it keeps from never and always

// ln I0(x), the Rice distribution's Bessel term (Abramowitz and Stegun 9.8.1, 9.8.2).
double ln_i0(double x) {
    if (x < 3.75) {
        const double t = x * x / (3.75 * 3.75);
        return std::log(1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    return x - 0.5 * std::log(x) +
           std::log(0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 +
                    t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

// The decision on the two tones' amplitudes: the log-likelihood ratio of
// mark over space, each tone a Rice variable of its own strength in its own
// noise, over what a clean element gives. Where the tones are alike this is
// the plain comparison of the two; where one has faded it counts for as
// little as it tells (down to reading the other tone alone), and a tone with
// more noise (a carrier or a neighbour beside it) counts for less. Before
// the tones are known, the plain difference. In nats, or (by default) over
// what a clean element gives, about 1.
double element_llr(double am, double as, double on_m, double on_s, const ToneNoise& noise, bool scattered,
                   bool nats = false) {
    const double nm = noise[0], ns = noise[1];
    if (!(nm > 0 && ns > 0 && on_m > 0 && on_s > 0)) return am - as;
    const double pm = std::max(on_m - nm, 0.01 * nm), ps = std::max(on_s - ns, 0.01 * ns);  // A^2
    if (scattered) {
        // Each element's strength its own (flutter): the keyed tone is a
        // Rayleigh variable of the tone's mean power, and only the energies
        // count.
        const double sm = pm + nm, ss = ps + ns;
        const double llr = am * am * (1 / nm - 1 / sm) - std::log(sm / nm) - as * as * (1 / ns - 1 / ss) + std::log(ss / ns);
        return nats ? llr : llr / (pm / nm + ps / ns);
    }
    const double llr = ln_i0(2 * std::sqrt(pm) * am / nm) - pm / nm - ln_i0(2 * std::sqrt(ps) * as / ns) + ps / ns;
    return nats ? llr : llr / (pm / nm + ps / ns);
}

// The decision on the whole character: the code whose elements fit best
// when each run of elements of one tone is taken as one tone burst (its
// phase runs on from element to element, turned by the drift), each run a
// Rice variable of that tone's strength in its noise. Where a transmitter
// keys with continuous phase, as they do, a run of elements then counts as
// one longer element, which tells most where the noise is strongest;
// between runs nothing is assumed of the phase.
// Where the signal has shown how a tone's phase turns across an element of
// the other tone (a shaped transmitter keys each tone on and off, its phase
// running on; one tone gliding with continuous phase turns by what the
// shift makes of an element), all the elements of that tone, the mark
// before the start element's among them, are one burst, each where that
// phase puts it; and what the keying spills into the neighbouring elements
// of the other tone (a shaped transmitter's tone fades in and out across
// the element's edges) counts as that tone's, taken from the element it
// spills from.
int coherent_code(const std::complex<float>* cm, const std::complex<float>* cs, const double* on, const ToneFlow* flow,
                  const ToneNoise& noise, const CodePrior& prior, double* one_burst) {
    const double nz[2] = {noise[0], noise[1]};
    double a[2];
    for (int t = 0; t < 2; ++t) a[t] = std::sqrt(std::max(on[t] - nz[t], 0.01 * nz[t]));
    auto burst = [&](int t, const std::complex<double>& c, double energy) {
        return ln_i0(2 * a[t] * std::abs(c) / nz[t]) - energy * a[t] * a[t] / nz[t];
    };
    int best = 0;
    double best_score = -1e300;
    for (int code = 0; code < 32; ++code) {
        // Elements -1 (the mark before the start element) to 6 at 0 to 7.
        int bit[8];
        bit[0] = 1, bit[1] = 0, bit[7] = 1;
        for (int k = 1; k <= 5; ++k) bit[k + 1] = code >> (5 - k) & 1;
        double score = prior.of(code), gain[2] = {0, 0};
        for (int t = 0; t < 2; ++t) {
            const ToneFlow& f = flow[t];
            const std::complex<float>* v = t == 0 ? cm : cs;
            auto own = [&](int j) { return (bit[j] != 0) == (t == 0); };
            // Runs, from the start element on (the mark before it is a run
            // of its own whatever the code, and counts for none).
            double runs = 0;
            std::complex<double> c = 0, rot = 1;
            int len = 0;
            for (int j = 1; j <= 7; ++j) {
                if (!own(j)) continue;
                c += std::complex<double>(v[j]) * rot;
                rot *= std::conj(f.drift);
                ++len;
                if (j == 7 || !own(j + 1)) {
                    runs += burst(t, c, len);
                    c = 0, rot = 1, len = 0;
                }
            }
            if (f.across == 0.0) {
                score += runs;
                continue;
            }
            // One burst: where the tone's phase stands at each element, on
            // by the drift into an element of its own, by the turn across
            // one into an element of the other tone.
            std::complex<double> at[8];
            at[0] = 1;
            for (int j = 1; j < 8; ++j) at[j] = at[j - 1] * (own(j) ? f.drift : f.across * std::conj(f.drift));
            c = 0;
            double energy = 0;
            for (int j = 0; j < 8; ++j) {
                std::complex<double> w = 0;
                if (own(j)) {
                    // What spills out of an element is missing from it.
                    double g = 1;
                    if (j < 7 && !own(j + 1)) g -= std::abs(f.spill_after);
                    if (j > 0 && !own(j - 1)) g -= std::abs(f.spill_before);
                    w = std::max(g, 0.5) * at[j];
                } else {
                    if (j > 0 && own(j - 1)) w += f.spill_after * at[j - 1] * f.drift;
                    if (j < 7 && own(j + 1)) w += f.spill_before * at[j + 1] * std::conj(f.drift);
                }
                c += std::conj(w) * std::complex<double>(v[j]);
                energy += std::norm(w);
            }
            // The mark before the start element counts as its own run in
            // the other reading, so that the two compare alike.
            if (t == 0) runs += burst(t, v[0], 1);
            const double one = burst(t, c, energy);
            // Either reading, each as likely as the signal has shown.
            const double x = std::log(f.one_burst) + one, y = std::log(1 - f.one_burst) + runs;
            score += std::max(x, y) + std::log1p(std::exp(-std::fabs(x - y)));
            gain[t] = one - runs;
        }
        if (score > best_score) {
            best_score = score, best = code;
            one_burst[0] = gain[0], one_burst[1] = gain[1];
        }
    }
    return best;
}

}  // namespace

// The character's elements: space start, the five data elements by their
// soft values, mark stop. The decision weighs each tone by the strength it
// has in this character: the strongest element of each tone (each is keyed
// at least once, in the start or the stop element) gives it, so that a tone
// that faded within moments is read as it is now, not as it was. The
// tones' balance is taken from the character only where it differs from
// the balance of the recent characters by more than kBalanceDb, so that in
// a steady signal the noise of one character's elements does not tip it.
// Then decided again with each tone's strength taken from the elements
// decided for it as well.
void CharacterDecision::decide(Frame& fr, const SoftValues& soft, const ToneStats& tones, const ToneNoise& noise,
                               const CodePrior& prior) const {
    const ElementTiming& timing = soft.timing();
    int* bits = fr.bits;
    bits[0] = 0;
    bits[6] = 1;
    SoftValues::Amplitudes s[7];
    bool have[7];
    for (int k = 0; k <= 6; ++k) have[k] = soft.amplitudes(timing.element_end(fr.start, k), s[k]);
    double on[2] = {tones.on(0), tones.on(1)};
    const bool scattered = tones.scattered();
    if (scattered) {
        // Fading within the character: its strongest element says nothing
        // of the others; the tones' mean power does, element by element,
        // and the codes' prior.
        double llr[6] = {};
        for (int k = 1; k <= 5; ++k)
            llr[k] = have[k] ? element_llr(s[k].mark, s[k].space, on[0], on[1], noise, scattered, true) : 0;
        double best = -1e300;
        for (int code = 0; code < 32; ++code) {
            double score = prior.of(code);
            for (int k = 1; k <= 5; ++k) score += (code >> (5 - k) & 1) ? llr[k] : 0;
            if (score > best) {
                best = score;
                for (int k = 1; k <= 5; ++k) bits[k] = code >> (5 - k) & 1;
            }
        }
        std::copy(bits, bits + 7, fr.plain_bits);
        return;
    }
    if (on[0] > 0 && on[1] > 0) {
        double top[2] = {0, 0};
        for (int k = 0; k <= 6; ++k)
            if (have[k])
                top[0] = std::max(top[0], double(s[k].mark) * s[k].mark),
                top[1] = std::max(top[1], double(s[k].space) * s[k].space);
        if (top[0] > 0 && top[1] > 0) {
            const double recent = on[0] / on[1];
            const double dev = 10 * std::log10(top[0] / top[1] / recent);
            const double kept = dev > 0 ? std::max(0.0, dev - kBalanceDb) : std::min(0.0, dev + kBalanceDb);
            const double balance = recent * std::pow(10, kept / 10), level = std::sqrt(top[0] * top[1]);
            on[0] = level * std::sqrt(balance), on[1] = level / std::sqrt(balance);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 1; k <= 5; ++k)
            bits[k] = have[k] && element_llr(s[k].mark, s[k].space, on[0], on[1], noise, scattered) > 0;
        if (!(on[0] > 0 && on[1] > 0)) break;
        double sum[2] = {0, 0};
        int n[2] = {0, 0};
        for (int k = 0; k <= 6; ++k) {
            if (!have[k]) continue;
            const int t = bits[k] ? 0 : 1;
            const double a = t == 0 ? s[k].mark : s[k].space;
            sum[t] += a * a, ++n[t];
        }
        for (int t = 0; t < 2; ++t) on[t] = (kOwnElements * on[t] + sum[t]) / (kOwnElements + n[t]);
    }
    std::copy(bits, bits + 7, fr.plain_bits);
    if (on[0] > 0 && on[1] > 0 && noise[0] > 0 && noise[1] > 0) {
        // Elements -1 to 6 at 0 to 7.
        std::complex<float> cm[8], cs[8];
        bool all = true;
        for (int k = -1; k <= 6; ++k) all &= soft.phasors(timing.element_end(fr.start, k), cm[k + 1], cs[k + 1]);
        if (all) {
            // The drift as learnt, and as this character's own neighbouring
            // elements of one tone show it (all there is at the beginning
            // of a signal, or after the AFC moved).
            std::complex<double> drift[2] = {kDriftHistory * drift_[0], kDriftHistory * drift_[1]};
            for (int k = 0; k < 6; ++k)
                if (bits[k] == bits[k + 1]) {
                    const int t = bits[k] ? 0 : 1;
                    drift[t] += t == 0 ? std::complex<double>(cm[k + 2]) * std::conj(std::complex<double>(cm[k + 1]))
                                       : std::complex<double>(cs[k + 2]) * std::conj(std::complex<double>(cs[k + 1]));
                }
            ToneFlow flow[2];
            for (int t = 0; t < 2; ++t) {
                flow[t].drift = std::abs(drift[t]) > 0 ? drift[t] / std::abs(drift[t]) : std::complex<double>(1, 0);
                if (std::abs(across_[t]) > 0) {
                    flow[t].across = across_[t] / std::abs(across_[t]);
                    flow[t].spill_after = spill_[t][0], flow[t].spill_before = spill_[t][1];
                    flow[t].one_burst = one_burst_[t];
                }
            }
            const int code = coherent_code(cm, cs, on, flow, noise, prior, fr.one_burst);
            for (int k = 1; k <= 5; ++k) bits[k] = code >> (5 - k) & 1;
        }
    }
}

// Each tone's turn of phase from one element to the next (the tones' offset
// from the carrying pair), learnt from neighbouring elements of one tone;
// its turn across an element of the other tone; and what it spills into
// the other tone's elements beside its own.
void CharacterDecision::learn_drift(const Frame& fr, const SoftValues& soft, const ToneNoise& noise) {
    const ElementTiming& timing = soft.timing();
    // Elements -1 to 6 at 0 to 7; the mark before the start element is mark.
    std::complex<double> p[2][8];
    bool have[8];
    int bit[8], plain[8];
    for (int k = -1; k <= 6; ++k) {
        std::complex<float> m, s;
        have[k + 1] = soft.phasors(timing.element_end(fr.start, k), m, s);
        p[0][k + 1] = m, p[1][k + 1] = s;
        bit[k + 1] = k < 0 ? 1 : fr.bits[k];
        plain[k + 1] = k < 0 ? 1 : fr.plain_bits[k];
    }
    // Only where the element-by-element decision agrees, so that a wrong
    // drift does not teach itself.
    auto sure = [&](int from, int to) {
        for (int j = from; j <= to; ++j)
            if (!have[j] || plain[j] != bit[j]) return false;
        return true;
    };
    for (int j = 1; j + 1 < 8; ++j) {
        if (bit[j] != bit[j + 1] || !sure(j, j + 1)) continue;
        const int t = bit[j] ? 0 : 1;
        drift_[t] += kDriftStep * (p[t][j + 1] * std::conj(p[t][j]) - drift_[t]);
    }
    for (int j = 0; j + 2 < 8; ++j) {
        if (bit[j] != bit[j + 2] || bit[j + 1] == bit[j] || !sure(j, j + 2)) continue;
        const int t = bit[j] ? 0 : 1;
        const std::complex<double> z = p[t][j + 2] * std::conj(p[t][j]);
        across_[t] += kDriftStep * (z - across_[t]);
    }
    // How often a tone's elements are one burst across the character: the
    // share of the characters for which that reading is the likelier one,
    // each weighed by how much.
    for (int t = 0; t < 2; ++t) {
        if (fr.one_burst[t] == 0) continue;
        const double logit = std::log(one_burst_[t] / (1 - one_burst_[t])) + fr.one_burst[t];
        const double r = 1 / (1 + std::exp(-std::clamp(logit, -30.0, 30.0)));
        one_burst_[t] = std::clamp(one_burst_[t] + kOneBurstStep * (r - one_burst_[t]), kOneBurstLeast, 1 - kOneBurstLeast);
    }
    // The spill, over what the element it comes from holds beyond the
    // noise, in the tone's phase there turned on by the drift.
    for (int t = 0; t < 2; ++t) {
        const std::complex<double> d = std::abs(drift_[t]) > 0 ? drift_[t] / std::abs(drift_[t]) : 1.0;
        const int keyed = t == 0 ? 1 : 0;
        for (int j = 0; j < 8; ++j) {
            if (bit[j] != keyed || !sure(j, j)) continue;
            const double e = std::norm(p[t][j]) - noise[t];
            for (int side = 0; side < 2; ++side) {
                const int n = side == 0 ? j + 1 : j - 1;
                if (n < 0 || n > 7 || bit[n] == keyed || !sure(n, n)) continue;
                const std::complex<double> z = p[t][n] * std::conj(p[t][j] * (side == 0 ? d : std::conj(d)));
                spill_sum_[t][side] += kSpillStep * (z - spill_sum_[t][side]);
                spill_energy_[t][side] += kSpillStep * (e - spill_energy_[t][side]);
                if (spill_energy_[t][side] > 0) spill_[t][side] = spill_sum_[t][side] / spill_energy_[t][side];
            }
        }
    }
}

}  // namespace modem
