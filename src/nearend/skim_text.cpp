// The band as text (see skim_text.h): each lane of modem::Skimmer decoded
// by the program's line decoder in both scripts, the script chosen, the
// callsign caught, and the band map made of it.
#include "nearend/skim_text.h"
#include "nearend/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "codec/code_tables.h"
#include "platform/cp866.h"

namespace nearend {

namespace {

// How often each code's letter comes, in percent: in Latin amateur text
// (English, with the Q, K and C of the abbreviations and callsigns) and in
// Russian text, each letter at the code the Cyrillic tables give it.
constexpr double kLatin[32] = {
    0, 9.1, 0, 7.5, 0, 5.0, 6.7, 2.4, 0, 4.0, 6.0, 2.0, 7.0, 1.9, 4.5, 1.0,
    12.0, 0.2, 4.3, 1.5, 6.3, 2.0, 2.2, 1.0, 8.2, 2.4, 0.3, 0, 2.8, 3.0, 3.0, 0,
};
constexpr double kRussian[32] = {
    0, 6.26, 0, 10.97, 0, 0.97, 6.70, 3.21, 0, 4.40, 4.73, 1.70, 7.35, 2.81, 0.48, 0.94,
    8.45, 1.65, 2.98, 1.59, 5.47, 1.90, 0.26, 1.74, 8.01, 4.54, 1.21, 0, 2.62, 0.36, 3.49, 0,
};
constexpr double kSmallLetter = 0.5;  // a letter under the Cyrillic shift, towards MTK-2
constexpr double kCyrillicAt = 12;    // the sum (nats) at which the channel shows Cyrillic
constexpr const char* kLatinWords[] = {"CQ", "DE", "TNX", "RST", "QTH", "NAME", "UR", "PSE", "HW", "HW?", "OM",
                                       "FB", "73", "SK", "TEST", "ES", "FER", "QSL", "BK", "KN"};
constexpr double kLatinWord = 4;
constexpr int kListLetters = 15;      // a channel without a callsign is listed with this much text
constexpr int kWordsKept = 12;
constexpr int kCqWithin = 8;          // "CQ" this many words before "DE" makes the call a CQ
constexpr int kRunChars = 3;          // codes in pace that show a run after a break
constexpr double kRunSkip = 4;        // a run holds across this many codes' time (some not delivered)
constexpr double kRunPhase = 0.06;    // of the pace: how far off it a code may start and join the run

constexpr double kChooseMargin = 6;  // nats the winning speed's text must read better than the others
constexpr int kChooseLetters = 8;
constexpr double kChooseReads = 3;
constexpr double kChoosePerCode = 0.25;  // and read at least this well on average
constexpr double kClearMargin = 12;      // or this far ahead of the others and at its own pace
constexpr double kPaceSlack = 0.02;      // a speed's own pace (one to two stop elements), this much beside
constexpr int kRecentCodes = 40;
constexpr double kMisread = -20;         // a chosen speed whose last codes read this badly was wrong
constexpr double kAlikeNats = 3;    // speeds whose texts read this close read one signal alike
constexpr double kAlikeSpeeds = 1.2;  // if they are this close (45.45 and 50 Bd, not 50 and 75)
constexpr std::int64_t kBackToBackUs[2] = {85000, 200000};  // 75 Bd with one stop element to 45.45 Bd with two
constexpr double kAlikeReads = 20;  // speeds that read alike: the best once it reads this well
constexpr int kAlikeLetters = 25;
constexpr std::size_t kTailChars = 256;  // of a channel's text, for the band map's last words
constexpr double kSameStationHz = 60;  // a channel opened this close to one gone lately is its station's
constexpr double kBeforeS = 60;        // and that lately

// How much likelier a code is in amateur text than in the random codes a
// receiver at the wrong speed makes of a signal: letters as they come in
// text, the space between words, few shifts and line ends.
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

// The speed the line decoder times by: the nearest whole skorost, and the
// factor that stretches this lane's times onto its element.
int skorost_for(double baud) { return std::clamp(static_cast<int>(std::lround(500.0 / baud)), 5, 11); }

// CP866 text as UTF-8 lines: a line feed ends a line, other control bytes
// (the carriage return) are left out.
std::string printable(const std::string& cp866) {
    std::string out;
    for (char ch : cp866) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b == '\n')
            out += '\n';
        else if (b >= 0x20)
            out += pf::cp866_char_utf8(b);
    }
    return out;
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

std::string SkimChannel::last_words(int n) const {
    std::vector<std::string> w;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    std::string out;
    for (std::size_t k = w.size() > static_cast<std::size_t>(n) ? w.size() - n : 0; k < w.size(); ++k)
        out += (out.empty() ? "" : " ") + w[k];
    return out;
}

struct SkimBand::LaneText {
    int lane = 0, channel = 0;
    double baud = 0, scale = 1;
    bool chosen = false, gone = false;
    double tuned_hz = 0, contrast_db = -99;
    // The two decoders' scripts and shift rules (their speed aside).
    static constexpr LineSwitches kLatSwitches{11, 1, false, true, false}, kRusSwitches{11, 1, true, false, false};
    LineDecoder lat, rus;
    std::string text_lat, text_rus;
    double toward_cyrillic = 0;
    double reads = 0;  // how well the codes it showed read as text (nats)
    int codes = 0;     // every code it received, shown or not
    double as[2] = {0, 0};      // read as Latin and as Russian text
    std::deque<double> recent[2];  // the last codes' shares of each
    double recent_as[2] = {0, 0};
    double recent_sum = 0;      // the better of the two
    bool misread = false;  // its speed was chosen wrongly: the text is dropped
    bool reopened = false;  // its channel was closed for reading badly lately
    std::int64_t last_start_us = -1;
    std::deque<std::int64_t> gaps;  // start to start of characters keyed back to back, lately
    std::int64_t run_last_us = -1;  // start of the run's last code (band time)
    int run = 0;                    // codes in the run since the last break in the pace
    bool run_kept = true;           // the run is shown
    std::vector<LineDecoder::Char> held;  // the run's codes while it is not yet shown
    std::string held_rus;
    // Each decoder's shift after the last code, and before the run now
    // held began: a run dropped as what leaked across takes its shift
    // codes with it (a FIGS from the pause would turn the signal's next
    // letters into figures).
    int lat_shift = 31, rus_shift = 31;
    int run_lat_shift = 31, run_rus_shift = 31;
    bool rus_redo = false;  // the Cyrillic decoder's code now is read again under run_rus_shift
    std::string word;
    std::vector<int> word_codes;  // the word's codes, one per character
    std::vector<std::string> words;  // the last words of the Latin decoding, capitals
    std::map<std::string, int> votes;
    std::string callsign;
    bool cq = false;
    int letters = 0, letters_tuned = 0;
    std::int64_t heard_us = -1, callsign_us = -1, now_us = 0;
    // A channel going on from this text, gone, shows what starts after
    // this band time: its lanes heard the band's past again, and the time
    // before this text holds already (half a character on: two speeds
    // time one character a little apart).
    std::int64_t go_on_us = -1;
    std::int64_t after_us = -1;  // this text goes on from one gone: what it shows starts after this
    // Where the last codes shown began in the texts, for a chosen speed
    // found to misread: what it misread goes, the channel opened afresh
    // reads that time again.
    struct Mark {
        std::int64_t t_us;
        std::size_t lat, rus;
        int letters;
        double toward_cyrillic;
    };
    std::deque<Mark> marks;

    LaneText(int s, double sc)
        : scale(sc), lat(LineSwitches{s, 1, false, true, false}), rus(LineSwitches{s, 1, true, false, false}) {
        lat.on_char = [this](const LineDecoder::Char& c) { latin(c); };
        // The Cyrillic decoder's character at a time comes after the Latin
        // one's: it follows the verdict on that character's run.
        rus.on_char = [this](const LineDecoder::Char& c) {
            int ch = c.ch;
            if (rus_redo) {
                rus_redo = false;
                int sh = run_rus_shift;
                ch = LineDecoder::read_code(sh, c.code, kRusSwitches);
                rus.set_shift(sh);
            }
            rus_shift = rus.shift();
            if (ch < 0 || band_us(c) <= after_us) return;
            if (run_kept)
                text_rus += static_cast<char>(ch);
            else
                held_rus += static_cast<char>(ch);
        };
    }
    LaneText(const LaneText&) = delete;
    LaneText& operator=(const LaneText&) = delete;

    std::int64_t to_line(std::int64_t band_us) const { return static_cast<std::int64_t>(std::llround(band_us * scale)); }
    std::int64_t band_us(const LineDecoder::Char& c) const { return static_cast<std::int64_t>(std::llround(c.t_us / scale)); }
    std::int64_t half_char_us() const { return static_cast<std::int64_t>(3.75e6 / baud); }

    // Its last codes read as no text does: what they showed goes, and a
    // channel going on from this text reads their time again.
    void forget_misread() {
        if (marks.empty()) return;
        const Mark& m = marks.front();
        text_lat.resize(m.lat);
        text_rus.resize(std::min(m.rus, text_rus.size()));
        letters = m.letters;
        toward_cyrillic = m.toward_cyrillic;
        go_on_us = m.t_us - half_char_us();
        heard_us = std::min(heard_us, go_on_us);
        marks.clear();
    }

    void latin(const LineDecoder::Char& heard) {
        LineDecoder::Char c = heard;
        const int shift_before = lat_shift, rus_before = rus_shift;
        // The last codes, shown or not, read as Latin and as Russian text
        // (the better counting): a chosen speed reading badly lately was wrong.
        for (int r = 0; r < 2; ++r) {
            const double w = text_weight(c.code, r == 1);
            recent[r].push_back(w);
            recent_as[r] += w;
            if (recent[r].size() > static_cast<std::size_t>(kRecentCodes)) recent_as[r] -= recent[r].front(), recent[r].pop_front();
        }
        recent_sum = std::max(recent_as[0], recent_as[1]);
        ++codes;
        const std::int64_t at = static_cast<std::int64_t>(std::llround(c.t_us / scale));
        if (last_start_us >= 0) {
            const std::int64_t g = at - last_start_us;
            if (g >= kBackToBackUs[0] && g <= kBackToBackUs[1]) {
                gaps.push_back(g);
                if (gaps.size() > 31) gaps.pop_front();
            }
        }
        last_start_us = at;
        // Where the signal went (the listening pause of a contact), the
        // receiver beside a neighbour delivers now and then a character of
        // what leaks across; the signal's own characters come back to back
        // at its pace. After a break in the pace, a run is shown once it
        // holds kRunChars in pace; a shorter one is dropped at the next break.
        const double p = pace_us();
        bool joins = true;
        if (p > 0 && run_last_us >= 0) {
            const double k = (at - run_last_us) / p;
            const double whole = std::round(k);
            joins = whole >= 1 && whole <= kRunSkip && std::fabs(k - whole) <= kRunPhase;
        }
        run_last_us = at;
        if (!joins) {
            if (!run_kept && run > 0) {
                // The run dropped leaves the shifts as they were before it.
                int sh = run_lat_shift;
                c.ch = LineDecoder::read_code(sh, c.code, kLatSwitches);
                lat.set_shift(sh);
                rus_redo = true;
            } else {
                run_lat_shift = shift_before, run_rus_shift = rus_before;
            }
            held.clear(), held_rus.clear();
            run = 0, run_kept = false;
        }
        lat_shift = lat.shift();
        ++run;
        if (p <= 0 || run >= kRunChars) {
            if (!run_kept) {
                run_kept = true;
                for (const auto& h : held) counts(h), shown(h);
                held.clear();
                text_rus += held_rus;
                held_rus.clear();
            }
            counts(c), shown(c);
        } else {
            held.push_back(c);
        }
    }

    // A code shown counts for how the text reads; the codes out of pace,
    // dropped with their short run, do not: a wrong speed makes many such
    // of a strong signal, and their letters alone can read better than
    // the right speed's callsigns with their rare letters.
    void counts(const LineDecoder::Char& c) {
        for (int r = 0; r < 2; ++r) as[r] += text_weight(c.code, r == 1);
        reads = std::max(as[0], as[1]);
    }

    void shown(const LineDecoder::Char& c) {
        if (c.ch < 0 || band_us(c) <= after_us) return;
        const std::int64_t at = band_us(c);
        marks.push_back({at, text_lat.size(), text_rus.size(), letters, toward_cyrillic});
        if (marks.size() > static_cast<std::size_t>(kRecentCodes)) marks.pop_front();
        go_on_us = at + half_char_us();
        const char ch = static_cast<char>(c.ch);
        text_lat += ch;
        if (ch == ' ' || ch == '\r' || ch == '\n') {
            end_word();
            return;
        }
        ++letters;
        heard_us = at;
        const bool small = ch >= 'a' && ch <= 'z';
        if (small || (ch >= 'A' && ch <= 'Z')) toward_cyrillic += letter_weight(c.code) + (small ? kSmallLetter : 0);
        word += small ? static_cast<char>(ch - 'a' + 'A') : ch;
        word_codes.push_back(c.code);
    }

    // The word read again in letters after its first figure: "PA07:9" was
    // "PA0UCO" whose letters shift after the figure was lost. Empty when
    // the word does not start with letters and a figure.
    std::string letters_after_figure() const {
        std::size_t d = 0;
        while (d < word.size() && word[d] >= 'A' && word[d] <= 'Z') ++d;
        if (d == 0 || d + 1 >= word.size() || word[d] < '0' || word[d] > '9' || word_codes.size() != word.size()) return "";
        std::string w = word.substr(0, d + 1);
        for (std::size_t k = d + 1; k < word.size(); ++k) {
            int sh = vk::kShiftLa;
            const int ch = LineDecoder::read_code(sh, word_codes[k], kLatSwitches);
            if (ch < 0) return "";
            w += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : static_cast<char>(ch);
        }
        return w;
    }

    void end_word() {
        if (word.empty()) return;
        // The words of a Latin amateur exchange tell ITA2 better than letters do.
        for (const char* w : kLatinWords)
            if (word == w) toward_cyrillic -= kLatinWord;
        // A call whose suffix came as figures counts as read in letters,
        // as a garbled copy does.
        bool reread = false;
        if (!callsign_shaped(word)) {
            const std::string again = letters_after_figure();
            if (callsign_shaped(again)) word = again, reread = true;
        }
        const std::size_t n = words.size();
        if (n >= 1 && words[n - 1] == "DE" && callsign_shaped(word)) {
            vote(word, reread ? 1 : 2);
            cq = cq_before(n - 1);
        } else if (n >= 2 && words[n - 2] == "DE" && !callsign_shaped(words[n - 1]) && callsign_shaped(word)) {
            vote(word, 1);  // "DE K1A#C K1ABC": the call garbled, its repeat
        } else if (n >= 2 && (words[n - 2] == "DE" || one_edit(words[n - 2], "DE")) && callsign_shaped(word) &&
                   one_edit(words[n - 1], word)) {
            vote(word, 1);  // "DE SP5ER SP5ERL", "D DP5VDU SP5VDU": the first copy a letter off, its repeat
        } else if (n >= 1 && glued_de(words[n - 1]) && callsign_shaped(word)) {
            vote(word, 1);  // "CQMDE K1ABC": the space before DE misread as a letter
            cq = words[n - 1].compare(0, 2, "CQ") == 0 || cq_before(n - 1);
        } else if (n >= 1 && word == words[n - 1] && callsign_shaped(word) && votes.count(word)) {
            vote(word, 1);  // "DE K1ABC K1ABC": the repeat confirms it
        } else if (n >= 2 && words[n - 2] != "DE" && one_edit(words[n - 2], "DE") && word == words[n - 1] &&
                   callsign_shaped(word)) {
            // "DZ K1ABC K1ABC", "D K1ABC K1ABC": DE itself misread (a fade
            // takes a letter as easily as a callsign's), the call twice.
            vote(word, 1);
            cq = cq_before(n - 2);
        } else if (n >= 3 && words[n - 1] == words[n - 2] && words[n - 2] == words[n - 3] &&
                   callsign_shaped(words[n - 1]) && !votes.count(words[n - 1]) && word != "DE" && !one_edit(word, "DE")) {
            // "CQ CQ CQ DX SP0MNQ SP0MNQ SP0MNQ PSE K": DE lost in a fade,
            // the call three times over. Not so when a DE follows: that is
            // the station called ("W1AW W1AW W1AW DE K1ABC").
            vote(words[n - 1], 1);
            cq = cq_before(n - 3);
        }
        words.push_back(word);
        if (words.size() > static_cast<std::size_t>(kWordsKept)) words.erase(words.begin());
        word.clear();
        word_codes.clear();
    }

    // "CQ" came within a few words before the words[de] that introduced a call.
    bool cq_before(std::size_t de) const {
        for (std::size_t k = de; k-- > 0 && de - k <= static_cast<std::size_t>(kCqWithin);)
            if (words[k] == "CQ") return true;
        return false;
    }

    // "DE" with the space before it misread as a letter, glued to one
    // garbled character ("KDE") or to the "CQ" before it ("CQMDE"), none of
    // the exchange's own words.
    static bool glued_de(const std::string& w) {
        if (w.size() < 3 || w.size() > 5 || w.compare(w.size() - 2, 2, "DE") != 0) return false;
        if (w.size() > 3 && w.compare(0, 2, "CQ") != 0) return false;
        for (const char* k : kLatinWords)
            if (w == k) return false;
        return true;
    }

    // The median start-to-start time of the characters keyed back to back,
    // 0 before there are enough.
    double pace_us() const {
        if (gaps.size() < 5) return 0;
        std::vector<std::int64_t> g(gaps.begin(), gaps.end());
        std::nth_element(g.begin(), g.begin() + g.size() / 2, g.end());
        return static_cast<double>(g[g.size() / 2]);
    }

    // A copy counts in full for its own word and by half for the words one
    // letter from it: the copies of a call garbled each in another letter
    // ("GK9VU", "OK9KU", "OK9CU") stand together for the call they all
    // nearly are, ahead of any one of them. The word just voted wins a tie.
    void vote(const std::string& w, int n) {
        votes[w] += n;
        auto score = [&](const std::string& c) {
            double sc = 0;
            for (const auto& [o, v] : votes) sc += o == c ? v : one_edit(o, c) ? 0.5 * v : 0;
            return sc;
        };
        double top = score(w);
        callsign = w;
        for (const auto& [o, v] : votes)
            if (o != w && score(o) > top) top = score(o), callsign = o;
        if (callsign_us < 0) callsign_us = now_us;
    }

    // One letter put in, left out or changed.
    static bool one_edit(const std::string& a, const std::string& b) {
        if (a.size() > b.size()) return one_edit(b, a);
        if (b.size() - a.size() > 1) return false;
        std::size_t i = 0;
        while (i < a.size() && a[i] == b[i]) ++i;
        if (a.size() == b.size()) return i < a.size() && a.compare(i + 1, std::string::npos, b, i + 1, std::string::npos) == 0;
        return a.compare(i, std::string::npos, b, i + 1, std::string::npos) == 0;
    }
};

SkimBand::SkimBand(const modem::SkimConfig& c) : skim_(c) {}
SkimBand::~SkimBand() = default;

void SkimBand::drain(const modem::Skimmer::Channel& ch, const modem::Skimmer::Lane& l, LaneText& t) {
    t.now_us = skim_.audio_us();
    auto& changes = l.rx->changes();
    for (const auto& c : changes) {
        const std::int64_t at = t.to_line(ch.band_us(c));
        t.lat.level(at, c.level);
        t.rus.level(at, c.level);
    }
    changes.clear();
    const std::int64_t settled = t.to_line(ch.origin_us + l.rx->settled_us() - modem::Demodulator::kLatencyUs) - 1;
    t.lat.advance(settled);
    t.rus.advance(settled);
    t.chosen = ch.chosen(l);
    // Between overs and after the audio's end the receivers hear no signal,
    // and their AFC wanders: the offset is where the last character came,
    // the contrast what the audio showed.
    if (t.tuned_hz == 0 || t.letters != t.letters_tuned) t.tuned_hz = ch.tuned_hz(l), t.letters_tuned = t.letters;
    if (end_us_ < 0) t.contrast_db = skim_.contrast_db(t.tuned_hz);
}

void SkimBand::push(const float* x, std::size_t n) {
    // The lanes' levels are read after each push, and a lane that opens
    // and closes within one push would leave nothing: a long stretch goes
    // in as a tenth of a second at a time.
    const std::size_t most = std::max<std::size_t>(1, static_cast<std::size_t>(skim_.sample_rate() / 10));
    for (std::size_t k = 0; k < n; k += most) push_block(x + k, std::min(most, n - k));
}

void SkimBand::push_block(const float* x, std::size_t n) {
    skim_.push(x, n);
    // A channel opened anew where its AFC pointed hears the old one's past
    // again: the old one's text is forgotten, the text before it (if it
    // went on from a channel gone) passes to the new one.
    for (const auto& c : skim_.channels()) {
        if (c.state != modem::Skimmer::Channel::State::replaced) continue;
        auto b = before_.find(c.id);
        if (b != before_.end()) {
            before_[c.replaced_by] = std::move(b->second);
            before_.erase(b);
        }
        looked_.insert(c.replaced_by);
    }
    std::map<int, std::unique_ptr<LaneText>> live;
    // A channel closing before its speed was decided keeps the text of its
    // best reading speed if that caught a callsign: the station was in the
    // band map, and a channel opening there later goes on from it.
    std::map<int, int> undecided_kept;  // channel -> lane
    for (const auto& c : skim_.channels())
        for (const auto& l : c.lanes) {
            auto it = lanes_.find(l.id);
            if (c.open() || c.decided() || it == lanes_.end() || it->second->callsign.empty()) continue;
            auto k = undecided_kept.find(c.id);
            if (k == undecided_kept.end() || it->second->reads > lanes_[k->second]->reads) undecided_kept[c.id] = l.id;
        }
    std::set<int> here, kept;  // the channels this push saw, and those whose text it kept
    for (const auto& [id, t] : lanes_) here.insert(t->channel);
    for (const auto& c : skim_.channels())
    for (const auto& l : c.lanes) {
        if (c.state == modem::Skimmer::Channel::State::replaced) continue;
        here.insert(c.id);
        auto it = lanes_.find(l.id);
        std::unique_ptr<LaneText> t;
        if (it != lanes_.end()) {
            t = std::move(it->second);
        } else {
            const int s = skorost_for(l.baud);
            t = std::make_unique<LaneText>(s, 2000.0 * s * l.baud / 1e6);
            t->lane = l.id, t->channel = c.id, t->baud = l.baud;
            if (looked_.insert(c.id).second) take_before(c.id, c.centre_hz);
            const auto b = before_.find(c.id);
            if (b != before_.end()) t->after_us = b->second->go_on_us;
        }
        drain(c, l, *t);
        if (!c.open()) {
            // The chosen lane of a channel closing keeps its text; the
            // speeds that lost the vote are forgotten.
            const auto k = undecided_kept.find(c.id);
            const bool best = k != undecided_kept.end() && k->second == l.id;
            if ((c.chosen(l) || best) && t->letters > 0 && !t->misread) {
                t->gone = true;
                kept.insert(c.id);
                kept_.push_back(std::move(t));
            }
            continue;
        }
        live[l.id] = std::move(t);
    }
    // The lanes closed for reading badly are gone from the skimmer now.
    for (auto& [id, t] : lanes_)
        if (t && t->reopened && !t->misread && t->chosen && t->letters > 0) {
            t->gone = true;
            kept.insert(t->channel);
            kept_.push_back(std::move(t));
        }
    lanes_.swap(live);
    if (keep_gone_s_ >= 0) {
        const std::int64_t now = skim_.audio_us();
        kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                                   [&](const std::unique_ptr<LaneText>& t) { return now - t->heard_us > keep_gone_s_ * 1e6; }),
                    kept_.end());
    }
    // A channel gone in this push without text of its own hands the one
    // before back (one that kept its text keeps it joined to that).
    for (const auto& [id, t] : lanes_) here.erase(t->channel);
    for (int ch : here) {
        auto it = before_.find(ch);
        if (it == before_.end() || kept.count(ch)) continue;
        kept_.push_back(std::move(it->second));
        before_.erase(it);
    }
    // A chosen speed whose text stopped reading as text was chosen on too
    // little: the channel starts afresh (the detector opens it again).
    for (const auto& [id, t] : lanes_)
        if (t->chosen && t->recent[0].size() >= static_cast<std::size_t>(kRecentCodes) && t->recent_sum < kMisread) {
            // What it read well before stays as the channel's text.
            t->misread = t->reads < 0;
            t->reopened = true;
            t->forget_misread();
            skim_.close_channel(t->channel);
        }
    // A channel's speed: the lane whose codes read as text, well ahead of the others'.
    std::map<int, std::vector<const LaneText*>> by_channel;
    for (const auto& [id, t] : lanes_) by_channel[t->channel].push_back(t.get());
    for (const auto& [ch, ts] : by_channel) {
        const LaneText* best = nullptr;
        bool chosen = false;
        for (const LaneText* t : ts) {
            chosen = chosen || t->chosen;
            if (!best || t->reads > best->reads) best = t;
        }
        if (chosen || best->letters < kChooseLetters) continue;
        // A weak or fading station's right speed reads worse per code than
        // a clean one's, but stands out the more, the longer it is heard:
        // far ahead of every other speed, at its own pace, it is the speed.
        // A speed close to it reads the signal nearly alike; off its own
        // pace while the best one keeps its own, it is not the signal's
        // speed and does not count.
        const bool paced = best->pace_us() > 0 && own_pace(*best);
        double rest = -1e9;
        bool heard = false;  // another speed received something
        for (const LaneText* t : ts) {
            if (t == best || t->letters == 0) continue;
            heard = true;
            if (paced && close_speeds(*t, *best) && t->pace_us() > 0 && !own_pace(*t)) continue;
            rest = std::max(rest, t->reads);
        }
        if (heard && best->reads - (rest > -1e9 ? rest : 0.0) > kClearMargin && paced && best->reads >= kChooseReads) {
            skim_.choose(best->lane);
            continue;
        }
        if (best->reads < kChooseReads || best->reads < kChoosePerCode * best->codes) continue;
        // Speeds close to each other may read one signal alike (the
        // regenerator follows the signal's pace): those count as one, told
        // apart by the pace of the characters keyed back to back, each
        // speed's own: seven elements and a quarter from start to start,
        // between one stop element and one and a half. The rest must read
        // well behind. Once there is text enough, the best of them.
        double others = -1e9;  // a speed that received nothing counts for nothing
        const LaneText* pick = best;
        auto off_pace = [&](const LaneText* t) {
            const double pace = t->pace_us() > 0 ? t->pace_us() : best->pace_us();
            return pace > 0 ? std::fabs(7.25e6 / t->baud - pace) : 0.0;
        };
        bool alike = false, behind = false;
        for (const LaneText* t : ts) {
            if (t == best || t->letters == 0) continue;
            // Only speeds close to each other (45.45 and 50 Bd): 50 Bd on
            // a 75 Bd signal reads as badly as any wrong speed, only later.
            if (close_speeds(*t, *best) && best->reads - t->reads <= kAlikeNats) {
                alike = true;
                if (off_pace(t) < off_pace(pick)) pick = t;
            } else {
                others = std::max(others, t->reads);
                behind = true;
            }
        }
        if (alike && best->pace_us() <= 0) continue;  // nothing tells them apart yet
        const bool reads_so = (best->reads - others > kChooseMargin && (behind || pick == best)) ||
                              (best->reads > kAlikeReads && best->letters >= kAlikeLetters);
        if (reads_so && own_pace(*pick)) skim_.choose(pick->lane);
    }
}

bool SkimBand::close_speeds(const LaneText& a, const LaneText& b) {
    return std::max(a.baud, b.baud) < kAlikeSpeeds * std::min(a.baud, b.baud);
}

// A speed whose characters keyed back to back come at a pace no station
// of that speed keys (one to two stop elements) reads another speed's
// signal, however well its first words read: the regenerator follows the
// signal's pace. Unknown yet, it does not tell.
bool SkimBand::own_pace(const LaneText& t) {
    const double pace = t.pace_us();
    return pace <= 0 || (pace >= 7.0e6 / t.baud * (1 - kPaceSlack) && pace <= 8.0e6 / t.baud * (1 + kPaceSlack));
}

void SkimBand::take_before(int channel, double centre_hz) {
    const std::int64_t now = skim_.audio_us();
    auto pick = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        const LaneText& t = **it;
        if (std::fabs(t.tuned_hz - centre_hz) > kSameStationHz || now - t.heard_us > kBeforeS * 1e6) continue;
        if (pick == kept_.end() || t.heard_us > (*pick)->heard_us) pick = it;
    }
    if (pick == kept_.end()) return;
    before_[channel] = std::move(*pick);
    kept_.erase(pick);
}

void SkimBand::keep_gone_for(double seconds) { keep_gone_s_ = std::max(seconds, kBeforeS); }

void SkimBand::finish() {
    // The band map's ages and contrasts stay those of the audio's end.
    end_us_ = skim_.audio_us();
    std::vector<float> quiet(static_cast<std::size_t>(skim_.sample_rate() / 10), 0.0f);
    for (int k = 0; k < 30; ++k) push(quiet.data(), quiet.size());
}

SkimChannel SkimBand::view(const LaneText& t, bool tail_only) const {
    SkimChannel c;
    c.channel = t.channel;
    c.offset_hz = t.tuned_hz;
    c.baud = t.chosen ? t.baud : 0;
    c.cyrillic = t.toward_cyrillic > kCyrillicAt;
    const std::string& text = c.cyrillic ? t.text_rus : t.text_lat;
    c.text = tail_only && text.size() > kTailChars ? text.substr(text.size() - kTailChars) : text;
    c.callsign = t.callsign;
    c.cq = t.cq;
    c.contrast_db = t.contrast_db;
    c.letters = t.letters;
    c.heard_us = t.heard_us;
    c.callsign_us = t.callsign_us;
    c.gone = t.gone;
    auto it = before_.find(t.channel);
    if (it != before_.end()) {
        const SkimChannel b = view(*it->second, tail_only);
        if (!b.text.empty() && !(tail_only && c.text.size() >= kTailChars))
            c.text = c.text.empty() ? b.text : b.text + ' ' + c.text;
        c.letters += b.letters;
        if (c.callsign.empty()) c.callsign = b.callsign, c.cq = b.cq;
        if (b.callsign_us >= 0 && (c.callsign_us < 0 || c.callsign == b.callsign)) c.callsign_us = b.callsign_us;
        if (c.heard_us < 0) c.heard_us = b.heard_us;
    }
    return c;
}

std::map<int, const SkimBand::LaneText*> SkimBand::shown_lanes() const {
    // A channel shows its chosen speed, before the choice the speed whose
    // text reads best.
    std::map<int, const LaneText*> best;
    for (const auto& [id, t] : lanes_) {
        const LaneText*& b = best[t->channel];
        if (!b || t->chosen || (!b->chosen && t->reads > b->reads)) b = t.get();
    }
    return best;
}

std::vector<SkimChannel> SkimBand::channels() const {
    std::vector<SkimChannel> out;
    for (const auto& t : kept_) out.push_back(view(*t));
    for (const auto& [ch, t] : shown_lanes())
        if (t->letters > 0) out.push_back(view(*t));
    std::sort(out.begin(), out.end(), [](const SkimChannel& a, const SkimChannel& b) { return a.offset_hz < b.offset_hz; });
    return out;
}

std::vector<SkimStation> SkimBand::stations_heard() const {
    std::vector<SkimStation> out;
    const std::int64_t now = audio_us();
    for (const SkimChannel& c : channels()) {
        if ((c.baud <= 0 && c.callsign.empty()) || (c.callsign.empty() && c.letters < kListLetters)) continue;
        out.push_back({c.offset_hz, c.callsign, c.cq, c.gone ? -99.0 : c.contrast_db, (now - c.heard_us) / 1e6,
                       c.channel, c.last_words(5)});
    }
    return out;
}

std::vector<SkimStation> SkimBand::band_map() const {
    // Only the live channels, each with the tail of its text: the map is
    // made anew twice a second over a session of hours, and the channels
    // gone and the texts grow all the while.
    std::vector<SkimChannel> live;
    for (const auto& [ch, t] : shown_lanes())
        if (t->letters > 0) live.push_back(view(*t, true));
    std::sort(live.begin(), live.end(), [](const SkimChannel& a, const SkimChannel& b) { return a.offset_hz < b.offset_hz; });
    std::vector<SkimStation> out;
    const std::int64_t now = audio_us();
    for (const SkimChannel& c : live) {
        // A channel whose speed is not decided yet is listed once the speed
        // reading best has caught a callsign: the call at the start of an
        // over is shown while the speeds alike (45.45 and 50 Bd) are still
        // told apart.
        if (c.gone || (c.baud <= 0 && c.callsign.empty()) || (c.callsign.empty() && c.letters < kListLetters)) continue;
        out.push_back({c.offset_hz, c.callsign, c.cq, c.contrast_db, (now - c.heard_us) / 1e6, c.channel, c.last_words(5)});
    }
    return out;
}

std::string skim_report(const SkimBand& b, const AirFrequency& air, double shift_hz) {
    std::string out;
    char line[256];
    // Every station of the recording, those gone before its end too.
    const auto map = b.stations_heard();
    std::size_t on_air = b.band_map().size();
    std::snprintf(line, sizeof line, "band map at %.1f s: %zu station%s", b.audio_us() / 1e6, map.size(),
                  map.size() == 1 ? "" : "s");
    out += line;
    if (on_air < map.size()) out += ", " + std::to_string(on_air) + " on the air at the end";
    if (air.known()) {
        const std::string band = band_title_of_hz(air.dial_hz());
        out += ", dial " + khz_text(air.dial_hz()) + " kHz " + (air.sign() > 0 ? "USB" : "LSB") +
               (band.empty() ? "" : " (" + band + ")");
    }
    out += "\n";
    out += air.known() ? "  offset       kHz  callsign    CQ  contrast    age  last words\n"
                       : "  offset  callsign    CQ  contrast    age  last words\n";
    for (const auto& s : map) {
        char contrast[16] = "    - dB";  // not keyed at the end
        if (s.contrast_db > -90) std::snprintf(contrast, sizeof contrast, "%+5.1f dB", s.contrast_db);
        std::string rf;
        if (air.known()) {
            std::snprintf(line, sizeof line, "  %8s", khz_text(air.station(s.offset_hz, shift_hz)).c_str());
            rf = line;
        }
        std::snprintf(line, sizeof line, "%5.0f Hz%s  %-10s  %-2s  %8s %5.1f s  ", s.offset_hz, rf.c_str(),
                      s.callsign.empty() ? "?" : s.callsign.c_str(), s.cq ? "CQ" : "", contrast, s.age_s);
        out += line + printable(s.words) + "\n";
    }
    for (const auto& c : b.channels()) {
        const std::string rf = air.known() ? " (" + khz_text(air.station(c.offset_hz, shift_hz)) + " kHz)" : "";
        std::snprintf(line, sizeof line, "\nchannel %d: %.0f Hz%s, %s, %s, callsign %s%s%s\n", c.channel, c.offset_hz,
                      rf.c_str(), c.baud > 0 ? (std::to_string(c.baud).substr(0, 5) + " Bd").c_str() : "speed undecided",
                      c.cyrillic ? "MTK-2 (Cyrillic)" : "ITA2 (Latin)", c.callsign.empty() ? "none" : c.callsign.c_str(),
                      c.cq ? ", calling CQ" : "", c.gone ? ", gone" : "");
        out += line + printable(c.text) + "\n";
    }
    return out;
}

}  // namespace nearend
