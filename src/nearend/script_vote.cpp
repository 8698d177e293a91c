// The script vote (script_vote.h): letters and exchange words summed
// towards MTK-2 or ITA2.
// In: each shown character and each ended word
// Out: the sum towards Cyrillic
// Called by: LaneText (nearend/lane_text.cpp)
#include "nearend/script_vote.h"

#include "nearend/amateur_text.h"

namespace nearend {

void ScriptVote::character(int code, char ch) {
    const bool small = ch >= 'a' && ch <= 'z';
    if (small || (ch >= 'A' && ch <= 'Z')) toward_cyrillic_ += letter_weight(code) + (small ? kSmallLetter : 0);
}

void ScriptVote::word(const std::string& w) {
    // The words of a Latin amateur exchange tell ITA2 better than letters do.
    if (latin_exchange_word(w)) toward_cyrillic_ -= kLatinWord;
}

}  // namespace nearend
