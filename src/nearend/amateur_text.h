// What amateur text is made of, in five-unit codes: each code's weight in
// Latin and Russian text, and the words of a Latin exchange.
// In: a five-unit code (0 to 31), or a word of the Latin decoding
// Out: how likely that code is in amateur text, Latin or Russian, and
//   whether the word is one of a Latin exchange's own
// Called by: the skimmer's votes: the speed vote (speed_vote.cpp: does a
//   lane's text read as text at all?), the script vote (script_vote.cpp:
//   ITA2 or MTK-2?) and the callsign vote (callsign_vote.cpp: a word that
//   is no call)
//
// The figures are how often each code's letter comes in Latin amateur
// text (English, with the Q, K and C of the abbreviations and callsigns)
// and in Russian text, each letter at the code the Cyrillic tables give it.
#pragma once
#include <string>

namespace nearend {

// Natural log of how much likelier the code is in amateur text (Russian or
// Latin) than in the random codes a receiver at the wrong speed makes of a
// signal: letters as they come in text, the space between words, few
// shifts and line ends.
double text_weight(int code, bool russian);

// Natural log of how much likelier the code's letter is in Russian text
// than in Latin amateur text (0 for a code that is no letter in Latin).
double letter_weight(int code);

// "CQ", "DE", "TNX", "73" and the like: the words of a Latin exchange.
bool latin_exchange_word(const std::string& w);

}  // namespace nearend
