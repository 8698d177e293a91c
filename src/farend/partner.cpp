// The practice partner's stations, their texts and the contact they run
// (partner.h).
// In: the program's keying (modem-control writes) and the time
// Out: the CTS level of the station on the air
// Called by: the simulator's --line demo (tools/sim/farend.cpp) and the
//   host's demo line (host/demo_line.cpp)
#include "farend/partner.h"

#include <algorithm>
#include <cctype>

#include "platform/cp866.h"

namespace farend {

namespace {

// One row per station; on_transmission takes the plain or the _ru pair by the script of the over.
// The call must be in capitals, because it is compared with text that has been through
// upper_latin.
struct FarStation {
    const char* call;
    const char* name;
    const char* qth;
    const char* name_ru;
    const char* qth_ru;
};

// Made-up stations; names and towns in both scripts.
const FarStation kStations[] = {
    {"RA3DMO", "IVAN", "TULA", "иван"_cp, "тула"_cp},
    {"UA9PRA", "OLEG", "OMSK", "олег"_cp, "омск"_cp},
    {"RK6TRN", "SERGEY", "SAMARA", "сергей"_cp, "самара"_cp},
    {"RN1DEM", "OLGA", "KAZAN", "ольга"_cp, "казань"_cp},
    {"UB4QSO", "PETR", "PERM", "петр"_cp, "пермь"_cp},
};
// next_station takes a remainder by this count less one, so the table needs at least two rows.
constexpr int kStationCount = sizeof kStations / sizeof kStations[0];

constexpr std::int64_t kSecond = 1000000;

// Words the partner recognises, to tell which script the operator writes.
const char* const kLatinWords[] = {
    "DE", "PSE", "K", "CQ", "RST", "UR", "NAME", "QTH", "TNX", "FB", "OM", "DR", "HW", "ES", "GL", "R",
    "OK", "IS", "MY", "HELLO", "QSO", "SK", "KN", "BK", "CPY", "AGN", "CU", "FOR", "THE", "AND", "RIG",
    "ANT", "WX", "HERE", "RYRYRY", "RYRYRYRY", "73",
};
// Small letters only: the words are compared after lower_cyrillic, so an entry with a capital
// would never match.
const char* const kRussianWords[] = {
    "привет"_cp, "спасибо"_cp, "за"_cp, "связь"_cp, "имя"_cp, "город"_cp, "мой"_cp, "моя"_cp, "как"_cp,
    "вас"_cp, "ваш"_cp, "рст"_cp, "погода"_cp, "до"_cp, "свидания"_cp, "всего"_cp, "доброго"_cp,
    "добрый"_cp, "день"_cp, "вечер"_cp, "хорошо"_cp, "понял"_cp, "прием"_cp, "очень"_cp, "приятно"_cp,
    "зовут"_cp, "здесь"_cp, "мое"_cp, "меня"_cp,
};

std::string upper_latin(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Cyrillic capitals to small letters (CP866).
std::string lower_cyrillic(const std::string& s) {
    std::string out = s;
    for (char& ch : out) {
        // Without the cast a signed char would make these bytes negative and both range tests
        // would fail. CP866 keeps its small letters in two blocks, hence two offsets: 0x80 goes to
        // 0xA0, but 0x90 goes to 0xE0.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x8F) ch = static_cast<char>(c + 0x20);
        else if (c >= 0x90 && c <= 0x9F) ch = static_cast<char>(c + 0x50);
    }
    return out;
}

std::vector<std::string> words_of(const std::string& s) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\r' || c == '\n' || c == ',' || c == '.' || c == '?' || c == ':') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    // The last word has no separator after it and would be lost without this.
    if (!cur.empty()) w.push_back(cur);
    return w;
}

// As long as the program's own callsign may be (13 characters: "UA3TST/QRP",
// "DL/UA3TST/P"), so that the partner answers any station that calls it.
bool looks_like_call(const std::string& w) {
    if (w.size() < 3 || w.size() > 13) return false;
    bool digit = false, letter = false;
    for (char c : w) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c >= 'A' && c <= 'Z') letter = true;
        else if (c != '/') return false;
    }
    return digit && letter;
}

// Repeats count each time, so a word sent twice weighs double in the choice of script.
template <std::size_t N>
int count_in(const std::vector<std::string>& words, const char* const (&vocab)[N]) {
    int n = 0;
    for (const auto& w : words)
        for (const char* v : vocab)
            if (w == v) ++n;
    return n;
}

std::string put_in(std::string text, const std::string& key, const std::string& value) {
    // The search restarts at the beginning after each replacement, so a value that contained its
    // own key would loop forever. Calls accepted by looks_like_call cannot hold braces.
    for (std::size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), value);
    return text;
}

}  // namespace

Partner::Partner(std::uint64_t seed, std::int64_t start_us, ShiftRules rules)
    : rng_(seed * 0x9E3779B97F4A7C15ULL + 1),
      rules_(rules),
      latin_(false, false, rules.usos_tx),
      cyrillic_(false, true, rules.usos_tx) {
    station_ = static_cast<int>(random() % kStationCount);
    timer_at_ = start_us + uniform(3 * kSecond, 6 * kSecond);
    line_free_ = start_us;
}

const char* Partner::callsign() const { return kStations[station_].call; }

std::uint64_t Partner::random() {
    // splitmix64: small, fast and the same everywhere.
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Both ends are included, and hi must not be below lo. Each call uses up one random number, so
// adding or reordering calls changes everything a seed produces afterwards.
std::int64_t Partner::uniform(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(hi - lo + 1));
}

void Partner::next_station() {
    // The step is 1 to 4 with five stations, so the same one never follows itself: from 3 with a
    // remainder of 2, (3 + 1 + 2) % 5 gives 1.
    station_ = (station_ + 1 + static_cast<int>(random() % (kStationCount - 1))) % kStationCount;
    calls_ = 0;
    state_ = State::calling;
    op_call_.clear();
}

void Partner::send(std::int64_t t_us, const std::string& cp866, int skorost) {
    TextKeyer keyer(rules_.usos_rx);
    std::vector<int> codes;
    keyer.text(cp866, codes);  // every text here has a code for each of its bytes
    std::int64_t t = std::max(t_us, line_free_);
    Framing f = framing_for(skorost, 0, 1);
    // Half a second of carrier at mark before the first character, as a teleprinter starts.
    t += kSecond / 2;
    for (int c : codes) t = key_code(c, t, f, changes_);
    line_free_ = t;
    sent_.push_back(cp866);
}

// Runs at most one due timer per call, and none while the operator is transmitting. The timer is
// cleared first, so a branch that wants another event must set it again. Times are reckoned from
// the due time, not from the call, so late polling does not shift the schedule.
void Partner::tick(std::int64_t t_us) {
    if (op_on_air_ || timer_ == Timer::none || t_us < timer_at_) return;
    const FarStation& s = kStations[station_];
    const std::string call = s.call;
    Timer due = timer_;
    std::int64_t at = timer_at_;
    timer_ = Timer::none;
    switch (due) {
    case Timer::cq:
        if (calls_ >= 3) {  // nobody answers this one: another station comes on
            next_station();
            timer_ = Timer::cq;
            timer_at_ = at + uniform(20 * kSecond, 40 * kSecond);
            return;
        }
        // calls_ stays 0 on this path, so the next CQ timer may draw such traffic again. The state
        // stays calling as well, so the operator can still answer this station.
        if (calls_ == 0 && random() % 4 == 0) {
            // Traffic between two other stations, for the operator to watch.
            const FarStation& other = kStations[(station_ + 1) % kStationCount];
            send(at,
                 put_in(put_in("\r\n{O} DE {C} R R FB OM. WX HERE SUNNY, TEMP -3 C.\r\n"
                           "TNX FOR QSO, 73 ES GL. {O} DE {C} SK\r\n",
                           "{O}", other.call),
                      "{C}", call),
                 11);
            timer_ = Timer::cq;
            // send has just moved line_free_ to the end of the text, so the pause is counted from
            // there.
            timer_at_ = line_free_ + uniform(10 * kSecond, 20 * kSecond);
            return;
        }
        send(at, put_in("\r\nRYRYRY CQ CQ CQ DE {C} {C} {C} PSE K\r\n", "{C}", call), 11);
        ++calls_;
        state_ = State::awaiting;
        timer_ = Timer::cq;
        timer_at_ = line_free_ + uniform(15 * kSecond, 25 * kSecond);
        return;
    case Timer::reply:
        send(at, pending_, pending_skorost_);
        // on_transmission set finished when it wrote the farewell; the station may change only now
        // that the text is queued.
        if (state_ == State::finished) {
            next_station();
            timer_ = Timer::cq;
            timer_at_ = line_free_ + uniform(30 * kSecond, 60 * kSecond);
        } else {
            timer_ = Timer::qso_timeout;
            timer_at_ = line_free_ + 120 * kSecond;
        }
        return;
    case Timer::qso_timeout:  // the operator went quiet: back to calling
        next_station();
        timer_ = Timer::cq;
        // Already due, so the new station's first call comes at the next tick without a further
        // pause.
        timer_at_ = at;
        return;
    case Timer::await_timeout:
    case Timer::none:
        return;
    }
}

// Both strings are the same transmission, decoded once with each script. Calls and sign-offs are
// looked for in the Latin one; an over that does not name this station changes neither state nor
// timer.
void Partner::on_transmission(std::int64_t t_us, const std::string& latin, const std::string& cyrillic) {
    heard_.push_back(latin);
    const FarStation& s = kStations[station_];
    const std::string call = s.call;
    std::vector<std::string> w = words_of(upper_latin(latin));
    bool mine = std::find(w.begin(), w.end(), call) != w.end();
    std::string op;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == "DE" && looks_like_call(w[i + 1]) && w[i + 1] != call) {
            op = w[i + 1];
            break;
        }
    if (!mine) return;
    // Decided afresh for each over addressed to the station, so the reply follows a change of
    // script. A tie, including no known word at all, gives English.
    russian_ = count_in(words_of(lower_cyrillic(cyrillic)), kRussianWords) > count_in(w, kLatinWords);
    bool signoff = std::find(w.begin(), w.end(), "73") != w.end() || std::find(w.begin(), w.end(), "SK") != w.end();

    std::string text;
    if (state_ == State::calling || state_ == State::awaiting) {
        // Without a call to answer, the state and the running CQ timer stay as they are.
        if (op.empty()) return;
        op_call_ = op;
        state_ = State::in_qso;
        overs_ = 0;
        calls_ = 0;
        // Adjacent literals are joined before the suffix applies, so _cp covers the first piece
        // too.
        text = russian_ ? "\r\n{OP} {OP} DE {C} {C}\r\n"
                          "добрый день, спасибо за вызов.\r\n"_cp
                          "ваш рст 599 599 имя {N} {N} город {Q} {Q}\r\n"_cp
                          "как копируете? {OP} DE {C} PSE K\r\n"_cp
                        : "\r\n{OP} {OP} DE {C} {C}\r\n"
                          "GOOD DAY DR OM, TNX FOR CALL.\r\n"
                          "UR RST 599 599 NAME {N} {N} QTH {Q} {Q}\r\n"
                          "HW CPY? {OP} DE {C} PSE K\r\n";
    } else if (state_ == State::in_qso) {
        // Once in contact the operator may leave out his own call; the one heard earlier is kept.
        if (!op.empty()) op_call_ = op;
        if (signoff) {
            state_ = State::finished;
            text = russian_ ? "\r\n{OP} DE {C}\r\nспасибо за связь, 73, всего доброго.\r\n{OP} DE {C} SK\r\n"_cp
                            : "\r\n{OP} DE {C}\r\nTNX FOR THE FB QSO, 73 ES GL. CU AGN.\r\n{OP} DE {C} SK\r\n";
        } else if (++overs_ <= 5) {
            text = russian_ ? "\r\n{OP} DE {C}\r\nвсе понял, спасибо за информацию.\r\n{OP} DE {C} PSE K\r\n"_cp
                            : "\r\n{OP} DE {C}\r\nR R FB OM, TNX FOR THE INFO. ALL OK HERE.\r\n{OP} DE {C} PSE K\r\n";
        } else {
            // The sixth over without a sign-off gets no reply, and the timer is left as it stands.
            // A sign-off is still answered, being tested first.
            return;
        }
    } else {
        return;
    }
    text = put_in(text, "{OP}", op_call_);
    text = put_in(text, "{C}", call);
    text = put_in(text, "{N}", russian_ ? s.name_ru : s.name);
    text = put_in(text, "{Q}", russian_ ? s.qth_ru : s.qth);
    pending_ = text;
    pending_skorost_ = op_skorost_;  // from here on the station follows the operator's speed
    // Replaces whatever was pending, be it a CQ or the contact's timeout.
    timer_ = Timer::reply;
    timer_at_ = t_us + uniform(kSecond * 3 / 2, kSecond * 7 / 2);
}

void Partner::mcr(std::int64_t t_us, int value, int skorost) {
    latin_.mcr(t_us, value, skorost);
    cyrillic_.mcr(t_us, value, skorost);
    op_on_air_ = (value & 0x02) != 0;
    if (op_on_air_ && skorost >= 5 && skorost <= 11) op_skorost_ = skorost;
    // A transmission still being keyed is left out until it ends: with three listed and the last
    // one open, two are closed. Both decoders get the same writes, so one index serves for both.
    std::size_t closed = latin_.transmissions().size() - (latin_.transmitting() ? 1 : 0);
    while (handled_ < closed) {
        on_transmission(t_us, latin_.transmissions()[handled_], cyrillic_.transmissions()[handled_]);
        ++handled_;
    }
}

int Partner::cts(std::int64_t t_us) {
    // tick comes first because it may queue changes that are already due. pos_ only moves forward,
    // so t_us must not decrease.
    tick(t_us);
    while (pos_ < changes_.size() && changes_[pos_].t_us <= t_us) level_ = changes_[pos_++].level;
    return level_;
}

std::int64_t Partner::next_change(std::int64_t t_us) {
    tick(t_us);
    std::int64_t t = kNever;
    for (std::size_t p = pos_; p < changes_.size(); ++p)
        if (changes_[p].t_us > t_us) {
            t = changes_[p].t_us;
            break;
        }
    // A timer counts as a possible change because tick may then start a text. The result is kept
    // at least 1 us after t_us, so a caller skipping ahead always moves on.
    if (timer_ != Timer::none && !op_on_air_) t = std::min(t, std::max(timer_at_, t_us + 1));
    return t;
}

}  // namespace farend
