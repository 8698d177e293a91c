// The callsign vote (callsign_vote.h): each word ended read against the
// words before it by the rules below, the first that fits voting.
// In: each ended word with its codes, the band time
// Out: the voted callsign, the CQ flag, callsign_shaped
// Called by: LaneText (nearend/lane_text.cpp), nearend/spot_rules.cpp
#include "nearend/callsign_vote.h"

#include "codec/code_tables.h"
#include "nearend/amateur_text.h"
#include "nearend/line_decoder.h"

namespace nearend {

namespace {

constexpr int kWordsKept = 12;
constexpr int kCqWithin = 8;  // "CQ" this many words before "DE" makes the call a CQ

// One letter put in, left out or changed.
bool one_edit(const std::string& a, const std::string& b) {
    if (a.size() > b.size()) return one_edit(b, a);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (a.size() == b.size()) return i < a.size() && a.compare(i + 1, std::string::npos, b, i + 1, std::string::npos) == 0;
    return a.compare(i, std::string::npos, b, i + 1, std::string::npos) == 0;
}

// "DE" with the space before it misread as a letter, glued to one
// garbled character ("KDE") or to the "CQ" before it ("CQMDE"), none of
// the exchange's own words.
bool glued_de(const std::string& w) {
    if (w.size() < 3 || w.size() > 5 || w.compare(w.size() - 2, 2, "DE") != 0) return false;
    if (w.size() > 3 && w.compare(0, 2, "CQ") != 0) return false;
    return !latin_exchange_word(w);
}

// The word read again in letters after its first figure: "PA07:9" was
// "PA0UCO" whose letters shift after the figure was lost. Empty when
// the word does not start with letters and a figure.
std::string letters_after_figure(const std::string& word, const std::vector<int>& codes) {
    std::size_t d = 0;
    while (d < word.size() && word[d] >= 'A' && word[d] <= 'Z') ++d;
    if (d == 0 || d + 1 >= word.size() || word[d] < '0' || word[d] > '9' || codes.size() != word.size()) return "";
    std::string w = word.substr(0, d + 1);
    for (std::size_t k = d + 1; k < word.size(); ++k) {
        int sh = vk::kShiftLa;
        const int ch = LineDecoder::read_code(sh, codes[k], LineSwitches::ita2());
        if (ch < 0) return "";
        w += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : static_cast<char>(ch);
    }
    return w;
}

}  // namespace

bool callsign_shaped(const std::string& w) {
    if (w.size() < 3 || w.size() > 10) return false;
    bool digit = false, letter = false;
    for (char c : w) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (c != '/')
            return false;
    }
    if (w.front() == '/' || w.back() == '/') return false;
    // A callsign ends in a letter of its suffix, or in what follows a '/'.
    const char last = w.back();
    return digit && letter && ((last >= 'A' && last <= 'Z') || w.find('/') != std::string::npos);
}

const CallsignVote::Rule CallsignVote::kRules[] = {
    &CallsignVote::after_de,
    &CallsignVote::repeat_after_garbled,
    &CallsignVote::repeat_a_letter_off,
    &CallsignVote::after_glued_de,
    &CallsignVote::repeat_confirms,
    &CallsignVote::twice_after_misread_de,
    &CallsignVote::thrice_without_de,
};

void CallsignVote::word(std::string w, const std::vector<int>& codes, std::int64_t now_us) {
    // A call whose suffix came as figures counts as read in letters,
    // as a garbled copy does.
    bool reread = false;
    if (!callsign_shaped(w)) {
        const std::string again = letters_after_figure(w, codes);
        if (callsign_shaped(again)) w = again, reread = true;
    }
    for (const Rule rule : kRules)
        if (const std::optional<Call> c = (this->*rule)(w, reread)) {
            vote(c->call, c->weight, now_us);
            if (c->cq) cq_ = *c->cq;
            break;
        }
    words_.push_back(w);
    if (words_.size() > static_cast<std::size_t>(kWordsKept)) words_.erase(words_.begin());
}

// "DE K1ABC": the call as it should come (read again from figures, it
// counts as a garbled copy).
std::optional<CallsignVote::Call> CallsignVote::after_de(const std::string& w, bool reread) const {
    const std::size_t n = words_.size();
    if (!(n >= 1 && words_[n - 1] == "DE" && callsign_shaped(w))) return std::nullopt;
    return Call{.call = w, .weight = reread ? 1 : 2, .cq = cq_before(n - 1)};
}

// "DE K1A#C K1ABC": the call garbled, its repeat.
std::optional<CallsignVote::Call> CallsignVote::repeat_after_garbled(const std::string& w, bool) const {
    const std::size_t n = words_.size();
    if (!(n >= 2 && words_[n - 2] == "DE" && !callsign_shaped(words_[n - 1]) && callsign_shaped(w))) return std::nullopt;
    return Call{.call = w};
}

// "DE SP5ER SP5ERL", "D DP5VDU SP5VDU": the first copy a letter off, its repeat.
std::optional<CallsignVote::Call> CallsignVote::repeat_a_letter_off(const std::string& w, bool) const {
    const std::size_t n = words_.size();
    if (!(n >= 2 && (words_[n - 2] == "DE" || one_edit(words_[n - 2], "DE")) && callsign_shaped(w) &&
          one_edit(words_[n - 1], w)))
        return std::nullopt;
    return Call{.call = w};
}

// "CQMDE K1ABC": the space before DE misread as a letter.
std::optional<CallsignVote::Call> CallsignVote::after_glued_de(const std::string& w, bool) const {
    const std::size_t n = words_.size();
    if (!(n >= 1 && glued_de(words_[n - 1]) && callsign_shaped(w))) return std::nullopt;
    return Call{.call = w, .cq = words_[n - 1].compare(0, 2, "CQ") == 0 || cq_before(n - 1)};
}

// "DE K1ABC K1ABC": the repeat confirms it.
std::optional<CallsignVote::Call> CallsignVote::repeat_confirms(const std::string& w, bool) const {
    const std::size_t n = words_.size();
    if (!(n >= 1 && w == words_[n - 1] && callsign_shaped(w) && votes_.count(w))) return std::nullopt;
    return Call{.call = w};
}

// "DZ K1ABC K1ABC", "D K1ABC K1ABC": DE itself misread (a fade takes a
// letter as easily as a callsign's), the call twice.
std::optional<CallsignVote::Call> CallsignVote::twice_after_misread_de(const std::string& w, bool) const {
    const std::size_t n = words_.size();
    if (!(n >= 2 && words_[n - 2] != "DE" && one_edit(words_[n - 2], "DE") && w == words_[n - 1] && callsign_shaped(w)))
        return std::nullopt;
    return Call{.call = w, .cq = cq_before(n - 2)};
}

// "CQ CQ CQ DX SP0MNQ SP0MNQ SP0MNQ PSE K": DE lost in a fade, the call
// three times over. Not so when a DE follows: that is the station called
// ("W1AW W1AW W1AW DE K1ABC").
std::optional<CallsignVote::Call> CallsignVote::thrice_without_de(const std::string& w, bool) const {
    const std::size_t n = words_.size();
    if (!(n >= 3 && words_[n - 1] == words_[n - 2] && words_[n - 2] == words_[n - 3] && callsign_shaped(words_[n - 1]) &&
          !votes_.count(words_[n - 1]) && w != "DE" && !one_edit(w, "DE")))
        return std::nullopt;
    return Call{.call = words_[n - 1], .cq = cq_before(n - 3)};
}

bool CallsignVote::cq_before(std::size_t de) const {
    for (std::size_t k = de; k-- > 0 && de - k <= static_cast<std::size_t>(kCqWithin);)
        if (words_[k] == "CQ") return true;
    return false;
}

// A copy counts in full for its own word and by half for the words one
// letter from it: the copies of a call garbled each in another letter
// ("GK9VU", "OK9KU", "OK9CU") stand together for the call they all
// nearly are, ahead of any one of them. The word just voted wins a tie.
void CallsignVote::vote(const std::string& w, int n, std::int64_t now_us) {
    votes_[w] += n;
    auto score = [&](const std::string& c) {
        double sc = 0;
        for (const auto& [o, v] : votes_) sc += o == c ? v : one_edit(o, c) ? 0.5 * v : 0;
        return sc;
    };
    double top = score(w);
    callsign_ = w;
    for (const auto& [o, v] : votes_)
        if (o != w && score(o) > top) top = score(o), callsign_ = o;
    if (callsign_us_ < 0) callsign_us_ = now_us;
}

}  // namespace nearend
