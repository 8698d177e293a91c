// The keyboard buffer with type-ahead for keyboard transmission (Alt-F8)
// (TypeAhead).
// In: the keys the operator types, what the system reads and every
//   modem-control write
// Out: the keys the system reads (kbhit, getch) and what waits for the
//   keyer, for the host to show
// Called by: the host's key queue (host/key_routing.cpp, under its lock)
//   and the simulator's keyboard (tools/sim/backend.cpp), one each
//
// The system keys a word of Alt-F8 when its space is typed, and while it
// keys it polls the keyboard once a character for Esc and drops whatever
// else it reads: what is typed meanwhile is lost. With type-ahead on, from
// the transmitter going on after Alt-F8 until it goes off, what the
// operator types while the system is not waiting for a key is held here:
// letters, figures, punctuation, Cyrillic and the blank, Backspace taking
// back the last one held, Enter (after which nothing more is held). The
// system's polls see only Esc, which reaches them at once; the held keys
// go to the system as it reads its next keys, so the keyed text is exactly
// what was typed. A key typed while the system waits for one goes to it as
// it always did, and so does everything with type-ahead off.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace nearend {

class TypeAhead {
public:
    // Alt-F8's scan code, as the system reads it after a 0 byte.
    static constexpr int kAltF8Scan = 111;

    explicit TypeAhead(bool on = false) : on_(on) {}
    void enable(bool on) { on_ = on; }

    // Keys typed: PC bytes, an extended key as 0 and its scan code in the
    // same call. `waiting`: the system is waiting for a key just now.
    void typed(const unsigned char* bytes, std::size_t n, bool waiting);
    // The system's kbhit: a byte it may read now.
    bool hit() const { return !queue_.empty(); }
    // The system's getch: the next byte; false when there is none yet.
    bool take(int& byte);
    // A modem-control write: RTS going on after Alt-F8 is read opens the
    // keyboard transmission, RTS going off ends it (what is still held then
    // goes to the system as typed).
    void keyed(int mcr);

    // In keyboard transmission with type-ahead on.
    bool holding() const { return holding_; }
    // The keys held for the keyer, CP866 (13 for Enter).
    const std::string& held() const { return held_; }
    // Moves whenever holding() or held() changes.
    std::uint64_t generation() const { return generation_; }

private:
    void hold(unsigned char first, int second);  // second: the scan code, or -1

    bool on_;
    std::deque<unsigned char> queue_;  // what the system reads first
    std::string held_;                 // then this
    bool holding_ = false;
    bool ended_ = false;   // Enter is held or read: nothing more is held
    bool armed_ = false;   // Alt-F8 just read with the transmitter off
    bool ext_ = false;     // the last byte read was an extended key's 0
    bool rts_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace nearend
