// How often each code comes, in the shift it comes in: the codes' prior for
// the character decision. In: each delivered character (learn, from the
// demodulator); out: the log prior of each code next.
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
