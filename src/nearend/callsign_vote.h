// The callsign vote: a lane's likeliest callsign, read from the Latin
// decoding's words, and the shape a callsign has.
// In: each word of a lane's Latin decoding (capitals, with the codes it
//   was read from) as the word ends, and the band time
// Out: the lane's likeliest callsign, whether its last call was a CQ, and
//   when the first callsign was known
// Called by: the lane's text (lane_text.cpp), one vote per lane; SkimBand
//   (skim_text.cpp) shows what it holds; the spot rules
//   (spot_rules.cpp) and the tests check callsign_shaped()
//
// Callsigns are keyed in Latin letters, so the vote reads the Latin
// decoding whatever script the channel shows: the word after "DE" when it
// has the shape of a callsign, and the shapes a fade leaves of "DE <call>"
// (each a rule of callsign_vote.cpp), voted over every time it comes
// (copies a letter apart count for each other by half), and the CQ flag
// when "CQ" came shortly before.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nearend {

// Words of the callsign's shape: letters and figures, a figure among them,
// three to ten long (a '/' for a portable or a prefix).
bool callsign_shaped(const std::string& w);

class CallsignVote {
public:
    // A word ended (capitals), codes one per character, at band time now_us.
    void word(std::string w, const std::vector<int>& codes, std::int64_t now_us);

    const std::string& callsign() const { return callsign_; }  // empty before one came
    bool cq() const { return cq_; }                           // the last call followed a "CQ"
    std::int64_t callsign_us() const { return callsign_us_; }  // band time the first was known, -1 before

private:
    // A call heard, as a rule of the vote reads it from the last words.
    struct Call {
        std::string call;
        int weight = 1;
        std::optional<bool> cq = std::nullopt;  // what the words before say of a CQ; none: as it was
    };
    // The rules, tried in their order on the word now ended: the first that
    // reads a call votes for it.
    using Rule = std::optional<Call> (CallsignVote::*)(const std::string& w, bool reread) const;
    static const Rule kRules[];
    std::optional<Call> after_de(const std::string& w, bool reread) const;
    std::optional<Call> repeat_after_garbled(const std::string& w, bool reread) const;
    std::optional<Call> repeat_a_letter_off(const std::string& w, bool reread) const;
    std::optional<Call> after_glued_de(const std::string& w, bool reread) const;
    std::optional<Call> repeat_confirms(const std::string& w, bool reread) const;
    std::optional<Call> twice_after_misread_de(const std::string& w, bool reread) const;
    std::optional<Call> thrice_without_de(const std::string& w, bool reread) const;

    // "CQ" came within a few words before the words_[de] that introduced a call.
    bool cq_before(std::size_t de) const;
    void vote(const std::string& w, int n, std::int64_t now_us);

    std::vector<std::string> words_;  // the last words, capitals
    std::map<std::string, int> votes_;
    std::string callsign_;
    bool cq_ = false;
    std::int64_t callsign_us_ = -1;
};

}  // namespace nearend
