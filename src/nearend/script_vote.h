// The script vote: whether a lane's channel shows the Cyrillic tables
// (MTK-2) or the Latin ones (ITA2).
// In: each character a lane shows from its Latin decoding (its code and the
//   CP866 byte), and each word it ends
// Out: whether the channel shows Cyrillic (cyrillic())
// Called by: the lane's text (lane_text.cpp), one vote per lane; SkimBand
//   (skim_text.cpp) reads cyrillic() when it shows the channel
//
// The codes are the same in both; the two differ in what the letters are.
// Each letter counts by how much likelier its code is in Russian text than
// in Latin amateur text, and letters under the Cyrillic shift (which ITA2
// never keys) count towards MTK-2 as well; the words of a Latin exchange
// count towards ITA2. The channel shows Cyrillic once that sum stands well
// above zero. The vote is a value: a lane keeps a copy with each code it
// shows, to go back to when the codes after it are found misread.
#pragma once
#include <string>

namespace nearend {

class ScriptVote {
public:
    // A printable character of the Latin decoding: only letters count.
    void character(int code, char ch);
    // A word of the Latin decoding, capitals.
    void word(const std::string& w);
    bool cyrillic() const { return toward_cyrillic_ > kCyrillicAt; }

private:
    static constexpr double kSmallLetter = 0.5;  // a letter under the Cyrillic shift, towards MTK-2
    static constexpr double kLatinWord = 4;      // a word of a Latin exchange, towards ITA2
    static constexpr double kCyrillicAt = 12;    // the sum (nats) at which the channel shows Cyrillic
    double toward_cyrillic_ = 0;
};

}  // namespace nearend
