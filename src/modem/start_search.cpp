// Where each character begins (start_search.h): the soft value of a window
// of one element, each tone relative to its own strength, and the best fit
// of a frame by half samples.
// In: the soft values, the tones' strengths, the pace
// Out: whether the search stands on a start edge, and the placed start
// Called by: Demodulator::regenerate and Demodulator::open
//   (modem/demodulator.cpp)
#include "modem/start_search.h"

#include <algorithm>
#include <cmath>

namespace modem {

namespace {

constexpr double kReach = 1.5;        // elements past where it stands that the search places an edge
constexpr double kPaceWindow = 0.15;  // elements either side of the paced start
constexpr double kPaceMargin = 1.0;   // how much worse the paced start may fit
constexpr double kPaceGain = 0.25;    // share of the measured start in the estimate
constexpr double kPacedStart = 0.5;   // of the normalised tone amplitude

// The soft value the search places the characters by, of a window of one
// element centred at c: positive for mark, about 1 for a clean element.
// Each tone is taken relative to its own strength, so that selective fading
// of one does not move the threshold, and a fade of both leaves the values
// small rather than all of one sign (as a decision that weighs what each
// tone should show would: the search would find no edge until the tones are
// known anew, which needs characters). Silence stays undecided.
double soft_at(const SoftValues& soft, const ToneStats& tones, double c) {
    SoftValues::Amplitudes s;
    if (!soft.amplitudes(soft.timing().window_end(c), s)) return 0;
    const double om = tones.on(0), os = tones.on(1);
    if (om > 0 && os > 0) return s.mark / std::sqrt(om) - s.space / std::sqrt(os);
    return s.mark - s.space;
}

// How well a start-stop frame with its start edge at tau fits: mark before
// the edge, a space start element, five decided data elements, a mark stop.
double frame_metric(const SoftValues& soft, const ToneStats& tones, double tau) {
    const ElementTiming& t = soft.timing();
    double f = soft_at(soft, tones, t.centre(tau, -1)) - soft_at(soft, tones, t.centre(tau, 0)) +
               soft_at(soft, tones, t.centre(tau, 6));
    for (int k = 1; k <= 5; ++k) f += std::fabs(soft_at(soft, tones, t.centre(tau, k)));
    return f;
}

}  // namespace

// It begins the reach into the new rows, so that all that a frame placed
// near there reads is kept.
void StartSearch::reset(const SoftValues& soft) {
    at_ = static_cast<double>(soft.first()) + kReach * soft.timing().element;
}

// The search may place the edge up to kReach elements past where it stands,
// and the frame then reaches its stop element's window.
bool StartSearch::can_search(const SoftValues& soft) const {
    const ElementTiming& t = soft.timing();
    double need = at_ + kReach * t.element + 7 * t.element + (t.window - 1) / 2.0 + 1;
    return need <= static_cast<double>(soft.last());
}

bool StartSearch::at_edge(const SoftValues& soft, const ToneStats& tones) const {
    const double u = soft.timing().element;
    return soft_at(soft, tones, at_ + u / 2) < 0 && soft_at(soft, tones, at_ - u / 2) > 0;
}

// Where a frame fits best near the search; in a steady stream the
// characters follow at their own pace: the start where the pace puts it
// wins unless the filters disagree plainly, and the estimate is smoothed
// over the characters.
Placed StartSearch::place(const SoftValues& soft, const ToneStats& tones, const PaceTracker& pace) const {
    const double u = soft.timing().element;
    const double lo = at_ - u / 4, hi = at_ + kReach * u;
    double best;
    Placed s;
    s.start = best_fit(soft, tones, lo, hi, at_, &best);
    s.measured = s.start;
    if (pace.steady()) {
        const double pred = pace.next(), w = kPaceWindow * u;
        if (pred + w >= lo && pred - w <= hi) {
            double lbest;
            const double lt = best_fit(soft, tones, std::max(lo, pred - w), std::min(hi, pred + w), pred, &lbest);
            if (lbest >= best - kPaceMargin) {
                s.measured = lt;
                s.start = std::max(lo, pred + kPaceGain * (lt - pred));
                s.paced = true;
            }
        }
    }
    return s;
}

// On the pace a weak reading will do.
bool StartSearch::reads_as_start(const Placed& p, const SoftValues& soft, const ToneStats& tones) {
    return soft_at(soft, tones, soft.timing().centre(p.start, 0)) < (p.paced ? kPacedStart : 0);
}

double StartSearch::best_fit(const SoftValues& soft, const ToneStats& tones, double from, double to, double none,
                             double* score) {
    double best = -1e300, tau = none;
    for (double t = from; t <= to; t += 0.5) {
        double f = frame_metric(soft, tones, t);
        if (f > best) best = f, tau = t;
    }
    *score = best;
    return tau;
}

}  // namespace modem
