// The far station's side of the line: a teleprinter at the other end that
// keys text into level changes and prints what the program keys.
// In: text to key (CP866, or the far text notation), or the program's
//   modem-control writes with its speed
// Out: five-unit codes and line levels (TextKeyer, key_code, LevelLine),
//   or the characters and text a far machine prints of each transmission
//   (KeyingDecoder)
// Called by: the simulator's far stations and outputs
//   (tools/sim/farend.cpp), the practice partner (farend/partner.h), the
//   transcript's keyed text (nearend/transcript.h), bench/codec_tolerance
//   and the tests
//
// Pure code with no system state. It keys and prints with the system's own
// code tables (codec/code_tables.h). Characters are CP866 bytes
// throughout. Code 2 is LF and code 8 is CR.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/code_tables.h"
#include "farend/line_model.h"

namespace farend {

// A far teleprinter keying text: sends the class's shift code once before
// a character whose shift differs from the last shift it sent, and before
// its first character always. CR and LF go without a shift. One that
// unshifts on space, as today's software keys for receivers that do,
// counts a blank keyed under figures as a return to the Latin letters, so
// that a figure after it gets its shift again.
class TextKeyer {
public:
    explicit TextKeyer(bool unshift_on_space = false) : usos_(unshift_on_space) {}
    // Appends the codes of CP866 text. Stops at the first byte that has no
    // code (silent bytes included) and returns false with its offset.
    bool text(std::string_view cp866, std::vector<int>& codes, std::size_t* bad = nullptr);
    // Appends one raw code as it is. A raw shift code counts as the last
    // shift sent, since the far teleprinter's own shift follows it.
    void raw(int code, std::vector<int>& codes);
    void reset() { last_shift_ = -1; }

private:
    bool usos_;
    int last_shift_ = -1;  // -1: nothing sent yet
};

// Parses the far station's text notation: UTF-8 text where "{N}" is the
// raw code N (0 to 31). Appends the codes; false with a message naming the
// first character that has no code.
bool parse_far_text(std::string_view utf8, TextKeyer& keyer, std::vector<int>& codes, std::string& error);

// Start-stop framing on a level line, in microseconds. mark is the line
// level of mark (1: CTS on, 0: CTS off); space is the other.
struct Framing {
    std::int64_t element_us;  // one element, 2S ms
    std::int64_t stop_us;     // the stop element, 3S ms
    std::int64_t gap_us = 0;  // idle at mark after the stop element
    int mark = 1;
};
Framing framing_for(int skorost, std::int64_t gap_ms = 0, int mark = 1);

struct LevelChange {
    std::int64_t t_us;
    int level;
};
// Appends the level changes of one character starting at t_us (start
// element space, five data elements first bit 16, stop element mark) and
// returns the time the next character may start. The line is taken to be
// at mark before t_us; only real changes are appended.
std::int64_t key_code(int code, std::int64_t t_us, const Framing& f, std::vector<LevelChange>& out);

// A line model that plays a list of level changes (the level before the
// first is `idle`).
class LevelLine : public LineModel {
public:
    LevelLine(std::vector<LevelChange> changes, int idle) : ch_(std::move(changes)), level_(idle) {}
    int cts(std::int64_t t_us) override;
    std::int64_t next_change(std::int64_t t_us) override;

private:
    std::vector<LevelChange> ch_;
    std::size_t pos_ = 0;
    int level_;
};

// The keyed level of a modem-control register value: 1 mark, 0 space,
// -1 transmitter off (RTS off). Normal: mark is RTS alone, space RTS with
// DTR; reversed swaps the two.
int keyed_level(int mcr, bool reversed);

// Decodes the program's keying as a far teleprinter does: the line idles
// at mark; a change to space is the start element, and each data element
// is sampled in its middle with the element length of the skorost in force
// at the start element's beginning. Shift codes are tracked (the far
// machine starts in the Latin shift and keeps its shift across
// transmissions); letters print as capitals under the Latin shift and as
// small letters under the Cyrillic shift, in the chosen script; one that
// unshifts on space takes the Latin letters after a blank under figures,
// as today's decoders do. A transmission runs from RTS on to RTS off; a
// character cut off by RTS going off is lost, as the far receiver loses
// the carrier.
class KeyingDecoder {
public:
    struct Char {
        std::int64_t t_us;  // the start element's beginning
        int code;
    };
    KeyingDecoder(bool reversed = false, bool cyrillic = false, bool unshift_on_space = false)
        : reversed_(reversed), cyrillic_(cyrillic), usos_(unshift_on_space) {}

    // Every modem-control register write, in time order.
    void mcr(std::int64_t t_us, int value, int skorost);
    // The record ends at t_us: samples up to it are taken, an open
    // transmission is closed.
    void finish(std::int64_t t_us);

    const std::vector<Char>& chars() const { return chars_; }
    // CP866 text of every closed transmission, and of the open one.
    const std::vector<std::string>& transmissions() const { return tx_; }
    bool transmitting() const { return open_; }
    // Called with each decoded character (shift codes included) as soon
    // as its fifth element has been sampled; ch is the printed byte or -1.
    std::function<void(const Char& c, int ch)> on_char;

private:
    void advance(std::int64_t t_us);
    void take(int code);

    bool reversed_, cyrillic_, usos_;
    int level_ = -1;            // current keyed level
    bool open_ = false;         // a transmission is open
    bool in_char_ = false;
    std::int64_t start_ = 0;    // start element's beginning
    std::int64_t elem_ = 0;     // element length of this character
    int got_ = 0;               // data elements sampled
    int code_ = 0;
    int shift_ = vk::kShiftLa;
    std::vector<Char> chars_;
    std::vector<std::string> tx_;
};

}  // namespace farend
