// The codes' prior, counted from the delivered characters (code_prior.h),
// in letters and in figures, by the shift the last code left.
// In: each delivered character's elements
// Out: the log prior of each code next
// Called by: Demodulator::deliver (modem/demodulator.cpp)
#include "modem/code_prior.h"

#include <cmath>

namespace modem {

namespace {

constexpr int kFiguresCode = 27, kLettersCode = 31, kCyrillicCode = 0, kSpaceCode = 4;  // the shifts, the blank
constexpr double kPriorKeep = 0.998;  // per character: the codes' counts reach back about 500 characters
constexpr double kPriorCount = 1.0;   // each code's count before any is seen

}  // namespace

// A text's figures come in groups after their shift, its letters after
// theirs; a figures shift lost to noise garbles the whole group after it,
// and where figure groups are many it is among the likeliest codes.
void CodePrior::learn(const int bits[7]) {
    int code = 0;
    for (int k = 1; k <= 5; ++k) code = code * 2 + bits[k];
    for (double& c : counts_[figures_]) c *= kPriorKeep;
    counts_[figures_][code] += 1;
    // The shift the next code comes in: figures after their shift, letters
    // after theirs, and after a blank, as today's senders key it.
    if (code == kFiguresCode) figures_ = 1;
    else if (code == kLettersCode || code == kCyrillicCode || code == kSpaceCode) figures_ = 0;
    double total = 0;
    for (double c : counts_[figures_]) total += c;
    for (int c = 0; c < 32; ++c) prior_[c] = std::log((counts_[figures_][c] + kPriorCount) / (total + 32 * kPriorCount));
}

}  // namespace modem
