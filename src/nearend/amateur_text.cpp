// What amateur text is made of, in codes (amateur_text.h): the letter
// frequencies of both scripts and the Latin exchange's words, with the
// weights the votes take from them, each table made once.
// In: a code, or a word
// Out: text_weight, letter_weight, latin_exchange_word
// Called by: nearend/speed_vote.cpp, script_vote.cpp, callsign_vote.cpp
#include "nearend/amateur_text.h"

#include <cmath>

#include "codec/code_tables.h"

namespace nearend {

namespace {

// How often each code's letter comes, in percent: in Latin amateur text
// and in Russian text.
constexpr double kLatin[32] = {
    0, 9.1, 0, 7.5, 0, 5.0, 6.7, 2.4, 0, 4.0, 6.0, 2.0, 7.0, 1.9, 4.5, 1.0,
    12.0, 0.2, 4.3, 1.5, 6.3, 2.0, 2.2, 1.0, 8.2, 2.4, 0.3, 0, 2.8, 3.0, 3.0, 0,
};
constexpr double kRussian[32] = {
    0, 6.26, 0, 10.97, 0, 0.97, 6.70, 3.21, 0, 4.40, 4.73, 1.70, 7.35, 2.81, 0.48, 0.94,
    8.45, 1.65, 2.98, 1.59, 5.47, 1.90, 0.26, 1.74, 8.01, 4.54, 1.21, 0, 2.62, 0.36, 3.49, 0,
};
constexpr const char* kLatinWords[] = {"CQ", "DE", "TNX", "RST", "QTH", "NAME", "UR", "PSE", "HW", "HW?", "OM",
                                       "FB", "73", "SK", "TEST", "ES", "FER", "QSL", "BK", "KN"};

}  // namespace

double text_weight(int code, bool russian) {
    static const auto table = [] {
        struct W {
            double w[2][32] = {};
        } t;
        for (int r = 0; r < 2; ++r) {
            const double* f = r ? kRussian : kLatin;
            double sl = 0;
            for (int k = 0; k < 32; ++k) sl += f[k];
            for (int k = 0; k < 32; ++k) {
                double p = 0.72 * f[k] / sl + 0.02 / 32;
                if (k == vk::kCodeSpace) p += 0.18;
                if (k == vk::kShiftCif || k == vk::kShiftLa) p += 0.04;  // the figures of callsigns and reports
                t.w[r][k] = std::log(p * 32);
            }
        }
        return t;
    }();
    return table.w[russian ? 1 : 0][code & 31];
}

double letter_weight(int code) {
    static const auto table = [] {
        struct W {
            double w[32] = {};
        } t;
        double sl = 0, sr = 0;
        for (int k = 0; k < 32; ++k) sl += kLatin[k], sr += kRussian[k];
        for (int k = 0; k < 32; ++k)
            if (kLatin[k] > 0) t.w[k] = std::log((kRussian[k] / sr) / (kLatin[k] / sl));
        return t;
    }();
    return table.w[code & 31];
}

bool latin_exchange_word(const std::string& w) {
    for (const char* k : kLatinWords)
        if (w == k) return true;
    return false;
}

}  // namespace nearend
