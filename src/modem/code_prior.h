// How often each code comes, in the shift it comes in: the codes' prior
// for the character decision.
// In: each delivered character's elements (learn)
// Out: the log prior of each code next (of)
// Called by: the demodulator, which teaches it (Demodulator::deliver);
//   the character decision reads it
#pragma once

namespace modem {

class CodePrior {
public:
    // A character delivered: its elements (start, five data, stop).
    void learn(const int bits[7]);
    // The log prior of `code` next (0 for every code before the first).
    double of(int code) const { return prior_[code]; }

private:
    double counts_[2][32] = {};  // each code's count, lately, in letters and in figures
    double prior_[32] = {};      // the log prior of each code next
    int figures_ = 0;            // the shift the last delivered code left
};

}  // namespace modem
